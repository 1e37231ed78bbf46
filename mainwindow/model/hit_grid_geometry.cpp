/*
 * Computes where each cell of the grid lies from the area, the margins and the counts, and maps a
 * point back to a column and the nearest row. ComputeCellSize must run after any of those change,
 * because CellRect and ColumnAt read the stored cell width and height.
 */
#include "mainwindow/model/hit_grid_geometry.h"

#include <algorithm>
#include <cstdlib>

void CHitGridGeometry::ComputeCellSize() {
  // Integer division drops the remainder: width 100, margin 20 and 3 columns give cells of 26
  // pixels and leave 2 pixels at the right.
  m_CellWidth = m_ColumnCount > 0 ? (m_AreaWidth - m_LeftMargin) / m_ColumnCount : 0;
  // With many rows the share per row falls below 3 pixels, so it is floored and cells of
  // neighbouring rows overlap.
  m_CellHeight = m_RowCount > 0 ? std::max(kMinCellHeight, (m_AreaHeight - m_TopMargin) / m_RowCount) : kMinCellHeight;
}

int32_t CHitGridGeometry::ColumnOffset(int32_t column) const {
  if (!m_Visible || m_RowCount <= 0) return 0;
  return column * m_CellWidth;
}

int32_t CHitGridGeometry::RowOffset(int32_t row) const {
  if (!m_Visible || m_RowCount <= 0) return 0;
  // 64 bits: a document has more lines than 10,000 times 2^31 allows.
  const int64_t height = m_AreaHeight - m_TopMargin;
  // Height 500, 1000 rows, row 250: 250 * 10000 / 1000 = 2500, then 500 * 2500 / 10000 = 125.
  return static_cast<int32_t>(height * (row * kHitGridRowScale / m_RowCount) / kHitGridRowScale);
}

CHitCellRect CHitGridGeometry::CellRect(int32_t column, int32_t row) const {
  CHitCellRect cell;
  cell.m_Left = m_AreaLeft + m_LeftMargin + ColumnOffset(column);
  cell.m_Top = m_AreaTop + m_TopMargin + RowOffset(row);
  cell.m_Width = m_CellWidth;
  cell.m_Height = m_CellHeight;
  const int32_t bottom = m_AreaTop + m_AreaHeight;
  // Rows near the end get offsets close to the bottom, so the cell moves up to end exactly there.
  if (cell.m_Top + m_CellHeight > bottom) cell.m_Top = bottom - m_CellHeight;
  return cell;
}

int32_t CHitGridGeometry::ColumnAt(int32_t x) const {
  if (m_CellWidth <= 0 || x < 0 || m_ColumnCount <= 0) return -1;
  // An x in the leftover pixels past the last cell still counts as the last column.
  return std::min(x / m_CellWidth, m_ColumnCount - 1);
}

int32_t CHitGridGeometry::NearestRowIndex(const std::vector<int32_t>& rows, int32_t y) const {
  int32_t best = -1;
  int32_t bestDistance = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t distance = std::abs(RowOffset(rows[i]) - y);
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int32_t>(i);
      bestDistance = distance;
    }
  }
  return best;
}

CColorRef FlagCellColor(int32_t mask, bool current) {
  const uint32_t on = current ? 128 : 228;
  const uint32_t off = current ? 0 : 100;
  // Mask 5, not current: red 228, green 100, blue 228.
  return MakeColorRef(mask & 1 ? on : off, mask & 2 ? on : off, mask & 4 ? on : off);
}
