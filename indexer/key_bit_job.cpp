#include "indexer/key_bit_job.h"

#include "foundation/foundation_state.h"
#include "foundation/worker_control.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/message_box.h"

namespace {

bool IsJobRequested(const CFoundationState& workers, int32_t kind) {
  // The requester stores the kind before it raises the request, and the
  // worker clears the request only after its job: a raised request, taken
  // or not, tells the kind of the job it stands for.
  return workers.m_BuildCtl.m_Request.load(std::memory_order_acquire) != 0 &&
         workers.m_BuildCtl.m_JobKind.load(std::memory_order_relaxed) == kind;
}

bool IsOpenForWriting(const CIndexerState& state) {
  return state.m_IndexOpenMode.load() == static_cast<int32_t>(kIndexOpenReadWrite);
}

}  // namespace

int32_t RequestKeyBitJob(CFoundationState& workers, CIndexerState& state, bool holdsLockFile) {
  if (!holdsLockFile || !IsOpenForWriting(state)) return KEYBIT_JOB_NOT_LOCK_HOLDER;
  CWorkerControl& worker = workers.m_BuildCtl;
  if (worker.m_Request.load(std::memory_order_acquire) != 0) return KEYBIT_JOB_WORKER_BUSY;
  worker.m_JobKind.store(BUILD_JOB_KEY_BIT, std::memory_order_relaxed);
  state.m_KeyBitJobFailed.store(0, std::memory_order_relaxed);
  worker.m_Stop.store(0, std::memory_order_release);
  worker.Request();
  return KEYBIT_JOB_REQUESTED;
}

void RunKeyBitJob(CFoundationState& workers, CIndexerState& state) {
  // The index may have been closed, reopened read-only or rebuilt since the
  // request.
  if (!IsOpenForWriting(state) || !state.m_WordDB.m_WordStore.IsOpen() || !state.m_KeyBitDB.IsEmpty()) return;
  if (BuildKeyBitIndex(workers, state)) return;
  state.m_KeyBitJobFailed.store(1, std::memory_order_relaxed);
  // The build worker never waits for the user.
  lv::PostMessageBox(std::u16string(kKeyBitJobFailedMessage));
}

int32_t RunBuildWorkerJob(CFoundationState& workers, CIndexerState& state, IIndexBuildObserver* observer) {
  const int32_t kind = workers.m_BuildCtl.m_JobKind.load(std::memory_order_relaxed);
  if (kind == BUILD_JOB_KEY_BIT) {
    RunKeyBitJob(workers, state);
  } else {
    RunIndexBuild(workers, state, observer);
  }
  return kind;
}

bool IsBuildJobRunning(const CFoundationState& workers) { return IsJobRequested(workers, BUILD_JOB_INDEX); }

bool IsKeyBitJobRunning(const CFoundationState& workers) { return IsJobRequested(workers, BUILD_JOB_KEY_BIT); }
