/*
 * Builds the shared OK and ｷｬﾝｾﾙ row: a stretch spacer pushes both buttons to the right, the row
 * joins the caller's page sizer, and the dialog is fitted before OK becomes the default.
 */
#include "mainwindow/dialog_buttons.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "platform/ui/wx_text.h"

void FinishWithOkCancel(wxDialog* dialog, wxSizer* page, int rowFlags, int border) {
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(dialog, wxID_OK, wxT("OK"));
  buttons->Add(ok, 0, wxALL, border);
  buttons->Add(new wxButton(dialog, wxID_CANCEL, lv::ToWx(u"ｷｬﾝｾﾙ")), 0, wxALL, border);
  page->Add(buttons, 0, rowFlags, border);
  dialog->SetSizerAndFit(page);
  ok->SetDefault();
}
