// lvbench: builds and searches an index on the engine alone, without a
// window, and prints what each step costs.
//
//   lvbench build [--update] [--threads N] [--flush-mib N] FOLDER PROGRAM_FOLDER
//   lvbench search [--repeat N] PROGRAM_FOLDER KEY [AND_KEY]
//
// build: a full build of FOLDER's index in PROGRAM_FOLDER (the old index and
// cache there are deleted first), or with --update an update of the index
// already there. Prints the time of every build phase, the files and bytes,
// the throughput, the peak resident memory of the process and the size of
// the index. Exits 1 when the build failed, stopped (Ctrl-C stops it) or was
// refused, 2 on wrong arguments. --threads sets the number of slot workers
// (the setting m_WordMakeTHREADMAX; 0 chooses by memory size), --flush-mib
// the memory a slot's word tree may hold before it is written as a run (the
// build's own size when not given), to show what memory costs in time.
//
// search: the keyword search of KEY (and AND_KEY in the same file) in the
// index of PROGRAM_FOLDER. Prints the hit files, one absolute path a line (a
// large file read in parts once, under its own path), then the time from the
// request to the full list of hit paths, and to the list of file numbers that
// the search fills. The first search of a process also fills the verdict
// cache of the path filters; --repeat N runs the search N times and adds the
// best times, with that cache filled. Exits 1 with a message when the index
// cannot be opened.
//
// PROGRAM_FOLDER becomes the program folder and the current directory, as
// the program's own folder is for the window program.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/file_name_db.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "search/search_state.h"
#include "storage/file_part_registry.h"

