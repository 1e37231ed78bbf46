// The index build: the driver with its phases, the range balancer, the slot
// workers with their per-file step, the commit of the files' results and the
// statistics.
#include "indexer/index_build.h"

#include <algorithm>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/global_locks.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/date_extraction.h"
#include "indexer/date_tokens.h"
#include "indexer/index_open.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/physical_memory.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "storage/block_pool.h"
#include "storage/file_part_registry.h"
#include "storage/key_order.h"

namespace {

// The user's files are read while other programs may write them.
constexpr uint32_t kReadFlags = CFile64::modeRead | CFile64::shareDenyNone;
// A range is split only when at least this many files remain in it ...
constexpr int32_t kMinSplitFiles = 32;
// ... and they are at least a thousandth of all files.
constexpr int64_t kSplitPerMille = 1000;
constexpr auto kWaitPoll = std::chrono::milliseconds(10);

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

bool IsSet(const std::atomic<int32_t>& flag) { return flag.load(std::memory_order_acquire) != 0; }

// One build's view of the shared state and its observer.
struct CBuildContext {
  CFoundationState& m_Workers;
  CIndexerState& m_State;
  IIndexBuildObserver* m_pObserver;

  const std::atomic<int32_t>& Stop() const { return m_Workers.m_BuildCtl.m_Stop; }
  bool Stopped() const { return IsSet(Stop()); }

  void SetActivity(int32_t activity) {
    m_Workers.m_Activity = activity;
    m_State.m_StartTime[activity] = Now();
    if (m_pObserver) m_pObserver->OnBuildActivity(activity);
  }
};

// --- Slot records ---

bool IsSlotRunning(CFoundationState& workers, int32_t slot) {
  const auto& record = workers.m_pSlotThread[slot];
  return record && !record->HasEnded();
}

// The slots leave their runs when the driver raises the stop flags of the
// running slot workers (records of ended workers do not count).
bool AnySlotStopRaised(CFoundationState& workers) {
  for (const auto& record : workers.m_pSlotThread) {
    if (record && !record->HasEnded() && IsSet(record->m_Stop)) return true;
  }
  return false;
}

// The run writer's progress goes to the slot's reader, whose state the
// progress dialog shows.
class CReaderRunProgress : public IRunWriteObserver {
 public:
  explicit CReaderRunProgress(CDocText& reader) : m_Reader(reader) {}
  void OnRunWriteProgress(int32_t index, int32_t count) override {
    m_Reader.m_Index = index;
    m_Reader.m_Count = count;
  }
  void OnRunWritten() override { m_Reader.SetStateCode(DOCSTATE_FREEING); }

