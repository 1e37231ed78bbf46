// The main window of lumenvale_search. It owns the program state for the
// whole run and drives searches and index builds from its controls.
#pragma once

#include <wx/frame.h>
#include <wx/textctrl.h>

class CLumenvale_searchDlg : public wxFrame {
 public:
  CLumenvale_searchDlg();

  wxTextCtrl* m_SearchEdit = nullptr;
};
