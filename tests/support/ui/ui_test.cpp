/*
 * Gives UI tests their main and the ways to run the wx event loop from inside a test. main starts
 * wx on the display, makes the active event loop usable outside MainLoop and runs every test on
 * this one thread. PumpUntil and PumpFor repeat RunPendingEvents with short sleeps. CEventCounter
 * hooks in as a global event filter to count matching events, and the remaining helpers describe,
 * check and capture windows for failure messages.
 */
#include "tests/support/ui/ui_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/window.h>

#include <filesystem>
#include <thread>
#include <utility>

#include "platform/ui/wx_services.h"
#include "platform/ui_thread.h"

namespace lv::test {

namespace {

// Dispatches the active loop's native events, then wx's pending events and idle handlers, then
// calls DrainUiCalls; without an application it does nothing.
void RunPendingEvents() {
  if (!wxTheApp) return;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop) {
    while (loop->Pending()) loop->Dispatch();
  }
  wxTheApp->ProcessPendingEvents();
  if (loop) loop->ProcessIdle();
  DrainUiCalls();
}

// The test program's application: no window of its own.
class CUiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

}  // namespace

bool PumpUntil(const std::function<bool()>& condition, const std::string& what, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before any pumping, so one that already holds returns true at once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "timed out waiting for " << what;
      return false;
    }
    RunPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  // do-while: even a zero duration runs one round.
  do {
    RunPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
}

CEventCounter::CEventCounter(wxEventType type, std::function<bool(wxEvent&)> matches)
    : m_Type(type), m_Matches(std::move(matches)) {
  // The filter sees every event of the application; the destructor must remove it before the
  // object goes, or wx would keep calling a destroyed filter.
  wxEvtHandler::AddFilter(this);
}

CEventCounter::~CEventCounter() { wxEvtHandler::RemoveFilter(this); }

int CEventCounter::FilterEvent(wxEvent& event) {
  if (event.GetEventType() == m_Type && (!m_Matches || m_Matches(event))) ++m_Count;
  // Event_Skip lets the event go on to its handlers as if the counter were not there.
  return Event_Skip;
}

bool CEventCounter::WaitFor(int count, const std::string& what) {
  return PumpUntil([this, count] { return m_Count >= count; }, what);
}

std::string DescribeWindow(const wxWindow* window) {
  const wxRect r = window->GetRect();
  return std::to_string(window->GetId()) + " " + std::string(window->GetLabel().utf8_str()) + " (" +
         std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height) + ")";
}

std::string DrawnSizeFault(wxWindow* window) {
  GtkAllocation drawn;
  // On the GTK port the handle is the widget, whose allocation is the size GTK actually draws; a
  // control given 0x0 that still draws at 120x24 yields "drawn 120x24: " and its description.
  gtk_widget_get_allocation(static_cast<GtkWidget*>(window->GetHandle()), &drawn);
  if (drawn.width == window->GetSize().GetWidth() && drawn.height == window->GetSize().GetHeight()) return {};
  return "drawn " + std::to_string(drawn.width) + "x" + std::to_string(drawn.height) + ": " + DescribeWindow(window);
}

std::string SaveScreenshot(wxWindow* window, const std::string& name) {
  const wxSize size = window->GetClientSize();
  wxBitmap bitmap(size.GetWidth(), size.GetHeight());
  {
    wxClientDC source(window);
    wxMemoryDC target(bitmap);
    target.Blit(0, 0, size.GetWidth(), size.GetHeight(), &source, 0, 0);
  }
  // Screenshots go to "artifacts" under the current working folder.
  const std::filesystem::path folder = std::filesystem::current_path() / "artifacts";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

}  // namespace lv::test

// The main of every UI test program: wx first, then the tests, on one thread
// that stays the UI thread throughout.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Google Test has already removed its own flags from argv, so wx sees only what remains.
  wxApp::SetInstance(new lv::test::CUiTestApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot open a display for the UI tests\n");
    return 1;
  }
  // CUiTestApp's OnInit makes no window and returns true.
  wxTheApp->CallOnInit();
  // Image handlers are loaded so that SaveScreenshot can write PNG files.
  wxInitAllImageHandlers();
  lv::InstallWxServices();
  // A running loop object makes Pending/Dispatch work outside MainLoop.
  wxEventLoop loop;
  wxEventLoopBase::SetActive(&loop);
  const int result = RUN_ALL_TESTS();
  // Cleared before the local loop goes out of scope, so wx is not left holding it during cleanup.
  wxEventLoopBase::SetActive(nullptr);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
