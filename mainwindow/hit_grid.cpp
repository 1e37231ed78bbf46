/*
 * Paints a CHitGrid incrementally. After an Invalidate, PaintNew repaints the frame once. Then,
 * for each column, it asks the source only for the rows past the count already drawn, paints them,
 * and paints the column's current cell again last. DrawCell skips a cell whose rectangle and
 * colour match the one painted just before.
 */
#include "mainwindow/hit_grid.h"

#include <wx/brush.h>
#include <wx/pen.h>

namespace {

wxColour ToColour(CColorRef color) { return wxColour(ColorRefRed(color), ColorRefGreen(color), ColorRefBlue(color)); }

void FillRect(wxDC& dc, int x, int y, int width, int height, const wxColour& colour) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(colour));
  dc.DrawRectangle(x, y, width, height);
}

}  // namespace

// With the counts cleared, every value is fetched and painted again. A colour of -1 means the next
// DrawCell is not skipped.
void CHitGrid::ResetMarks() {
  m_Drawn.clear();
  m_LastColor = -1;
}

int CHitGrid::PaintNew(wxDC& dc, const IHitGridSource& source) {
  int painted = PAINTED_NOTHING;
  if (!m_Painted) {
    m_Painted = true;
    Redraw(dc);
    // The frame fill covered the old cells, so the drawn counts start again from zero.
    ResetMarks();
    painted |= PAINTED_FRAME;
  }
  const int32_t columns = source.GetColumnCount();
  // Resizing keeps the counts of existing columns and gives new columns a count of 0.
  m_Drawn.resize(static_cast<size_t>(columns), 0);
  for (int32_t column = 0; column < columns; ++column) {
    // Asks for the rows past those already painted. With 3 drawn in this column, only the values
    // from the fourth onward come back.
    const std::vector<int32_t> rows = source.GetRowsFrom(column, m_Drawn[column]);
    if (rows.empty()) continue;
    painted |= PAINTED_CELLS;
    const int32_t current = source.GetCurrentRow(column);
    bool metCurrent = false;
    for (const int32_t row : rows) {
      const bool isCurrent = row == current;
      metCurrent = metCurrent || isCurrent;
      DrawCell(dc, column, row, source.GetCellColor(column, row, isCurrent));
    }
    // The next call starts after these rows.
    m_Drawn[column] += static_cast<int32_t>(rows.size());
    // The current cell lies on top of the others.
    if (metCurrent) DrawCell(dc, column, current, source.GetCellColor(column, current, true));
  }
  return painted;
}

void CHitGrid::Redraw(wxDC& dc, const wxColour* face) const {
  const CHitGridGeometry& g = m_Geometry;
  // The outer fill is one pixel wider than the area, and the inner fill is inset by one pixel. An
  // area of 100 by 50 gives an outer 101 by 50 and an inner 99 by 48 at (1,1), which leaves a
  // one-pixel frame on every side.
  FillRect(dc, g.m_AreaLeft, g.m_AreaTop, g.m_AreaWidth + 1, g.m_AreaHeight,
           face ? *face : ToColour(kHitGridFrameColor));
  FillRect(dc, g.m_AreaLeft + 1, g.m_AreaTop + 1, g.m_AreaWidth - 1, g.m_AreaHeight - 2,
           face ? *face : ToColour(kHitGridInsideColor));
}

void CHitGrid::DrawCell(wxDC& dc, int32_t column, int32_t row, CColorRef color) {
  const CHitCellRect cell = m_Geometry.CellRect(column, row);
  // This skips, for example, repainting the current cell when it was also the last row just drawn
  // in the current colour.
  if (m_LastColor == static_cast<int64_t>(color) && cell == m_LastCell) return;
  FillRect(dc, cell.m_Left, cell.m_Top, cell.m_Width, cell.m_Height, ToColour(color));
  m_LastCell = cell;
  m_LastColor = color;
}