namespace {

namespace fs = std::filesystem;
using CClock = std::chrono::steady_clock;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage() {
  std::fprintf(stderr,
               "usage: lvbench build [--update] [--threads N] [--flush-mib N] FOLDER PROGRAM_FOLDER\n"
               "       lvbench search [--repeat N] PROGRAM_FOLDER KEY [AND_KEY]\n");
}

double Seconds(CClock::duration duration) { return std::chrono::duration<double>(duration).count(); }
double Milliseconds(CClock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }
double MiB(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A "Name:   N kB" line of /proc/self/status in KiB; -1 when missing.
int64_t StatusKiB(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(name);
  while (std::getline(status, line)) {
    if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
      return std::stoll(line.substr(length + 1));
    }
  }
  return -1;
}

// Peak resident set of this process in KiB: VmHWM, or ru_maxrss where
// /proc cannot be read.
int64_t PeakResidentKiB() {
  const int64_t peak = StatusKiB("VmHWM");
  if (peak >= 0) return peak;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::pair<double, double> ProcessorSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

int64_t FolderBytes(const fs::path& folder, int32_t* pFiles = nullptr) {
  int64_t bytes = 0;
  int32_t files = 0;
  MeasureFolder(lv::Utf8ToUtf16(folder.string()), &bytes, &files);
  if (pFiles) *pFiles = files;
  return bytes;
}

// Makes `folder` (created when missing) the program folder and the current
// directory; false with a message when it cannot be.
bool EnterProgramFolder(const std::string& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path canonical = fs::canonical(folder, error);
  if (error || chdir(canonical.c_str()) != 0) {
    std::fprintf(stderr, "lvbench: cannot use %s as the program folder: %s\n", folder.c_str(),
                 error ? error.message().c_str() : std::strerror(errno));
    return false;
  }
  lv::OverrideProgramFolderForTest(lv::Utf8ToUtf16(canonical.string()));
  return true;
}

// The parts of the program state an engine job borrows. The workers end
// before the parts they borrow are destroyed.
class CEngine {
 public:
  CEngine() : m_Index(std::make_unique<CIndexerState>()), m_Search(std::make_unique<CSearchState>()) {
    m_Workers = std::make_unique<CFoundationState>();
  }
  ~CEngine() {
    m_Workers.reset();
    m_Search.reset();
    m_Index.reset();
  }
  CFoundationState& Workers() { return *m_Workers; }
  CIndexerState& Index() { return *m_Index; }
  CSearchState& Search() { return *m_Search; }

 private:
  std::unique_ptr<CIndexerState> m_Index;
  std::unique_ptr<CSearchState> m_Search;
  std::unique_ptr<CFoundationState> m_Workers;
};

// --- build ---

const char* PhaseName(int32_t activity) {
  switch (activity) {
    case ACT_BUILD_LIST_FILES:
      return "scan folder into file list";
    case ACT_BUILD_WORDS:
      return "read files, collect words, write runs";
    case ACT_BUILD_SORT_NAMES:
      return "sort file names";
    case ACT_BUILD_MERGE1:
      return "merge runs in pairs";
    case ACT_BUILD_MERGE1_END:
      return "pair merges ended";
    case ACT_BUILD_MERGE2:
      return "final merge of runs";
    case ACT_BUILD_OPEN_NEW:
      return "open new words";
    case ACT_BUILD_MERGE_OLD:
      return "merge into word database";
    case ACT_BUILD_SORT_DATES:
      return "sort date groups";
    case ACT_BUILD_KEYBIT:
      return "key-bit index";
    case ACT_BUILD_STATS:
      return "statistics";
    case ACT_BUILD_DONE:
      return "done";
    default:
      return "other";
  }
}

// When each phase began, and the resident and peak resident memory then.
struct CPhaseStart {
  int32_t m_Activity;
  CClock::time_point m_At;
  int64_t m_ResidentKiB;
  int64_t m_PeakKiB;
};

class CPhaseClock : public IIndexBuildObserver {
 public:
  void OnBuildActivity(int32_t activity) override {
    m_Phases.push_back({activity, CClock::now(), StatusKiB("VmRSS"), PeakResidentKiB()});
  }
  std::vector<CPhaseStart> m_Phases;
};

std::atomic<int32_t>* g_pBuildStop = nullptr;
static_assert(std::atomic<int32_t>::is_always_lock_free, "the stop flag is raised from a signal handler");

extern "C" void StopBuildOnSignal(int) {
  if (g_pBuildStop) g_pBuildStop->store(1);
}

struct CBuildArguments {
  bool m_Update = false;
  int32_t m_Threads = 0;
  int64_t m_FlushMiB = 0;
  std::string m_Folder;
  std::string m_ProgramFolder;
};

bool ParseBuildArguments(int argc, char** argv, CBuildArguments* pArguments) {
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--update") {
      pArguments->m_Update = true;
    } else if (argument == "--threads" && i + 1 < argc) {
      pArguments->m_Threads = std::atoi(argv[++i]);
    } else if (argument == "--flush-mib" && i + 1 < argc) {
      pArguments->m_FlushMiB = std::max(1, std::atoi(argv[++i]));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() != 2) return false;
  pArguments->m_Folder = positional[0];
  pArguments->m_ProgramFolder = positional[1];
  return true;
}

const char* ResultName(int32_t result) {
  switch (result) {
    case BUILD_DONE:
      return "done";
    case BUILD_STOPPED:
      return "stopped";
    case BUILD_FAILED:
      return "failed";
    case BUILD_REFUSED:
      return "refused";
    default:
      return "not run";
  }
}

// One line per phase: its time, and the resident memory and the peak so far
// when it ended.
void PrintPhases(const CPhaseClock& clock, CClock::time_point end) {
  std::printf("%-43s %10s %12s %12s\n", "phase", "seconds", "MiB at end", "peak so far");
  const std::vector<CPhaseStart>& phases = clock.m_Phases;
  for (size_t i = 0; i < phases.size(); ++i) {
    if (phases[i].m_Activity == ACT_BUILD_DONE) continue;
    const bool last = i + 1 == phases.size();
    const CClock::time_point until = last ? end : phases[i + 1].m_At;
    const int64_t resident = last ? StatusKiB("VmRSS") : phases[i + 1].m_ResidentKiB;
    const int64_t peak = last ? PeakResidentKiB() : phases[i + 1].m_PeakKiB;
    std::printf("%-38s (%2d) %10.3f %12.1f %12.1f\n", PhaseName(phases[i].m_Activity), phases[i].m_Activity,
                Seconds(until - phases[i].m_At), static_cast<double>(resident) / 1024.0,
                static_cast<double>(peak) / 1024.0);
  }
}

// Counts the live records of the file list by result.
struct CFileCounts {
  int32_t m_Records = 0;
  int32_t m_Indexed = 0;
  int32_t m_Binary = 0;
  int32_t m_Other = 0;
};

CFileCounts CountFiles(CIndexerState& index) {
  CFileCounts counts;
  const int32_t records = index.m_fileNameDB.GetFileCount();
  for (int32_t n = 0; n < records; ++n) {
    const int32_t status = index.m_fileNameDB.GetStatus(n);
    if ((status & FSTAT_DEAD) != 0) continue;
    ++counts.m_Records;
    const int32_t result = status & kStatusResultMask;
    if (result == FSTAT_INDEXED) {
      ++counts.m_Indexed;
    } else if (result == FSTAT_BINARY) {
      ++counts.m_Binary;
    } else {
      ++counts.m_Other;
    }
  }
  return counts;
}

int RunBuild(int argc, char** argv) {
  CBuildArguments arguments;
  if (!ParseBuildArguments(argc, argv, &arguments)) {
    PrintUsage();
    return kExitUsage;
  }
  std::error_code error;
  const fs::path folder = fs::canonical(arguments.m_Folder, error);
  if (error || !fs::is_directory(folder)) {
    std::fprintf(stderr, "lvbench: %s is not a folder\n", arguments.m_Folder.c_str());
    return kExitFailed;
  }
  if (!EnterProgramFolder(arguments.m_ProgramFolder)) return kExitFailed;
  lv::CLockFile lock;
  if (!lock.Acquire(lv::ProgramPath(lv::kLockFileName))) {
    std::fprintf(stderr, "lvbench: another instance holds the lock file of %s\n", arguments.m_ProgramFolder.c_str());
    return kExitFailed;
  }
  const bool hasIndex = lv::GetPathKind(lv::ProgramPath(lv::kIndexFolderName)) == lv::PATH_FOLDER;
  if (arguments.m_Update && !hasIndex) {
    std::fprintf(stderr, "lvbench: no index to update in %s\n", arguments.m_ProgramFolder.c_str());
    return kExitFailed;
  }
  if (!arguments.m_Update) {
    for (std::u16string_view name : {lv::kIndexFolderName, lv::kCacheFolderName}) {
      if (lv::GetPathKind(lv::ProgramPath(name)) == lv::PATH_MISSING) continue;
      if (!lv::DeleteProgramFolderTree(name, true).Complete()) {
        std::fprintf(stderr, "lvbench: cannot delete %s\n", lv::Utf16ToUtf8(lv::ProgramPath(name)).c_str());
        return kExitFailed;
      }
    }
  }

  CEngine engine;
  CSettings settings;
  settings.m_WordMakeTHREADMAX = arguments.m_Threads;
  StartIndexWorkers(engine.Workers(), engine.Index());
  const int opened = OpenIndex(engine.Workers(), engine.Index(), kIndexOpenReadWrite);
  if (opened != INDEX_OPEN_OK) {
    std::fprintf(stderr, "lvbench: the index in %s cannot be opened (%d)\n", arguments.m_ProgramFolder.c_str(), opened);
    return kExitFailed;
  }
  if (arguments.m_FlushMiB > 0) engine.Index().m_SlotFlushBytes = arguments.m_FlushMiB << 20;
  // The converters in use and cached as the settings' defaults have them (the
  // archive listing among them), as the window's build request applies them.
  for (size_t type = 0; type < kConverterSettingCount; ++type) {
    engine.Index().m_FileTypes.m_UseFlag[type] = settings.m_ConverterUseFlag[type];
    engine.Index().m_FileTypes.m_CacheFlag[type] = settings.m_ConverterCacheFlag[type];
  }
  engine.Index().m_IndexFolder = lv::Utf8ToUtf16(folder.string());
  engine.Workers().m_BuildCtl.m_Stop = 0;
  g_pBuildStop = &engine.Workers().m_BuildCtl.m_Stop;
  std::signal(SIGINT, StopBuildOnSignal);
  std::signal(SIGTERM, StopBuildOnSignal);

  CPhaseClock clock;
  const auto start = CClock::now();
  const int32_t result = RunIndexBuild(engine.Workers(), engine.Index(), settings, &clock);
  const auto end = CClock::now();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_pBuildStop = nullptr;

  int32_t corpusFiles = 0;
  const int64_t corpusBytes = FolderBytes(folder, &corpusFiles);
  const double total = Seconds(end - start);
  const CFileCounts counts = CountFiles(engine.Index());
  const auto [userSeconds, systemSeconds] = ProcessorSeconds();

  std::printf("lvbench build (%s) of %s into %s, %d slot workers, runs written above %lld MiB held by a slot's tree\n",
              arguments.m_Update ? "update" : "full", folder.c_str(), lv::Utf16ToUtf8(lv::ProgramFolder()).c_str(),
              SlotWorkersInUse(arguments.m_Threads), static_cast<long long>(engine.Index().m_SlotFlushBytes >> 20));
  PrintPhases(clock, end);
  std::printf("%-43s %10.3f\n", "total (wall)", total);
  std::printf("processor: %.3f s user, %.3f s system\n", userSeconds, systemSeconds);
  std::printf("corpus: %d files, %lld bytes (%.1f MiB)\n", corpusFiles, static_cast<long long>(corpusBytes),
              MiB(corpusBytes));
  std::printf("file list: %d records: %d indexed, %d binary, %d other\n", counts.m_Records, counts.m_Indexed,
              counts.m_Binary, counts.m_Other);
  std::printf("throughput: %.1f MB/s\n", total > 0 ? static_cast<double>(corpusBytes) / 1e6 / total : 0.0);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(PeakResidentKiB()) / 1024.0);
  std::printf("disk transfer: %d MiB read, %d MiB written\n", engine.Index().m_LVReadTransferCount.load(),
              engine.Index().m_LVWriteTransferCount.load());
  std::printf("index size: %.1f MiB (_lv_index), cache %.1f MiB (_lv_cache)\n",
              MiB(FolderBytes(lv::Utf16ToUtf8(lv::ProgramPath(lv::kIndexFolderName)))),
              MiB(FolderBytes(lv::Utf16ToUtf8(lv::ProgramPath(lv::kCacheFolderName)))));
  std::printf("result: %s\n", ResultName(result));
  if (result != BUILD_DONE) {
    std::fprintf(stderr, "lvbench: the build %s: %s\n", ResultName(result),
                 lv::Utf16ToUtf8(engine.Index().GetBuildText()).c_str());
    return kExitFailed;
  }
  return kExitDone;
}

