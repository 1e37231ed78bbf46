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

void CPriorityCriticalSection::Lock() {
  const uintptr_t self = CurrentThreadTag();
  const bool holding = m_OwnerThreadId.load(std::memory_order_relaxed) == self;
  const uintptr_t priority = m_PriorityThreadId.load(std::memory_order_relaxed);
  if (priority != 0 && priority == self) {
    m_PriorityWaiting.store(1, std::memory_order_relaxed);
  } else if (!holding) {
    // Stand aside while the priority thread announced itself: it must not
    // find a queue of other threads in front of it.
    while (m_PriorityWaiting.load(std::memory_order_relaxed) == 1) {
      const uintptr_t current = m_PriorityThreadId.load(std::memory_order_relaxed);
      if (current == 0 || current == self) break;
      std::this_thread::sleep_for(kPollWhilePriorityWaits);
    }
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
  const uintptr_t priority = m_PriorityThreadId.load(std::memory_order_relaxed);
  const bool isPriorityThread = priority != 0 && priority == self;
  const int32_t depth = m_LockCount.load(std::memory_order_relaxed) - 1;
  m_LockCount.store(depth, std::memory_order_relaxed);
  if (depth > 0) {
    if (isPriorityThread) m_PriorityWaiting.store(0, std::memory_order_relaxed);
    return;
  }
  m_OwnerThreadId.store(0, std::memory_order_relaxed);
  const bool yield = !isPriorityThread && m_PriorityWaiting.load(std::memory_order_relaxed) == 1;
  m_Mutex.unlock();
  if (yield) std::this_thread::sleep_for(kYieldToPriorityThread);
  if (isPriorityThread) m_PriorityWaiting.store(0, std::memory_order_relaxed);
}
