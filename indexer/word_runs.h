// Word runs and their merges, the write path of the index build: each slot
// worker writes its collected words as a sorted temporary run (a CWordDB of
// its own), sixteen merge workers merge neighbouring runs in pairs, round by
// round, while more runs remain than one k-way merge can hold open, a k-way
// merge of the rest builds run 0, and run 0 is merged into the existing word
// database. Every merge keeps each word's postings in run order, which the
// run numbering makes file order. The index build (indexer/index_build.h)
// drives these steps; the progress fields are shown by the progress dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/foundation_state.h"

class CTree;
class CWordDB;

// Run numbers are (level << 32) | index, named "%s%08I64x.tmp" after the
// word database's base name (so run 0 is "m_WordDB00000000.tmp"). Slot runs
// are at level 16 with 32-bit indexes that follow file order; each round of
// pair merges writes the next level down; run 0 is the k-way merge's output.
inline constexpr int32_t kSlotRunLevel = 16;
inline constexpr uint64_t MakeRunNumber(int32_t level, uint32_t index) {
  return (static_cast<uint64_t>(level) << 32) | index;
}
inline constexpr int32_t RunLevel(uint64_t run) { return static_cast<int32_t>(run >> 32); }
inline constexpr uint32_t RunIndex(uint64_t run) { return static_cast<uint32_t>(run); }

// The k-way merge takes at most this many runs, fewer when the process may
// not open that many files (each run holds kRunDescriptors open).
inline constexpr int32_t kMaxMergeFanIn = 1024;
inline constexpr int32_t kRunDescriptors = 8;
// Descriptors kept free for everything else the program opens meanwhile.
inline constexpr int32_t kReservedDescriptors = 64;
// A k-way merge of more input records than this is cut by key into parts
// merged side by side on up to kMaxMergeParts threads, then joined into run
// 0 (every part reads all the inputs through descriptors of its own).
inline constexpr int64_t kRecordsPerMergePart = 0x40000;
inline constexpr int32_t kMaxMergeParts = 8;

// Results of the merge steps.
enum EMergeResult : int {
  MERGE_DONE = 0,
  MERGE_STOPPED = 1,  // the build's stop flag or the terminate flag ended it; inputs kept
  MERGE_FAILED = -1,  // a run could not be opened, read or written: the build must fail
};

// Message of a k-way merge asked to take more runs than it can hold open.
inline constexpr std::u16string_view kMergeFanInMessage = u"MergeDBThread1024 Error";

// What the run writer tells the slot's reader, whose progress display
// follows the writing (its second progress pair and its state code).
class IRunWriteObserver {
 public:
  virtual ~IRunWriteObserver() = default;
  virtual void OnRunWriteProgress(int32_t index, int32_t count) = 0;
  // The run is written (the slot's reader then shows DOCSTATE_FREEING).
  virtual void OnRunWritten() = 0;
};

// The runs-and-merges part of the build's state: progress fields read by the
// progress display, and the round that the merge workers share.
struct CWordRunState {
  CWordRunState() = default;
  CWordRunState(const CWordRunState&) = delete;
  CWordRunState& operator=(const CWordRunState&) = delete;

  std::atomic<int32_t> m_RunWriteCount{0};                    // nodes of the tree being written as a run
  std::atomic<int32_t> m_RunWritePos{0};                      // position reached by the run writer
  std::atomic<int32_t> m_MergeLevel{kSlotRunLevel};           // level of the runs being merged, from 16 down
  std::atomic<int32_t> m_MergePairNext{0};                    // next pair of the running round (taken under g_SlotLock)
  std::atomic<int32_t> m_MergePairLimit{0};                   // pairs of the running round
  std::atomic<int64_t> m_MergeRunNo[kMergeWorkerCount] = {};  // per worker: first input run of its pair
  std::atomic<int32_t> m_MergeDone[kMergeWorkerCount] = {};   // per worker: records consumed
  std::atomic<int32_t> m_MergeTotal[kMergeWorkerCount] = {};  // per worker: records of both inputs
  std::atomic<int32_t> m_MergeRunSize[kMaxMergeFanIn] = {};   // per k-way input: records
  std::atomic<int32_t> m_MergeRunPos[kMaxMergeFanIn] = {};    // per k-way input: records consumed

  // At most this many runs in one k-way merge (tests lower it); the open-file
  // limit may lower it further.
  int32_t m_MaxFanIn = kMaxMergeFanIn;
  // The k-way merge cuts its inputs by key into parts of at least this many
  // records, merged side by side (tests lower it).
  int64_t m_RecordsPerMergePart = kRecordsPerMergePart;
  // Buffers that failed to grow on the build's threads (CGrowthFailureWatch):
  // what they were to hold is lost, so the build fails.
  std::atomic<int32_t> m_GrowthFailures{0};

  // Zeroes the progress fields and forgets an earlier failure (build start).
  void ResetProgress();
  // The first failure of this build, as shown to the user; empty when none.
  std::u16string GetMergeError() const;

