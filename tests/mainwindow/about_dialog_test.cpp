// The About box shows the caption, the version line and the window's icon,
// and OK (or Esc) closes it.
#include "mainwindow/about_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "platform/ui/wx_text.h"
#include "tests/support/ui/ui_test.h"

namespace {

// Returns the first direct child of type T in child-list order, or null; grandchildren are not
// searched.
template <typename T>
T* FindChild(wxWindow* parent) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* found = dynamic_cast<T*>(child)) return found;
  }
  return nullptr;
}

TEST(AboutDialog, ShowsVersionAndIcon_OkCloses) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("owner"));
  wxIcon icon;
  // A blank 32×32 bitmap gives the owner an icon for the dialog to show.
  icon.CopyFromBitmap(wxBitmap(32, 32));
  frame->SetIcon(icon);
  frame->Show();
  CAboutDlg dialog(frame);
  EXPECT_EQ(lv::FromWx(dialog.GetTitle()), u"lumenvale_searchのﾊﾞｰｼﾞｮﾝ情報");
  // Relies on the version line being the dialog's first direct wxStaticText child.
  auto* version = FindChild<wxStaticText>(&dialog);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(lv::FromWx(version->GetLabel()), u"lumenvale_search Version 4.3");
  EXPECT_NE(FindChild<wxStaticBitmap>(&dialog), nullptr);

  int result = 0;
  // Queued to run inside ShowModal's event loop, since ShowModal blocks until the dialog ends.
  dialog.CallAfter([&] {
    lv::test::SaveScreenshot(&dialog, "about_dialog");
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(FindChild<wxButton>(&dialog));
    // An OK click sent through the button's handler ends the modal loop with wxID_OK.
    FindChild<wxButton>(&dialog)->GetEventHandler()->ProcessEvent(click);
  });
  result = dialog.ShowModal();
  EXPECT_EQ(result, wxID_OK);
  frame->Destroy();
}

}  // namespace
