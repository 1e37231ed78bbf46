// The pause of a list whose cells are slow to fetch: after a cell fetch that
// took more than 3 seconds, every cell of that list shows "-" for the next
// 30 seconds instead of being fetched, so that scrolling over slow cells (a
// key with many postings, the current dates of files on slow storage) does
// not freeze the window. Each list keeps its own throttle; times come from a
// monotonic clock, so a change of the system clock neither pins a list at
// "-" nor skips its pause. The owner redraws the list once PauseLeft has
// passed, so that the "-" cells are fetched again. UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

class CSlowCellThrottle {
 public:
  using CClock = std::function<std::chrono::steady_clock::time_point()>;

  // A fetch longer than this pauses the list.
  static constexpr std::chrono::seconds kSlowFetch{3};
  // How long a pause lasts after the slow fetch ended.
  static constexpr std::chrono::seconds kPause{30};
  // What a cell shows during a pause.
  static constexpr std::u16string_view kPausedCellText = u"-";

  // `clock` is monotonic (tests pass one of their own).
  explicit CSlowCellThrottle(CClock clock = &std::chrono::steady_clock::now);

  // The text of `fetch`, timed; during a pause kPausedCellText without
  // calling it.
  std::u16string FetchCell(const std::function<std::u16string()>& fetch);

  bool IsPaused() const;
  // Time until the pause ends; zero when the list is not paused.
  std::chrono::milliseconds PauseLeft() const;

 private:
  CClock m_Clock;
  // Start and end of the last fetch.
  std::chrono::steady_clock::time_point m_FetchStart{};
  std::chrono::steady_clock::time_point m_FetchEnd{};
};
