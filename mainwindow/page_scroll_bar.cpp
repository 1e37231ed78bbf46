/*
 * Draws the paging bar and turns thumb drags into steps, while CPageScrollModel holds the
 * position, the page and the drag state. A press on the thumb captures the mouse and starts the
 * repeat timer; each motion and each tick calls DragStep, which asks the model for a step toward
 * the cursor and lets FollowPosition bring the list along. m_Dragging is both the drag flag and a
 * step counter; EndDrag undoes capture and timer on every way a drag ends.
 */
#include "mainwindow/page_scroll_bar.h"

#include <wx/dcbuffer.h>
#include <wx/listctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "platform/format.h"
#include "platform/ui/wx_text.h"

namespace {

const wxColour kTrackColour(0xE6, 0xE6, 0xE6);
const wxColour kThumbColour(0xC8, 0xC8, 0xC8);
// The step digits stand this far above the thumb's vertical centre.
constexpr int kDigitsRise = 8;

wxRect ToWxRect(const CPageScrollRect& rect) { return wxRect(rect.m_Left, rect.m_Top, rect.Width(), rect.Height()); }

}  // namespace

CPageScrollBar::CPageScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, id, position, size, wxFULL_REPAINT_ON_RESIZE), m_RepeatTimer(this) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CPageScrollBar::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CPageScrollBar::OnLeftDown, this);
  // A double click counts as a press, so a quick second click on the thumb still starts a drag.
  Bind(wxEVT_LEFT_DCLICK, &CPageScrollBar::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CPageScrollBar::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CPageScrollBar::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CPageScrollBar::OnCaptureLost, this);
  Bind(wxEVT_TIMER, &CPageScrollBar::OnRepeat, this, m_RepeatTimer.GetId());
}

// No tick or capture may outlive the window.
CPageScrollBar::~CPageScrollBar() {
  m_RepeatTimer.Stop();
  if (HasCapture()) ReleaseMouse();
}

void CPageScrollBar::SetTotal(int64_t total) {
  m_Model.m_Total = total;
  // The position restarts at 0, and true sets the list's item count for the first page.
  m_Model.m_Position = 0;
  FollowPosition(true);
  Refresh();
}

CPageScrollRect CPageScrollBar::BarRect() const {
  const wxSize size = GetClientSize();
  return {0, 0, size.GetWidth(), size.GetHeight()};
}

void CPageScrollBar::OnPaint(wxPaintEvent&) {
  // With the paint background style the buffered DC draws every pixel itself, so nothing is erased
  // before painting.
  wxAutoBufferedPaintDC dc(this);
  const CPageScrollRect bar = BarRect();
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(*wxWHITE_PEN);
  dc.SetBrush(wxBrush(kTrackColour));
  dc.DrawRectangle(ToWxRect(CPageScrollModel::Track(bar)));
  const CPageScrollRect thumb = m_Model.Thumb(bar);
  dc.SetBrush(wxBrush(kThumbColour));
  dc.DrawRectangle(ToWxRect(thumb));
  // The step digits show only during a drag, centred across the thumb.
  if (m_Model.m_Dragging != 0) {
    const wxString digits = lv::ToWx(lv::FormatText(u"%d", m_Model.m_StepDigits));
    const wxSize extent = dc.GetTextExtent(digits);
    dc.SetTextBackground(kThumbColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextForeground(*wxBLACK);
    const int centre = (thumb.m_Top + thumb.m_Bottom) / 2;
    dc.DrawText(digits, (thumb.m_Left + thumb.m_Right - extent.GetWidth()) / 2, centre - kDigitsRise);
  }
  dc.SetBrush(*wxWHITE_BRUSH);
  dc.DrawRectangle(ToWxRect(CPageScrollModel::TopBox(bar)));
  dc.DrawRectangle(ToWxRect(CPageScrollModel::BottomBox(bar)));
}

void CPageScrollBar::OnLeftDown(wxMouseEvent& event) {
  const CPageScrollHit hit = m_Model.HitTest(BarRect(), event.GetX(), event.GetY());
  constexpr int32_t kOnThumb = PAGEHIT_THUMB_COLUMN | PAGEHIT_THUMB_ROW;
  // The press must fall inside both the thumb's columns and its rows.
  if ((hit.m_Flags & kOnThumb) != kOnThumb) return;
  m_Model.m_Dragging = 1;
  if (!HasCapture()) CaptureMouse();
  m_RepeatTimer.Start(kRepeatMilliseconds);
  Refresh();
}

void CPageScrollBar::OnLeftUp(wxMouseEvent&) { EndDrag(); }

void CPageScrollBar::OnMotion(wxMouseEvent&) {
  if (m_Model.m_Dragging != 0) DragStep();
}

void CPageScrollBar::OnCaptureLost(wxMouseCaptureLostEvent&) { EndDrag(); }

void CPageScrollBar::OnRepeat(wxTimerEvent&) {
  if (m_Model.m_Dragging != 0) DragStep();
}

void CPageScrollBar::DragStep() {
  const wxPoint screen = wxGetMousePosition();
  const wxWindow* dialog = wxGetTopLevelParent(this);
  // Judged from the screen position before converting; with no top-level parent, leaving never
  // ends the drag.
  const bool left = dialog && !dialog->GetScreenRect().Contains(screen);
  const wxPoint cursor = ScreenToClient(screen);
  // The model's answer says whether the step crossed a page, which decides whether the list gets a
  // new item count.
  FollowPosition(m_Model.DragStep(BarRect(), cursor.x, cursor.y));
  ++m_Model.m_Dragging;
  Refresh();
  // The step is taken and drawn before the drag ends, so the last position reached stays shown.
  if (left) EndDrag();
}

void CPageScrollBar::EndDrag() {
  m_RepeatTimer.Stop();
  if (HasCapture()) ReleaseMouse();
  // Timer and capture are released even when no drag was running.
  if (m_Model.m_Dragging == 0) return;
  m_Model.m_Dragging = 0;
  Refresh();
}

void CPageScrollBar::FollowPosition(bool pageChanged) {
  // Without a list nothing follows.
  if (!m_pList) return;
  if (pageChanged) {
    m_pList->SetItemCount(static_cast<long>(m_Model.PageItemCount()));
    m_pList->Refresh();
  }
  // An empty page has no row to show.
  if (m_Model.PageItemCount() > 0) m_pList->EnsureVisible(static_cast<long>(m_Model.RowInPage()));
}
