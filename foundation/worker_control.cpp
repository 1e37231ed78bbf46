#include "foundation/worker_control.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Every call of WakeWorkers counts one up: a worker that saw another count
// before it looked at its request flag does not sleep.
std::mutex g_WakeLock;
std::condition_variable g_Wake;
std::atomic<uint64_t> g_WakeCount{0};

}  // namespace

CWorkerThread::~CWorkerThread() { Join(); }

void CWorkerThread::Start(const std::atomic<int32_t>& terminate, std::chrono::milliseconds pollPeriod,
                          EWorkerPriority priority, std::function<void()> job) {
  m_Running.store(1, std::memory_order_relaxed);
  try {
    m_Thread = std::thread([this, &terminate, pollPeriod, priority, job = std::move(job)] {
      SetCurrentThreadPriority(priority);
      RunWorkerLoop(m_Request, terminate, pollPeriod, job);
      m_Running.store(0, std::memory_order_release);
    });
  } catch (...) {
    // A worker that never started must not hold up the shutdown loop.
    m_Running.store(0, std::memory_order_relaxed);
    throw;
  }
}

void CWorkerThread::Request() {
  m_Request.store(1, std::memory_order_release);
  WakeWorkers();
}

void CWorkerThread::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

int RunWorkerLoop(std::atomic<int32_t>& request, const std::atomic<int32_t>& terminate,
                  std::chrono::milliseconds pollPeriod, const std::function<void()>& job) {
  while (terminate.load(std::memory_order_acquire) != 1) {
    const uint64_t wakes = g_WakeCount.load();
    int32_t requested = 1;
    if (request.compare_exchange_strong(requested, kRequestTaken, std::memory_order_acquire)) {
      if (job) job();
      // A request raised while the job ran found kRequestTaken and stored 1
      // over it: the flag stays, and the loop runs the job again for it.
      int32_t taken = kRequestTaken;
      request.compare_exchange_strong(taken, 0, std::memory_order_release, std::memory_order_relaxed);
    } else {
      std::unique_lock<std::mutex> lock(g_WakeLock);
      g_Wake.wait_for(lock, pollPeriod, [wakes] { return g_WakeCount.load() != wakes; });
    }
  }
  return 0;
}

void WakeWorkers() {
  {
    std::lock_guard<std::mutex> lock(g_WakeLock);
    g_WakeCount.fetch_add(1);
  }
  g_Wake.notify_all();
}

void SetCurrentThreadPriority(EWorkerPriority priority) {
  if (priority != EWorkerPriority::Idle) return;
  // Best effort: a kernel or sandbox that refuses SCHED_IDLE leaves the
  // worker at the normal level, which only costs the UI some smoothness.
  sched_param parameters{};
  parameters.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters);
}
