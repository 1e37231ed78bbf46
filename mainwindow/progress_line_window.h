// The progress line along the top edge of the main window: two pixels of
// dashes showing how far the search and the listing have come
// (mainwindow/model/progress_line.h). Searches only mark it dirty from
// their threads; the window's refresh repaints its off-screen bitmap when
// something changed, and the paint handler shows the bitmap.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <atomic>
#include <cstdint>

#include "mainwindow/model/progress_line.h"

class CProgressLineWindow : public wxWindow {
 public:
  CProgressLineWindow(wxWindow* parent, wxWindowID id);

  // Any thread: the counters moved.
  void MarkDirty() { m_Dirty.store(1); }
  // The refresh (UI thread): repaints when marked dirty or when the counts
  // or the width changed since the last paint.
  void UpdateProgress(const CProgressCounts& counts);
  const wxBitmap& GetBitmap() const { return m_Bitmap; }

 private:
  void Render();
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  std::atomic<int32_t> m_Dirty{1};
  CProgressCounts m_Counts;
  wxBitmap m_Bitmap;
};