 private:
  CDocText& m_Reader;
};

// --- The per-file step ---

enum ERegisterResult { REGISTER_WORDS, REGISTER_NO_WORDS, REGISTER_CANCELLED };

void CountStatus(CIndexerState& state, int32_t status) {
  if (status >= 0 && status < CFileNameDB::kStatusCountEntries) state.m_fileNameDB.m_StatusCount.AddToInt(status, 1);
}

void StoreResult(CIndexerState& state, int32_t file, int32_t status, int32_t result) {
  const int32_t stored = (status & kStatusMarkMask) | result;
  state.m_fileNameDB.SetStatus(file, stored);
  CountStatus(state, stored);
}

void RegisterDates(CBuildContext& build, CDocText& reader, CTree& fileTree, int32_t file) {
  const CIndexBuildOptions& options = build.m_State.m_BuildOptions;
  CLineSource lines = [&reader](int32_t line) -> const char16_t* { return reader.GetLine(line); };
  CGrowBuffer records;
  records.DeleteLock();
  reader.SetStateCode(DOCSTATE_EXTRACTING_DATES);
  ExtractDatesFromLines(lines, &records, &build.Stop());
  reader.SetStateCode(DOCSTATE_DATE_TOKENS);
  CDateRegistrationHooks hooks;
  hooks.m_pCancel = &build.Stop();
  hooks.m_Progress = [&reader](int32_t index, int32_t count) {
    reader.m_Index = index;
    reader.m_Count = count;
  };
  RegisterDateTokens(&fileTree, records, file, hooks);
  RegisterDateContext(nullptr, kDateContextMark, &fileTree, records, file, hooks);
  if (options.m_TimeIndexFLG2 == 1) {
    reader.SetStateCode(DOCSTATE_DATE_POSITIONS);
    RegisterDateContext(&lines, u"", &fileTree, records, file, hooks);
  }
}

// Reads file `file` into the file's word tree. Results other than a text
// are stored at once; a text's result stays "not read" until the commit
// step, when its words are in the word database.
ERegisterResult RegisterFileText(CBuildContext& build, int32_t file, CDocText& reader, CTree& fileTree) {
  CIndexerState& state = build.m_State;
  CFileNameDB& list = state.m_fileNameDB;
  fileTree.m_FileNo = file;
  const int32_t status = list.GetStatus(file);
  std::u16string path;
  const bool found = list.RefreshFileInfo(file, path);
  list.SetMKDate(file, static_cast<int32_t>(Now()));
  if (!found) {
    StoreResult(state, file, status, FSTAT_NOT_FOUND);
    return REGISTER_NO_WORDS;
  }
  const CIndexBuildOptions& options = state.m_BuildOptions;
  const int type = state.m_FileTypes.GetFileType(path);
  const bool cacheByType = type >= 0 && type < kFileTypeCount && state.m_FileTypes.m_CacheFlag[type] != 0;
  const int cacheMode = options.m_cacheflg != 0 || cacheByType ? CACHE_BY_CONTENT : CACHE_NONE;
  const int loaded = reader.Load(path, kReadFlags, cacheMode);
  if (loaded == LOAD_CANCELLED || build.Stopped()) return REGISTER_CANCELLED;
  if (loaded != LOAD_DONE) {
    StoreResult(state, file, status, FSTAT_READ_ERROR);
    return REGISTER_NO_WORDS;
  }
  list.SetMD5(file, reader.m_Digest.data());
  switch (reader.m_LoadResult.load()) {
    case LOADRESULT_TEXT:
      break;
    case LOADRESULT_BINARY:
      StoreResult(state, file, status, FSTAT_BINARY);
      return REGISTER_NO_WORDS;
    default:
      StoreResult(state, file, status, FSTAT_FAILED);
      return REGISTER_NO_WORDS;
  }
  reader.RegisterWords(&fileTree, file, KEYTYPE_NORMALISED_REVERSED);
  if (build.Stopped()) return REGISTER_CANCELLED;
  reader.SetStateCode(DOCSTATE_WORDS_REGISTERED);
  list.SetACode(file, reader.m_CodePage1);
  list.SetBCode(file, reader.m_CodePage2);
  if (options.m_TimeIndexFLG == 1 || options.m_TimeIndexFLG2 == 1) RegisterDates(build, reader, fileTree, file);
  if (build.Stopped()) return REGISTER_CANCELLED;
  return REGISTER_WORDS;
}

// Writes the slot's tree as its next run. The files whose words it held
// become files of written runs, which the commit step marks indexed.
void FlushSlotTree(CBuildContext& build, int32_t slot) {
  CIndexerState& state = build.m_State;
  CDocText& reader = state.m_Doc[slot];
  state.SetBuildText(kWritingRunText);
  reader.ClearPath();
  reader.SetStateCode(DOCSTATE_WRITING_RUN);
  CReaderRunProgress progress(reader);
  const uint64_t run = MakeRunNumber(kSlotRunLevel, static_cast<uint32_t>(state.m_SlotRunNo[slot].load()));
  const int written = WriteWordRun(state.m_SlotTree[slot], run, kWordDbName, state, &progress);
  reader.SetStateCode(DOCSTATE_IDLE);
  state.m_SlotRunNo[slot] += 1;
  state.m_RunCount[slot] += 1;
  std::vector<int32_t>& treeFiles = state.m_SlotTreeFiles[slot];
  if (written == MERGE_DONE) {
    std::vector<int32_t>& runFiles = state.m_SlotRunFiles[slot];
    runFiles.insert(runFiles.end(), treeFiles.begin(), treeFiles.end());
  } else {
    state.m_SlotWriteFailed = 1;
  }
  treeFiles.clear();
}

int32_t RemainingFiles(CIndexerState& state) {
  int64_t ends = 0;
  int64_t done = 0;
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    ends += state.m_SlotEnd[k];
    done += state.m_SlotDone[k];
  }
  return static_cast<int32_t>(ends - done);
}

void IndexOneFile(CBuildContext& build, int32_t file, int32_t slot) {
  CIndexerState& state = build.m_State;
  CDocText& reader = state.m_Doc[slot];
  CTree& slotTree = state.m_SlotTree[slot];
  CTree fileTree;
  fileTree.m_pNgramMax = &state.m_NgramMax;
  fileTree.SetCharTables(&state.m_WildMatcher);
  fileTree.SetCompareMode(COMPARE_TEXT_TAIL);

  state.m_BuildCount = state.m_BuildTotal - RemainingFiles(state);
  if (build.Stopped()) return;
  const int32_t status = state.m_fileNameDB.GetStatus(file);
  const int32_t mark = status & kStatusMarkMask;
  // A file whose words never reached the index (its build was stopped) is
  // read whatever the scan made of its mark.
  const bool read = mark == FSTAT_UPDATED || mark == FSTAT_NEW || CFileNameDB::NeedsReading(status);
  ERegisterResult registered = REGISTER_NO_WORDS;
  if (read) {
    registered = RegisterFileText(build, file, reader, fileTree);
    reader.FreeText();
    // A later load of the same path must read it again.
    reader.ClearPath();
    if (registered == REGISTER_CANCELLED) return;
  }
  reader.SetStateCode(DOCSTATE_READ_DONE);
  if (read) {
    // The date and size stay those taken before the read: a file that grew
    // while it was read then differs at the next scan, which reads it again
    // with the tail this read did not see.
    if (slot == 0) {
      std::u16string path;
      state.m_fileNameDB.GetName(file, path);
      state.SetBuildText(path);
    }
    slotTree.AddReversedFrom(fileTree);
    fileTree.Clear();
    if (registered == REGISTER_WORDS) state.m_SlotTreeFiles[slot].push_back(file);
  } else if (mark == FSTAT_MISSING) {
    CountStatus(state, FSTAT_MISSING);
  } else if (mark == FSTAT_UNCHANGED) {
    CountStatus(state, (status & kStatusResultMask) | FSTAT_UNCHANGED);
  }
  const bool lastOfRange = state.m_SlotEnd[slot] - state.m_SlotDone[slot] - 1 == 0;
  if (slotTree.HeldBytes() > state.m_SlotFlushBytes || slotTree.m_NodeCount > state.m_SlotFlushNodes || lastOfRange) {
    FlushSlotTree(build, slot);
  }
  state.m_SlotDone[slot] += 1;
}

