// How wide a list column of whole numbers must be for its widest number:
// the row numbers of the index browser (番号) and the line numbers of the
// line list (行数). A font change or a longer list can make the numbers
// wider than the column's width of the settings; the column then widens,
// and it never narrows (the user's width stays when it is wider).
#pragma once

#include <cstdint>

// Whether the column view kind (mainwindow/model/column_view.h) shows whole
// numbers only.
bool IsWholeNumberKind(int32_t kind);

// The decimal digits of `value` (1 for 0 and below).
int32_t DecimalDigits(int64_t value);

// The width of a column now `width` wide that must show numbers up to
// `largest`: each digit at most `digitWidth` wide, and the list's margins
// of a cell `cellMargin`. A hidden column (width 0 or less) stays hidden.
int32_t WidthForNumbers(int32_t width, int64_t largest, int32_t digitWidth, int32_t cellMargin);
