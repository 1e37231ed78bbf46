#include "mainwindow/main_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "platform/ui/wx_text.h"

CLumenvale_searchDlg::CLumenvale_searchDlg()
    : wxFrame(nullptr, wxID_ANY, lv::ToWx(u"lumenvale_search"), wxDefaultPosition, wxSize(900, 600)) {
  auto* panel = new wxPanel(this);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_SearchEdit = new wxTextCtrl(panel, wxID_ANY, wxEmptyString);
  sizer->Add(m_SearchEdit, 0, wxEXPAND | wxALL, 6);
  panel->SetSizer(sizer);
}