// The slot worker. `leaveWhenRangeDone`: the driver runs the slot itself
// (no slot worker is running) and nothing else will end it.
void RunIndexSlot(CBuildContext& build, int32_t slot, bool leaveWhenRangeDone) {
  CIndexerState& state = build.m_State;
  CTree& slotTree = state.m_SlotTree[slot];
  slotTree.m_Busy = 1;
  state.m_Doc[slot].m_pCancel = &build.Stop();
  for (;;) {
    // A stopped build discards its runs; the tree is emptied when the next
    // build starts.
    if (build.Stopped()) return;
    if (AnySlotStopRaised(build.m_Workers)) break;
    int32_t file = -1;
    bool leave = false;
    for (;;) {
      {
        CPriorityLock guard(&g_SlotLock);
        file = state.m_SlotNext[slot];
        if (file != state.m_SlotEnd[slot]) {
          state.m_SlotNext[slot] = file + 1;
          break;
        }
      }
      if (leaveWhenRangeDone) {
        leave = true;
        break;
      }
      std::this_thread::sleep_for(kSlotIdlePause);
      if (AnySlotStopRaised(build.m_Workers) || build.Stopped()) {
        leave = true;
        break;
      }
    }
    if (leave || file == -1) break;
    try {
      IndexOneFile(build, file, slot);
    } catch (const lv::CFileError&) {
      // A column of the file list could not be written: the list may now
      // hold a half-written record, so the build fails and keeps its mark.
      state.m_ListWriteFailed = 1;
      state.m_SlotWriteFailed = 1;
    }
    if (build.Stopped()) return;
    if (state.m_SlotWriteFailed != 0) break;
  }
  // Every range ends with a flush, so words are left only after a failure;
  // they are dropped and their files stay unread for the next build.
  slotTree.Clear();
  state.m_SlotTreeFiles[slot].clear();
  slotTree.m_Busy = 0;
  // The blocks the slot's trees handed back would stay with this thread
  // through the merges and until the next build.
  lv::CBlockPool::ReleaseThreadBlocks();
}

// --- The slot phase on the driver ---

void ResetSlotRanges(CIndexerState& state) {
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    state.m_SlotStart[k] = -1;
    state.m_SlotEnd[k] = -1;
    state.m_SlotNext[k] = -1;
    state.m_SlotDone[k] = -1;
    state.m_RunCount[k] = 0;
  }
}

int64_t SumRunCounts(CIndexerState& state) {
  int64_t runs = 0;
  for (const auto& count : state.m_RunCount) runs += count;
  return runs;
}

// One round of the balancer: gives every idle running slot the upper half
// of the then largest remaining range. False when every range is done.
bool BalanceRanges(CBuildContext& build, int32_t files, int32_t slotsInUse) {
  CIndexerState& state = build.m_State;
  CPriorityLock guard(&g_SlotLock);
  bool allDone = true;
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    if (state.m_SlotDone[k] != state.m_SlotEnd[k]) allDone = false;
  }
  if (allDone) return false;
  for (int32_t idle = 0; idle < slotsInUse; ++idle) {
    if (state.m_SlotDone[idle] != state.m_SlotEnd[idle] || !IsSlotRunning(build.m_Workers, idle)) continue;
    int32_t largest = 0;
    int32_t remaining = -1;
    for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
      const int32_t left = state.m_SlotEnd[k] - state.m_SlotNext[k];
      if (left > remaining) {
        remaining = left;
        largest = k;
      }
    }
    if (remaining < kMinSplitFiles || int64_t{remaining} * kSplitPerMille / files < 1) break;
    const int32_t middle = (state.m_SlotEnd[largest] + state.m_SlotNext[largest]) / 2;
    state.m_SlotEnd[idle] = state.m_SlotEnd[largest].load();
    state.m_SlotStart[idle] = middle;
    state.m_SlotNext[idle] = middle;
    state.m_SlotDone[idle] = middle;
    state.m_SlotEnd[largest] = middle;
    state.m_SlotRunNo[idle] = FirstRunIndexOfRange(middle, files);
  }
  return true;
}

