/*
 * Keeps the process-wide state around index operations. It classifies operation codes into wizard
 * pages and codes that need the lock file, remembers whether the settings file existed at start,
 * checks every worker for a pending request, and counts the live holds that make the dispatcher
 * wait.
 */
#include "mainwindow/index_operations.h"

#include <atomic>

#include "foundation/foundation_state.h"

namespace {

std::atomic<bool> g_SettingsFileExistedAtStart{true};
// Index views open now (UI thread only).
int g_IndexOperationHolds = 0;

}  // namespace

bool IsWizardPage(int32_t operation) {
  // The codes 1000 to 1003 and 1006.
  return (operation >= IDXOP_WELCOME && operation <= IDXOP_FOLDER) || operation == IDXOP_OTHER_SETTINGS;
}

bool IndexOperationNeedsLockFile(int32_t operation) {
  // The codes 1000 to 1010 without 1005; any code outside that range gives false.
  return operation >= IDXOP_WELCOME && operation <= IDXOP_DELETE && operation != IDXOP_END;
}

void NoteSettingsFileAtStart(bool existed) { g_SettingsFileExistedAtStart.store(existed); }

bool SettingsFileExistedAtStart() { return g_SettingsFileExistedAtStart.load(); }

bool AnyIndexWorkerBusy(CFoundationState& workers) {
  // A nonzero request means the worker still has work pending; the acquire load pairs with the
  // store that posts the request.
  const auto busy = [](const CWorkerThread& worker) { return worker.m_Request.load(std::memory_order_acquire) != 0; };
  if (busy(workers.m_SearchCtl) || busy(workers.m_DisplayCtl) || busy(workers.m_BuildCtl) ||
      busy(workers.m_IndexViewCtl)) {
    return true;
  }
  // Empty slot pointers are skipped.
  for (const auto& slot : workers.m_pSlotThread) {
    if (slot && busy(*slot)) return true;
  }
  for (const CWorkerControl& merge : workers.m_MergeCtl) {
    if (busy(merge)) return true;
  }
  return false;
}

// Holds nest: with two views open the count is 2, and operations wait until both have closed.
CIndexOperationHold::CIndexOperationHold() { ++g_IndexOperationHolds; }

CIndexOperationHold::~CIndexOperationHold() { --g_IndexOperationHolds; }

bool IndexOperationsHeld() { return g_IndexOperationHolds > 0; }
