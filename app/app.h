// The application object: sets up the platform services, creates the main
// window and runs it until it closes.
#pragma once

#include <wx/app.h>

class CLumenvale_searchDlg;

class CLumenvale_searchApp : public wxApp {
 public:
  bool OnInit() override;

  CLumenvale_searchDlg* m_MainDialog = nullptr;
};

wxDECLARE_APP(CLumenvale_searchApp);