bool AnySlotRequested(CFoundationState& workers) {
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    if (IsSlotRunning(workers, k) && IsSet(workers.m_pSlotThread[k]->m_Request)) return true;
  }
  return false;
}

// Raises the slot workers' stop flags and waits until none runs its job.
void EndSlotWorkers(CFoundationState& workers) {
  for (const auto& record : workers.m_pSlotThread) {
    if (record) record->m_Stop = 1;
  }
  while (AnySlotRequested(workers)) std::this_thread::sleep_for(kWaitPoll);
}

// The slot phase: gives slot 0 every file, raises the slot workers'
// requests and wakes them, and every round, the first one at once, gives
// each idle slot half of the largest remaining range, until every range is
// done, the build stops or a run cannot be written; then the slot workers
// are stopped and their readers emptied.
void RunSlotPhase(CBuildContext& build, int32_t files) {
  CIndexerState& state = build.m_State;
  CFoundationState& workers = build.m_Workers;
  ResetSlotRanges(state);
  state.m_BuildTotal = files;
  const bool workersRunning = IsSlotRunning(workers, 0);
  const int32_t slotsInUse = workersRunning ? SlotWorkersInUse(state.m_BuildOptions.m_WordMakeTHREADMAX) : 1;
  {
    CPriorityLock guard(&g_SlotLock);
    state.m_SlotStart[0] = 0;
    state.m_SlotNext[0] = 0;
    state.m_SlotEnd[0] = files;
    state.m_SlotDone[0] = 0;
    state.m_SlotRunNo[0] = files == 0 ? -1 : 0;
  }
  if (!workersRunning) {
    RunIndexSlot(build, 0, true);
    return;
  }
  // A raised stop flag of any slot makes every slot leave: all are cleared.
  for (const auto& record : workers.m_pSlotThread) {
    if (record) record->m_Stop = 0;
  }
  for (int32_t k = 0; k < slotsInUse; ++k) {
    if (IsSlotRunning(workers, k)) workers.m_pSlotThread[k]->m_Request.store(1, std::memory_order_release);
  }
  WakeWorkers();
  while (!build.Stopped() && state.m_SlotWriteFailed == 0) {
    state.m_BuildCount = static_cast<int32_t>(SumRunCounts(state));
    if (!AnySlotRequested(workers)) break;
    if (!BalanceRanges(build, files, slotsInUse)) break;
    std::this_thread::sleep_for(state.m_BalancePeriod);
  }
  EndSlotWorkers(workers);
}

// True when a slot left files of its range unread (its worker ended).
bool AnyRangeUnfinished(CIndexerState& state) {
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    if (state.m_SlotDone[k] != state.m_SlotEnd[k]) return true;
  }
  return false;
}

// --- Steps after the slots ---

// Writes the stores the build changed out to disk with their headers, and
// the index folder, in which the word database was renamed. The being-built
// mark may go only once this succeeded. False when anything failed.
bool WriteOutIndexStores(CIndexerState& state, bool withWordDb) {
  int failed = 0;
  try {
    failed = state.m_fileNameDB.Commit();
    if (withWordDb) failed |= state.m_WordDB.Commit();
  } catch (const lv::CFileError&) {
    failed = 1;
  }
  if (lv::FileSystem().SyncFolder(lv::ProgramPath(lv::kIndexFolderName)) != 0) failed = 1;
  return failed == 0;
}

// A buffer of the build that could not grow lost what it was to hold: the
// build fails and says why.
bool ReportGrowthFailure(CIndexerState& state) {
  if (state.m_GrowthFailures.load() == 0) return false;
  state.ReportFailure(std::u16string(kBuildMemoryFailedMessage));
  return true;
}

void ResetPartRegistryTables() { g_FilePartRegistry.Reset(); }

bool ModifiedBefore(const lv::CFileInfo& a, const lv::CFileInfo& b) {
  return a.m_ModificationTime != b.m_ModificationTime ? a.m_ModificationTime < b.m_ModificationTime
                                                      : a.m_ModificationNanoseconds < b.m_ModificationNanoseconds;
}

// The key-bit index is made of the keys of the word store alone. A usable
// one whose file was written after both files of the word store were last
// written was made of the keys there now (a build that replaces or changes
// the word store writes it before the key-bit index): making it again
// gives the same file. This is what an update that read no file finds.
bool KeyBitIndexIsCurrent(CIndexerState& state) {
  if (state.m_KeyBitDB.OpenReader()->GetBucketCount() == 0) return false;
  CBaseDB& words = state.m_WordDB.m_WordStore;
  lv::IFileSystem& fileSystem = lv::FileSystem();
  lv::CFileInfo keyBits;
  lv::CFileInfo offsets;
  lv::CFileInfo data;
  return fileSystem.Stat(CKeyBitDB::BinaryDBPath(), &keyBits) == 0 &&
         fileSystem.Stat(words.GetOffsetFile().GetFilePath(), &offsets) == 0 &&
         fileSystem.Stat(words.GetDataFile().GetFilePath(), &data) == 0 && ModifiedBefore(offsets, keyBits) &&
         ModifiedBefore(data, keyBits);
}