  // --- The running round of pair merges (written by the driver before it
  // raises the workers' requests, read by the workers) ---
  std::u16string m_RoundWordDbName;
  std::vector<uint32_t> m_RoundInputs;  // indexes of the runs at m_MergeLevel, ascending
  const std::atomic<int32_t>* m_pRoundStop = nullptr;
  const std::atomic<int32_t>* m_pRoundTerminate = nullptr;
  std::atomic<int32_t> m_RoundFailed{0};

  // Records a failure: the first one is kept and shown in a message box.
  void ReportFailure(const std::u16string& message);

 private:
  mutable std::mutex m_ErrorLock;
  std::u16string m_MergeError;
};

// "%s%08I64x.tmp" of the word database's base name and a run number.
std::u16string RunName(std::u16string_view wordDbName, uint64_t run);
// "%s.tmp": the target of the merge into the existing word database.
std::u16string MergeTargetName(std::u16string_view wordDbName);

// Indexes of the runs present at `level`, ascending. *pError (when given)
// gets 0, or the errno that kept the folder from being listed: the list is
// then empty, whatever runs there are.
std::vector<uint32_t> ListRuns(std::u16string_view wordDbName, int32_t level, int* pError = nullptr);
// Deletes every temporary run and the merge target of the word database
// (both stores each), so that nothing an interrupted build left mixes into
// the next one. Called when a build starts and when a stopped build discards
// its runs. False when the index folder could not be listed or something
// could not be deleted.
bool ClearWordRuns(std::u16string_view wordDbName);

// Raises the soft limit of open files towards the hard limit, enough for a
// k-way merge of kMaxMergeFanIn runs (never lowers it).
void RaiseOpenFileLimit();
// Runs one k-way merge can take with `softLimit` descriptors of which
// `openNow` are in use: at most kMaxMergeFanIn, 0 when not even one fits.
int32_t FanInForDescriptors(int64_t softLimit, int64_t openNow);
// The fan-in for the process as it stands (limit, open descriptors and
// m_MaxFanIn).
int32_t CurrentMergeFanIn(const CWordRunState& state);

// Writes `tree` (a slot tree in key order) as run `run`: one record per
// word, the date-context keys of one context word joined into one record of
// date groups. Empties the tree. `observer` may be null.
int WriteWordRun(CTree& tree, uint64_t run, std::u16string_view wordDbName, CWordRunState& state,
                 IRunWriteObserver* observer);

// Two-way merge of A and B into Out by worker k (progress in m_MergeDone[k]
// and m_MergeTotal[k]): words of both in key order, postings of A before
// those of B for an equal word. When complete, deletes A's and B's files and
// closes Out; a stop keeps A and B and leaves Out incomplete.
int MergeWordDBs(CWordDB& a, CWordDB& b, CWordDB& out, int32_t k, CWordRunState& state,
                 const std::atomic<int32_t>* pStop);

// The pair merges: while more runs exist at the current level than the
// fan-in allows, the sixteen merge workers merge neighbouring runs (the 2j-th
// and (2j+1)-th present, ascending) into run j of the next level down; an
// odd last run is renamed. Leaves m_MergeLevel at the level of the surviving
// runs. The merge workers must be running (StartMergeWorkers).
int MergeRunsParallel(CWordRunState& state, CFoundationState& workers, std::u16string_view wordDbName,
                      const std::atomic<int32_t>* pStop);
// The job of merge worker k: takes pairs of the running round until none is
// left.
void MergeWorkerJob(CWordRunState& state, int32_t k);
// Starts the sixteen merge workers on `workers`' merge records with
// MergeWorkerJob (polling every 100 ms).
void StartMergeWorkers(CWordRunState& state, CFoundationState& workers);

// Builds run 0 from the runs at m_MergeLevel: a single run is renamed, none
// gives an empty run 0, more are k-way merged (postings in ascending run
// order), large merges in parts cut by key (see kRecordsPerMergePart). More
// runs than the fan-in: kMergeFanInMessage and MERGE_FAILED.
int MergeRunsToRunZero(CWordRunState& state, std::u16string_view wordDbName, const std::atomic<int32_t>* pStop);

// Merges run 0 into the existing word database `wordDb` (open read-write
// under `wordDbName`) through the target "%s.tmp", which then takes the word
// database's name; an existing database without words is replaced by run 0.
// Both are read and the target written in large blocks. The postings of the
// files marked in `goneFiles` (by file number) are left out of the old
// database's records, and a word left without postings goes with them; run
// 0 is taken as it is. When complete the old database's files are gone and
// `wordDb` is closed; after a stop or failure the existing database is
// unchanged.
int MergeRunZeroIntoWordDB(CWordRunState& state, CWordDB& wordDb, std::u16string_view wordDbName,
                           const std::atomic<int32_t>* pStop, const std::vector<bool>& goneFiles);
