// Support for UI tests: the test program's main starts a wx application on
// the display (Xvfb in CI) and makes this thread the UI thread; PumpUntil
// runs the event loop until a condition holds and fails the test when it does
// not hold in time.
#pragma once

#include <wx/event.h>
#include <wx/eventfilter.h>

#include <chrono>
#include <functional>
#include <string>

class wxWindow;

namespace lv::test {

// Runs pending events until `condition` holds; false (and a test failure
// naming `what`) after `timeout`.
bool PumpUntil(const std::function<bool()>& condition, const std::string& what,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs pending events for about `duration`, at least once: what was queued
// before the call has been handled when it returns, however busy the
// machine. Only for a state that must not change meanwhile, or to let time
// pass; a state that must come is waited for with PumpUntil.
void PumpFor(std::chrono::milliseconds duration);

// Counts the events of one type that the program handles while the counter
// lives, whichever window receives them. The display delivers simulated
// input (wxUIActionSimulator) when it can: a test waits until the release of
// the button or key it sent has arrived, after which everything the input
// did has been handled.
class CEventCounter : public wxEventFilter {
 public:
  // Counts every event of `type`, or those for which `matches` holds.
  explicit CEventCounter(wxEventType type, std::function<bool(wxEvent&)> matches = {});
  ~CEventCounter() override;
  CEventCounter(const CEventCounter&) = delete;
  CEventCounter& operator=(const CEventCounter&) = delete;

  int FilterEvent(wxEvent& event) override;
  int Count() const { return m_Count; }
  // PumpUntil Count() reaches `count`.
  bool WaitFor(int count, const std::string& what);

 private:
  wxEventType m_Type;
  std::function<bool(wxEvent&)> m_Matches;
  int m_Count = 0;
};

// "id label (x,y width x height)" of a window, for failure messages.
std::string DescribeWindow(const wxWindow* window);

// What a user would see wrong with the size of a shown control: the toolkit
// draws it at another size than the control was given (one given an empty
// size keeps its last and shows through). Empty when it draws as given.
std::string DrawnSizeFault(wxWindow* window);

// Saves a PNG of `window` as a test artifact under the build's test folder;
// returns its path.
std::string SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace lv::test
