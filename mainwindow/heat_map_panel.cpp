/*
 * Draws the heat map into an off-screen bitmap, which the paint handler copies to the screen.
 * SetAxes sizes the grid from the axis labels. RefreshCells runs on every resize and on each
 * refresh tick: it recreates the bitmap after a size change, paints the new cells through CHitGrid
 * while holding the search grid's read lock, and draws the labels again whenever the frame was
 * repainted. Clicks are converted to coordinates relative to the cell area and hit-tested into a
 * column and row for the handler.
 */
#include "mainwindow/heat_map_panel.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "mainwindow/model/heat_map_layout.h"
#include "platform/ui/wx_text.h"

namespace {

// Collects labels from index 0 upward until GetHeatAxisLabel returns an empty one. Three labels
// followed by an empty one give three columns or rows; an empty first label gives none.
std::vector<std::u16string> AxisLabels(int32_t searchKind, int32_t axis) {
  std::vector<std::u16string> labels;
  for (int32_t index = 0;; ++index) {
    std::u16string label = GetHeatAxisLabel(searchKind, axis, index);
    if (label.empty()) break;
    labels.push_back(std::move(label));
  }
  return labels;
}

}  // namespace

CHeatMapPanel::CHeatMapPanel(wxWindow* parent, wxWindowID id, CHeatMapGrid& cells)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_Cells(cells) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // The margins must be set before SyncGeometry computes cell sizes from them.
  SetHeatMapMargins(m_Grid.m_Geometry);
  Bind(wxEVT_PAINT, &CHeatMapPanel::OnPaint, this);
  Bind(wxEVT_SIZE, &CHeatMapPanel::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &CHeatMapPanel::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CHeatMapPanel::OnLeftDown, this);
}

void CHeatMapPanel::SetAxes(int32_t searchKind, int32_t axisX, int32_t axisY) {
  m_ColumnLabels = AxisLabels(searchKind, axisX);
  m_RowLabels = AxisLabels(searchKind, axisY);
  SyncGeometry();
  // New axes change the cell layout, so the next RefreshCells paints the frame, the labels and
  // every cell again.
  m_Grid.Invalidate();
}

void CHeatMapPanel::SyncGeometry() {
  const wxSize size = GetClientSize();
  CHitGridGeometry& geometry = m_Grid.m_Geometry;
  // The frame is painted one pixel wider than the area.
  geometry.m_AreaWidth = size.x - 1;
  geometry.m_AreaHeight = size.y;
  geometry.m_ColumnCount = static_cast<int32_t>(m_ColumnLabels.size());
  geometry.m_RowCount = static_cast<int32_t>(m_RowLabels.size());
  // Must run after the area and the counts are set, because the cell size is derived from them.
  geometry.ComputeCellSize();
}

void CHeatMapPanel::RefreshCells() {
  const wxSize size = GetClientSize();
  // A window with no area, for example before layout, gets no bitmap and paints nothing.
  if (size.x <= 0 || size.y <= 0) return;
  // A new bitmap has none of the old picture, so the geometry follows the new size and everything
  // is repainted.
  if (!m_Bitmap.IsOk() || m_Bitmap.GetSize() != size) {
    m_Bitmap.Create(size);
    SyncGeometry();
    m_Grid.Invalidate();
  }
  // The search clears the flag when it starts a new map and when it ends one.
  if (m_Cells.m_Painted.exchange(1) == 0) m_Grid.Invalidate();
  int painted = CHitGrid::PAINTED_NOTHING;
  {
    // The memory DC lives only inside this block, so the bitmap is released from it before Refresh
    // lets the paint handler draw it.
    wxMemoryDC dc(m_Bitmap);
    dc.SetFont(GetFont());
    // The grid stays still while it is painted: the search waits to add.
    const CHeatMapGrid::CReadLock cells(m_Cells);
    // The source pairs the locked cells with the maximum count read at this moment.
    const CHeatMapCellSource source(cells, m_Cells.m_MaxCount.load());
    painted = m_Grid.PaintNew(dc, source);
    // The labels already in the bitmap stay put; they are drawn again only after the frame has
    // painted over the area.
    if ((painted & CHitGrid::PAINTED_FRAME) != 0) DrawLabels(dc);
  }
  // Refresh(false) skips erasing the background, and it is only requested when the bitmap changed.
  if (painted != CHitGrid::PAINTED_NOTHING) Refresh(false);
}

void CHeatMapPanel::DrawLabels(wxDC& dc) const {
  dc.SetTextForeground(GetForegroundColour());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const CHitGridGeometry& geometry = m_Grid.m_Geometry;
  // Each placed label carries the index of its text, plus a position derived from the geometry.
  for (const CHeatLabel& label : PlaceHeatColumnLabels(geometry, geometry.m_ColumnCount))
    dc.DrawText(lv::ToWx(m_ColumnLabels[static_cast<size_t>(label.m_Index)]), label.m_X, label.m_Y);
  for (const CHeatLabel& label : PlaceHeatRowLabels(geometry, geometry.m_RowCount))
    dc.DrawText(lv::ToWx(m_RowLabels[static_cast<size_t>(label.m_Index)]), label.m_X, label.m_Y);
}

void CHeatMapPanel::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  // Before the first RefreshCells there is no bitmap, so nothing is drawn.
  if (m_Bitmap.IsOk()) dc.DrawBitmap(m_Bitmap, 0, 0);
}

void CHeatMapPanel::OnSize(wxSizeEvent& event) {
  // Skip lets the default size handling run as well.
  event.Skip();
  RefreshCells();
}

void CHeatMapPanel::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  const CHitGridGeometry& geometry = m_Grid.m_Geometry;
  // Makes the coordinates relative to the first cell. For example, a click at x 50, with the
  // area's left edge at 0 and a left margin of 40, gives x 10.
  const int32_t x = event.GetX() - geometry.m_AreaLeft - geometry.m_LeftMargin;
  const int32_t y = event.GetY() - geometry.m_AreaTop - geometry.m_TopMargin;
  int32_t column = -1;
  int32_t row = -1;
  // A click outside every cell reaches no handler.
  if (!HitTestCell(geometry, m_Cells, x, y, column, row)) return;
  if (m_CellClickHandler) m_CellClickHandler(column, row);
}
