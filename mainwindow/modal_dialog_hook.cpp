#include "mainwindow/modal_dialog_hook.h"

#include <wx/dialog.h>

#include <utility>

namespace {

std::function<void(wxDialog&)> g_ModalDialogHook;

}  // namespace

int RunModalDialog(wxDialog& dialog) {
  if (g_ModalDialogHook) {
    auto hook = g_ModalDialogHook;
    dialog.CallAfter([hook, &dialog] { hook(dialog); });
  }
  return dialog.ShowModal();
}

void SetModalDialogHook(std::function<void(wxDialog& dialog)> hook) { g_ModalDialogHook = std::move(hook); }
