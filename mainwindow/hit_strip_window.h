// The hit-position strip beside the preview pane: one column per highlight
// slot, the whole document mapped onto the strip's height, a mark at the
// height of each hit's line in the slot's colour and the current hit of
// each slot darker. It paints the strip's model (mainwindow/model/
// hit_strip_model.h) into an off-screen bitmap on the window's refresh
// and shows the bitmap in its paint handler; a click or drag on a mark
// makes that hit current and hands its line to the window.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>
#include <functional>

#include "mainwindow/hit_grid.h"
#include "mainwindow/model/hit_strip_model.h"

class CHitStripWindow : public wxWindow {
 public:
  static constexpr int32_t kCellWidth = 18;
  static constexpr int32_t kCellHeight = 3;

  CHitStripWindow(wxWindow* parent, wxWindowID id, CHitStripModel& model);

  // The window's 50 ms refresh: paints the hits found since the last call
  // (every hit again after a restart, a step or a click).
  void RefreshMarks();
  // Called with the line of a clicked hit; the window scrolls the pane to
  // it.
  void SetEntryHandler(std::function<void(int32_t line)> handler) { m_EntryHandler = std::move(handler); }

  // The off-screen picture the paint handler shows.
  const wxBitmap& GetBitmap() const { return m_Bitmap; }
  const CHitGridGeometry& GetGeometry() const { return m_Grid.m_Geometry; }

 private:
  void SyncGeometry();
  // Paints what is new into `dc`; the CHitGrid::EPainted bits.
  int Render(wxDC& dc);
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnMouse(wxMouseEvent& event);

  CHitStripModel& m_Model;
  CHitGrid m_Grid;
  wxBitmap m_Bitmap;
  uint64_t m_RepaintCount = 0;
  std::function<void(int32_t line)> m_EntryHandler;
};
