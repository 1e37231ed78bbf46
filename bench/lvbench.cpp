// lvbench: builds and searches an index on the engine alone, without a
// window, and prints what each step costs.
//
//   lvbench build [--update] [--threads N] [--flush-mib N] FOLDER PROGRAM_FOLDER
//   lvbench search [--repeat N] PROGRAM_FOLDER KEY [AND_KEY]
//   lvbench list PROGRAM_FOLDER KEY [AND_KEY]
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
// list: the search of KEY (and AND_KEY in the same line) and the listing of
// its hit lines, run headless as the window runs them: the search and
// listing workers on their own threads with their poll periods, this thread
// standing for the window's refresh, which sorts the hit files into the
// extension grid every 50 ms; the grid's columns and the loading settings
// are the settings' defaults. Prints the time from the request to the first
// row and to the last, to the end of the listing, the rows and files
// listed, and the bytes the listing read (each hit file, a large file once
// for all its parts, or the cached text that stands for it).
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
#include <thread>
#include <utility>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/converted_text_cache.h"
#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "indexer/folder_walk.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "search/grid_classification.h"
#include "search/hit_listing.h"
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
               "       lvbench search [--repeat N] PROGRAM_FOLDER KEY [AND_KEY]\n"
               "       lvbench list PROGRAM_FOLDER KEY [AND_KEY]\n");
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

// The converters in use and cached as `settings` have them (the archive
// listing among them), as the window's build request applies them.
void ApplyConverterSettings(CIndexerState& index, const CSettings& settings) {
  for (size_t type = 0; type < kConverterSettingCount; ++type) {
    index.m_FileTypes.m_UseFlag[type] = settings.m_ConverterUseFlag[type];
    index.m_FileTypes.m_CacheFlag[type] = settings.m_ConverterCacheFlag[type];
  }
}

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
  ApplyConverterSettings(engine.Index(), settings);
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

// Opens the index of PROGRAM_FOLDER for reading, the folder made the
// program folder; false with a message when it cannot be.
bool OpenIndexOf(const std::string& programFolder, CEngine& engine, double* pOpenMs) {
  std::error_code error;
  if (!fs::is_directory(fs::path(programFolder) / "_lv_index", error)) {
    std::fprintf(stderr, "lvbench: no index in %s\n", programFolder.c_str());
    return false;
  }
  if (!EnterProgramFolder(programFolder)) return false;
  const auto openStart = CClock::now();
  const int opened =
      OpenIndex(engine.Workers(), engine.Index(), kIndexOpenReadOnly, nullptr, &engine.Search().m_KeyParser);
  *pOpenMs = Milliseconds(CClock::now() - openStart);
  if (opened != INDEX_OPEN_OK) {
    std::fprintf(stderr, "lvbench: the index in %s cannot be opened (%s)\n", programFolder.c_str(),
                 opened == INDEX_OPEN_FAILED ? "a store cannot be opened or has another version" : "damaged");
    return false;
  }
  return true;
}

int RunSearch(int argc, char** argv) {
  CSearchArguments arguments;
  if (!ParseSearchArguments(argc, argv, &arguments)) {
    PrintUsage();
    return kExitUsage;
  }
  CEngine engine;
  double openMs = 0;
  if (!OpenIndexOf(arguments.m_ProgramFolder, engine, &openMs)) return kExitFailed;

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
              first.m_Paths, first.m_Numbers, openMs);
  if (arguments.m_Repeat > 1) {
    std::printf("; best of %d runs %.3f ms, file numbers %.3f ms", arguments.m_Repeat, best.m_Paths, best.m_Numbers);
  }
  std::printf(")\n");
  return kExitDone;
}

// --- list ---

// The window's side of the listing: the grid's selection and counts, and the
// moments the rows came.
class CListingClock : public IListingObserver {
 public:
  CListingClock(CSearchState& search, CListingResults& results) : m_Search(search), m_Results(results) {}
  bool IsGridCellSelected(int32_t cell) override { return m_Search.m_SeparationGrid.IsSelected(cell); }
  void AddGridHit(int32_t cell) override { m_Search.m_SeparationGrid.AddHit(cell); }
  void OnListingChanged() override {
    const int32_t rows = m_Results.m_ListedLines.load();
    if (rows <= m_Rows) return;
    m_Rows = rows;
    m_LastRow = CClock::now();
    if (!m_HasRows.exchange(true)) m_FirstRow = m_LastRow;
  }
  void PostBatchNext() override {
    m_End = CClock::now();
    m_Completed.store(true);
  }

  CClock::time_point m_FirstRow{};
  CClock::time_point m_LastRow{};
  // When the listing completed; unset when it was cut short.
  CClock::time_point m_End{};
  std::atomic<bool> m_HasRows{false};
  std::atomic<bool> m_Completed{false};

 private:
  CSearchState& m_Search;
  CListingResults& m_Results;
  int32_t m_Rows = 0;
};

