// The indexer's part of the program state: the open index (file list, word
// database, key-bit index), the document readers and word trees of the build
// and of the window, the character tables they share, and everything the
// index build publishes (activity phases, slot ranges, counters, texts,
// statistics). The window composes it with the other layers' parts (see
// foundation/foundation_state.h); the index open, deletion and build
// (indexer/index_open.h, indexer/index_build.h) work on it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file64.h"
#include "foundation/foundation_state.h"
#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "indexer/doc_text.h"
#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "indexer/word_runs.h"
#include "storage/key_bit_db.h"
#include "storage/word_db.h"
#include "storage/word_tree.h"

struct CSettings;

inline constexpr int32_t kWorkTreeCount = 3;
// Entries of the per-phase start times, indexed by activity code.
inline constexpr int32_t kBuildPhaseSlots = 32;

// Store names below the program folder.
inline constexpr std::u16string_view kWordDbName = u"_lv_index/m_WordDB";
inline constexpr std::u16string_view kFileNameDbName = u"_lv_index/m_fileNameDB";

// Open flags of the index: read-write for the instance that holds the lock
// file, read-only for every other instance.
inline constexpr uint32_t kIndexOpenReadWrite =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::shareDenyNone | CFile64::modeReadWrite;
inline constexpr uint32_t kIndexOpenReadOnly = CFile64::modeRead | CFile64::shareDenyNone;
// m_IndexOpenMode of an index that is not open: never opened, closed, or an
// open that failed or was refused.
inline constexpr int32_t kIndexOpenFailed = -1;

// How a build ended (m_BuildResult).
enum EIndexBuildResult : int32_t {
  BUILD_NOT_RUN = -1,  // no build since the program started
  BUILD_DONE = 0,      // the new index is in place
  BUILD_STOPPED = 1,   // the stop flag ended it; the previous index is unchanged
  BUILD_FAILED = 2,    // an error ended it (a message was shown); see m_BuildText
  BUILD_REFUSED = 3,   // the stores are not open for writing; nothing changed
};

// The settings the build reads, copied once when it starts so that the
// window may edit its settings meanwhile.
struct CIndexBuildOptions {
  int32_t m_NonIndexDirFLG = 1;
  std::u16string m_NonIndexDirStr;
  std::u16string m_NonIndexFileStr;
  int32_t m_SymbolicFLG = -1;
  int32_t m_TimeIndexFLG = 0;
  int32_t m_TimeIndexFLG2 = 0;
  int32_t m_KeyBITDB_SKIP = 0;
  int32_t m_WordMakeTHREADMAX = 0;  // 0: chosen from the memory size
  int32_t m_cacheflg = 0;

  static CIndexBuildOptions FromSettings(const CSettings& settings);
};

// The index options the user sets (the other-settings page) and a build
// reads, copied between any two of the settings, the page and
// CIndexBuildOptions: one list, so that no copy forgets one.
template <typename To, typename From>
void CopyIndexOptions(To& to, const From& from) {
  to.m_NonIndexDirFLG = from.m_NonIndexDirFLG;
  to.m_NonIndexDirStr = from.m_NonIndexDirStr;
  to.m_NonIndexFileStr = from.m_NonIndexFileStr;
  to.m_SymbolicFLG = from.m_SymbolicFLG;
  to.m_TimeIndexFLG = from.m_TimeIndexFLG;
  to.m_TimeIndexFLG2 = from.m_TimeIndexFLG2;
  to.m_KeyBITDB_SKIP = from.m_KeyBITDB_SKIP;
  to.m_WordMakeTHREADMAX = from.m_WordMakeTHREADMAX;
}

struct CIndexerState : CWordRunState {
  // Wires the character tables, file types, n-gram limit and compare modes
  // into the trees and readers (the index open wires them again).
  CIndexerState();
  CIndexerState(const CIndexerState&) = delete;
  CIndexerState& operator=(const CIndexerState&) = delete;

  // --- The open index ---
  CWordDB m_WordDB;
  CFileNameDB m_fileNameDB;
  CKeyBitDB m_KeyBitDB;
  // The open flags (kIndexOpenReadWrite or kIndexOpenReadOnly), or
  // kIndexOpenFailed.
  std::atomic<int32_t> m_IndexOpenMode{kIndexOpenFailed};
  // 1 when a read-only instance found the index marked as being built by
  // the instance that holds the lock file: it shows the last saved state.
  std::atomic<int32_t> m_IndexUpdateRunning{0};
  // The folder the next build covers (not a setting). Written by the UI
  // thread while no build runs; the build copies it when it starts.
  std::u16string m_IndexFolder;
  // 1 makes the close delete the index; a build clears it when it starts.
  std::atomic<int32_t> m_DeleteIndexOnExit{0};

