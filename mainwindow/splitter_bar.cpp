/*
 * Turns left-button drags on a bar into movement reports. A press captures the mouse and records
 * the pointer, and each move reports the difference to the handler. A release, a move without the
 * button, or the loss of capture ends the drag.
 */
#include "mainwindow/splitter_bar.h"

#include <wx/cursor.h>

CSplitterBar::CSplitterBar(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
  SetCursor(wxCursor(wxCURSOR_SIZING));
  Bind(wxEVT_LEFT_DOWN, &CSplitterBar::OnLeftDown, this);
  // A double click counts as a press, so a quick second press still starts a drag.
  Bind(wxEVT_LEFT_DCLICK, &CSplitterBar::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CSplitterBar::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CSplitterBar::OnLeftUp, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_Dragging = false; });
}

void CSplitterBar::OnLeftDown(wxMouseEvent& event) {
  m_Last = ClientToScreen(event.GetPosition());
  m_Dragging = true;
  if (!HasCapture()) CaptureMouse();
}

void CSplitterBar::OnMotion(wxMouseEvent& event) {
  if (!m_Dragging) return;
  if (!event.LeftIsDown()) {
    EndDrag();
    return;
  }
  const wxPoint now = ClientToScreen(event.GetPosition());
  const wxPoint moved = now - m_Last;
  m_Last = now;
  if (m_OnDrag && (moved.x != 0 || moved.y != 0)) m_OnDrag(moved.x, moved.y);
}

void CSplitterBar::OnLeftUp(wxMouseEvent&) { EndDrag(); }

void CSplitterBar::EndDrag() {
  m_Dragging = false;
  if (HasCapture()) ReleaseMouse();
}
