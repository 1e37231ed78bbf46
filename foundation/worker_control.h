// The control records of the long-lived worker threads and the loop every
// worker runs: poll the request flag, run the job once, clear the flag, end
// when the terminate flag becomes 1. The records live in the program state
// (foundation_state.h); the window starts the workers with their jobs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "foundation/priority_lock.h"

// Scheduling class of a worker. The Windows levels above normal need
// privileges on Linux, so those workers run at the normal level.
enum class EWorkerPriority { Normal, Idle };

// m_Request while the job that a request asked for runs: not 0, so every
// requester still sees the worker busy, and not 1, so that a request raised
// meanwhile (storing 1) is told from the one being served.
inline constexpr int32_t kRequestTaken = 2;

// The flags and thread every long-lived worker shares.
//
// Ordering: a requester writes the job's inputs and then stores 1 into
// m_Request (release); the worker takes the request (1 to kRequestTaken,
// acquire), runs the job and stores 0 (release) after publishing the
// results, so a requester that loads 0 (acquire) sees them. A request raised
// while the job runs is never lost: the worker finds 1 instead of
// kRequestTaken after the job and runs it again. A requester treats any value
// but 0 as busy, even when the job has already seen its stop flag. Jobs poll
// m_Stop; long loops take its address as their cancel flag.
struct CWorkerThread {
  CWorkerThread() = default;
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;
  // Joins a thread that was never joined; its terminate flag must be raised.
  ~CWorkerThread();

  std::atomic<int32_t> m_Stop{0};     // 1 asks the running job to give up
  std::atomic<int32_t> m_Request{0};  // 1 asks the worker to run its job once
  std::thread m_Thread;
  std::atomic<int32_t> m_Running{0};  // 1 from Start until the loop has returned

  // Asks for one run of the job: stores 1 into m_Request (release, after the
  // job's inputs) and wakes the worker, which starts now rather than at the
  // end of its poll period. The keystroke of a search reaches its worker so.
  void Request();
  // Starts the thread (once) running RunWorkerLoop on this record's request
  // flag. The terminate flag must outlive the thread. Throws std::system_error
  // when no thread can be created.
  void Start(const std::atomic<int32_t>& terminate, std::chrono::milliseconds pollPeriod, EWorkerPriority priority,
             std::function<void()> job);
  // True once the loop has returned (or the thread was never started); the
  // UI thread polls this instead of blocking on Join.
  bool HasEnded() const { return m_Running.load(std::memory_order_acquire) == 0; }
  // Waits for the thread to end; does nothing when it never started.
  void Join();
};

// The record of one worker of the main window: search, listing, index build,
// index view, hit marking, merges and the idle worker. The search and listing
// workers hold m_Lock for a whole job; the index build takes both for its
// final write step.
struct CWorkerControl : CWorkerThread {
  CPriorityCriticalSection m_Lock;
  // What the next run of a worker with several jobs does. The requester
  // stores it before it raises m_Request (whose release publishes it); the
  // job reads it once at its start. Each worker names its own kinds.
  std::atomic<int32_t> m_JobKind{0};
};

// Jobs of the index-build worker (m_JobKind of its record).
enum EBuildJobKind : int32_t {
  BUILD_JOB_INDEX = 0,    // the index build, after which the settings are saved
  BUILD_JOB_KEY_BIT = 1,  // the key-bit index alone, for the variant search
};

// The record of one of the 32 slot workers of the index build.
struct CIndexSlotThread : CWorkerThread {
  int32_t m_Slot = 0;  // 0 to 31
};

// The procedure every worker runs: until `terminate` is 1, run `job` when
// `request` is 1 (marked kRequestTaken meanwhile) and then set it to 0
// unless it was raised again, otherwise sleep `pollPeriod` or until
// WakeWorkers. Returns 0 once it sees the terminate flag.
int RunWorkerLoop(std::atomic<int32_t>& request, const std::atomic<int32_t>& terminate,
                  std::chrono::milliseconds pollPeriod, const std::function<void()>& job);

// Ends the sleep of every worker between two looks at its flags, so that
// workers whose requests (or terminate flag) were just raised start now
// rather than at the end of their poll periods. The others look at their
// flags and sleep again.
void WakeWorkers();

// Puts the calling thread into `priority`'s scheduling class (best effort:
// SCHED_IDLE for idle workers).
void SetCurrentThreadPriority(EWorkerPriority priority);
