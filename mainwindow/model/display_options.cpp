/*
 * Widget-free rules for the separation font size spin and for rebuilding the search tabs after the
 * wrap setting changes.
 */
#include "mainwindow/model/display_options.h"

#include <algorithm>

int32_t StepSeparationFontSize(int32_t size, int32_t reportedStep) {
  // The size is widened to 64 bits so the subtraction cannot overflow. For example, size 40 with
  // step -1 gives 41, and 100 with -1 stays 100.
  const int64_t stepped = int64_t{size} - reportedStep;
  return static_cast<int32_t>(std::clamp<int64_t>(stepped, kSeparationFontSizeMin, kSeparationFontSizeMax));
}

std::optional<CSearchTabReset> SearchTabsForWrap(int32_t editScrollChange, size_t tabCount) {
  if (editScrollChange == 1 && tabCount != 1) return CSearchTabReset{{u"new"}, kWrappingPaneTab};
  if (editScrollChange != 1 && tabCount == 1) return CSearchTabReset{{u"new", u"..."}, 0};
  return std::nullopt;
}
