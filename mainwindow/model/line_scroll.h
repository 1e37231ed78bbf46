// The line scroller beside the preview pane (scroll bar 1150): where a
// click or a drag on it moves the pane's first visible line.
#pragma once

#include <cstdint>

enum class ELineScroll { LineUp, LineDown, PageUp, PageDown, Thumb, Other };

// Lines a page click moves, whatever the pane shows.
inline constexpr int32_t kLineScrollPage = 10;

// The new first line from `position` (the first line now): one line or a
// page up or down, or the thumb's `trackPosition`, kept within 0 to
// `maxPosition`.
int32_t LineScrollTarget(ELineScroll action, int32_t position, int32_t trackPosition, int32_t maxPosition);
