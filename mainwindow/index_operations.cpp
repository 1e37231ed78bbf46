#include "mainwindow/index_operations.h"

#include <atomic>

namespace {

std::atomic<bool> g_SettingsFileExistedAtStart{true};

}  // namespace

bool IsWizardPage(int32_t operation) {
  return (operation >= IDXOP_WELCOME && operation <= IDXOP_FOLDER) || operation == IDXOP_OTHER_SETTINGS;
}

bool IndexOperationNeedsLockFile(int32_t operation) {
  return operation >= IDXOP_WELCOME && operation <= IDXOP_DELETE && operation != IDXOP_END;
}

void NoteSettingsFileAtStart(bool existed) { g_SettingsFileExistedAtStart.store(existed); }

bool SettingsFileExistedAtStart() { return g_SettingsFileExistedAtStart.load(); }
