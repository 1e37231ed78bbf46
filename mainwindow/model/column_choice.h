// Rows that each choose a list column in a combo: the filter rows of the
// index state browser and the rows of the copy-column chooser. Two rows never
// keep the same column: choosing a column that another row shows moves that
// row to the last column no row shows. Also which columns the chooser's rows
// show first, and the columns a copy takes while the user has chosen none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// `selections` holds each row's column (0 to columnCount - 1); row
// `changedRow` has just chosen its column. Every other row that shows the
// same column moves to the last column that no row shows (it stays when
// every column is shown).
void MoveCollidingRows(std::span<int32_t> selections, size_t changedRow, int32_t columnCount);

// Row i shows column `firstColumn` + i, or column 0 past the last column.
std::vector<int32_t> InitialRowColumns(int32_t firstColumn, size_t rowCount, int32_t columnCount);

// The first column of the copy-column chooser's rows: the column after the
// line list's file number column, else column 1. Kinds are the column
// views' (mainwindow/model/column_view.h).
int32_t FirstCopyRowColumn(std::span<const int32_t> columnKinds);

// When no copy flag is set: folder and file name (display columns 2 and 3)
// when column 2 is a folder, the key (column 1) when column 1 is a key name,
// and file name, line and text (2, 3 and 4) in the line list.
void ApplyDefaultCopyFlags(std::span<const int32_t> columnKinds, std::span<int32_t> copyFlags);
