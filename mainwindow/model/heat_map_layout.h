// The heat map of the side panel without its window: its margins, which of
// its axis labels are drawn and where, the cell a click falls on, and what
// its painter (mainwindow/hit_grid.h) reads from the search's grid. Plain
// numbers over CHitGridGeometry, so these rules are tested without a window.
#pragma once

#include <cstdint>
#include <vector>

#include "mainwindow/model/hit_grid_geometry.h"
#include "search/heatmap_search.h"

// Room for the row labels left of the cells and for the column labels above
// them.
inline constexpr int32_t kHeatLeftMargin = 85;
inline constexpr int32_t kHeatTopMargin = 20;
// The column labels stand this far below the area's top, the row labels
// this far right of its left edge.
inline constexpr int32_t kHeatLabelTop = 4;
inline constexpr int32_t kHeatRowLabelLeft = 2;

// The margins of the heat map on `geometry`.
void SetHeatMapMargins(CHitGridGeometry& geometry);

// A label that is drawn: its index on the axis and the top-left corner of
// its text in the owner's coordinates.
struct CHeatLabel {
  int32_t m_Index = 0;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  bool operator==(const CHeatLabel&) const = default;
};

// The column labels drawn of `count`: label i above its column. Labels that
// would overlap are skipped rather than shrunk: one that starts no more than
// half the left margin right of the label drawn last, and one that would not
// start left of the area's right edge.
std::vector<CHeatLabel> PlaceHeatColumnLabels(const CHitGridGeometry& geometry, int32_t count);
// The row labels drawn of `count`: label j at its row's height; one that
// starts no more than the top margin below the label drawn last is skipped.
std::vector<CHeatLabel> PlaceHeatRowLabels(const CHitGridGeometry& geometry, int32_t count);

// The cell at (x, y) relative to the cell area (the area's corner plus the
// margins): the column under x and, among that column's rows, the one
// whose offset lies nearest to y (the first of equal distance). False when
// no column lies there or it holds no row.
bool HitTestCell(const CHitGridGeometry& geometry, const CHeatMapGrid& grid, int32_t x, int32_t y, int32_t& column,
                 int32_t& row);

// What the painter reads from the search's grid while it is held still:
// every column's rows and each cell shaded by its count against `maxCount`.
// The heat map marks no current cell.
class CHeatMapCellSource : public IHitGridSource {
 public:
  // `cells` must live, and stay locked, for as long as the source is used.
  CHeatMapCellSource(const CHeatMapGrid::CReadLock& cells, int32_t maxCount) : m_Cells(cells), m_MaxCount(maxCount) {}

  int32_t GetColumnCount() const override { return m_Cells.GetColumnLimit(); }
  std::vector<int32_t> GetRowsFrom(int32_t column, int32_t from) const override;
  int32_t GetCurrentRow(int32_t) const override { return -1; }
  CColorRef GetCellColor(int32_t column, int32_t row, bool current) const override;

 private:
  const CHeatMapGrid::CReadLock& m_Cells;
  int32_t m_MaxCount;
};
