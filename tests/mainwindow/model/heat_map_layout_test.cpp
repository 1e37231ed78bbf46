// The heat map's rules without its window: which axis labels are drawn and
// where, the cell a click falls on, and what the painter reads from the
// search's grid.
#include "mainwindow/model/heat_map_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A heat map of `columns` by `rows` on an area `width` x `height` at (3, 28).
CHitGridGeometry HeatGeometry(int32_t width, int32_t height, int32_t columns, int32_t rows) {
  CHitGridGeometry geometry;
  geometry.m_AreaLeft = 3;
  geometry.m_AreaTop = 28;
  geometry.m_AreaWidth = width;
  geometry.m_AreaHeight = height;
  geometry.m_ColumnCount = columns;
  geometry.m_RowCount = rows;
  SetHeatMapMargins(geometry);
  geometry.ComputeCellSize();
  return geometry;
}

std::vector<int32_t> Indices(const std::vector<CHeatLabel>& labels) {
  std::vector<int32_t> indices;
  for (const CHeatLabel& label : labels) indices.push_back(label.m_Index);
  return indices;
}

TEST(HeatMapLabels, ColumnLabelsWithinHalfTheLeftMarginOfTheLastDrawnAreSkipped) {
  const struct {
    int32_t m_CellWidth;
    std::vector<int32_t> m_Drawn;
  } cases[] = {
      // 42 pixels after the last drawn label is still too close; 43 is not.
      {21, {0, 3, 6, 9}},
      {43, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {14, {0, 4, 8}},
  };
  for (const auto& c : cases) {
    const CHitGridGeometry geometry = HeatGeometry(kHeatLeftMargin + 12 * c.m_CellWidth, 300, 12, 30);
    ASSERT_EQ(geometry.m_CellWidth, c.m_CellWidth);
    const std::vector<CHeatLabel> labels = PlaceHeatColumnLabels(geometry, 12);
    EXPECT_EQ(Indices(labels), c.m_Drawn) << "cell width " << c.m_CellWidth;
    for (const CHeatLabel& label : labels) {
      EXPECT_EQ(label.m_X, 3 + kHeatLeftMargin + label.m_Index * c.m_CellWidth);
      EXPECT_EQ(label.m_Y, 28 + kHeatLabelTop);
    }
  }
}

TEST(HeatMapLabels, RowLabelsWithinTheTopMarginOfTheLastDrawnAreSkipped) {
  // 100 pixels for 10 rows: a row every 10 pixels, a label every 30.
  const CHitGridGeometry geometry = HeatGeometry(400, kHeatTopMargin + 100, 12, 10);
  EXPECT_EQ(PlaceHeatRowLabels(geometry, 10), (std::vector<CHeatLabel>{{0, 3 + kHeatRowLabelLeft, 28 + 24},
                                                                       {3, 3 + kHeatRowLabelLeft, 28 + 54},
                                                                       {6, 3 + kHeatRowLabelLeft, 28 + 84},
                                                                       {9, 3 + kHeatRowLabelLeft, 28 + 114}}));
  // 2,200 rows on a few hundred pixels share pixel rows: most labels go.
  const CHitGridGeometry years = HeatGeometry(400, 320, 12, 2200);
  const std::vector<CHeatLabel> labels = PlaceHeatRowLabels(years, 2200);
  EXPECT_EQ(labels.front().m_Index, 0);
  EXPECT_LE(labels.size(), 15u);
}

TEST(HeatMapLabels, AnAxisWithoutLabelsDrawsNone) {
  const CHitGridGeometry geometry = HeatGeometry(400, 300, 0, 0);
  EXPECT_TRUE(PlaceHeatColumnLabels(geometry, 0).empty());
  EXPECT_TRUE(PlaceHeatRowLabels(geometry, 0).empty());
}

TEST(HeatMapHitTest, FindsTheNearestRowOfTheColumnUnderThePoint) {
  // 12 columns of 20 pixels, 10 rows every 10 pixels.
  const CHitGridGeometry geometry = HeatGeometry(kHeatLeftMargin + 240, kHeatTopMargin + 100, 12, 10);
  CHeatMapGrid grid;
  grid.AddEntry(2, 5, 0);
  grid.AddEntry(2, 7, 1);
  grid.AddEntry(3, 1, 2);
  const struct {
    int32_t m_X;
    int32_t m_Y;
    bool m_Found;
    int32_t m_Column;
    int32_t m_Row;
  } cases[] = {
      {45, 52, true, 2, 5},
      // Between rows 5 and 7 the nearer wins, the first on a tie.
      {45, 64, true, 2, 7},
      {45, 60, true, 2, 5},
      {61, 0, true, 3, 1},
      // A column without rows, and past the last column (which has none).
      {5, 50, false, 0, 0},
      {400, 50, false, 0, 0},
      // Left of the cells, over the row labels.
      {-3, 50, false, 0, 0},
  };
  for (const auto& c : cases) {
    int32_t column = -1;
    int32_t row = -1;
    EXPECT_EQ(HitTestCell(geometry, grid, c.m_X, c.m_Y, column, row), c.m_Found) << c.m_X << "," << c.m_Y;
    if (!c.m_Found) continue;
    EXPECT_EQ(column, c.m_Column);
    EXPECT_EQ(row, c.m_Row);
  }
  // Without columns nothing is hit.
  int32_t column = -1;
  int32_t row = -1;
  EXPECT_FALSE(
      HitTestCell(HeatGeometry(kHeatLeftMargin + 240, kHeatTopMargin + 100, 0, 10), grid, 45, 52, column, row));
}

TEST(HeatMapCellSource, ReadsRowsFromWhereThePainterStoodAndShadesByCount) {
  CHeatMapGrid grid;
  for (int32_t entry = 0; entry < 3; ++entry) grid.AddEntry(1, 2, entry);
  grid.AddEntry(1, 4, 3);
  grid.AddEntry(0, 9, 4);
  const CHeatMapGrid::CReadLock cells(grid);
  const CHeatMapCellSource source(cells, 3);
  EXPECT_EQ(source.GetColumnCount(), 2);
  EXPECT_EQ(source.GetRowsFrom(1, 0), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(source.GetRowsFrom(1, 1), (std::vector<int32_t>{4}));
  EXPECT_TRUE(source.GetRowsFrom(1, 2).empty());
  EXPECT_TRUE(source.GetRowsFrom(5, 0).empty());
  EXPECT_EQ(source.GetCurrentRow(1), -1);
  EXPECT_EQ(source.GetCellColor(1, 2, false), MakeColorRef(255, 0, 0));
  EXPECT_EQ(source.GetCellColor(1, 4, false), MakeColorRef(85, 0, 0));
  EXPECT_EQ(source.GetCellColor(1, 2, true), MakeColorRef(127, 0, 0));
}

}  // namespace
