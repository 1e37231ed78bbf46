// Foundation's part of the program state: the control records of every
// long-lived worker, the terminate flag and the activity code. The main
// window owns the state for the whole run; workers only borrow it.
//
// How the program state is built. The state is GUI-free and made of one part
// per engine layer, each declared in that layer's own header with the members
// the layer owns, under their documented m_ names:
//   foundation/foundation_state.h  CFoundationState (this file)
//   indexer/indexer_state.h        CIndexerState (the build's state)
//   search/search_state.h          CSearchState (requests, results, progress)
// A part is a plain struct: default-constructible, no window types, members by
// value or by owning pointer. Fields another thread reads are std::atomic
// (int32 flags and codes, int32/int64 counters); a flag that hands work over
// is stored with release and loaded with acquire. Containers carry their own
// locks (CGrowBuffer, stores, readers). A part never stores a reference to
// another part; code that needs two parts receives both. Engine code receives
// its own part (or a narrower interface), never the window.
// mainwindow/ composes the parts into the one state object, deriving from
// them in layer order so every member keeps its documented name
// (state.m_SearchCtl, state.m_Activity), and joins every worker
// (JoinAllWorkers) before any part is destroyed.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/activity_codes.h"
#include "foundation/worker_control.h"

inline constexpr int32_t kSlotWorkerCount = 32;
inline constexpr int32_t kMergeWorkerCount = 16;

struct CFoundationState {
  CFoundationState() = default;
  CFoundationState(const CFoundationState&) = delete;
  CFoundationState& operator=(const CFoundationState&) = delete;
  // Raises every stop flag and the terminate flag and joins every worker.
  ~CFoundationState();

  // 0 while the program runs; 1 makes every worker loop return.
  std::atomic<int32_t> m_TerminateFLG{0};
  // What the program is doing (EActivity, foundation/activity_codes.h):
  // written by workers and handlers, read by the status line and the
  // progress dialog.
  std::atomic<int32_t> m_Activity{0};

  CWorkerControl m_SearchCtl;     // search worker
  CWorkerControl m_DisplayCtl;    // listing worker
  CWorkerControl m_BuildCtl;      // index build; its m_Stop is the build's abort flag
  CWorkerControl m_IndexViewCtl;  // index-state view
  // The slot workers of the index build, allocated when the workers start.
  std::array<std::unique_ptr<CIndexSlotThread>, kSlotWorkerCount> m_pSlotThread;
  // Hit marking; its m_Stop is the preview readers' marking request flag.
  CWorkerControl m_MarkCtl;
  CWorkerControl m_MergeCtl[kMergeWorkerCount];
  CWorkerControl m_IdleCtl;  // a worker without a job
  // The scheduling class of the workers that work behind the user (hit
  // marking, index view), read when they start: idle, so that they take only
  // the time nobody else wants. A test that waits for their work on a busy
  // machine, where idle threads get no time at all, starts them at the
  // normal level.
  EWorkerPriority m_BackgroundPriority = EWorkerPriority::Idle;

  // Calls `visit` (CWorkerThread&) for every record in the shutdown order:
  // search, listing, index build, index view, slots 0-31 (those allocated),
  // hit marking, merges 0-15, idle.
  template <typename Visit>
  void ForEachWorker(Visit&& visit);

  void RaiseAllStopFlags();
  // True when every started worker's loop has returned.
  bool HaveAllWorkersEnded();
  // Raises every stop flag and the terminate flag, then joins every worker.
  void JoinAllWorkers();
};

// Sets m_Activity unless a running build owns it (IsBuildActivity): the
// searches and the window report through this, so they never hide a build.
void SetActivityUnlessBuilding(CFoundationState& workers, int32_t activity);

template <typename Visit>
void CFoundationState::ForEachWorker(Visit&& visit) {
  visit(static_cast<CWorkerThread&>(m_SearchCtl));
  visit(static_cast<CWorkerThread&>(m_DisplayCtl));
  visit(static_cast<CWorkerThread&>(m_BuildCtl));
  visit(static_cast<CWorkerThread&>(m_IndexViewCtl));
  for (auto& slot : m_pSlotThread) {
    if (slot) visit(static_cast<CWorkerThread&>(*slot));
  }
  visit(static_cast<CWorkerThread&>(m_MarkCtl));
  for (auto& merge : m_MergeCtl) visit(static_cast<CWorkerThread&>(merge));
  visit(static_cast<CWorkerThread&>(m_IdleCtl));
}
