// Runs the option and index dialogs modally, fitted to the screen
// (mainwindow/dialog_fit.h). With a hook set, the hook gets
// each dialog once it is on the screen, so that UI tests can drive dialogs
// that a menu command or a button creates and shows itself.
#pragma once

#include <functional>

class wxDialog;

// Shows `dialog` modally and returns its end code.
int RunModalDialog(wxDialog& dialog);

// An empty function removes the hook.
void SetModalDialogHook(std::function<void(wxDialog& dialog)> hook);
