/*
 * Turns a scroll-bar action into the preview pane's new first line, kept within range.
 */
#include "mainwindow/model/line_scroll.h"

#include <algorithm>

int32_t LineScrollTarget(ELineScroll action, int32_t position, int32_t trackPosition, int32_t maxPosition) {
  int32_t target = position;
  switch (action) {
    case ELineScroll::LineUp:
      target = position - 1;
      break;
    case ELineScroll::LineDown:
      target = position + 1;
      break;
    case ELineScroll::PageUp:
      target = position - kLineScrollPage;
      break;
    case ELineScroll::PageDown:
      target = position + kLineScrollPage;
      break;
    case ELineScroll::Thumb:
      target = trackPosition;
      break;
    case ELineScroll::Other:
      break;
  }
  return std::clamp(target, 0, std::max(maxPosition, 0));
}
