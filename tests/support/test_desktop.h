// A desktop of the test process's own, for tests of the launcher. A
// recorder stands in for an outside program: a shell script that writes the
// arguments of each start into a file of its folder. TestDesktop() points
// the XDG folders of the process at a temporary folder whose one application
// is a recorder, the default for text/plain and for folders; the system's
// mime database still tells content types. GLib reads the XDG variables at
// its first use, so TestDesktop() must come before any GIO call of the
// process; the desktop lives until the process ends. The launcher's opens
// end through the thread's GLib main context, which RunMainContextUntil
// runs where no event loop does.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lv::test {

class CLaunchRecorder {
 public:
  // Writes the recorder script into `folder` (created when missing).
  explicit CLaunchRecorder(const std::string& folder);

  // The script to start.
  const std::string& Program() const { return m_Program; }
  // The arguments of the next recorded start (without the program itself),
  // waiting for it a bounded while; nullopt when no start came.
  std::optional<std::vector<std::string>> AwaitStart(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when no start has been recorded and not yet taken.
  bool NothingStarted() const;

 private:
  std::string m_Folder;
  std::string m_Program;
};

class CTestDesktop {
 public:
  CTestDesktop();
  ~CTestDesktop();

  const std::string& Folder() const { return m_Folder; }
  // The desktop's only application ("lv-recorder.desktop").
  CLaunchRecorder& Application() { return *m_pApplication; }

 private:
  std::string m_Folder;
  std::optional<CLaunchRecorder> m_pApplication;
};

CTestDesktop& TestDesktop();

// Runs this thread's GLib main context until `done` holds; false when it
// does not within ten seconds.
bool RunMainContextUntil(const std::function<bool()>& done);
// Runs it a little while: for what must not happen.
void RunMainContextAWhile();

}  // namespace lv::test