// --- search ---

struct CSearchArguments {
  int m_Repeat = 1;
  std::string m_ProgramFolder;
  std::string m_Key;
  std::string m_AndKey;
};

bool ParseSearchArguments(int argc, char** argv, CSearchArguments* pArguments) {
  std::vector<std::string> positional;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--repeat" && i + 1 < argc) {
      pArguments->m_Repeat = std::max(1, std::atoi(argv[++i]));
    } else {
      positional.push_back(argument);
    }
  }
  if (positional.size() < 2 || positional.size() > 3) return false;
  pArguments->m_ProgramFolder = positional[0];
  pArguments->m_Key = positional[1];
  if (positional.size() == 3) pArguments->m_AndKey = positional[2];
  return true;
}

// Times of one search: to the hit list of file numbers that the search
// fills, and on to the paths of those files.
struct CSearchTimes {
  double m_Numbers = 0;
  double m_Paths = 0;
};

// The hit files of one search as paths: a large file read in parts stands
// once under its own path, in the order of its first part.
std::vector<std::u16string> SearchHitPaths(CEngine& engine, const CSearchRequest& request, CSearchTimes* pTimes) {
  const auto start = CClock::now();
  PrepareSearchRequest(engine.Search(), request);
  RequestSearch(engine.Workers(), engine.Search());
  SearchWorkerJob(engine.Workers(), engine.Index(), engine.Search());
  engine.Workers().m_SearchCtl.m_Request = 0;
  pTimes->m_Numbers = Milliseconds(CClock::now() - start);

  std::vector<std::u16string> paths;
  std::set<std::u16string> largeFiles;
  std::u16string path;
  std::u16string filePath;
  CGrowBuffer& hits = engine.Search().m_HitFiles;
  const int32_t count = hits.GetIntCount();
  paths.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    engine.Index().m_fileNameDB.GetName(hits.GetInt(i), path);
    int32_t part = 0;
    if (path.find(u'<') != std::u16string::npos && lv::ParsePartPath(path, &filePath, &part)) {
      if (largeFiles.insert(filePath).second) paths.push_back(filePath);
    } else {
      paths.push_back(path);
    }
  }
  pTimes->m_Paths = Milliseconds(CClock::now() - start);
  return paths;
}