// The bytes the listing read for the hits of selected cells: each file once
// (a large file once for all its parts), or the cached text it loads instead.
int64_t ListedBytes(CIndexerState& index, CSearchState& search, int32_t cacheFlag) {
  std::set<std::u16string> counted;
  int64_t bytes = 0;
  std::u16string path;
  std::u16string filePath;
  for (int32_t i = 0; i < search.m_HitFiles.GetIntCount(); ++i) {
    const int32_t f = search.m_HitFiles.GetInt(i);
    if (!search.m_SeparationGrid.IsSelected(search.m_FileGridCell.GetInt(f))) continue;
    index.m_fileNameDB.GetName(f, path);
    const int type = index.m_FileTypes.GetFileType(path);
    if (cacheFlag != 0 || (type >= 0 && type < kFileTypeCount && index.m_FileTypes.m_CacheFlag[type] != 0)) {
      lv::CMD5Digest digest{};
      index.m_fileNameDB.GetMD5(f, digest.data());
      const int converterType = index.m_FileTypes.m_UseFlag[type] != 0 ? type : TYPE_TEXT;
      std::error_code error;
      const auto size = fs::file_size(lv::Utf16ToUtf8(CConvertedTextCache::FileFor(digest, converterType)), error);
      if (!error) {
        bytes += static_cast<int64_t>(size);
        continue;
      }
    }
    int32_t part = 0;
    const bool isPart = path.find(u'<') != std::u16string::npos && lv::ParsePartPath(path, &filePath, &part);
    if (!counted.insert(isPart ? filePath : path).second) continue;
    CPathStat stat;
    if (GetPathStat(isPart ? filePath : path, &stat) && stat.m_Size > 0) bytes += stat.m_Size;
  }
  return bytes;
}

int RunList(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    PrintUsage();
    return kExitUsage;
  }
  CEngine engine;
  double openMs = 0;
  if (!OpenIndexOf(argv[2], engine, &openMs)) return kExitFailed;
  CFoundationState& workers = engine.Workers();
  CIndexerState& index = engine.Index();
  CSearchState& search = engine.Search();
  const CSettings settings;
  ApplyConverterSettings(index, settings);
  search.m_SeparationGrid.BuildColumns(settings.m_CKeySeparationColumnView, settings.m_CKeySeparationColumnKey);
  CListingResults results;
  results.m_CacheFlag = settings.m_cacheflg;
  results.m_FileViewOffset = settings.m_FileViewOffset;
  CListingClock clock(search, results);
  StartSearchWorker(workers, index, search);
  StartListingWorker(workers, index, search, results, &clock);

  CSearchRequest request;
  request.m_SearchText = lv::Utf8ToUtf16(argv[3]);
  if (argc == 5) {
    request.m_AndText = lv::Utf8ToUtf16(argv[4]);
    request.m_AndScope = AND_SCOPE_SAME_LINE;
  }
  // What the run-search command does once both workers are idle.
  const auto start = CClock::now();
  PrepareSearchRequest(search, request);
  search.m_SeparationGrid.SelectAll();
  search.m_SeparationGrid.StartSearch();
  RequestSearch(workers, search);
  // The refresh: every 50 ms the new hit files go into the grid, until both
  // workers are idle.
  constexpr std::chrono::milliseconds kRefreshTick{50};
  for (auto tick = start + kRefreshTick;; tick += kRefreshTick) {
    std::this_thread::sleep_until(tick);
    ClassifyHitFiles(search, index.m_fileNameDB);
    // The search requests the listing before its own request ends.
    if (workers.m_SearchCtl.m_Request.load() == 0 && workers.m_DisplayCtl.m_Request.load() == 0) break;
  }
  workers.JoinAllWorkers();
  // A listing cut short ends with its last row.
  const CClock::time_point end = clock.m_Completed ? clock.m_End : clock.m_HasRows ? clock.m_LastRow : start;

  const double firstMs = clock.m_HasRows ? Milliseconds(clock.m_FirstRow - start) : -1;
  const double lastMs = clock.m_HasRows ? Milliseconds(clock.m_LastRow - start) : -1;
  std::printf(
      "lvbench list: %d rows, %d files of %d hit files, %.1f MiB read; first row %.1f ms, last row %.1f ms, "
      "listing ended %.1f ms%s (index open %.1f ms)\n",
      results.m_ListedLines.load(), results.m_ListedFileCount.load(), search.m_HitFiles.GetIntCount(),
      MiB(ListedBytes(index, search, results.m_CacheFlag.load())), firstMs, lastMs, Milliseconds(end - start),
      clock.m_Completed ? "" : " (cut short)", openMs);
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "build") return RunBuild(argc, argv);
  if (command == "search") return RunSearch(argc, argv);
  if (command == "list") return RunList(argc, argv);
  PrintUsage();
  return kExitUsage;
}
