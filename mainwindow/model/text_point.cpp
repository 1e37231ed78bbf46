/*
 * Turns an offset into a line and a column over sorted line starts, clamping it to [0, last
 * start]; empty starts give the default point.
 */
#include "mainwindow/model/text_point.h"

#include <algorithm>

CTextPoint TextPointOfOffset(std::span<const int32_t> lineStarts, int32_t offset) {
  if (lineStarts.empty()) return {};
  offset = std::clamp(offset, 0, lineStarts.back());
  const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const auto line = static_cast<int32_t>(after - lineStarts.begin()) - 1;
  return {line, offset - lineStarts[line]};
}
