/*
 * Computes a number column's width as its digit count times the digit width plus the cell margin,
 * never narrower than the column already is.
 */
#include "mainwindow/model/number_column.h"

#include <algorithm>

#include "mainwindow/model/column_view.h"

bool IsWholeNumberKind(int32_t kind) {
  return kind == KIND_KEY_NUMBER || kind == KIND_ROW_NUMBER || kind == KIND_FILE_NUMBER ||
         kind == KIND_LINE_FILE_NUMBER || kind == KIND_LINE_NUMBER;
}

int32_t DecimalDigits(int64_t value) {
  int32_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

int32_t WidthForNumbers(int32_t width, int64_t largest, int32_t digitWidth, int32_t cellMargin) {
  if (width <= 0) return width;
  // For example, largest 12345, digit width 8 and margin 6 give 5 × 8 + 6 = 46, so a 40-wide
  // column widens to 46 and a 60-wide one stays 60.
  return std::max(width, DecimalDigits(largest) * std::max(digitWidth, 0) + std::max(cellMargin, 0));
}
