// A compact up-down control: two arrows stacked in the height of one text
// row, a click on the upper one sends wxEVT_SPIN_UP and on the lower one
// wxEVT_SPIN_DOWN. It stands in for the small up-down controls beside the
// file list and the preview's path (the toolkit's own spin button is twice
// the height of the rows it sits in). It keeps no value: its owner counts.
#pragma once

#include <wx/window.h>

class CArrowSpin : public wxWindow {
 public:
  CArrowSpin(wxWindow* parent, wxWindowID id);

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  wxSize DoGetBestSize() const override;
};
