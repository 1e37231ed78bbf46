// The line-number gutter beside the preview pane: the numbers of the lines
// the pane shows, from its first visible line on, right-aligned in the
// pane's font and line height, or nothing while no file is previewed. It
// paints into an off-screen bitmap only when the first line changes, and
// shows the bitmap in its paint handler.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>

class CLineGutter : public wxWindow {
 public:
  // Numbers shown at most (the pane never shows more lines).
  static constexpr int32_t kNumberCount = 99;

  CLineGutter(wxWindow* parent, wxWindowID id);

  // The numbers firstLine + 1 to firstLine + 99, one every `lineHeight`
  // pixels from the top.
  void ShowNumbers(int32_t firstLine, int32_t lineHeight);
  // No numbers (the file-detail line is empty).
  void ShowBlank();
  // The first number shown; 0 while blank.
  int32_t GetFirstNumber() const { return m_FirstLine < 0 ? 0 : m_FirstLine + 1; }
  const wxBitmap& GetBitmap() const { return m_Bitmap; }

 private:
  void Render();
  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);

  int32_t m_FirstLine = -1;  // -1: blank
  int32_t m_LineHeight = 8;
  wxBitmap m_Bitmap;
};
