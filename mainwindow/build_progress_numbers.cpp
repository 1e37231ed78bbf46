/*
 * Copies the live counters of an index build into plain values that the progress and summary texts
 * are formatted from, so formatting never reads the shared state again. Each number is loaded on
 * its own, so two numbers may come from slightly different moments of the build. The per-slot
 * reader numbers and the merge numbers come from fixed-size arrays.
 */
#include "mainwindow/build_progress_numbers.h"

#include <algorithm>

#include "foundation/foundation_state.h"
#include "indexer/indexer_state.h"

CBuildProgressNumbers CollectBuildProgress(CFoundationState& workers, CIndexerState& state, int64_t now) {
  CBuildProgressNumbers numbers;
  numbers.m_Activity = workers.m_Activity.load();
  numbers.m_Now = now;
  numbers.m_FileCount = state.m_fileNameDB.GetFileCount();
  // The loop runs to the size of the copy's array, so the state must hold at least that many start
  // times.
  for (size_t k = 0; k < numbers.m_StartTime.size(); ++k) numbers.m_StartTime[k] = state.m_StartTime[k].load();
  numbers.m_BuildCount = state.m_BuildCount.load();
  numbers.m_BuildTotal = state.m_BuildTotal.load();
  for (size_t slot = 0; slot < kProgressSlotCount; ++slot) {
    numbers.m_SlotStart[slot] = state.m_SlotStart[slot].load();
    numbers.m_SlotEnd[slot] = state.m_SlotEnd[slot].load();
    numbers.m_SlotNext[slot] = state.m_SlotNext[slot].load();
    numbers.m_SlotDone[slot] = state.m_SlotDone[slot].load();
    CDocText& reader = state.m_Doc[slot];
    CSlotReaderProgress& progress = numbers.m_SlotReader[slot];
    progress.m_StateCode = reader.m_StateCode.load();
    progress.m_Index = reader.m_Index.load();
    progress.m_Count = reader.m_Count.load();
    // Only busy slots are listed; their paths are the only ones worth a copy.
    if (numbers.m_SlotEnd[slot] > 0) progress.m_Path = reader.GetPath();
  }
  numbers.m_MergeLevel = state.m_MergeLevel.load();
  for (size_t worker = 0; worker < kProgressMergeWorkerCount; ++worker) {
    numbers.m_MergeDone[worker] = state.m_MergeDone[worker].load();
    numbers.m_MergeTotal[worker] = state.m_MergeTotal[worker].load();
    // The run number is narrowed to 32 bits in the copy.
    numbers.m_MergeRunNo[worker] = static_cast<int32_t>(state.m_MergeRunNo[worker].load());
  }
  for (size_t run = 0; run < kProgressRunCount; ++run) {
    numbers.m_MergeRunPos[run] = state.m_MergeRunPos[run].load();
    numbers.m_MergeRunSize[run] = state.m_MergeRunSize[run].load();
  }
  numbers.m_BuildText = state.GetBuildText();
  return numbers;
}

std::u16string CollectBuildSummary(CIndexerState& state) {
  std::array<int32_t, kStatusWordCount> statusCount{};
  // At most kStatusWordCount words are copied. When the histogram holds fewer, for example 3 ints,
  // words 3 onward keep the zero of the value-initialised array.
  const int32_t entries = std::min<int32_t>(state.m_fileNameDB.m_StatusCount.GetIntCount(), kStatusWordCount);
  for (int32_t word = 0; word < entries; ++word) statusCount[word] = state.m_fileNameDB.m_StatusCount.GetInt(word);
  CBaseDB& keys = state.m_WordDB.m_WordStore;
  // The key count is the word store's record count.
  return FormatBuildSummary(statusCount, keys.GetRecordCount(), keys.GetDataSize());
}
