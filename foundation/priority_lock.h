// The program's lock: a recursive critical section that one registered thread
// (the priority thread) can claim ahead of the others, and its scoped guard.
// Every growable buffer, store, reader and worker record carries one; a few
// process-wide instances serialise shared work (global_locks.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

// While the priority thread wants or holds the lock, threads that arrive later
// poll every 10 ms instead of queuing, and a holder that hands the lock back
// pauses 1 ms after its outermost release, so that the priority thread is
// next. Without a priority thread it is a plain recursive critical section.
// The bookkeeping fields are atomics because other threads read them as hints
// outside the section; the mutex stays the only mutual exclusion.
class CPriorityCriticalSection {
 public:
  // constexpr, so that process-wide instances are ready before any static
  // initialiser runs.
  constexpr CPriorityCriticalSection() = default;
  CPriorityCriticalSection(const CPriorityCriticalSection&) = delete;
  CPriorityCriticalSection& operator=(const CPriorityCriticalSection&) = delete;

  // Makes the calling thread the priority thread; a later call by another
  // thread replaces it. Nothing resets it. The waiting flag follows the
  // current priority thread: what a replaced one announced no longer holds
  // anybody back.
  void SetPriorityThread();

  // Enter and leave, nesting on the same thread. Use CPriorityLock rather
  // than calling these directly.
  void Lock();
  void Unlock();

  // Hints for tests and diagnostics: 1 while the current priority thread
  // takes or holds the lock; the nesting depth of the current holder.
  int32_t GetPriorityWaiting() const { return IsPriorityWaiting(0) ? 1 : 0; }
  int32_t GetLockCount() const { return m_LockCount.load(std::memory_order_relaxed); }

 private:
  // True while the current priority thread, when it is not `self`, has
  // announced itself.
  bool IsPriorityWaiting(uintptr_t self) const;

  std::mutex m_Mutex;
  // Thread identities are CurrentThreadTag() values; 0 means none.
  std::atomic<uintptr_t> m_PriorityThreadId{0};
  // The waiting flag, as the priority thread that raised it (0: down). It
  // counts only while that thread is still the priority thread, and that
  // thread lowers it at each of its releases.
  std::atomic<uintptr_t> m_PriorityWaiting{0};
  // The thread that holds the section now (0 when free): lets it nest.
  std::atomic<uintptr_t> m_OwnerThreadId{0};
  std::atomic<int32_t> m_LockCount{0};
};

// Scoped guard: takes the lock for its lifetime. A null pointer makes it do
// nothing, which is how objects whose lock was removed run unlocked.
class CPriorityLock {
 public:
  explicit CPriorityLock(CPriorityCriticalSection* pLock) : m_pLock(pLock) {
    if (m_pLock) m_pLock->Lock();
  }
  ~CPriorityLock() {
    if (m_pLock) m_pLock->Unlock();
  }
  CPriorityLock(const CPriorityLock&) = delete;
  CPriorityLock& operator=(const CPriorityLock&) = delete;

 private:
  CPriorityCriticalSection* m_pLock;
};
