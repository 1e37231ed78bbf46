// Support for UI tests: the test program's main starts a wx application on
// the display (Xvfb in CI) and makes this thread the UI thread; PumpUntil
// runs the event loop until a condition holds and fails the test when it does
// not hold in time.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class wxWindow;

namespace lv::test {

// Runs pending events until `condition` holds; false (and a test failure
// naming `what`) after `timeout`.
bool PumpUntil(const std::function<bool()>& condition, const std::string& what,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs pending events for about `duration`.
void PumpFor(std::chrono::milliseconds duration);

// Saves a PNG of `window` as a test artifact under the build's test folder;
// returns its path.
std::string SaveScreenshot(wxWindow* window, const std::string& name);

}  // namespace lv::test
