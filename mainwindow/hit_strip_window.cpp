/*
 * Shows the hit strip. Render sets the geometry from the window size and the model's mark-line
 * count, invalidates the grid when the model's repaint counter has moved, and lets CHitGrid paint
 * what is new. RefreshMarks keeps the off-screen bitmap the same size as the window and asks for a
 * screen update only when something was painted. A left click or a left-button drag picks the hit
 * under the mouse, makes it current, repaints, and passes its line to the handler.
 */
#include "mainwindow/hit_strip_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

CHitStripWindow::CHitStripWindow(wxWindow* parent, wxWindowID id, CHitStripModel& model)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(kCellWidth * CHitStripModel::kColumnCount + 1, -1),
               wxFULL_REPAINT_ON_RESIZE),
      m_Model(model) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The cell size is fixed here; only the area and the row count change later.
  m_Grid.m_Geometry.m_ColumnCount = CHitStripModel::kColumnCount;
  m_Grid.m_Geometry.m_CellWidth = kCellWidth;
  m_Grid.m_Geometry.m_CellHeight = kCellHeight;
  Bind(wxEVT_PAINT, &CHitStripWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &CHitStripWindow::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &CHitStripWindow::OnMouse, this);
  Bind(wxEVT_LEFT_DCLICK, &CHitStripWindow::OnMouse, this);
  Bind(wxEVT_MOTION, &CHitStripWindow::OnMouse, this);
}

void CHitStripWindow::SyncGeometry() {
  const wxSize size = GetClientSize();
  CHitGridGeometry& geometry = m_Grid.m_Geometry;
  // The frame is painted one pixel wider than the area.
  geometry.m_AreaWidth = size.x - 1;
  geometry.m_AreaHeight = size.y;
  // The row count follows the model's mark-line count on every render.
  geometry.m_RowCount = m_Model.GetMarkLineCount();
}

int CHitStripWindow::Render(wxDC& dc) {
  SyncGeometry();
  // Comparing against a counter means several changes between two ticks still cause only one full
  // repaint.
  const uint64_t repaints = m_Model.GetRepaintCount();
  if (repaints != m_RepaintCount) {
    // A restart empties the strip; a step or a click moves a current mark.
    m_RepaintCount = repaints;
    m_Grid.Invalidate();
  }
  return m_Grid.PaintNew(dc, m_Model);
}

void CHitStripWindow::RefreshMarks() {
  const wxSize size = GetClientSize();
  if (size.x <= 0 || size.y <= 0) return;
  if (!m_Bitmap.IsOk() || m_Bitmap.GetSize() != size) {
    // A new bitmap holds no picture, so the frame and every mark are painted again.
    m_Bitmap.Create(size);
    m_Grid.Invalidate();
  }
  int painted = CHitGrid::PAINTED_NOTHING;
  {
    // The DC ends with this block, so the bitmap is free again before the paint handler draws it.
    wxMemoryDC dc(m_Bitmap);
    painted = Render(dc);
  }
  if (painted != CHitGrid::PAINTED_NOTHING) Refresh(false);
}

void CHitStripWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_Bitmap.IsOk()) dc.DrawBitmap(m_Bitmap, 0, 0);
}

void CHitStripWindow::OnSize(wxSizeEvent& event) {
  event.Skip();
  RefreshMarks();
}

void CHitStripWindow::OnMouse(wxMouseEvent& event) {
  event.Skip();
  // Plain moves and drags without the left button pressed are ignored. Left-down, double-click and
  // left-button drags go on, so dragging along the strip keeps moving the current hit.
  if (event.Moving() || (event.Dragging() && !event.LeftIsDown())) return;
  // The window may have been resized since the last render, so the hit test uses fresh geometry.
  SyncGeometry();
  int32_t column = -1;
  int32_t index = -1;
  const int32_t line = m_Model.HitTestEntry(m_Grid.m_Geometry, event.GetX(), event.GetY(), &column, &index);
  // A negative line means the mouse is not on any mark.
  if (line < 0) return;
  m_Model.SetCurrent(column, line);
  // The strip is repainted before the handler runs, so it already shows the new current hit when
  // the window scrolls.
  RefreshMarks();
  if (m_EntryHandler) m_EntryHandler(line);
}
