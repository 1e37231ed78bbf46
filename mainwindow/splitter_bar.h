// A splitter bar of the main window: a small window between two areas that
// the user drags with the left button. A press takes the mouse, each move
// while the button is down reports how far the pointer went, and the
// release (or the loss of the mouse) ends the drag; no timer and no polling
// of the keyboard or the buttons. The window turns the moves into its
// splitter settings and lays itself out again.
#pragma once

#include <wx/window.h>

#include <functional>
#include <utility>

class CSplitterBar : public wxWindow {
 public:
  // dx, dy: the pointer's movement since the last report, in pixels.
  using CDragHandler = std::function<void(int dx, int dy)>;

  CSplitterBar(wxWindow* parent, wxWindowID id);

  void SetDragHandler(CDragHandler handler) { m_OnDrag = std::move(handler); }
  bool IsDragging() const { return m_Dragging; }

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void EndDrag();

  CDragHandler m_OnDrag;
  bool m_Dragging = false;
  // The pointer at the last report, in screen coordinates: the bar itself
  // moves under the pointer.
  wxPoint m_Last;
};
