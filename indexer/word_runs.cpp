// The run writer, the pair rounds with their sixteen workers, the k-way merge
// into run 0 and the merge of run 0 into the existing word database.
#include "indexer/word_runs.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <queue>
#include <span>
#include <thread>

#include "foundation/file64.h"
#include "foundation/global_locks.h"
#include "foundation/grow_buffer.h"
#include "indexer/date_tokens.h"
#include "indexer/indexer_state.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"
#include "storage/record_blocks.h"
#include "storage/word_db.h"
#include "storage/word_tree.h"

namespace {

// Runs are written with the open flags of the index and read once from
// start to end by one reader.
constexpr uint32_t kOpenWrite = kIndexOpenReadWrite;
constexpr uint32_t kOpenRead = CFile64::modeRead | CFile64::shareExclusive | CFile64::osSequentialScan;

// Write-behind buffers: the run writer and the k-way merge, the pair merge.
constexpr int64_t kRunOffsetBuffer = 0x100000;
constexpr int64_t kRunDataBuffer = 0x200000;
constexpr int64_t kPairOffsetBuffer = 0x200000;
constexpr int64_t kPairDataBuffer = 0x400000;
// Small outputs need no buffer larger than their inputs.
constexpr int64_t kSmallestWriteBuffer = 0x10000;
// Read-ahead buffers of the merge inputs, four files per input: the budget
// shared by all inputs of one merge, and the bounds of one file's buffer.
constexpr int64_t kMergeReadBudget = 0x4000000;
constexpr int64_t kSmallestReadBuffer = 0x4000;
constexpr int64_t kLargestReadBuffer = 0x100000;

constexpr auto kWorkerPoll = std::chrono::milliseconds(100);
constexpr int32_t kOpenFileTarget = 65536;

bool IsSet(const std::atomic<int32_t>* pFlag) {
  return pFlag != nullptr && pFlag->load(std::memory_order_acquire) != 0;
}

std::u16string OpenFailedMessage(const std::u16string& name) {
  return lv::FormatText(u"インデックスの一時ファイルを開けませんでした。インデックスの作成を中止します。\r\n(%s)",
                        name);
}

std::u16string WriteFailedMessage(const std::u16string& name, const char* what) {
  return lv::FormatText(
      u"インデックスの一時ファイルを読み書きできませんでした。インデックスの作成を中止します。\r\n(%s)\r\n%s", name,
      lv::Utf8ToUtf16(what));
}

// Opens a fresh, empty database under `name`: whatever a former run left
// there is deleted first.
int OpenFresh(CWordDB& db, const std::u16string& name) {
  if (db.Open(name, kOpenWrite) != CBaseDB::OPEN_OK) return 1;
  db.DeleteFiles();
  return db.Open(name, kOpenWrite) != CBaseDB::OPEN_OK ? 1 : 0;
}

void EnableWriteBuffers(CWordDB& db, int64_t offsetBytes, int64_t dataBytes) {
  for (CBaseDB* store : {&db.m_WordStore, &db.m_PostingStore}) {
    store->GetOffsetFile().EnableWriteBuffer(offsetBytes);
    store->GetDataFile().EnableWriteBuffer(dataBytes);
  }
}

// A merge reads its inputs strictly in record order: a read-ahead buffer on
// each of their files (no larger than the file) turns the four small reads
// per record into a few large ones. `inputs` share kMergeReadBudget.
void EnableReadAhead(CWordDB& db, size_t inputs) {
  const int64_t perFile =
      std::clamp<int64_t>(kMergeReadBudget / (4 * static_cast<int64_t>(std::max<size_t>(inputs, 1))),
                          kSmallestReadBuffer, kLargestReadBuffer);
  for (CBaseDB* store : {&db.m_WordStore, &db.m_PostingStore}) {
    for (CFile64* file : {&store->GetOffsetFile(), &store->GetDataFile()}) {
      file->EnableReadBuffer(static_cast<uint32_t>(std::min(perFile, file->GetLength())));
    }
  }
}

// The write buffer for outputs of `inputBytes`: the given size, or less for
// small inputs.
int64_t BufferFor(int64_t size, int64_t inputBytes) {
  return std::clamp<int64_t>(inputBytes + kSmallestWriteBuffer, kSmallestWriteBuffer, size);
}

int64_t DataBytes(CWordDB& db) { return db.m_WordStore.GetDataSize() + db.m_PostingStore.GetDataSize(); }
int64_t OffsetBytes(CWordDB& db) { return int64_t{db.GetCount()} * 16; }

// Splits "_lv_index/m_WordDB" into the folder below the program folder and
// the leaf that run names begin with.
void SplitBaseName(std::u16string_view wordDbName, std::u16string* folder, std::u16string* leaf) {
  size_t slash = wordDbName.rfind(u'/');
  if (slash == std::u16string_view::npos) {
    folder->clear();
    leaf->assign(wordDbName);
  } else {
    folder->assign(wordDbName.substr(0, slash));
    leaf->assign(wordDbName.substr(slash + 1));
  }
}

// Calls visit(folder, leaf, entry name) for every entry of the folder of the
// word database; 0, or the errno that kept the folder from being listed.
template <typename Visit>
int ForEachIndexEntry(std::u16string_view wordDbName, Visit&& visit) {
  std::u16string folder;
  std::u16string leaf;
  SplitBaseName(wordDbName, &folder, &leaf);
  const std::u16string path = lv::ProgramPath(folder);
  std::vector<lv::CFolderEntry> entries;
  const int listed = lv::FileSystem().ListFolderAt(path, &entries);
  for (const lv::CFolderEntry& entry : entries) visit(path, leaf, entry.m_Name);
  return listed;
}

// The run number of a store folder name leaf + hex digits + ".tmp" +
// suffix, or false.
bool ParseRunFolder(std::u16string_view name, std::u16string_view leaf, std::u16string_view suffix, uint64_t* run) {
  if (name.size() <= leaf.size() + 4 + suffix.size() || name.substr(0, leaf.size()) != leaf) return false;
  std::u16string_view tail = name.substr(leaf.size());
  std::u16string_view ending = u".tmp";
  if (tail.size() < ending.size() + suffix.size() || tail.substr(tail.size() - suffix.size()) != suffix) return false;
  std::u16string_view digits = tail.substr(0, tail.size() - suffix.size() - ending.size());
  if (tail.substr(digits.size(), ending.size()) != ending || digits.size() < 8 || digits.size() > 16) return false;
  uint64_t value = 0;
  for (char16_t unit : digits) {
    int digit = unit >= u'0' && unit <= u'9' ? unit - u'0' : unit >= u'a' && unit <= u'f' ? unit - u'a' + 10 : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  // Only the canonical spelling ("%08I64x") names a run.
  if (RunName(u"", value).substr(0, digits.size()) != digits || RunName(u"", value).size() != digits.size() + 4) {
    return false;
  }
  *run = value;
  return true;
}

// What the system tells of the process is read from the machine's own file
// system.
int64_t CountOpenDescriptors() {
  std::vector<lv::CFolderEntry> entries;
  if (lv::RealFileSystem().ListFolderAt(u"/proc/self/fd", &entries) != 0) return 0;
  return static_cast<int64_t>(entries.size());
}

// Saves both headers and closes both stores; a store that cannot be written
// out fails the merge before any input is deleted.
void CloseOrThrow(CWordDB& db) {
  int failed = 0;
  for (CBaseDB* store : {&db.m_WordStore, &db.m_PostingStore}) {
    failed |= store->SaveHeader();
    failed |= store->Close();
  }
  if (failed != 0) throw lv::CFileError(lv::CFileError::hardIO, 0, db.GetName());
}

// Removes whatever a former build left under a run name.
void DeleteRun(const std::u16string& name) {
  CWordDB stale;
  if (stale.Open(name, kOpenWrite) == CBaseDB::OPEN_OK) stale.DeleteFiles();
}

// Appends one record of `key` (UTF-16 text) and `postings`; a store that
// does not take it fails the merge.
void AddRecordOrThrow(CWordDB& db, const CGrowBuffer& key, const CGrowBuffer& postings) {
  CGrowBuffer& mutableKey = const_cast<CGrowBuffer&>(key);
  if (db.AddRecord(mutableKey.GetData(), key.GetByteSize(), postings) < 0) {
    throw lv::CFileError(lv::CFileError::hardIO, 0, db.GetName());
  }
}

}  // namespace

void CWordRunState::ResetProgress() {
  m_RunWriteCount = 0;
  m_RunWritePos = 0;
  m_MergeLevel = kSlotRunLevel;
  m_MergePairNext = 0;
  m_MergePairLimit = 0;
  for (int k = 0; k < kMergeWorkerCount; ++k) {
    m_MergeRunNo[k] = 0;
    m_MergeDone[k] = 0;
    m_MergeTotal[k] = 0;
  }
  for (int j = 0; j < kMaxMergeFanIn; ++j) {
    m_MergeRunSize[j] = 0;
    m_MergeRunPos[j] = 0;
  }
  m_RoundFailed = 0;
  m_GrowthFailures = 0;
  std::lock_guard<std::mutex> guard(m_ErrorLock);
  m_MergeError.clear();
}

std::u16string CWordRunState::GetMergeError() const {
  std::lock_guard<std::mutex> guard(m_ErrorLock);
  return m_MergeError;
}

void CWordRunState::ReportFailure(const std::u16string& message) {
  {
    std::lock_guard<std::mutex> guard(m_ErrorLock);
    if (!m_MergeError.empty()) return;
    m_MergeError = message;
  }
  lv::ShowMessageBox(message, lv::MB_OK | lv::MB_ICONERROR);
}

std::u16string RunName(std::u16string_view wordDbName, uint64_t run) {
  return lv::FormatText(u"%s%08I64x.tmp", wordDbName, run);
}

std::u16string MergeTargetName(std::u16string_view wordDbName) { return lv::FormatText(u"%s.tmp", wordDbName); }

std::vector<uint32_t> ListRuns(std::u16string_view wordDbName, int32_t level, int* pError) {
  std::vector<uint32_t> indexes;
  const int listed =
      ForEachIndexEntry(wordDbName, [&](const std::u16string&, const std::u16string& leaf, const std::u16string& name) {
        uint64_t run = 0;
        if (ParseRunFolder(name, leaf, CWordDB::kWordSuffix, &run) && RunLevel(run) == level) {
          indexes.push_back(RunIndex(run));
        }
      });
  if (pError) *pError = listed;
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

bool ClearWordRuns(std::u16string_view wordDbName) {
  std::vector<std::u16string> doomed;
  const int listed = ForEachIndexEntry(
      wordDbName, [&](const std::u16string& folder, const std::u16string& leaf, const std::u16string& name) {
        uint64_t run = 0;
        for (std::u16string_view suffix :
             {std::u16string_view(CWordDB::kWordSuffix), std::u16string_view(CWordDB::kPostingSuffix)}) {
          if (ParseRunFolder(name, leaf, suffix, &run) || name == leaf + u".tmp" + std::u16string(suffix)) {
            doomed.push_back(folder + u"/" + name);
          }
        }
      });
  bool cleared = listed == 0;
  // A symbolic link is removed itself, never what it points at.
  lv::IFileSystem& fileSystem = lv::FileSystem();
  for (const std::u16string& path : doomed) cleared = fileSystem.RemoveTree(path) == 0 && cleared;
  return cleared;
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t target = kOpenFileTarget;
  if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) target = limit.rlim_max;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
    limit.rlim_cur = target;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int32_t FanInForDescriptors(int64_t softLimit, int64_t openNow) {
  // The output run and the reserve besides the inputs.
  int64_t available = softLimit - openNow - kReservedDescriptors - kRunDescriptors;
  if (available < kRunDescriptors) return 0;
  return static_cast<int32_t>(std::min<int64_t>(available / kRunDescriptors, kMaxMergeFanIn));
}

int32_t CurrentMergeFanIn(const CWordRunState& state) {
  rlimit limit{};
  int64_t soft = kOpenFileTarget;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    soft = static_cast<int64_t>(limit.rlim_cur);
  return std::min(state.m_MaxFanIn, FanInForDescriptors(soft, CountOpenDescriptors()));
}

// --- Run writer ---

namespace {

// The records of a run, built from the tree's word groups: a date-context
// key's group joins the pending record of its context word.
class CRunRecordWriter {
 public:
  explicit CRunRecordWriter(CWordDB& run) : m_Run(run) {
    m_PendingKey.DeleteLock();
    m_PendingPostings.DeleteLock();
  }

  void AddGroup(CGrowBuffer& key, const CGrowBuffer& pairs) {
    int32_t group[kDateGroupInts];
    int32_t cut = SplitDateContextKey(key.GetCharPtr(0), key.GetLength(), group);
    if (cut != 0 && m_PendingIsDate && m_PendingKey.GetLength() == cut &&
        std::char_traits<char16_t>::compare(m_PendingKey.GetCharPtr(0), key.GetCharPtr(0), cut) == 0) {
      m_PendingPostings.AppendBytes(group, sizeof(group));
      return;
    }
    Flush();
    if (cut != 0) {
      m_PendingKey.SetBytes(key.GetCharPtr(0), cut * 2);
      m_PendingPostings.SetByteSize(0);
      m_PendingPostings.AppendBytes(group, sizeof(group));
    } else {
      m_PendingKey.SetBuffer(key);
      m_PendingPostings.SetBuffer(pairs);
    }
    m_PendingIsDate = cut != 0;
  }

  void Flush() {
    if (m_PendingPostings.GetByteSize() > 0) AddRecordOrThrow(m_Run, m_PendingKey, m_PendingPostings);
    m_PendingKey.SetByteSize(0);
    m_PendingPostings.SetByteSize(0);
  }

 private:
  CWordDB& m_Run;
  CGrowBuffer m_PendingKey;
  CGrowBuffer m_PendingPostings;
  bool m_PendingIsDate = false;
};

}  // namespace

int WriteWordRun(CTree& tree, uint64_t run, std::u16string_view wordDbName, CWordRunState& state,
                 IRunWriteObserver* observer) {
  const std::u16string name = RunName(wordDbName, run);
  int result = MERGE_DONE;
  try {
    CWordDB db;
    if (OpenFresh(db, name) != 0) {
      state.ReportFailure(OpenFailedMessage(name));
      result = MERGE_FAILED;
    } else {
      EnableWriteBuffers(db, kRunOffsetBuffer, kRunDataBuffer);
      const int32_t nodes = tree.m_NodeCount;
      state.m_RunWriteCount = nodes;
      if (observer) observer->OnRunWriteProgress(0, nodes);
      CRunRecordWriter writer(db);
      CGrowBuffer key;
      CGrowBuffer pairs;
      key.DeleteLock();
      pairs.DeleteLock();
      for (int32_t position = 0;;) {
        state.m_RunWritePos = position;
        if (observer) observer->OnRunWriteProgress(position, nodes);
        pairs.SetByteSize(0);
        int32_t groupSize = tree.GetGroup(position, &key, &pairs);
        if (groupSize <= 0) break;
        writer.AddGroup(key, pairs);
        position += groupSize;
      }
      writer.Flush();
      CloseOrThrow(db);
    }
  } catch (const std::exception& error) {
    state.ReportFailure(WriteFailedMessage(name, error.what()));
    result = MERGE_FAILED;
  }
  if (observer) observer->OnRunWritten();
  tree.Clear();
  if (observer) observer->OnRunWriteProgress(0, 0);
  return result;
}

// --- Two-way merge ---

int MergeWordDBs(CWordDB& a, CWordDB& b, CWordDB& out, int32_t k, CWordRunState& state,
                 const std::atomic<int32_t>* pStop) {
  const int32_t countA = a.GetCount();
  const int32_t countB = b.GetCount();
  state.m_MergeTotal[k] = countA + countB;
  CGrowBuffer keyA, postingsA, keyB, postingsB;
  for (CGrowBuffer* buffer : {&keyA, &postingsA, &keyB, &postingsB}) buffer->DeleteLock();
  int32_t posA = 0;
  int32_t posB = 0;
  auto readA = [&] { return posA < countA && a.GetRecord(posA, keyA, postingsA); };
  auto readB = [&] { return posB < countB && b.GetRecord(posB, keyB, postingsB); };
  bool hasA = readA();
  bool hasB = readB();
  while (!IsSet(pStop)) {
    state.m_MergeDone[k] = posA + posB;
    if (!hasA && !hasB) {
      CloseOrThrow(out);
      a.DeleteFiles();
      b.DeleteFiles();
      return MERGE_DONE;
    }
    int32_t order = 0;
    if (!hasA) {
      order = 1;
    } else if (!hasB) {
      order = -1;
    } else {
      order = a.m_WordStore.CompareKeys(keyA.GetData(), keyA.GetByteSize(), keyB.GetData(), keyB.GetByteSize());
    }
    if (order == 0) {
      postingsA.AppendBuffer(postingsB);
      AddRecordOrThrow(out, keyA, postingsA);
      ++posA;
      ++posB;
      hasA = readA();
      hasB = readB();
    } else if (order < 0) {
      AddRecordOrThrow(out, keyA, postingsA);
      ++posA;
      hasA = readA();
    } else {
      AddRecordOrThrow(out, keyB, postingsB);
      ++posB;
      hasB = readB();
    }
  }
  return MERGE_STOPPED;
}

// --- Pair rounds ---

namespace {

// Merges (or, for a lone input, renames) one pair of the running round into
// run `pair` of the next level down.
int MergeRunPair(CWordRunState& state, int32_t pair, int32_t k) {
  const int32_t level = state.m_MergeLevel;
  const std::vector<uint32_t>& inputs = state.m_RoundInputs;
  const std::u16string& base = state.m_RoundWordDbName;
  const std::u16string nameA = RunName(base, MakeRunNumber(level, inputs[2 * pair]));
  const std::u16string nameOut = RunName(base, MakeRunNumber(level - 1, static_cast<uint32_t>(pair)));
  state.m_MergeRunNo[k] = static_cast<int64_t>(MakeRunNumber(level, inputs[2 * pair]));
  state.m_MergeTotal[k] = 0;
  state.m_MergeDone[k] = 0;
  std::u16string current = nameA;
  try {
    if (2 * pair + 1 >= static_cast<int32_t>(inputs.size())) {
      DeleteRun(nameOut);
      CWordDB lone;
      if (lone.Open(nameA, kOpenWrite) != CBaseDB::OPEN_OK || lone.Rename(nameOut) != 0) {
        state.ReportFailure(OpenFailedMessage(nameA));
        return MERGE_FAILED;
      }
      return MERGE_DONE;
    }
    const std::u16string nameB = RunName(base, MakeRunNumber(level, inputs[2 * pair + 1]));
    CWordDB a;
    CWordDB b;
    CWordDB out;
    for (auto [db, name] : {std::pair{&a, &nameA}, std::pair{&b, &nameB}}) {
      current = *name;
      if (db->Open(*name, kOpenRead) != CBaseDB::OPEN_OK) {
        state.ReportFailure(OpenFailedMessage(*name));
        return MERGE_FAILED;
      }
      EnableReadAhead(*db, 2);
    }
    current = nameOut;
    if (OpenFresh(out, nameOut) != 0) {
      state.ReportFailure(OpenFailedMessage(nameOut));
      return MERGE_FAILED;
    }
    EnableWriteBuffers(out, BufferFor(kPairOffsetBuffer, OffsetBytes(a) + OffsetBytes(b)),
                       BufferFor(kPairDataBuffer, DataBytes(a) + DataBytes(b)));
    return MergeWordDBs(a, b, out, k, state, state.m_pRoundStop);
  } catch (const std::exception& error) {
    state.ReportFailure(WriteFailedMessage(current, error.what()));
    return MERGE_FAILED;
  }
}

}  // namespace

void MergeWorkerJob(CWordRunState& state, int32_t k) {
  CGrowthFailureWatch watch(&state.m_GrowthFailures);
  for (;;) {
    int32_t pair = 0;
    {
      CPriorityLock guard(&g_SlotLock);
      pair = state.m_MergePairNext;
      if (pair >= state.m_MergePairLimit) return;
      state.m_MergePairNext = pair + 1;
    }
    if (IsSet(state.m_pRoundStop) || IsSet(state.m_pRoundTerminate) || state.m_RoundFailed != 0) return;
    if (MergeRunPair(state, pair, k) == MERGE_FAILED) state.m_RoundFailed = 1;
  }
}

void StartMergeWorkers(CWordRunState& state, CFoundationState& workers) {
  for (int32_t k = 0; k < kMergeWorkerCount; ++k) {
    workers.m_MergeCtl[k].Start(workers.m_TerminateFLG, kWorkerPoll, EWorkerPriority::Normal,
                                [&state, k] { MergeWorkerJob(state, k); });
  }
}

namespace {

// Raises the requests of the merge workers and waits until each has cleared
// its request or ended (a worker that the terminate flag ended never clears
// it). Without any running worker the driver takes the pairs itself.
void RunRound(CWordRunState& state, CFoundationState& workers) {
  bool anyRunning = false;
  for (CWorkerControl& worker : workers.m_MergeCtl) anyRunning = anyRunning || !worker.HasEnded();
  if (!anyRunning) {
    MergeWorkerJob(state, 0);
    return;
  }
  for (CWorkerControl& worker : workers.m_MergeCtl) worker.m_Request.store(1, std::memory_order_release);
  for (CWorkerControl& worker : workers.m_MergeCtl) {
    while (worker.m_Request.load(std::memory_order_acquire) != 0 && !worker.HasEnded()) {
      std::this_thread::sleep_for(kWorkerPoll);
    }
  }
}

}  // namespace

int MergeRunsParallel(CWordRunState& state, CFoundationState& workers, std::u16string_view wordDbName,
                      const std::atomic<int32_t>* pStop) {
  RaiseOpenFileLimit();
  const int32_t fanIn = std::max(1, CurrentMergeFanIn(state));
  state.m_RoundWordDbName.assign(wordDbName);
  state.m_pRoundStop = pStop;
  state.m_pRoundTerminate = &workers.m_TerminateFLG;
  for (int32_t level = kSlotRunLevel; level >= 1; --level) {
    state.m_MergeLevel = level;
    state.m_MergePairNext = 0;
    int listed = 0;
    std::vector<uint32_t> runs = ListRuns(wordDbName, level, &listed);
    // Runs left out of the merge would lose their files' words.
    if (listed != 0) {
      state.ReportFailure(OpenFailedMessage(std::u16string(wordDbName)));
      return MERGE_FAILED;
    }
    if (static_cast<int32_t>(runs.size()) <= fanIn) return MERGE_DONE;
    if (level == 1) break;  // run 0 belongs to the final merge: no level left for another round
    state.m_RoundInputs = std::move(runs);
    state.m_MergePairLimit = static_cast<int32_t>((state.m_RoundInputs.size() + 1) / 2);
    for (int k = 0; k < kMergeWorkerCount; ++k) {
      state.m_MergeDone[k] = 0;
      state.m_MergeTotal[k] = 0;
      state.m_MergeRunNo[k] = static_cast<int64_t>(MakeRunNumber(level, 0));
    }
    if (workers.m_TerminateFLG.load(std::memory_order_acquire) == 1) return MERGE_STOPPED;
    RunRound(state, workers);
    if (state.m_RoundFailed != 0) return MERGE_FAILED;
    if (IsSet(pStop) || workers.m_TerminateFLG.load(std::memory_order_acquire) == 1) return MERGE_STOPPED;
  }
  state.ReportFailure(std::u16string(kMergeFanInMessage));
  return MERGE_FAILED;
}

// --- K-way merge into run 0 ---

namespace {

// Keys read from every input to place the cuts: this many per part.
constexpr int32_t kSamplesPerPart = 16;

struct CMergeInput {
  std::u16string m_Name;
  CWordDB m_Db;
  int32_t m_Pos = 0;  // next record to merge
  int32_t m_End = 0;  // records from here on belong to another part
  CGrowBuffer m_Key;
  CGrowBuffer m_Postings;
};

// The merge of the records of every input run between two keys (all of
// them, or one part's) into one output, smallest word first, the postings
// of equal words in input order.
class CKWayMerge {
 public:
  CKWayMerge(CWordRunState& state, std::u16string_view wordDbName, const std::atomic<int32_t>* pStop)
      : m_State(state), m_Base(wordDbName), m_pStop(pStop) {
    m_Comparer.m_Mode = COMPARE_TEXT_NOCASE;
  }

  // Opens the runs of `level` with read-ahead buffers from a budget shared
  // by `mergesSideBySide` merges; false after a failure was reported.
  bool OpenInputs(const std::vector<uint32_t>& runs, int32_t level, size_t mergesSideBySide);
  // Merges records [first[j], end[j]) of every input j (all of them when
  // the vectors are empty) into `out`; MERGE_DONE, MERGE_STOPPED or
  // MERGE_FAILED (reported).
  int MergeInto(CWordDB& out, const std::u16string& outName, const std::vector<int32_t>& first,
                const std::vector<int32_t>& end);
  // Deletes the files of every input.
  void DeleteInputs() {
    for (auto& input : m_Inputs) input->m_Db.DeleteFiles();
  }

  size_t InputCount() const { return m_Inputs.size(); }
  CMergeInput& Input(size_t j) { return *m_Inputs[j]; }
  int32_t CompareKeys(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return m_Comparer.Compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()));
  }

 private:
  bool ReadCurrent(int32_t j) {
    CMergeInput& input = *m_Inputs[j];
    return input.m_Pos < input.m_End && input.m_Db.GetRecord(input.m_Pos, input.m_Key, input.m_Postings);
  }
  int32_t CompareWords(int32_t x, int32_t y) {
    CGrowBuffer& a = m_Inputs[x]->m_Key;
    CGrowBuffer& b = m_Inputs[y]->m_Key;
    return m_Comparer.Compare(a.GetData(), a.GetByteSize(), b.GetData(), b.GetByteSize());
  }

  CWordRunState& m_State;
  std::u16string m_Base;
  const std::atomic<int32_t>* m_pStop;
  CKeyComparer m_Comparer;
  std::vector<std::unique_ptr<CMergeInput>> m_Inputs;
};

bool CKWayMerge::OpenInputs(const std::vector<uint32_t>& runs, int32_t level, size_t mergesSideBySide) {
  for (size_t j = 0; j < runs.size(); ++j) {
    auto input = std::make_unique<CMergeInput>();
    input->m_Name = RunName(m_Base, MakeRunNumber(level, runs[j]));
    input->m_Key.DeleteLock();
    input->m_Postings.DeleteLock();
    if (input->m_Db.Open(input->m_Name, kOpenRead) != CBaseDB::OPEN_OK) {
      m_State.ReportFailure(OpenFailedMessage(input->m_Name));
      return false;
    }
    EnableReadAhead(input->m_Db, runs.size() * mergesSideBySide);
    input->m_End = input->m_Db.GetCount();
    m_Inputs.push_back(std::move(input));
  }
  return true;
}

int CKWayMerge::MergeInto(CWordDB& out, const std::u16string& outName, const std::vector<int32_t>& first,
                          const std::vector<int32_t>& end) {
  std::u16string current = outName;
  try {
    for (size_t j = 0; j < m_Inputs.size() && !first.empty(); ++j) {
      m_Inputs[j]->m_Pos = first[j];
      m_Inputs[j]->m_End = end[j];
    }
    // Smallest word first; equal words in ascending input order.
    auto after = [this](int32_t x, int32_t y) {
      int32_t order = CompareWords(x, y);
      return order != 0 ? order > 0 : x > y;
    };
    std::priority_queue<int32_t, std::vector<int32_t>, decltype(after)> heap(after);
    for (int32_t j = 0; j < static_cast<int32_t>(m_Inputs.size()); ++j) {
      if (ReadCurrent(j)) heap.push(j);
    }
    CGrowBuffer postings;
    postings.DeleteLock();
    std::vector<int32_t> equal;
    while (!IsSet(m_pStop)) {
      if (heap.empty()) {
        CloseOrThrow(out);
        return MERGE_DONE;
      }
      equal.assign(1, heap.top());
      heap.pop();
      while (!heap.empty() && CompareWords(heap.top(), equal.front()) == 0) {
        equal.push_back(heap.top());
        heap.pop();
      }
      postings.SetByteSize(0);
      for (int32_t j : equal) postings.AppendBuffer(m_Inputs[j]->m_Postings);
      current = outName;
      AddRecordOrThrow(out, m_Inputs[equal.back()]->m_Key, postings);
      for (int32_t j : equal) {
        CMergeInput& input = *m_Inputs[j];
        ++input.m_Pos;
        if (j < kMaxMergeFanIn) m_State.m_MergeRunPos[j].fetch_add(1, std::memory_order_relaxed);
        current = input.m_Name;
        if (ReadCurrent(j)) heap.push(j);
      }
    }
    return MERGE_STOPPED;
  } catch (const std::exception& error) {
    m_State.ReportFailure(WriteFailedMessage(current, error.what()));
    return MERGE_FAILED;
  }
}

// Word `record` of input `input`; empty when it cannot be read.
std::vector<uint8_t> WordOf(CKWayMerge& merge, size_t input, int32_t record) {
  CGrowBuffer word;
  word.DeleteLock();
  merge.Input(input).m_Db.GetWord(record, word);
  const uint8_t* bytes = static_cast<const uint8_t*>(word.GetData());
  return std::vector<uint8_t>(bytes, bytes + word.GetByteSize());
}

// The first record of input `input` whose word is not below `key`.
int32_t LowerBound(CKWayMerge& merge, size_t input, const std::vector<uint8_t>& key) {
  int32_t low = 0;
  int32_t high = merge.Input(input).m_End;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (merge.CompareKeys(WordOf(merge, input, middle), key) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Cuts the key range into at most `parts` parts of about as many input
// records each, by words sampled from every input at even steps; a word
// never lies on both sides of a cut. bounds[p][j] is the first record of
// input j in part p, and bounds[parts][j] its record count.
std::vector<std::vector<int32_t>> PartBounds(CKWayMerge& merge, int32_t parts) {
  struct CSample {
    std::vector<uint8_t> m_Word;
    int64_t m_Weight;
  };
  std::vector<CSample> samples;
  int64_t records = 0;
  const int32_t steps = parts * kSamplesPerPart;
  for (size_t j = 0; j < merge.InputCount(); ++j) {
    const int32_t count = merge.Input(j).m_End;
    records += count;
    for (int32_t step = 1; step < steps && count > 0; ++step) {
      samples.push_back({WordOf(merge, j, static_cast<int32_t>(int64_t{count} * step / steps)), count / steps});
    }
  }
  std::sort(samples.begin(), samples.end(),
            [&](const CSample& a, const CSample& b) { return merge.CompareKeys(a.m_Word, b.m_Word) < 0; });
  std::vector<const std::vector<uint8_t>*> cuts;
  int64_t below = 0;
  for (const CSample& sample : samples) {
    below += sample.m_Weight;
    const int64_t wanted = records * static_cast<int64_t>(cuts.size() + 1) / parts;
    if (below < wanted || static_cast<int32_t>(cuts.size()) + 1 >= parts) continue;
    if (!cuts.empty() && merge.CompareKeys(*cuts.back(), sample.m_Word) >= 0) continue;
    cuts.push_back(&sample.m_Word);
  }
  std::vector<std::vector<int32_t>> bounds(cuts.size() + 2, std::vector<int32_t>(merge.InputCount(), 0));
  for (size_t j = 0; j < merge.InputCount(); ++j) {
    for (size_t cut = 0; cut < cuts.size(); ++cut) bounds[cut + 1][j] = LowerBound(merge, j, *cuts[cut]);
    bounds.back()[j] = merge.Input(j).m_End;
  }
  return bounds;
}

// Merges part `part` (records bounds[part] to bounds[part + 1] of every
// input) into its own run at level 0.
int MergePart(CWordRunState& state, std::u16string_view wordDbName, const std::atomic<int32_t>* pStop,
              const std::vector<uint32_t>& runs, int32_t level, const std::vector<std::vector<int32_t>>& bounds,
              size_t part) {
  const std::u16string name = RunName(wordDbName, MakeRunNumber(0, static_cast<uint32_t>(part + 1)));
  CKWayMerge merge(state, wordDbName, pStop);
  if (!merge.OpenInputs(runs, level, bounds.size() - 1)) return MERGE_FAILED;
  CWordDB out;
  if (OpenFresh(out, name) != 0) {
    state.ReportFailure(OpenFailedMessage(name));
    return MERGE_FAILED;
  }
  EnableWriteBuffers(out, kRunOffsetBuffer, kRunDataBuffer);
  return merge.MergeInto(out, name, bounds[part], bounds[part + 1]);
}

// Run 0 made of the merged parts in key order; the parts are deleted.
int JoinParts(CWordRunState& state, std::u16string_view wordDbName, size_t parts) {
  const std::u16string outName = RunName(wordDbName, 0);
  std::u16string current = outName;
  try {
    CWordDB out;
    if (OpenFresh(out, outName) != 0) {
      state.ReportFailure(OpenFailedMessage(outName));
      return MERGE_FAILED;
    }
    for (size_t part = 0; part < parts; ++part) {
      current = RunName(wordDbName, MakeRunNumber(0, static_cast<uint32_t>(part + 1)));
      CWordDB in;
      if (in.Open(current, kOpenRead) != CBaseDB::OPEN_OK) {
        state.ReportFailure(OpenFailedMessage(current));
        return MERGE_FAILED;
      }
      if (out.m_WordStore.AppendRecordsOf(in.m_WordStore) != 0 ||
          out.m_PostingStore.AppendRecordsOf(in.m_PostingStore) != 0) {
        throw lv::CFileError(lv::CFileError::hardIO, 0, outName);
      }
      in.DeleteFiles();
    }
    current = outName;
    CloseOrThrow(out);
  } catch (const std::exception& error) {
    state.ReportFailure(WriteFailedMessage(current, error.what()));
    return MERGE_FAILED;
  }
  return MERGE_DONE;
}

// How many parts a merge of `records` input records from `runs` runs is cut
// into: one per processor up to kMaxMergeParts, as the records and the open
// files allow.
int32_t MergePartsFor(const CWordRunState& state, int64_t records, size_t runs) {
  const int64_t processors = std::max<int64_t>(1, std::thread::hardware_concurrency());
  int64_t parts =
      std::min<int64_t>({kMaxMergeParts, processors, records / std::max<int64_t>(1, state.m_RecordsPerMergePart)});
  const int64_t fanIn = CurrentMergeFanIn(state);
  parts = std::min<int64_t>(parts, fanIn / std::max<int64_t>(1, static_cast<int64_t>(runs)));
  return static_cast<int32_t>(std::max<int64_t>(parts, 1));
}

}  // namespace

int MergeRunsToRunZero(CWordRunState& state, std::u16string_view wordDbName, const std::atomic<int32_t>* pStop) {
  RaiseOpenFileLimit();
  const int32_t level = state.m_MergeLevel;
  int listed = 0;
  const std::vector<uint32_t> runs = ListRuns(wordDbName, level, &listed);
  if (listed != 0) {
    state.ReportFailure(OpenFailedMessage(std::u16string(wordDbName)));
    return MERGE_FAILED;
  }
  for (int j = 0; j < kMaxMergeFanIn; ++j) {
    state.m_MergeRunSize[j] = 0;
    state.m_MergeRunPos[j] = 0;
  }
  if (runs.size() == 1) {
    const std::u16string name = RunName(wordDbName, MakeRunNumber(level, runs[0]));
    DeleteRun(RunName(wordDbName, 0));
    CWordDB single;
    if (single.Open(name, kOpenWrite) != CBaseDB::OPEN_OK || single.Rename(RunName(wordDbName, 0)) != 0) {
      state.ReportFailure(OpenFailedMessage(name));
      return MERGE_FAILED;
    }
    return MERGE_DONE;
  }
  if (static_cast<int32_t>(runs.size()) > CurrentMergeFanIn(state)) {
    state.ReportFailure(std::u16string(kMergeFanInMessage));
    return MERGE_FAILED;
  }
  CKWayMerge whole(state, wordDbName, pStop);
  if (!whole.OpenInputs(runs, level, 1)) return MERGE_FAILED;
  int64_t records = 0;
  for (size_t j = 0; j < whole.InputCount(); ++j) {
    if (j < static_cast<size_t>(kMaxMergeFanIn)) state.m_MergeRunSize[j] = whole.Input(j).m_End;
    records += whole.Input(j).m_End;
  }
  const int32_t parts = MergePartsFor(state, records, runs.size());
  if (parts <= 1) {
    const std::u16string outName = RunName(wordDbName, 0);
    CWordDB out;
    if (OpenFresh(out, outName) != 0) {
      state.ReportFailure(OpenFailedMessage(outName));
      return MERGE_FAILED;
    }
    EnableWriteBuffers(out, kRunOffsetBuffer, kRunDataBuffer);
    const int merged = whole.MergeInto(out, outName, {}, {});
    if (merged == MERGE_DONE) whole.DeleteInputs();
    return merged;
  }
  // Each part reads the inputs through descriptors of its own, on a thread
  // of its own; the driver merges the first part itself.
  const std::vector<std::vector<int32_t>> bounds = PartBounds(whole, parts);
  const size_t partCount = bounds.size() - 1;
  std::vector<int> results(partCount, MERGE_FAILED);
  std::vector<std::thread> threads;
  for (size_t part = 1; part < partCount; ++part) {
    try {
      threads.emplace_back(
          [&, part] { results[part] = MergePart(state, wordDbName, pStop, runs, level, bounds, part); });
    } catch (const std::system_error&) {
      results[part] = MergePart(state, wordDbName, pStop, runs, level, bounds, part);
    }
  }
  results[0] = MergePart(state, wordDbName, pStop, runs, level, bounds, 0);
  for (std::thread& thread : threads) thread.join();
  for (int result : results) {
    if (result == MERGE_FAILED) return MERGE_FAILED;
  }
  for (int result : results) {
    if (result != MERGE_DONE) return result;
  }
  const int joined = JoinParts(state, wordDbName, partCount);
  if (joined == MERGE_DONE) whole.DeleteInputs();
  return joined;
}

// --- Merge into the existing word database ---

namespace {

// The postings of a record whose files are not gone, in their order:
// `postings` itself when none is gone, else the kept ones copied into
// `kept`. A record of date groups (its first int32, read unsigned, at or
// above kDateGroupBase) names the file second in each group of five, any
// other record first in each pair; a record that is neither a whole number
// of groups nor of pairs is kept whole.
std::span<const uint8_t> LeaveOutGoneFiles(std::span<const uint8_t> postings, const std::vector<bool>& goneFiles,
                                           std::vector<uint8_t>& kept) {
  if (goneFiles.empty() || postings.size() < 4) return postings;
  const bool dateGroups =
      static_cast<uint32_t>(lv::GetInt32LE(postings.data())) >= static_cast<uint32_t>(CWordDB::kDateGroupBase);
  const size_t stride = 4 * static_cast<size_t>(dateGroups ? kDateGroupInts : CWordDB::kPairInts);
  const size_t fileOffset = dateGroups ? 4 * DATEGROUP_FILE : 0;
  if (postings.size() % stride != 0) return postings;
  auto gone = [&](size_t at) {
    const int32_t file = lv::GetInt32LE(postings.data() + at + fileOffset);
    return file >= 0 && static_cast<size_t>(file) < goneFiles.size() && goneFiles[static_cast<size_t>(file)];
  };
  size_t at = 0;
  while (at < postings.size() && !gone(at)) at += stride;
  if (at == postings.size()) return postings;
  kept.assign(postings.begin(), postings.begin() + static_cast<ptrdiff_t>(at));
  for (; at < postings.size(); at += stride) {
    if (!gone(at))
      kept.insert(kept.end(), postings.begin() + static_cast<ptrdiff_t>(at),
                  postings.begin() + static_cast<ptrdiff_t>(at + stride));
  }
  return kept;
}

// The two-way merge of run 0 (B) into the word database (A) as the update
// needs it: both are read and the target written in blocks, so that the
// cost is one sequential pass over the database plus run 0; the records of
// A below B's next word are found by a binary search within A's block. The
// postings of gone files are left out of A's records, and a word left
// without postings goes with them: the result is what a build of the
// folder as it is now would hold. For an equal word, A's word and postings
// come before B's postings. When complete, the target is closed and A's
// and B's files are deleted; a stop keeps A and B and leaves the target
// incomplete.
class CWordDbBlockMerge {
 public:
  CWordDbBlockMerge(CWordDB& a, CWordDB& b, CWordDB& out, const std::vector<bool>& goneFiles)
      : m_A(a),
        m_B(b),
        m_Out(out),
        m_GoneFiles(goneFiles),
        m_WordsA(a.m_WordStore),
        m_PostingsA(a.m_PostingStore),
        m_WordsB(b.m_WordStore),
        m_PostingsB(b.m_PostingStore),
        m_WordsOut(out.m_WordStore),
        m_PostingsOut(out.m_PostingStore) {
    m_Comparer.m_Mode = a.m_WordStore.m_Comparer.m_Mode;
  }

  int Run(CWordRunState& state, const std::atomic<int32_t>* pStop);

 private:
  int32_t Compare(std::span<const uint8_t> x, std::span<const uint8_t> y) {
    return m_Comparer.Compare(x.data(), static_cast<int32_t>(x.size()), y.data(), static_cast<int32_t>(y.size()));
  }
  // The first record of A in [first, end) whose word is not below `word`.
  int32_t LowerBoundInA(int32_t first, int32_t end, std::span<const uint8_t> word);
  // Copies A's records [first, end) without the postings of gone files.
  void CopyA(int32_t first, int32_t end);
  // A's record `a` (may be -1: none) and B's record `b` as one record.
  void WriteJoined(int32_t a, int32_t b);

  CWordDB& m_A;
  CWordDB& m_B;
  CWordDB& m_Out;
  const std::vector<bool>& m_GoneFiles;
  CKeyComparer m_Comparer;
  CRecordBlockReader m_WordsA;
  CRecordBlockReader m_PostingsA;
  CRecordBlockReader m_WordsB;
  CRecordBlockReader m_PostingsB;
  CRecordBlockWriter m_WordsOut;
  CRecordBlockWriter m_PostingsOut;
  std::vector<uint8_t> m_Kept;
};

int32_t CWordDbBlockMerge::LowerBoundInA(int32_t first, int32_t end, std::span<const uint8_t> word) {
  while (first < end) {
    const int32_t middle = first + (end - first) / 2;
    if (Compare(m_WordsA.Record(middle), word) < 0) {
      first = middle + 1;
    } else {
      end = middle;
    }
  }
  return first;
}

void CWordDbBlockMerge::CopyA(int32_t first, int32_t end) {
  for (int32_t a = first; a < end; ++a) {
    const std::span<const uint8_t> stored = m_PostingsA.Record(a);
    const std::span<const uint8_t> postings = LeaveOutGoneFiles(stored, m_GoneFiles, m_Kept);
    if (postings.empty() && !stored.empty()) continue;
    m_WordsOut.AddBytes(m_WordsA.Record(a));
    m_WordsOut.EndRecord();
    m_PostingsOut.AddBytes(postings);
    m_PostingsOut.EndRecord();
  }
}

void CWordDbBlockMerge::WriteJoined(int32_t a, int32_t b) {
  m_WordsOut.AddBytes(a >= 0 ? m_WordsA.Record(a) : m_WordsB.Record(b));
  m_WordsOut.EndRecord();
  if (a >= 0) m_PostingsOut.AddBytes(LeaveOutGoneFiles(m_PostingsA.Record(a), m_GoneFiles, m_Kept));
  m_PostingsOut.AddBytes(m_PostingsB.Record(b));
  m_PostingsOut.EndRecord();
}

int CWordDbBlockMerge::Run(CWordRunState& state, const std::atomic<int32_t>* pStop) {
  const int32_t countA = m_A.GetCount();
  const int32_t countB = m_B.GetCount();
  state.m_MergeTotal[0] = countA + countB;
  int32_t a = 0;
  int32_t b = 0;
  while (a < countA || b < countB) {
    if (IsSet(pStop)) return MERGE_STOPPED;
    state.m_MergeDone[0] = a + b;
    if (b == countB) {
      m_WordsA.Record(a);
      const int32_t end = std::min(countA, m_WordsA.BlockEnd());
      CopyA(a, end);
      a = end;
      continue;
    }
    const std::span<const uint8_t> word = m_WordsB.Record(b);
    if (a < countA) {
      m_WordsA.Record(a);
      const int32_t blockEnd = std::min(countA, m_WordsA.BlockEnd());
      const int32_t below = LowerBoundInA(a, blockEnd, word);
      CopyA(a, below);
      a = below;
      // B's word may lie beyond A's next block.
      if (a == blockEnd && a < countA) continue;
    }
    if (a < countA && Compare(m_WordsA.Record(a), word) == 0) {
      WriteJoined(a, b);
      ++a;
    } else {
      WriteJoined(-1, b);
    }
    ++b;
  }
  state.m_MergeDone[0] = a + b;
  m_WordsOut.Flush();
  m_PostingsOut.Flush();
  CloseOrThrow(m_Out);
  m_A.DeleteFiles();
  m_B.DeleteFiles();
  return MERGE_DONE;
}

}  // namespace

int MergeRunZeroIntoWordDB(CWordRunState& state, CWordDB& wordDb, std::u16string_view wordDbName,
                           const std::atomic<int32_t>* pStop, const std::vector<bool>& goneFiles) {
  const std::u16string zeroName = RunName(wordDbName, 0);
  const std::u16string targetName = MergeTargetName(wordDbName);
  std::u16string current = zeroName;
  try {
    CWordDB zero;
    if (zero.Open(zeroName, kOpenWrite) != CBaseDB::OPEN_OK) {
      state.ReportFailure(OpenFailedMessage(zeroName));
      return MERGE_FAILED;
    }
    if (wordDb.GetCount() == 0) {
      wordDb.DeleteFiles();
      if (zero.Rename(wordDbName) != 0) {
        state.ReportFailure(OpenFailedMessage(zeroName));
        return MERGE_FAILED;
      }
      return MERGE_DONE;
    }
    if (zero.GetCount() == 0) {
      // Nothing was read (an update that found no change): the merge would
      // copy the whole word database into an identical one.
      zero.DeleteFiles();
      return MERGE_DONE;
    }
    CWordDB target;
    current = targetName;
    if (OpenFresh(target, targetName) != 0) {
      state.ReportFailure(OpenFailedMessage(targetName));
      return MERGE_FAILED;
    }
    const int result = CWordDbBlockMerge(wordDb, zero, target, goneFiles).Run(state, pStop);
    if (result != MERGE_DONE) return result;
    // The merge closed the target; a store moves only while open.
    if (target.Open(targetName, kOpenWrite) != CBaseDB::OPEN_OK || target.Rename(wordDbName) != 0) {
      state.ReportFailure(OpenFailedMessage(targetName));
      return MERGE_FAILED;
    }
    return MERGE_DONE;
  } catch (const std::exception& error) {
    state.ReportFailure(WriteFailedMessage(current, error.what()));
    return MERGE_FAILED;
  }
}
