#include "foundation/priority_lock.h"

#include <pthread.h>

#include <chrono>
#include <thread>

namespace {

// A cheap identity of the calling thread, never 0 (pthread_self is the
// address of the thread's descriptor).
uintptr_t CurrentThreadTag() { return static_cast<uintptr_t>(pthread_self()); }

constexpr auto kPollWhilePriorityWaits = std::chrono::milliseconds(10);
constexpr auto kYieldToPriorityThread = std::chrono::milliseconds(1);

}  // namespace

void CPriorityCriticalSection::SetPriorityThread() {
  m_PriorityThreadId.store(CurrentThreadTag(), std::memory_order_relaxed);
}

bool CPriorityCriticalSection::IsPriorityWaiting(uintptr_t self) const {
  const uintptr_t waiting = m_PriorityWaiting.load(std::memory_order_relaxed);
  return waiting != 0 && waiting != self && waiting == m_PriorityThreadId.load(std::memory_order_relaxed);
}

void CPriorityCriticalSection::Lock() {
  const uintptr_t self = CurrentThreadTag();
  const bool holding = m_OwnerThreadId.load(std::memory_order_relaxed) == self;
  const uintptr_t priority = m_PriorityThreadId.load(std::memory_order_relaxed);
  if (priority != 0 && priority == self) {
    m_PriorityWaiting.store(self, std::memory_order_relaxed);
  } else if (!holding) {
    // Stand aside while the priority thread announced itself: it must not
    // find a queue of other threads in front of it.
    while (IsPriorityWaiting(self)) std::this_thread::sleep_for(kPollWhilePriorityWaits);
  }
  if (holding) {
    m_LockCount.store(m_LockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  m_Mutex.lock();
  m_OwnerThreadId.store(self, std::memory_order_relaxed);
  m_LockCount.store(1, std::memory_order_relaxed);
}

void CPriorityCriticalSection::Unlock() {
  const uintptr_t self = CurrentThreadTag();
  // A thread lowers the flag it raised itself at every release, also of an
  // inner level and also when another thread became the priority thread
  // meanwhile; a flag raised by the new priority thread stays.
  auto lowerOwnFlag = [this, self] {
    uintptr_t mine = self;
    m_PriorityWaiting.compare_exchange_strong(mine, 0, std::memory_order_relaxed);
  };
  const int32_t depth = m_LockCount.load(std::memory_order_relaxed) - 1;
  m_LockCount.store(depth, std::memory_order_relaxed);
  if (depth > 0) {
    lowerOwnFlag();
    return;
  }
  m_OwnerThreadId.store(0, std::memory_order_relaxed);
  const bool yield = IsPriorityWaiting(self);
  m_Mutex.unlock();
  if (yield) std::this_thread::sleep_for(kYieldToPriorityThread);
  lowerOwnFlag();
}