// Sorts the date groups of the date-context word by their first int32 read
// unsigned, ties in their order, and writes them back in place.
void SortDateGroups(CWordDB& wordDb) {
  const std::u16string_view word = kDateContextWord;
  const int32_t record = wordDb.Find(word.data(), static_cast<int32_t>(word.size()));
  if (record < 0) return;
  CGrowBuffer key;
  CGrowBuffer postings;
  key.DeleteLock();
  postings.DeleteLock();
  if (!wordDb.GetRecord(record, key, postings)) return;
  const int32_t groups = postings.GetIntCount() / kDateGroupInts;
  std::vector<std::array<int32_t, kDateGroupInts>> sorted(static_cast<size_t>(groups));
  for (int32_t g = 0; g < groups; ++g) {
    for (int32_t i = 0; i < kDateGroupInts; ++i) sorted[g][i] = postings.GetInt(g * kDateGroupInts + i);
  }
  auto before = [](const auto& a, const auto& b) { return static_cast<uint32_t>(a[0]) < static_cast<uint32_t>(b[0]); };
  // Groups already in order (an update that added none) are left unwritten.
  if (std::is_sorted(sorted.begin(), sorted.end(), before)) return;
  std::stable_sort(sorted.begin(), sorted.end(), before);
  for (int32_t g = 0; g < groups; ++g) {
    for (int32_t i = 0; i < kDateGroupInts; ++i) postings.SetInt(g * kDateGroupInts + i, sorted[g][i]);
  }
  wordDb.SetPostings(record, postings);
}

// The commit step: the files whose words went into this build's runs are
// indexed now that those words are in the word database.
void CommitIndexedFiles(CIndexerState& state) {
  CFileNameDB& list = state.m_fileNameDB;
  for (std::vector<int32_t>& files : state.m_SlotRunFiles) {
    list.CommitResults(files.data(), static_cast<int32_t>(files.size()), FSTAT_INDEXED);
    for (int32_t file : files) CountStatus(state, list.GetStatus(file));
    files.clear();
  }
}

// The read and write transfer of the process so far in bytes (/proc/self/io:
// every byte read or written, as the transfer counters count them). False
// when the counters cannot be read. What the system tells of the process is
// read from the machine's own file system, as the walk's mount table is.
bool ReadTransferCounters(int64_t* readBytes, int64_t* writeBytes) {
  std::string text;
  if (lv::RealFileSystem().ReadWholeFile(u"/proc/self/io", &text) != 0) return false;
  std::istringstream io(text);
  std::string name;
  int64_t value = 0;
  bool haveRead = false;
  bool haveWrite = false;
  while (io >> name >> value) {
    if (name == "rchar:") {
      *readBytes = value;
      haveRead = true;
    } else if (name == "wchar:") {
      *writeBytes = value;
      haveWrite = true;
    }
  }
  return haveRead && haveWrite;
}

// The peak resident set of the process in MiB; -1 when unknown.
int32_t PeakWorkingSetMiB() {
  std::string text;
  if (lv::RealFileSystem().ReadWholeFile(u"/proc/self/status", &text) != 0) return -1;
  std::istringstream status(text);
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return static_cast<int32_t>(std::stoll(line.substr(6)) >> 10);
  }
  return -1;
}

void TakeStatistics(CIndexerState& state) {
  const int32_t peak = PeakWorkingSetMiB();
  if (peak >= 0) state.m_PeakWorkingSetSize = peak;
  int64_t bytes = 0;
  int32_t files = 0;
  MeasureFolder(lv::ProgramFolder(), &bytes, &files);
  state.m_LVTotalDirSize = static_cast<int32_t>(bytes / 1024 / 1024);
  state.m_LVTotalFileCount = files;
}

// Shows the failed or stopped build: activity "キャンセル" and its text.
int32_t ReportIncompleteBuild(CBuildContext& build, int32_t result) {
  build.m_Workers.m_Activity = ACT_CANCELLED;
  build.m_State.SetBuildText(result == BUILD_STOPPED ? kBuildStoppedText : kBuildFailedText);
  return result;
}

// Ends a build that did not complete: its runs are discarded, the stores
// keep their last consistent state, and the mark goes unless the index may
// be damaged or the file list (whose marks the scan changed) could not be
// written out.
int32_t EndIncompleteBuild(CBuildContext& build, int32_t result, bool indexDamaged) {
  CIndexerState& state = build.m_State;
  EndSlotWorkers(build.m_Workers);
  ClearWordRuns(kWordDbName);
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    state.m_SlotTreeFiles[k].clear();
    state.m_SlotRunFiles[k].clear();
  }
  const bool written = WriteOutIndexStores(state, false);
  if (!indexDamaged && written) ClearBuildMark();
  return ReportIncompleteBuild(build, result);
}

