// The window program's launcher shows GTK's application chooser for a file
// no application is associated with, above the window, and closing it
// unconfirmed opens nothing.
#include "platform/ui/desktop_launcher.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/frame.h>

#include "platform/utf16.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

// The application chooser on the screen, or null.
GtkWidget* ShownChooser() {
  // The list is new, but its windows are not referenced, so only the list is freed.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* chooser = nullptr;
  for (GList* item = windows; item; item = item->next) {
    GtkWidget* window = GTK_WIDGET(item->data);
    // Only a visible chooser counts, so one that is hidden but not yet destroyed reads as closed.
    if (GTK_IS_APP_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) chooser = window;
  }
  g_list_free(windows);
  return chooser;
}

TEST(DesktopLauncher, ChooseApplication_ShowsTheChooserForTheFileAboveTheWindow) {
  lv::test::CTempProgramFolder folder;
  lv::test::CRecordingMessageBox boxes;
  const std::string path = folder / "資料 #1.lvdata";
  // The explicit length 9 keeps the leading NUL, where a plain C string would stop.
  lv::test::WriteFile(path, std::string("\x00\x01 binary", 9));
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxT("owner"));
  frame->Show();
  lv::CDesktopLauncher launcher(frame);

  ASSERT_TRUE(launcher.ChooseApplication(lv::Utf8ToUtf16(path)).Started());
  // The chooser is waited for by pumping events, not expected to be shown as soon as
  // ChooseApplication returns.
  ASSERT_TRUE(lv::test::PumpUntil([] { return ShownChooser() != nullptr; }, "the application chooser"));
  GtkWidget* chooser = ShownChooser();
  GFile* file = nullptr;
  // The gfile property hands back a new reference, and g_file_get_path a new string; both are
  // freed below.
  g_object_get(chooser, "gfile", &file, nullptr);
  ASSERT_NE(file, nullptr);
  char* chosenPath = g_file_get_path(file);
  EXPECT_EQ(std::string(chosenPath), path);
  g_free(chosenPath);
  g_object_unref(file);
  // The chooser's transient-for parent must be the frame's GTK window, which keeps it above that
  // window.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), GTK_WINDOW(frame->GetHandle()));

  // Cancel is the unconfirmed close; no message box may follow it.
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(lv::test::PumpUntil([] { return ShownChooser() == nullptr; }, "the chooser to close"));
  EXPECT_TRUE(boxes.Shown().empty());
  frame->Destroy();
}

}  // namespace
