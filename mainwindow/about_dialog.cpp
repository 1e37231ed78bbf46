/*
 * Builds the About box in code: the parent window's icon when it has a valid one, the version text
 * beside it, and an OK button below, fitted to the content and centred on the parent.
 */
#include "mainwindow/about_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

#include "platform/ui/wx_text.h"

namespace {

constexpr int kBorder = 12;

wxIcon IconOf(wxWindow* parent) {
  // Without a parent, or when the top-level parent is not a wxTopLevelWindow, this gives an
  // invalid icon, and the constructor then leaves the bitmap out.
  auto* window = parent ? wxDynamicCast(wxGetTopLevelParent(parent), wxTopLevelWindow) : nullptr;
  return window ? window->GetIcon() : wxIcon();
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, IDD_ABOUTBOX, lv::ToWx(kAboutCaption)) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  const wxIcon icon = IconOf(parent);
  if (icon.IsOk()) row->Add(new wxStaticBitmap(this, wxID_ANY, icon), 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
  row->Add(new wxStaticText(this, wxID_STATIC, lv::ToWx(kAboutVersionText)), 1, wxALL | wxALIGN_CENTER_VERTICAL,
           kBorder);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(row, 1, wxEXPAND);
  column->Add(new wxButton(this, wxID_OK, wxT("OK")), 0, wxALL | wxALIGN_RIGHT, kBorder);
  SetSizerAndFit(column);
  // OK is both the affirmative and the escape button, so Enter, Escape and the button all end the
  // dialog with wxID_OK.
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_OK);
  CentreOnParent();
}
