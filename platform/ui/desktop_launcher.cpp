/*
 * Opens a file with an application the user picks in GTK's application chooser. ChooseApplication
 * builds the chooser for the file over the parent's top-level GTK window, connects
 * OnChooserResponse and returns at once. Later, the response handler reads the chosen application
 * and the dialog's file, starts the application through LaunchApplication, reports a failed start
 * in a message box and destroys the dialog.
 */
#include "platform/ui/desktop_launcher.h"

#include <gtk/gtk.h>

#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/utf16.h"

namespace lv {

namespace {

GtkWindow* ToplevelOf(wxWindow* window) {
  if (!window) return nullptr;
  GtkWidget* toplevel = gtk_widget_get_toplevel(static_cast<GtkWidget*>(window->GetHandle()));
  // A widget with no top-level ancestor gives back itself, so the type check keeps a non-window
  // out and the chooser is then parentless.
  return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

void OnChooserResponse(GtkDialog* dialog, gint response, gpointer) {
  if (response == GTK_RESPONSE_OK) {
    GAppInfo* application = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog));
    GFile* file = nullptr;
    // Reading the "gfile" object property hands out a new reference, which is released below.
    g_object_get(dialog, "gfile", &file, nullptr);
    char* path = file ? g_file_get_path(file) : nullptr;
    if (application && path) {
      const std::u16string path16 = Utf8ToUtf16(path);
      const CLaunchResult result = LaunchApplication(application, path16);
      if (!result.Started())
        ShowMessageBox(FormatText(kOpenFailedMessage, path16, result.m_Reason), MB_OK | MB_ICONWARNING);
    }
    g_free(path);
    if (file) g_object_unref(file);
    if (application) g_object_unref(application);
  }
  // Reached on every response, cancel and close included, so the dialog never outlives its answer.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

CDesktopLauncher::CDesktopLauncher(wxWindow* parent, std::string busAddress)
    : CSystemLauncher(std::move(busAddress)), m_pParent(parent) {}

CLaunchResult CDesktopLauncher::ChooseApplication(std::u16string_view path) {
  GFile* file = g_file_new_for_path(Utf16ToUtf8(path).c_str());
  GtkWidget* dialog = gtk_app_chooser_dialog_new(ToplevelOf(m_pParent), GTK_DIALOG_DESTROY_WITH_PARENT, file);
  g_object_unref(file);
  g_signal_connect(dialog, "response", G_CALLBACK(OnChooserResponse), nullptr);
  gtk_widget_show(dialog);
  // Started here only means the chooser is shown; a failed launch is reported later by the
  // response handler.
  return {ELaunchEnd::Started, {}};
}

}  // namespace lv
