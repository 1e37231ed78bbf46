/*
 * Draws the progress line into an off-screen bitmap: UpdateProgress and OnSize call Render to
 * redraw it, and OnPaint only copies it to the window. MarkDirty may come from any thread;
 * UpdateProgress reads and clears its flag on the UI thread.
 */
#include "mainwindow/progress_line_window.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

CProgressLineWindow::CProgressLineWindow(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, kProgressLineHeight)) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CProgressLineWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &CProgressLineWindow::OnSize, this);
}

void CProgressLineWindow::UpdateProgress(const CProgressCounts& counts) {
  // The exchange clears the flag whether or not a repaint follows, so one marking causes at most
  // one redraw.
  const bool dirty = m_Dirty.exchange(0) != 0;
  const bool sized = m_Bitmap.IsOk() && m_Bitmap.GetSize() == GetClientSize();
  if (!dirty && sized && counts == m_Counts) return;
  m_Counts = counts;
  Render();
  Refresh(false);
}

void CProgressLineWindow::Render() {
  const wxSize size = GetClientSize();
  // A window of zero size keeps its old bitmap.
  if (size.x <= 0 || size.y <= 0) return;
  if (!m_Bitmap.IsOk() || m_Bitmap.GetSize() != size) m_Bitmap.Create(size);
  wxMemoryDC dc(m_Bitmap);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const CProgressLineShape shape = ComputeProgressLine(size.x, m_Counts);
  // A blank shape leaves only the parent's background.
  if (shape.m_Blank) return;
  dc.SetPen(*wxTRANSPARENT_PEN);
  // Each dash starts every kProgressDashStep pixels and takes its colour from its x.
  for (int32_t x = 0; x < size.x; x += kProgressDashStep) {
    const CColorRef color = ProgressDashColor(shape, x);
    dc.SetBrush(wxBrush(wxColour(ColorRefRed(color), ColorRefGreen(color), ColorRefBlue(color))));
    dc.DrawRectangle(x, 0, kProgressDashWidth, kProgressLineHeight);
  }
}

void CProgressLineWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_Bitmap.IsOk()) dc.DrawBitmap(m_Bitmap, 0, 0);
}

void CProgressLineWindow::OnSize(wxSizeEvent& event) {
  // Skip lets the default size handling run as well.
  event.Skip();
  Render();
  Refresh(false);
}