// The merges: the parallel pair rounds, the k-way merge into run 0, the
// merge of run 0 into the word database, which then takes its name, and the
// sort of the date groups; the caller holds the search and listing locks.
// BUILD_DONE, or how it ended; *pIndexDamaged when the old word database
// is gone without a new one in its place.
int32_t MergeIntoWordDB(CBuildContext& build, bool* pIndexDamaged) {
  CIndexerState& state = build.m_State;
  const std::atomic<int32_t>* pStop = &build.Stop();
  auto outcome = [&](int merge) {
    if (merge == MERGE_FAILED) return BUILD_FAILED;
    return build.Stopped() || merge == MERGE_STOPPED ? BUILD_STOPPED : BUILD_DONE;
  };
  build.SetActivity(ACT_BUILD_MERGE1);
  int32_t result = outcome(MergeRunsParallel(state, build.m_Workers, kWordDbName, pStop));
  if (result != BUILD_DONE) return result;
  build.SetActivity(ACT_BUILD_MERGE1_END);
  build.SetActivity(ACT_BUILD_MERGE2);
  result = outcome(MergeRunsToRunZero(state, kWordDbName, pStop));
  if (result != BUILD_DONE) return result;
  build.SetActivity(ACT_BUILD_OPEN_NEW);
  build.SetActivity(ACT_BUILD_MERGE_OLD);
  // Once run 0 has replaced the word database the build completes whatever
  // the stop flag says: its files must be committed with their words.
  // The postings of files replaced or gone count in no search: where the
  // database is rewritten anyway, they are left out.
  const int final = MergeRunZeroIntoWordDB(state, state.m_WordDB, kWordDbName, pStop, state.m_fileNameDB.GoneFiles());
  result = final == MERGE_DONE ? BUILD_DONE : outcome(final);
  if (result != BUILD_DONE) {
    // The merge closes the old database only once it is replaced or deleted.
    *pIndexDamaged = !state.m_WordDB.m_WordStore.IsOpen();
    return result;
  }
  build.SetActivity(ACT_BUILD_SORT_DATES);
  if (state.m_WordDB.Open(kWordDbName, kIndexOpenReadWrite) != CBaseDB::OPEN_OK) {
    *pIndexDamaged = true;
    return BUILD_FAILED;
  }
  SortDateGroups(state.m_WordDB);
  return BUILD_DONE;
}

void ScanFolderIntoList(CBuildContext& build, const std::u16string& folder, int* pScanResult) {
  CIndexerState& state = build.m_State;
  const CIndexBuildOptions& options = state.m_BuildOptions;
  const std::u16string folderPatterns = MakeFolderExclusionPatterns(options);
  const std::u16string filePatterns = MakeFileExclusionPatterns(options);
  build.SetActivity(ACT_BUILD_LIST_FILES);
  *pScanResult =
      state.m_fileNameDB.ScanFolder(folder, &state.m_BuildText, options.m_SymbolicFLG, folderPatterns, filePatterns);
  ResetPartRegistryTables();
}

