// CPageScrollBar: the hand-drawn vertical bar beside the index overview's key
// list, which scrolls over more keys than a list can hold. The list shows one
// page of at most 10,000,000 keys; holding the thumb and moving the cursor
// below or above it steps the position (mainwindow/model/page_scroll.h) on
// every mouse move and every 100 ms, and a step across a page boundary
// switches the list to the new page. The bar holds the mouse while the thumb
// is held: releasing the button anywhere, losing the mouse, or the cursor
// leaving the dialog ends the drag, and with it the repeat timer.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>

#include "mainwindow/model/page_scroll.h"

class wxListCtrl;

class CPageScrollBar : public wxWindow {
 public:
  static constexpr int kRepeatMilliseconds = 100;

  CPageScrollBar(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
  ~CPageScrollBar() override;

  // The virtual list that shows the current page (not owned).
  void SetList(wxListCtrl* list) { m_pList = list; }
  // Starts over at item 0 of `total` items; the list gets the first page.
  void SetTotal(int64_t total);

  const CPageScrollModel& GetModel() const { return m_Model; }
  // The first item of the page the list shows.
  int64_t GetPageStart() const { return m_Model.PageStart(); }
  bool IsDragging() const { return m_Model.m_Dragging != 0; }
  bool IsRepeating() const { return m_RepeatTimer.IsRunning(); }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  void OnRepeat(wxTimerEvent& event);
  // One drag step toward the cursor; ends the drag when the cursor has left
  // the dialog.
  void DragStep();
  void EndDrag();
  // Shows the page and row of the position in the list.
  void FollowPosition(bool pageChanged);
  CPageScrollRect BarRect() const;

  CPageScrollModel m_Model;
  wxListCtrl* m_pList = nullptr;
  wxTimer m_RepeatTimer;
};