int RunSearch(int argc, char** argv) {
  CSearchArguments arguments;
  if (!ParseSearchArguments(argc, argv, &arguments)) {
    PrintUsage();
    return kExitUsage;
  }
  std::error_code error;
  if (!fs::is_directory(fs::path(arguments.m_ProgramFolder) / "_lv_index", error)) {
    std::fprintf(stderr, "lvbench: no index in %s\n", arguments.m_ProgramFolder.c_str());
    return kExitFailed;
  }
  if (!EnterProgramFolder(arguments.m_ProgramFolder)) return kExitFailed;

  CEngine engine;
  const auto openStart = CClock::now();
  const int opened =
      OpenIndex(engine.Workers(), engine.Index(), kIndexOpenReadOnly, nullptr, &engine.Search().m_KeyParser);
  const auto openEnd = CClock::now();
  if (opened != INDEX_OPEN_OK) {
    std::fprintf(stderr, "lvbench: the index in %s cannot be opened (%s)\n", arguments.m_ProgramFolder.c_str(),
                 opened == INDEX_OPEN_FAILED ? "a store cannot be opened or has another version" : "damaged");
    return kExitFailed;
  }

  CSearchRequest request;
  request.m_SearchText = lv::Utf8ToUtf16(arguments.m_Key);
  if (!arguments.m_AndKey.empty()) {
    request.m_AndText = lv::Utf8ToUtf16(arguments.m_AndKey);
    request.m_AndScope = AND_SCOPE_SAME_FILE;
  }
  std::vector<std::u16string> paths;
  CSearchTimes first;
  CSearchTimes best;
  for (int run = 0; run < arguments.m_Repeat; ++run) {
    CSearchTimes times;
    paths = SearchHitPaths(engine, request, &times);
    if (run == 0) {
      first = times;
      best = times;
    }
    best.m_Numbers = std::min(best.m_Numbers, times.m_Numbers);
    best.m_Paths = std::min(best.m_Paths, times.m_Paths);
  }
  for (const std::u16string& path : paths) std::printf("%s\n", lv::Utf16ToUtf8(path).c_str());
  std::printf("lvbench: %zu hit files in %.3f ms (hit list of file numbers %.3f ms, index open %.3f ms", paths.size(),
              first.m_Paths, first.m_Numbers, Milliseconds(openEnd - openStart));
  if (arguments.m_Repeat > 1) {
    std::printf("; best of %d runs %.3f ms, file numbers %.3f ms", arguments.m_Repeat, best.m_Paths, best.m_Numbers);
  }
  std::printf(")\n");
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build") return RunBuild(argc, argv);
  if (command == "search") return RunSearch(argc, argv);
  PrintUsage();
  return kExitUsage;
}