// The driver.
int32_t BuildIndex(CBuildContext& build, const std::u16string& folder) {
  CIndexerState& state = build.m_State;
  CFoundationState& workers = build.m_Workers;
  for (auto& start : state.m_StartTime) start = 0;
  state.ResetProgress();
  state.m_SlotWriteFailed = 0;
  state.m_ListWriteFailed = 0;
  if (state.m_IndexOpenMode != static_cast<int32_t>(kIndexOpenReadWrite) || !state.m_fileNameDB.m_FName.IsOpen() ||
      !state.m_WordDB.m_WordStore.IsOpen()) {
    lv::ShowMessageBox(kBuildLockedMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return BUILD_REFUSED;
  }
  // Runs an interrupted build left would mix into this one.
  if (!ClearWordRuns(kWordDbName) || !SetBuildMark()) {
    lv::ShowMessageBox(kBuildMarkFailedMessage, lv::MB_OK | lv::MB_ICONERROR);
    return BUILD_FAILED;
  }

  state.m_fileNameDB.m_StatusCount.SetIntCount(0);
  state.m_fileNameDB.m_StatusCount.SetIntCount(CFileNameDB::kStatusCountEntries);
  for (CDocText& reader : state.m_Doc) {
    reader.SetStateCode(DOCSTATE_IDLE);
    reader.m_Pos = 0;
    reader.m_Total = 0;
  }
  ResetSlotRanges(state);
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    state.m_SlotTreeFiles[k].clear();
    state.m_SlotRunFiles[k].clear();
  }
  state.m_fileNameDB.m_pCancel = &build.Stop();
  state.m_BuildCount = 0;

  int scanResult = CFileNameDB::SCAN_DONE;
  ScanFolderIntoList(build, folder, &scanResult);
  if (build.Stopped()) return EndIncompleteBuild(build, BUILD_STOPPED, false);
  if (scanResult != CFileNameDB::SCAN_DONE) {
    return EndIncompleteBuild(build, BUILD_FAILED, scanResult == CFileNameDB::SCAN_WRITE_FAILED);
  }

  const int32_t files = state.m_fileNameDB.GetFileCount();
  for (CTree& tree : state.m_SlotTree) {
    tree.Clear();
    tree.m_FileNo = -1;
    tree.m_Busy = 0;
  }
  build.SetActivity(ACT_BUILD_WORDS);
  RunSlotPhase(build, files);
  for (CDocText& reader : state.m_Doc) {
    reader.ClearPath();
    reader.FreeText();
  }
  if (build.Stopped()) return EndIncompleteBuild(build, BUILD_STOPPED, false);
  if (state.m_ListWriteFailed != 0) state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
  if (ReportGrowthFailure(state) || state.m_SlotWriteFailed != 0 || AnyRangeUnfinished(state)) {
    return EndIncompleteBuild(build, BUILD_FAILED, state.m_ListWriteFailed != 0);
  }

  build.SetActivity(ACT_BUILD_SORT_NAMES);
  state.SetBuildText(kSortingNamesText);
  bool indexDamaged = false;
  bool storesWritten = false;
  int32_t merged = BUILD_DONE;
  {
    // No search or listing runs while the names are sorted and the word
    // database is replaced; both locks go on every path out of this block.
    CPriorityLock searchGuard(&workers.m_SearchCtl.m_Lock);
    CPriorityLock listingGuard(&workers.m_DisplayCtl.m_Lock);
    if (build.Stopped()) {
      merged = BUILD_STOPPED;
    } else {
      state.m_BuildCount = files;
      for (int32_t k = 0; k < kMergeWorkerCount; ++k) {
        state.m_MergeRunNo[k] = static_cast<int64_t>(MakeRunNumber(kSlotRunLevel, 0));
        state.m_MergeDone[k] = 0;
        state.m_MergeTotal[k] = 0;
      }
      if (state.m_fileNameDB.m_FName.Sort() != 0) {
        // The name order may be half rewritten: lookups by name could miss
        // files until the next scan sorts again, so the mark stays and the
        // next open offers the rebuild.
        state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
        merged = BUILD_FAILED;
        indexDamaged = true;
      } else {
        merged = MergeIntoWordDB(build, &indexDamaged);
      }
      if (merged == BUILD_DONE) {
        try {
          CommitIndexedFiles(state);
          storesWritten = WriteOutIndexStores(state, true);
        } catch (const lv::CFileError&) {
          storesWritten = false;
        }
      }
    }
  }
  if (merged != BUILD_DONE) return EndIncompleteBuild(build, merged, indexDamaged);
  if (workers.m_Activity < ACT_BUILD_LIST_FILES) workers.m_Activity = 0;

  state.m_ListDoc.ClearPath();
  state.m_PreviewDoc.ClearPath();
  ResetPartRegistryTables();
  // The word database is replaced and its files committed; a store that is
  // not on disk as written, or words a buffer could not hold, leave the mark,
  // so that the next open offers the rebuild.
  if (!storesWritten) state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
  if (ReportGrowthFailure(state) || !storesWritten) return ReportIncompleteBuild(build, BUILD_FAILED);
  // A mark that stays, or may come back after a crash, makes the next open
  // offer a rebuild of the complete index: the build says it failed.
  if (!ClearBuildMark()) {
    state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
    return ReportIncompleteBuild(build, BUILD_FAILED);
  }

  build.SetActivity(ACT_BUILD_KEYBIT);
  // A key-bit file that could not be written is older than the word store,
  // so the next update makes it again; until then the variant search would
  // miss the new words, and the build says it failed.
  if (state.m_BuildOptions.m_KeyBITDB_SKIP == 0 && !KeyBitIndexIsCurrent(state) && !BuildKeyBitIndex(workers, state)) {
    state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
    return ReportIncompleteBuild(build, BUILD_FAILED);
  }
  build.SetActivity(ACT_BUILD_STATS);
  TakeStatistics(state);
  if (ReportGrowthFailure(state)) return ReportIncompleteBuild(build, BUILD_FAILED);
  build.SetActivity(ACT_BUILD_DONE);
  return BUILD_DONE;
}

}  // namespace

int32_t RunIndexBuild(CFoundationState& workers, CIndexerState& state, const CSettings& settings,
                      IIndexBuildObserver* observer) {
  state.m_BuildOptions = CIndexBuildOptions::FromSettings(settings);
  return RunIndexBuild(workers, state, observer);
}

