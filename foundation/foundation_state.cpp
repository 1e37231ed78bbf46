#include "foundation/foundation_state.h"

CFoundationState::~CFoundationState() { JoinAllWorkers(); }

void CFoundationState::RaiseAllStopFlags() {
  ForEachWorker([](CWorkerThread& worker) { worker.m_Stop.store(1, std::memory_order_release); });
}

bool CFoundationState::HaveAllWorkersEnded() {
  bool allEnded = true;
  ForEachWorker([&](CWorkerThread& worker) { allEnded = allEnded && worker.HasEnded(); });
  return allEnded;
}

void CFoundationState::JoinAllWorkers() {
  // A worker loop ends only on the terminate flag: joining without it (a
  // start-up that fails after some workers started) would wait for ever.
  RaiseAllStopFlags();
  m_TerminateFLG.store(1, std::memory_order_release);
  // Workers asleep between two looks at their flags see it now.
  WakeWorkers();
  ForEachWorker([](CWorkerThread& worker) { worker.Join(); });
}

void SetActivityUnlessBuilding(CFoundationState& workers, int32_t activity) {
  int32_t current = workers.m_Activity.load();
  while (!IsBuildActivity(current) && !workers.m_Activity.compare_exchange_weak(current, activity)) {
  }
}
