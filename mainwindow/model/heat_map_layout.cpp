/*
 * Places the heat map's axis labels, maps a click to a cell, and adapts a locked CHeatMapGrid to
 * the painter's IHitGridSource. Label and click positions come from CHitGridGeometry offsets. The
 * label functions read the margins that SetHeatMapMargins stores on the geometry.
 */
#include "mainwindow/model/heat_map_layout.h"

void SetHeatMapMargins(CHitGridGeometry& geometry) {
  geometry.m_LeftMargin = kHeatLeftMargin;
  geometry.m_TopMargin = kHeatTopMargin;
  geometry.m_LabelTop = kHeatLabelTop;
}

std::vector<CHeatLabel> PlaceHeatColumnLabels(const CHitGridGeometry& geometry, int32_t count) {
  std::vector<CHeatLabel> labels;
  int32_t last = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = geometry.ColumnOffset(i);
    // A label is skipped when it starts at most half the left margin after the last one drawn. For
    // example, with margin 85 and last at 0, offset 30 is skipped (85/2 = 42) and offset 50 is
    // drawn.
    if (!labels.empty() && last <= x && x <= last + geometry.m_LeftMargin / 2) continue;
    // Any label whose margin-shifted start reaches the area width is dropped.
    if (x + geometry.m_LeftMargin >= geometry.m_AreaWidth) continue;
    // Adding the area origin, margin and label top converts the offsets to the owner's
    // coordinates.
    labels.push_back({i, geometry.m_AreaLeft + geometry.m_LeftMargin + x, geometry.m_AreaTop + geometry.m_LabelTop});
    last = x;
  }
  return labels;
}

std::vector<CHeatLabel> PlaceHeatRowLabels(const CHitGridGeometry& geometry, int32_t count) {
  std::vector<CHeatLabel> labels;
  int32_t last = 0;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t y = geometry.RowOffset(j);
    // Rows use the whole top margin as their minimum spacing.
    if (!labels.empty() && last <= y && y <= last + geometry.m_TopMargin) continue;
    labels.push_back({j, geometry.m_AreaLeft + kHeatRowLabelLeft,
                      geometry.m_AreaTop + geometry.m_LabelTop + geometry.m_TopMargin + y});
    last = y;
  }
  return labels;
}

bool HitTestCell(const CHitGridGeometry& geometry, const CHeatMapGrid& grid, int32_t x, int32_t y, int32_t& column,
                 int32_t& row) {
  const int32_t at = geometry.ColumnAt(x);
  if (at < 0) return false;
  const std::vector<int32_t> rows = grid.GetColumnRows(at);
  // nearest is an index into this column's row list, and the row stored there is the one reported.
  const int32_t nearest = geometry.NearestRowIndex(rows, y);
  if (nearest < 0) return false;
  column = at;
  row = rows[static_cast<size_t>(nearest)];
  return true;
}

std::vector<int32_t> CHeatMapCellSource::GetRowsFrom(int32_t column, int32_t from) const {
  const std::vector<int32_t>& rows = m_Cells.GetColumnRows(column);
  // A negative or past-the-end from yields no rows.
  if (from < 0 || static_cast<size_t>(from) >= rows.size()) return {};
  return std::vector<int32_t>(rows.begin() + from, rows.end());
}

CColorRef CHeatMapCellSource::GetCellColor(int32_t column, int32_t row, bool current) const {
  // The cell's count, weighed against m_MaxCount, picks its shade.
  return HeatCellColor(m_Cells.GetCellCount(column, row), m_MaxCount, current);
}