int32_t RunIndexBuild(CFoundationState& workers, CIndexerState& state, IIndexBuildObserver* observer) {
  CBuildContext build{workers, state, observer};
  CGrowthFailureWatch watch(&state.m_GrowthFailures);
  int64_t readBefore = 0;
  int64_t writeBefore = 0;
  const bool haveBefore = ReadTransferCounters(&readBefore, &writeBefore);
  state.m_DeleteIndexOnExit = 0;
  const std::u16string folder = state.m_IndexFolder;
  int32_t result = BUILD_FAILED;
  try {
    result = BuildIndex(build, folder);
  } catch (const lv::CFileError&) {
    // A store write that failed where no step expects it: the stores may
    // not describe their files, so the mark stays and the next open offers
    // the rebuild. The build runs on a worker thread, which must not end
    // by an exception.
    state.ReportFailure(std::u16string(kBuildCommitFailedMessage));
    result = EndIncompleteBuild(build, BUILD_FAILED, true);
  }
  int64_t readAfter = 0;
  int64_t writeAfter = 0;
  if (haveBefore && ReadTransferCounters(&readAfter, &writeAfter)) {
    state.m_LVReadTransferCount = static_cast<int32_t>((readAfter - readBefore) / 0x100000);
    state.m_LVWriteTransferCount = static_cast<int32_t>((writeAfter - writeBefore) / 0x100000);
  }
  state.m_BuildResult = result;
  if (observer) observer->OnBuildEnded(result);
  return result;
}

void IndexSlotJob(CFoundationState& workers, CIndexerState& state, int32_t slot) {
  CBuildContext build{workers, state, nullptr};
  CGrowthFailureWatch watch(&state.m_GrowthFailures);
  RunIndexSlot(build, slot, false);
}

void StartIndexWorkers(CFoundationState& workers, CIndexerState& state, std::chrono::milliseconds slotPoll) {
  for (int32_t k = 0; k < kSlotWorkerCount; ++k) {
    auto& record = workers.m_pSlotThread[k];
    if (!record) {
      record = std::make_unique<CIndexSlotThread>();
      record->m_Slot = k;
      record->m_Stop = 1;
      record->m_Request = 0;
    }
    if (record->m_Thread.joinable()) continue;
    record->Start(workers.m_TerminateFLG, slotPoll, EWorkerPriority::Normal,
                  [&workers, &state, k] { IndexSlotJob(workers, state, k); });
  }
  StartMergeWorkers(state, workers);
}

uint32_t FirstRunIndexOfRange(int32_t firstFile, int32_t files) {
  if (files <= 0 || firstFile <= 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(firstFile) << 32) / static_cast<uint64_t>(files));
}

int32_t SlotWorkersInUse(int32_t threadMax) {
  if (threadMax <= 0) {
    const uint64_t memory = lv::TotalPhysicalMemory();
    threadMax = static_cast<int32_t>(std::min<uint64_t>(memory / (uint64_t{2} << 30) + 1, kSlotWorkerCount));
  }
  return std::clamp(threadMax, 1, kSlotWorkerCount);
}

namespace {

// Calls `add` for every ';'-terminated piece of `list` (a last piece without
// ';' counts too); empty pieces are skipped.
template <typename Add>
void ForEachListEntry(std::u16string_view list, Add&& add) {
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(u';', start);
    if (end == std::u16string_view::npos) end = list.size();
    if (end > start) add(list.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::u16string MakeFolderExclusionPatterns(const CIndexBuildOptions& options) {
  std::u16string patterns;
  if (options.m_NonIndexDirFLG != 1) return patterns;
  ForEachListEntry(options.m_NonIndexDirStr,
                   [&](std::u16string_view name) { patterns += lv::FormatText(u"*/%s/*;", name); });
  return patterns;
}

std::u16string MakeFileExclusionPatterns(const CIndexBuildOptions& options) {
  std::u16string patterns;
  if (options.m_NonIndexDirFLG != 1) return patterns;
  ForEachListEntry(options.m_NonIndexFileStr, [&](std::u16string_view pattern) {
    patterns += lv::FormatText(u"%s;", pattern);
    patterns += lv::FormatText(u"%s<*;", pattern);
  });
  return patterns;
}

void MeasureFolder(std::u16string_view folder, int64_t* bytes, int32_t* files) {
  // A folder that cannot be listed is left out, as are its contents.
  std::vector<lv::CFolderEntry> entries;
  if (lv::FileSystem().ListFolderAt(folder, &entries) != 0) return;
  for (const lv::CFolderEntry& entry : entries) {
    const lv::CFileInfo& info = entry.m_Info;
    if (info.m_Kind == lv::EFileKind::Folder) {
      MeasureFolder(std::u16string(folder) + u"/" + entry.m_Name, bytes, files);
      continue;
    }
    if (info.m_Kind == lv::EFileKind::File) *bytes += info.m_Size;
    *files += 1;
  }
}

void CopyBuildStatistics(const CIndexerState& state, CSettings& settings) {
  for (int32_t k = 0; k < kBuildPhaseSlots && k < static_cast<int32_t>(settings.m_StartTime.size()); ++k) {
    settings.m_StartTime[k] = state.m_StartTime[k].load();
  }
  settings.m_PeakWorkingSetSize = state.m_PeakWorkingSetSize.load();
  settings.m_LVTotalDirSize = state.m_LVTotalDirSize.load();
  settings.m_LVTotalFileCount = state.m_LVTotalFileCount.load();
  settings.m_LVReadTransferCount = state.m_LVReadTransferCount.load();
  settings.m_LVWriteTransferCount = state.m_LVWriteTransferCount.load();
}
