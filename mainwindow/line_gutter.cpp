/*
 * Keeps the gutter's numbers in a bitmap that Render redraws whenever the first line, the line
 * height, the blank state or the client size changes; the paint handler only copies that bitmap
 * onto the window.
 */
#include "mainwindow/line_gutter.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

namespace {

// Room between the numbers and the gutter's right edge.
constexpr int kRightMargin = 3;

}  // namespace

CLineGutter::CLineGutter(wxWindow* parent, wxWindowID id) : wxWindow(parent, id) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CLineGutter::OnPaint, this);
  Bind(wxEVT_SIZE, &CLineGutter::OnSize, this);
}

void CLineGutter::ShowNumbers(int32_t firstLine, int32_t lineHeight) {
  // Nothing to redraw when neither value changed and a bitmap already exists; a zero or negative
  // height falls back to 8.
  if (firstLine == m_FirstLine && lineHeight == m_LineHeight && m_Bitmap.IsOk()) return;
  m_FirstLine = firstLine;
  m_LineHeight = lineHeight > 0 ? lineHeight : 8;
  Render();
}

void CLineGutter::ShowBlank() {
  if (m_FirstLine < 0 && m_Bitmap.IsOk()) return;
  m_FirstLine = -1;
  Render();
}

void CLineGutter::Render() {
  const wxSize size = GetClientSize();
  // An empty client area gets no bitmap; the next size event renders it.
  if (size.x <= 0 || size.y <= 0) return;
  if (!m_Bitmap.IsOk() || m_Bitmap.GetSize() != size) m_Bitmap.Create(size);
  {
    // The DC's scope ends before Refresh, so the bitmap is no longer selected into it when the
    // paint handler draws it.
    wxMemoryDC dc(m_Bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (m_FirstLine >= 0) {
      dc.SetFont(GetFont());
      dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
      // Rows stop at 99 or past the bottom: with height 8 and 20 pixels, rows start at 0, 8 and
      // 16, and firstLine 9 shows 10 to 12.
      for (int32_t i = 0; i < kNumberCount && i * m_LineHeight < size.y; ++i) {
        const wxString number = wxString::Format("%d", m_FirstLine + 1 + i);
        const wxSize extent = dc.GetTextExtent(number);
        dc.DrawText(number, size.x - kRightMargin - extent.x, i * m_LineHeight);
      }
    }
  }
  Refresh(false);
}

void CLineGutter::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_Bitmap.IsOk()) dc.DrawBitmap(m_Bitmap, 0, 0);
}

void CLineGutter::OnSize(wxSizeEvent& event) {
  event.Skip();
  Render();
}
