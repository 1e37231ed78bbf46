#include "foundation/foundation_state.h"

CFoundationState::~CFoundationState() {
  RaiseAllStopFlags();
  m_TerminateFLG.store(1, std::memory_order_release);
  JoinAllWorkers();
}

void CFoundationState::RaiseAllStopFlags() {
  ForEachWorker([](CWorkerThread& worker) { worker.m_Stop.store(1, std::memory_order_release); });
}

bool CFoundationState::HaveAllWorkersEnded() {
  bool allEnded = true;
  ForEachWorker([&](CWorkerThread& worker) { allEnded = allEnded && worker.HasEnded(); });
  return allEnded;
}

void CFoundationState::JoinAllWorkers() {
  ForEachWorker([](CWorkerThread& worker) { worker.Join(); });
}
