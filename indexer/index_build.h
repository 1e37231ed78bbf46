// The index build: scans the chosen folder into the file list, reads every
// new, changed or not yet indexed file on up to 32 slot workers that collect
// its words into per-slot word trees and flush them as runs, merges the runs
// into the word database (indexer/word_runs.h), sorts the date groups,
// commits the files' results, rebuilds the key-bit index and takes
// statistics. It runs without any window: the window, the headless -initC
// mode, tests and benchmarks call RunIndexBuild on a thread of their own and
// follow it through the activity code and the numbers of the indexer state.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "indexer/indexer_state.h"

struct CFoundationState;
struct CSettings;

// What the build tells its owner, on the build thread.
class IIndexBuildObserver {
 public:
  virtual ~IIndexBuildObserver() = default;
  // A phase began: `activity` has just been stored into m_Activity.
  virtual void OnBuildActivity(int32_t activity) { (void)activity; }
  // The build has ended (an EIndexBuildResult). The owner saves its
  // settings now, on its own thread (the window queues the save to the UI
  // thread), copying the build's numbers in with CopyBuildStatistics.
  virtual void OnBuildEnded(int32_t result) { (void)result; }
};

inline constexpr std::u16string_view kBuildLockedMessage = u"ファイルがロックされている為、実行できません。";
// The being-built mark could not be written: nothing is changed.
inline constexpr std::u16string_view kBuildMarkFailedMessage =
    u"インデックスフォルダに書き込めない為、インデックスを作成できません。";
inline constexpr std::u16string_view kSortingNamesText = u"ファイル名ソート中...";
inline constexpr std::u16string_view kWritingRunText = u"インデックスファイル書き込み中...";
inline constexpr std::u16string_view kBuildStoppedText =
    u"インデックスの作成を中止しました。インデックスは以前のままです。";
inline constexpr std::u16string_view kBuildFailedText = u"インデックスの作成に失敗しました。";
// The stores could not be written out to disk: the being-built mark stays,
// and the next open offers the rebuild.
inline constexpr std::u16string_view kBuildCommitFailedMessage =
    u"インデックスをディスクに書き込めなかった為、インデックスの作成に失敗しました。\r\n"
    u"ディスクの空きと書き込み権限を確かめて、インデックスを作り直して下さい。";
// A buffer could not grow during the build: what it was to hold is lost.
inline constexpr std::u16string_view kBuildMemoryFailedMessage =
    u"メモリを確保できなかった為、インデックスの作成に失敗しました。";

// A slot worker whose range is done looks this often for a new one; an idle
// slot worker looks at its request flag every kSlotWorkerPoll, unless a
// build wakes it.
inline constexpr std::chrono::milliseconds kSlotIdlePause{10};
inline constexpr std::chrono::milliseconds kSlotWorkerPoll{500};

// The whole job of the index-build worker for state.m_IndexFolder: clears
// m_DeleteIndexOnExit, runs the build, records the process's read and write
// transfer in MiB, sets m_BuildResult and calls observer->OnBuildEnded.
// `settings` is read once, when the build starts. The build's stop flag is
// workers.m_BuildCtl.m_Stop (the caller clears it before). The slot and merge
// workers should be running (StartIndexWorkers); without them the build
// reads and merges on the calling thread. Returns an EIndexBuildResult.
int32_t RunIndexBuild(CFoundationState& workers, CIndexerState& state, const CSettings& settings,
                      IIndexBuildObserver* observer = nullptr);
// The same with the options that the requester stored into
// state.m_BuildOptions (CIndexBuildOptions::FromSettings) on its own thread
// before it raised the build request, so that the build never reads
// settings the UI thread may be editing.
int32_t RunIndexBuild(CFoundationState& workers, CIndexerState& state, IIndexBuildObserver* observer = nullptr);

// The job of slot worker `slot`: takes file numbers of its range until the
// range is done and the driver raises the slot workers' stop flags.
void IndexSlotJob(CFoundationState& workers, CIndexerState& state, int32_t slot);

// Allocates the 32 slot records (m_Slot set, stop 1, request 0) and starts
// their workers with IndexSlotJob, then the 16 merge workers with
// MergeWorkerJob. Tests pass a short `slotPoll`.
void StartIndexWorkers(CFoundationState& workers, CIndexerState& state,
                       std::chrono::milliseconds slotPoll = kSlotWorkerPoll);

// The index of the first run of a slot whose range starts at file
// `firstFile` of `files`: firstFile * 2^32 / files. A slot writes at most
// one run per file, so the runs of neighbouring ranges never collide and
// their order is the order of the files.
uint32_t FirstRunIndexOfRange(int32_t firstFile, int32_t files);

// Slot workers a build uses for the setting m_WordMakeTHREADMAX: the
// setting within 1 to 32, or for 0 one per whole 2 GiB of physical memory
// plus one, at most 32.
int32_t SlotWorkersInUse(int32_t threadMax);

// The exclusion lists as the walk takes them: "*/name/*;" per folder name
// and "pattern;pattern<*;" per file pattern of the ';'-separated settings;
// both empty when m_NonIndexDirFLG is not 1.
std::u16string MakeFolderExclusionPatterns(const CIndexBuildOptions& options);
std::u16string MakeFileExclusionPatterns(const CIndexBuildOptions& options);

// Adds the sizes and number of all files below `folder` (links are counted,
// never followed).
void MeasureFolder(std::u16string_view folder, int64_t* bytes, int32_t* files);

// Copies the build's start times and statistics into the settings (on the
// owner's thread, before it saves them).
void CopyBuildStatistics(const CIndexerState& state, CSettings& settings);