  // --- Shared tables, readers and trees ---
  CWildMatcher m_WildMatcher;  // the character tables of every tree and reader
  CFileTypeTable m_FileTypes;  // converter flags: the window copies them from the settings
  // The largest n-gram of the tokenizer; every tree points at it.
  int32_t m_NgramMax = CTree::kDefaultNgramMax;
  CDocText m_Doc[kSlotWorkerCount];  // slot readers
  CDocText m_ListDoc;                // listing worker's reader
  CDocText m_PreviewDoc;             // reader of the current preview pane
  CTree m_SlotTree[kSlotWorkerCount];
  CTree m_WorkTree[kWorkTreeCount];
  CTree m_KeyTree;

  // --- The running build ---
  // The settings of the next or running build: stored by the requester
  // before it raises the build request (or by RunIndexBuild from settings).
  CIndexBuildOptions m_BuildOptions;
  // Slot ranges of file numbers, under g_SlotLock (m_SlotDone is advanced by
  // its own slot without it). A slot is idle when m_SlotDone equals m_SlotEnd.
  std::atomic<int32_t> m_SlotStart[kSlotWorkerCount] = {};
  std::atomic<int32_t> m_SlotEnd[kSlotWorkerCount] = {};
  std::atomic<int32_t> m_SlotNext[kSlotWorkerCount] = {};
  std::atomic<int32_t> m_SlotDone[kSlotWorkerCount] = {};
  // Index of the slot's next run at level 16: slot ranges start at
  // first file * 2^32 / files, so runs follow file order and never collide.
  std::atomic<int64_t> m_SlotRunNo[kSlotWorkerCount] = {};
  std::atomic<int32_t> m_RunCount[kSlotWorkerCount] = {};  // runs written per slot
  // Files whose words are in the slot's tree, and files whose words are in
  // runs written by the slot: the commit step marks the latter indexed. Each
  // list belongs to its slot while the slot runs, to the driver otherwise.
  std::vector<int32_t> m_SlotTreeFiles[kSlotWorkerCount];
  std::vector<int32_t> m_SlotRunFiles[kSlotWorkerCount];
  std::atomic<int32_t> m_SlotWriteFailed{0};  // a slot could not write a run or the file list
  std::atomic<int32_t> m_ListWriteFailed{0};  // a slot could not write the file list: it may not describe its files
  // A slot flushes its tree as a run when the tree holds more memory than
  // m_SlotFlushBytes (CTree::HeldBytes) or more pairs than m_SlotFlushNodes
  // (tests lower them). The memory of the slot trees stays below the number
  // of slots in use times m_SlotFlushBytes, whatever the size of the corpus.
  int64_t m_SlotFlushBytes = 0x1000000;
  int32_t m_SlotFlushNodes = 50000000;
  // Pause between two rounds of the range balancer (tests shorten it).
  std::chrono::milliseconds m_BalancePeriod{10};

  // --- What the build publishes ---
  std::atomic<int32_t> m_BuildCount{0};  // progress of the running step
  std::atomic<int32_t> m_BuildTotal{0};
  // time() at which each activity code began; 0 = not in this build.
  std::atomic<int64_t> m_StartTime[kBuildPhaseSlots] = {};
  // The path being scanned, the path slot 0 reads, or a step text; under its
  // own lock (SetBuildText, GetBuildText).
  CGrowBuffer m_BuildText;
  std::atomic<int32_t> m_BuildResult{BUILD_NOT_RUN};
  // 1 when the last key-bit job could not write the key-bit index
  // (indexer/key_bit_job.h); published by the build worker's request flag.
  std::atomic<int32_t> m_KeyBitJobFailed{0};
  // Statistics of the last build (MiB or counts); the owner copies them into
  // its settings (CopyBuildStatistics).
  std::atomic<int32_t> m_PeakWorkingSetSize{0};
  std::atomic<int32_t> m_LVTotalDirSize{0};
  std::atomic<int32_t> m_LVTotalFileCount{0};
  std::atomic<int32_t> m_LVReadTransferCount{0};
  std::atomic<int32_t> m_LVWriteTransferCount{0};

  void SetBuildText(std::u16string_view text);
  std::u16string GetBuildText();
  // Points every tree and reader at the shared tables and n-gram limit and
  // sets the trees' compare modes (work and slot trees 2).
  void WireTablesAndTrees();
};
