// Running work on the UI thread from any thread.
//
// Only the UI thread touches widgets. A worker that must show something hands
// a function to RunOnUiThread; with `wait` it blocks until the function has
// run (it must then hold no lock the UI thread may take). The UI thread itself
// never blocks on a worker; where it must wait for one, it waits through
// WaitOnUiThread, which keeps running the functions workers hand it, so a
// worker waiting for the UI thread cannot deadlock against it.
#pragma once

#include <chrono>
#include <functional>

namespace lv {

class IUiWakeup {
 public:
  virtual ~IUiWakeup() = default;
  // Asks the UI event loop to call DrainUiCalls soon; callable from any thread.
  virtual void Wake() = 0;
};

// Makes the calling thread the UI thread and installs the way to wake its
// event loop (nullptr: no event loop; calls then wait for DrainUiCalls or
// WaitOnUiThread).
void SetUiThread(IUiWakeup* wakeup);
bool IsUiThread();

// Runs `call` on the UI thread. On the UI thread, or when no UI thread was
// set, it runs at once. With `wait`, returns after it has run.
void RunOnUiThread(std::function<void()> call, bool wait);

// Runs every queued call; the UI thread's event loop calls it when woken.
void DrainUiCalls();

// On the UI thread: waits until `done` holds or `timeout` passes, running
// queued UI calls meanwhile. Returns the last value of `done`.
bool WaitOnUiThread(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace lv
