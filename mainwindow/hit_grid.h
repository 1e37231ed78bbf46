// CHitGrid, the painter of a column-by-row grid of cells: the heat map of
// the side panel and the hit-position strip of the preview. It paints into
// any device context (the windows keep an off-screen bitmap and show it in
// their paint handlers), only the values that arrived since the last paint,
// the current cell of each column on top. The values come through
// IHitGridSource (mainwindow/model/hit_grid_geometry.h).
#pragma once

#include <wx/dc.h>

#include <cstdint>
#include <vector>

#include "mainwindow/model/hit_grid_geometry.h"

class CHitGrid {
 public:
  // What PaintNew painted.
  enum EPainted : int { PAINTED_NOTHING = 0, PAINTED_FRAME = 1, PAINTED_CELLS = 2 };

  // Where the cells lie; the owner keeps the area and counts up to date.
  CHitGridGeometry m_Geometry;

  // The next PaintNew repaints the frame and every value.
  void Invalidate() { m_Painted = false; }
  // The next PaintNew paints every value again over the old cells (after a
  // step or a click moved the current cell).
  void ResetMarks();
  // Paints the frame first when it was invalidated (PAINTED_FRAME: the
  // owner then adds its labels), then the values that are new since the
  // last paint; returns the EPainted bits of what it painted.
  int PaintNew(wxDC& dc, const IHitGridSource& source);
  // The frame (0x9B9B9B) and its inside (0xFDFDFD), or both in `face` when
  // given (the grid is closed); the cells are not repainted until a reset.
  void Redraw(wxDC& dc, const wxColour* face = nullptr) const;
  // One cell; nothing when it equals the cell painted last.
  void DrawCell(wxDC& dc, int32_t column, int32_t row, CColorRef color);

 private:
  bool m_Painted = false;
  std::vector<int32_t> m_Drawn;  // values painted per column
  CHitCellRect m_LastCell;
  int64_t m_LastColor = -1;  // -1: no cell painted yet
};
