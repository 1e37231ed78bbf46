#include "app/headless_build.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/settings_file.h"
#include "foundation/status_texts.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "mainwindow/build_progress_numbers.h"
#include "mainwindow/build_request.h"
#include "mainwindow/index_folder_check.h"
#include "mainwindow/startup_plan.h"
#include "platform/lock_file.h"
#include "platform/message_box.h"
#include "platform/physical_memory.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"

namespace {

using namespace std::chrono_literals;

constexpr char16_t kStoppingText[] = u"インデックスの作成を中止しています...";
// The dialog's refresh rate, which the remaining-time estimate counts in.
constexpr auto kPollPeriod = 200ms;
// A progress line that only changes its numbers is printed at most this often.
constexpr auto kProgressLinePeriod = 1s;

std::atomic<int> g_StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signal) { g_StopSignal.store(signal); }

// SIGINT and SIGTERM only raise a flag that the poll loop turns into the
// build's stop flag; the previous handlers come back at the end.
class CStopSignals {
 public:
  CStopSignals() {
    g_StopSignal.store(0);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_PreviousInterrupt);
    sigaction(SIGTERM, &action, &m_PreviousTerminate);
  }
  ~CStopSignals() {
    sigaction(SIGINT, &m_PreviousInterrupt, nullptr);
    sigaction(SIGTERM, &m_PreviousTerminate, nullptr);
  }
  CStopSignals(const CStopSignals&) = delete;
  CStopSignals& operator=(const CStopSignals&) = delete;

  bool Raised() const { return g_StopSignal.load() != 0; }

 private:
  struct sigaction m_PreviousInterrupt = {};
  struct sigaction m_PreviousTerminate = {};
};

void PrintText(std::u16string_view text) {
  std::string line = lv::Utf16ToUtf8(text);
  std::erase(line, '\r');
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Prints each new activity text at once and the step's progress line when it
// changed, at most once a second.
class CStatusPrinter {
 public:
  void Poll(CFoundationState& workers, CIndexerState& state) {
    const CBuildProgressNumbers numbers = CollectBuildProgress(workers, state, static_cast<int64_t>(time(nullptr)));
    const auto now = std::chrono::steady_clock::now();
    const bool newActivity = numbers.m_Activity != m_LastActivity;
    if (newActivity) {
      m_LastActivity = numbers.m_Activity;
      // "レディ" is what the program shows before the build has begun.
      const std::u16string_view text = numbers.m_Activity != ACT_READY ? FormatStatusText(numbers.m_Activity) : u"";
      if (!text.empty()) PrintText(text);
    }
    // Computed on every poll: the remaining-time estimate averages its calls.
    const std::u16string line = FormatBuildProgressLine(numbers);
    if (line.empty() || line == m_LastLine) return;
    if (!newActivity && now - m_LastLineTime < kProgressLinePeriod) return;
    m_LastLine = line;
    m_LastLineTime = now;
    PrintText(line);
  }

 private:
  int32_t m_LastActivity = -1;
  std::u16string m_LastLine;
  std::chrono::steady_clock::time_point m_LastLineTime{};
};

// The parts of the program state a build needs. Declared so that the
// workers end before the index and the settings they borrow are destroyed.
struct CHeadlessState {
  CSettings m_Settings;
  CIndexerState m_Indexer;
  CFoundationState m_Workers;
};

void LoadSettings(CSettings& settings) {
  const CSettingsFile settingsFile;
  // The save writes every section, the window's layout too: keep it.
  settingsFile.LoadWindowLayout(settings);
  settingsFile.Load(settings, SETTINGS_LOAD_FULL);
  ApplyAutomaticSlotWorkerCount(settings, lv::TotalPhysicalMemory());
}

void StartBuildWorker(CHeadlessState& state) {
  CFoundationState& workers = state.m_Workers;
  StartIndexWorkers(workers, state.m_Indexer);
  workers.m_BuildCtl.Start(workers.m_TerminateFLG, 100ms, EWorkerPriority::Normal,
                           [&state] { RunIndexBuild(state.m_Workers, state.m_Indexer, state.m_Settings); });
}

// Polls until the build worker has cleared its request; a stop signal raises
// the build's stop flag once.
void FollowBuild(CHeadlessState& state, const CStopSignals& signals) {
  CFoundationState& workers = state.m_Workers;
  CStatusPrinter printer;
  bool stopping = false;
  while (workers.m_BuildCtl.m_Request.load(std::memory_order_acquire) != 0) {
    if (!stopping && signals.Raised()) {
      stopping = true;
      workers.m_BuildCtl.m_Stop.store(1, std::memory_order_release);
      PrintText(kStoppingText);
    }
    printer.Poll(workers, state.m_Indexer);
    std::this_thread::sleep_for(kPollPeriod);
  }
  printer.Poll(workers, state.m_Indexer);
}

void EndWorkers(CFoundationState& workers) {
  workers.RaiseAllStopFlags();
  workers.m_TerminateFLG.store(1, std::memory_order_release);
  workers.JoinAllWorkers();
}

// An index whose build never started is removed, as the window's close does.
void DeleteUnbuiltIndex(CIndexerState& indexer) {
  if (indexer.m_DeleteIndexOnExit.load() == 0) return;
  DeleteIndex(indexer, true);
  lv::DeleteProgramFolderTree(lv::kIndexFolderName, true);
  lv::DeleteProgramFolderTree(lv::kCacheFolderName, true);
}

}  // namespace

bool HasDisplayEnvironment() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

int RunHeadlessInitC(const std::u16string& folder) {
  const CStopSignals signals;
  lv::CLockFile lockFile;
  if (!lockFile.Acquire(lv::ProgramPath(lv::kLockFileName))) {
    lv::ShowMessageBox(kLockedOptionsMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return 1;
  }
  const std::u16string refusal = IndexFolderRefusal(folder);
  if (!refusal.empty()) {
    lv::ShowMessageBox(refusal, lv::MB_OK | lv::MB_ICONINFORMATION);
    return 1;
  }

  auto state = std::make_unique<CHeadlessState>();
  CIndexerState& indexer = state->m_Indexer;
  LoadSettings(state->m_Settings);
  indexer.m_DeleteIndexOnExit = 1;
  // The old index goes first; what cannot be deleted makes the open fail.
  DeleteIndex(indexer, true);
  if (OpenIndex(state->m_Workers, indexer, kIndexOpenReadWrite) != INDEX_OPEN_OK) {
    lv::ShowMessageBox(kIndexOpenFailedMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    DeleteUnbuiltIndex(indexer);
    return 1;
  }
  state->m_Settings.m_ChangeSearchPath.clear();
  indexer.m_IndexFolder = folder;

  if (!signals.Raised()) {
    StartBuildWorker(*state);
    RequestIndexBuild(state->m_Settings, state->m_Workers, indexer);
    FollowBuild(*state, signals);
  }
  EndWorkers(state->m_Workers);
  const int32_t result = indexer.m_BuildResult.load();
  if (result == BUILD_DONE) PrintText(CollectBuildSummary(indexer));
  if (result != BUILD_NOT_RUN) {
    if (result != BUILD_DONE) PrintText(indexer.GetBuildText());
    // As the window does after every build.
    CopyBuildStatistics(indexer, state->m_Settings);
    CSettingsFile().Save(state->m_Settings);
  }
  DeleteUnbuiltIndex(indexer);
  return result == BUILD_DONE ? 0 : 1;
}
