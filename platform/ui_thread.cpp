/*
 * Keeps one process-wide queue of calls for the UI thread, guarded by one mutex. RunOnUiThread
 * pushes a call and signals m_Arrived for WaitOnUiThread. It then asks the installed wake-up to
 * have the event loop run DrainUiCalls; with wait it sleeps on a per-call flag that the wrapper
 * sets after the call has run. DrainUiCalls pops one call at a time and runs it outside the lock,
 * so a call may queue further calls.
 */
#include "platform/ui_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lv {

namespace {

struct CUiCallQueue {
  std::mutex m_Mutex;
  std::condition_variable m_Arrived;
  std::deque<std::function<void()>> m_Calls;
  std::thread::id m_UiThread;
  bool m_HasUiThread = false;
  IUiWakeup* m_Wakeup = nullptr;
};

CUiCallQueue& Queue() {
  static CUiCallQueue queue;
  return queue;
}

}  // namespace

void SetUiThread(IUiWakeup* wakeup) {
  CUiCallQueue& queue = Queue();
  std::lock_guard lock(queue.m_Mutex);
  queue.m_UiThread = std::this_thread::get_id();
  queue.m_HasUiThread = true;
  queue.m_Wakeup = wakeup;
}

bool IsUiThread() {
  CUiCallQueue& queue = Queue();
  std::lock_guard lock(queue.m_Mutex);
  // Before SetUiThread every thread counts as the UI thread, so each call runs inline.
  return !queue.m_HasUiThread || queue.m_UiThread == std::this_thread::get_id();
}

void RunOnUiThread(std::function<void()> call, bool wait) {
  if (IsUiThread()) {
    call();
    return;
  }
  CUiCallQueue& queue = Queue();
  if (!wait) {
    IUiWakeup* wakeup;
    {
      std::lock_guard lock(queue.m_Mutex);
      queue.m_Calls.push_back(std::move(call));
      wakeup = queue.m_Wakeup;
    }
    queue.m_Arrived.notify_all();
    if (wakeup) wakeup->Wake();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  IUiWakeup* wakeup;
  {
    std::lock_guard lock(queue.m_Mutex);
    // The wrapper captures locals by reference; that holds because this function does not return
    // until done is set.
    queue.m_Calls.push_back([&] {
      call();
      std::lock_guard doneLock(doneMutex);
      done = true;
      doneSignal.notify_all();
    });
    wakeup = queue.m_Wakeup;
  }
  queue.m_Arrived.notify_all();
  if (wakeup) wakeup->Wake();
  std::unique_lock doneLock(doneMutex);
  doneSignal.wait(doneLock, [&] { return done; });
}

void DrainUiCalls() {
  CUiCallQueue& queue = Queue();
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(queue.m_Mutex);
      if (queue.m_Calls.empty()) return;
      call = std::move(queue.m_Calls.front());
      queue.m_Calls.pop_front();
    }
    call();
  }
}

bool WaitOnUiThread(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  CUiCallQueue& queue = Queue();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    DrainUiCalls();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::unique_lock lock(queue.m_Mutex);
    // Wakes at least every millisecond to test done again, since done may turn true without any
    // queued call.
    queue.m_Arrived.wait_for(lock, std::chrono::milliseconds(1), [&] { return !queue.m_Calls.empty(); });
  }
}

}  // namespace lv
