/*
 * Fits a dialog to the screen, queues the hook on it if set, then shows it modally.
 */
#include "mainwindow/modal_dialog_hook.h"

#include <wx/dialog.h>

#include <utility>

#include "mainwindow/dialog_fit.h"

namespace {

std::function<void(wxDialog&)> g_ModalDialogHook;

}  // namespace

int RunModalDialog(wxDialog& dialog) {
  FitDialogToScreen(dialog);
  if (g_ModalDialogHook) {
    auto hook = g_ModalDialogHook;
    // The queued call runs inside the modal loop.
    dialog.CallAfter([hook, &dialog] { hook(dialog); });
  }
  return dialog.ShowModal();
}

void SetModalDialogHook(std::function<void(wxDialog& dialog)> hook) { g_ModalDialogHook = std::move(hook); }
