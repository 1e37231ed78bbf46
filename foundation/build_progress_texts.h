// The texts of the build progress dialog, made from a copy of the numbers
// the index build publishes: the progress line, the detail block, the six
// step times and the summary of a finished build. The dialog copies the
// numbers from the program state on each refresh and shows these texts; it
// holds no formatting of its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/reader_states.h"

inline constexpr size_t kProgressSlotCount = 32;
inline constexpr size_t kProgressMergeWorkerCount = 16;
// Runs of the final merge whose progress is shown.
inline constexpr size_t kProgressRunCount = 32;
// Status words of the file list's per-build histogram (0 to 2047).
inline constexpr size_t kStatusWordCount = 2048;

// What a slot's document reader is doing.
struct CSlotReaderProgress {
  int32_t m_StateCode = DOCSTATE_IDLE;
  int32_t m_Index = 0;  // position within the current step
  int32_t m_Count = 0;  // size of the current step
  std::u16string m_Path;
};

struct CBuildProgressNumbers {
  int32_t m_Activity = 0;
  int64_t m_Now = 0;        // time()
  int64_t m_FileCount = 0;  // records of the file list's name column
  std::array<int64_t, 32> m_StartTime{};
  int32_t m_BuildCount = 0;
  int32_t m_BuildTotal = 0;
  std::array<int32_t, kProgressSlotCount> m_SlotStart{};
  std::array<int32_t, kProgressSlotCount> m_SlotEnd{};
  std::array<int32_t, kProgressSlotCount> m_SlotNext{};
  std::array<int32_t, kProgressSlotCount> m_SlotDone{};
  std::array<CSlotReaderProgress, kProgressSlotCount> m_SlotReader{};
  int32_t m_MergeLevel = 0;
  std::array<int32_t, kProgressMergeWorkerCount> m_MergeDone{};
  std::array<int32_t, kProgressMergeWorkerCount> m_MergeTotal{};
  std::array<int32_t, kProgressMergeWorkerCount> m_MergeRunNo{};
  std::array<int32_t, kProgressRunCount> m_MergeRunPos{};
  std::array<int32_t, kProgressRunCount> m_MergeRunSize{};
  std::u16string m_BuildText;
};

// The progress line: the step's text with its counts, percentage and
// remaining time (EstimateRemainingTime, so one call per refresh); empty for
// activities without one.
std::u16string FormatBuildProgressLine(const CBuildProgressNumbers& numbers);

// The detail block of every activity but the finished build (ACT_BUILD_DONE): the merge
// workers, the final merge's runs, the key-bit step, or one pair of lines per
// busy slot followed by the current path as a tree.
std::u16string FormatBuildDetail(const CBuildProgressNumbers& numbers);

// The six step times, each the time between two phase starts led by dots.
std::u16string FormatBuildStepTimes(const std::array<int64_t, 32>& startTime, int64_t now);

// The summary of a finished build from the number of files per status word
// and the key count and data size of the word database's key store.
std::u16string FormatBuildSummary(const std::array<int32_t, kStatusWordCount>& statusCount, int64_t keyCount,
                                  int64_t keyStoreBytes);

// The texts the dialog's headline and detail label take when a build has finished.
inline constexpr std::u16string_view kBuildDoneHeadline = u"インデックスファイルの更新が完了しました。";
inline constexpr std::u16string_view kBuildDoneDetailLabel = u"概要      ：";
