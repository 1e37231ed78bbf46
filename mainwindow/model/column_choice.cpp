/*
 * Picks the column that each display row or copy row shows, and which columns are copied by
 * default. Selections are spans of column indexes, one per row, edited in place.
 */
#include "mainwindow/model/column_choice.h"

#include <algorithm>

#include "mainwindow/model/column_view.h"
#include "mainwindow/model/copy_text.h"

namespace {

bool IsShown(std::span<const int32_t> selections, int32_t column) {
  return std::find(selections.begin(), selections.end(), column) != selections.end();
}

}  // namespace

// Moves every other row that holds the changed row's choice to the highest column no row shows, or
// leaves it if none is free: {0,1,1} with changedRow 1 and four columns gives {0,1,3}.
void MoveCollidingRows(std::span<int32_t> selections, size_t changedRow, int32_t columnCount) {
  if (changedRow >= selections.size()) return;
  const int32_t chosen = selections[changedRow];
  for (size_t row = 0; row < selections.size(); ++row) {
    if (row == changedRow || selections[row] != chosen) continue;
    for (int32_t column = 0; column < columnCount; ++column) {
      if (!IsShown(selections, column)) selections[row] = column;
    }
  }
}

// Rows take consecutive columns and fall back to 0 past the end: first column 2, three rows and
// four columns give {2,3,0}.
std::vector<int32_t> InitialRowColumns(int32_t firstColumn, size_t rowCount, int32_t columnCount) {
  std::vector<int32_t> rows(rowCount);
  for (size_t i = 0; i < rowCount; ++i) {
    const int32_t column = firstColumn + static_cast<int32_t>(i);
    rows[i] = column < columnCount ? column : 0;
  }
  return rows;
}

int32_t FirstCopyRowColumn(std::span<const int32_t> columnKinds) {
  const bool lineList = !columnKinds.empty() && columnKinds[0] == KIND_LINE_FILE_NUMBER;
  return lineList ? 2 : 1;
}

void ApplyDefaultCopyFlags(std::span<const int32_t> columnKinds, std::span<int32_t> copyFlags) {
  const size_t count = std::min(columnKinds.size(), copyFlags.size());
  // Defaults apply only when no flag is set yet, so existing flags are kept.
  if (std::any_of(copyFlags.begin(), copyFlags.begin() + count, [](int32_t flag) { return flag != 0; })) return;
  const auto set = [&](size_t column) {
    if (column < count) copyFlags[column] = 1;
  };
  const auto kindAt = [&](size_t column) { return column < count ? columnKinds[column] : 0; };
  if (kindAt(2) == KIND_FOLDER) {
    set(2);
    set(3);
  }
  if (kindAt(1) == KIND_KEY_NAME) set(1);
  if (kindAt(0) == KIND_LINE_FILE_NUMBER) {
    for (int32_t column : kLineListCopyColumns) set(static_cast<size_t>(column));
  }
}
