// Where the cells of a column-by-row grid lie: the geometry shared by the
// heat map and the hit-position strip of the preview, the nearest-row hit
// test both use for clicks, the colours of the strip's flag mode, and the
// interface through which a grid's painter (mainwindow/hit_grid.h) reads the
// values it paints. Plain numbers, so the rules are tested without a window.
#pragma once

#include <cstdint>
#include <vector>

// A colour as red | green << 8 | blue << 16.
using CColorRef = uint32_t;

inline constexpr CColorRef MakeColorRef(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16;
}
inline constexpr uint32_t ColorRefRed(CColorRef color) { return color & 0xFF; }
inline constexpr uint32_t ColorRefGreen(CColorRef color) { return color >> 8 & 0xFF; }
inline constexpr uint32_t ColorRefBlue(CColorRef color) { return color >> 16 & 0xFF; }

// Frame and inside of an empty grid.
inline constexpr CColorRef kHitGridFrameColor = 0x9B9B9B;
inline constexpr CColorRef kHitGridInsideColor = 0xFDFDFD;
// Rows are spread over the height in steps of 1/kHitGridRowScale.
inline constexpr int64_t kHitGridRowScale = 10000;

// A cell rectangle in the owner's coordinates.
struct CHitCellRect {
  int32_t m_Left = 0;
  int32_t m_Top = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  bool operator==(const CHitCellRect&) const = default;
};

struct CHitGridGeometry {
  static constexpr int32_t kMinCellHeight = 3;

  // The drawing area in the owner's coordinates.
  int32_t m_AreaLeft = 0;
  int32_t m_AreaTop = 0;
  int32_t m_AreaWidth = 0;
  int32_t m_AreaHeight = 0;
  int32_t m_CellWidth = 16;
  int32_t m_CellHeight = kMinCellHeight;
  int32_t m_LeftMargin = 0;  // room for the row labels
  int32_t m_TopMargin = 0;   // room for the column labels
  int32_t m_LabelTop = 0;    // y of the column labels
  int32_t m_ColumnCount = 0;
  int32_t m_RowCount = 1;
  // False while the grid is hidden: every position collapses to the corner.
  bool m_Visible = true;

  // Cell width and height from the area, the margins and the counts.
  void ComputeCellSize();
  // Offsets of column c and row value r from the cell area's corner (the
  // area's corner plus the margins); 0 while hidden or without rows.
  int32_t ColumnOffset(int32_t column) const;
  int32_t RowOffset(int32_t row) const;
  // The cell of (column, row value), pushed up so that it ends inside the
  // area.
  CHitCellRect CellRect(int32_t column, int32_t row) const;
  // The column under x (relative to the cell area): at most the last one;
  // -1 left of the area or without a cell width.
  int32_t ColumnAt(int32_t x) const;
  // The index in `rows` of the row value whose offset lies nearest to y
  // (relative to the cell area), the first of equal distance; -1 for none.
  int32_t NearestRowIndex(const std::vector<int32_t>& rows, int32_t y) const;
};

// Flag mode (the strip): 228 in each channel of `mask` (bit 0 red, bit 1
// green, bit 2 blue) and 100 in the others; the current row 128 and 0.
CColorRef FlagCellColor(int32_t mask, bool current);

// What a grid painter reads. Values arrive while the painter paints, so it
// asks for the ones it has not painted yet.
class IHitGridSource {
 public:
  virtual ~IHitGridSource() = default;
  virtual int32_t GetColumnCount() const = 0;
  // The row values of `column` from index `from` on, in arrival order.
  virtual std::vector<int32_t> GetRowsFrom(int32_t column, int32_t from) const = 0;
  // The row value marked current in `column`; -1 for none.
  virtual int32_t GetCurrentRow(int32_t column) const = 0;
  virtual CColorRef GetCellColor(int32_t column, int32_t row, bool current) const = 0;
};
