/*
 * Turns a copy of the build's published numbers into the dialog's texts. The progress line and the
 * detail block both switch on m_Activity. Phases with a known total show done of total, a
 * percentage and a remaining time reckoned from that phase's entry in m_StartTime. Other
 * activities list one entry per busy slot. Throughout, totals below 1 count as 1 and done is
 * clamped to [0, total], so a percentage never leaves 0 to 100. The step times are differences of
 * phase starts, and the summary adds up buckets of the status-word histogram.
 */
#include "foundation/build_progress_texts.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/status_texts.h"
#include "platform/format.h"

namespace {

// Reader states whose text is led by the reader's position within its step.
bool ShowsStepPosition(int32_t stateCode) {
  // Other reader states show their text alone, with no position.
  return stateCode == DOCSTATE_SPLITTING_WORDS || stateCode == DOCSTATE_EXTRACTING_DATES ||
         stateCode == DOCSTATE_DATE_TOKENS || stateCode == DOCSTATE_DATE_POSITIONS || stateCode == DOCSTATE_WRITING_RUN;
}

// The start time of the current phase, read from m_StartTime at the activity code; a code outside
// the array gives 0.
int64_t PhaseStart(const CBuildProgressNumbers& numbers) {
  const int32_t activity = numbers.m_Activity;
  return activity >= 0 && static_cast<size_t>(activity) < numbers.m_StartTime.size()
             ? numbers.m_StartTime[static_cast<size_t>(activity)]
             : 0;
}

// "  %u / %u （ %u.%u%%）残り:%s" for done of total (a zero total counts as 1).
std::u16string CountsWithRemainingTime(std::u16string_view text, int64_t done, int64_t total,
                                       const CBuildProgressNumbers& numbers) {
  // Clamping keeps the counts consistent: done 150 of total 100 shows 100 / 100 and 100.0%.
  if (total <= 0) total = 1;
  done = std::clamp<int64_t>(done, 0, total);
  const CProgressPercent percent = ProgressPercent(done, total);
  return lv::FormatText(u"%s   %I64u / %I64u （ %I64u.%I64u%%）残り:%s", text, done, total, percent.m_Whole,
                        percent.m_Tenth, EstimateRemainingTime(done, total, PhaseStart(numbers), numbers.m_Now));
}

template <typename Array>
int64_t Sum(const Array& values) {
  int64_t sum = 0;
  for (const auto value : values) sum += value;
  return sum;
}

// Adds the histogram buckets of several status words. Each word must be below kStatusWordCount,
// since std::array's [] checks nothing.
int64_t CountOf(const std::array<int32_t, kStatusWordCount>& statusCount, std::initializer_list<size_t> words) {
  int64_t sum = 0;
  for (size_t word : words) sum += statusCount[word];
  return sum;
}

}  // namespace

std::u16string FormatBuildProgressLine(const CBuildProgressNumbers& numbers) {
  const std::u16string_view text = FormatStatusText(numbers.m_Activity);
  switch (numbers.m_Activity) {
    case ACT_BUILD_DONE: {
      // done is the file count itself, so the line shows 100.0% for any non-zero count; with no
      // files it shows 0 / 1. The total time runs from the start of the file listing.
      const int64_t total = numbers.m_FileCount > 0 ? numbers.m_FileCount : 1;
      const int64_t done = std::clamp<int64_t>(numbers.m_FileCount, 0, total);
      const CProgressPercent percent = ProgressPercent(done, total);
      return lv::FormatText(u"%I64u / %I64u （ %I64u.%I64u%%）合計：%s", done, total, percent.m_Whole, percent.m_Tenth,
                            FormatDuration(numbers.m_Now - numbers.m_StartTime[ACT_BUILD_LIST_FILES]));
    }
    case ACT_BUILD_LIST_FILES:
      return lv::FormatText(u"%s(0/%I64d)", text, numbers.m_FileCount);
    case ACT_BUILD_WORDS: {
      int64_t pending = 0;
      for (size_t slot = 0; slot < kProgressSlotCount; ++slot) {
        // A slot's pending files are its end minus its done. With a total of 1000 and two slots at
        // end 300 done 100 and end 500 done 500, pending is 200 and the line shows 800 / 1000.
        pending += int64_t{numbers.m_SlotEnd[slot]} - numbers.m_SlotDone[slot];
      }
      return CountsWithRemainingTime(text, numbers.m_BuildTotal - pending, numbers.m_BuildTotal, numbers);
    }
    case ACT_BUILD_MERGE1:
    case ACT_BUILD_MERGE1_END: {
      // Levels go from 16 down, so the fraction of levels done grows.
      const int64_t levelsDone = std::clamp<int64_t>(17 - int64_t{numbers.m_MergeLevel}, 0, 16);
      const CProgressPercent percent = ProgressPercent(levelsDone, 16);
      return lv::FormatText(u"%s %I64d/%d  (%3I64d.%I64d%%)", text, levelsDone, 16, percent.m_Whole, percent.m_Tenth);
    }
    case ACT_BUILD_MERGE2:
    case ACT_BUILD_OPEN_NEW: {
      // Done and total are sums over the final merge's runs: positions against sizes.
      int64_t total = Sum(numbers.m_MergeRunSize);
      if (total <= 0) total = 1;
      const int64_t done = std::clamp<int64_t>(Sum(numbers.m_MergeRunPos), 0, total);
      const CProgressPercent percent = ProgressPercent(done, total);
      return lv::FormatText(u"%s %I64d/%I64d  (%3I64d.%I64d%%) 残り:%s", text, done, total, percent.m_Whole,
                            percent.m_Tenth, EstimateRemainingTime(done, total, PhaseStart(numbers), numbers.m_Now));
    }
    case ACT_BUILD_MERGE_OLD: {
      // This phase reports only the first worker's counters.
      const int64_t total = numbers.m_MergeTotal[0] > 0 ? numbers.m_MergeTotal[0] : 1;
      const int64_t done = std::clamp<int64_t>(numbers.m_MergeDone[0], 0, total);
      const CProgressPercent percent = ProgressPercent(done, total);
      return lv::FormatText(u"%s %I64d/%I64d  (%3I64d.%I64d%%) 残り:%s", text, done, total, percent.m_Whole,
                            percent.m_Tenth, EstimateRemainingTime(done, total, PhaseStart(numbers), numbers.m_Now));
    }
    case ACT_BUILD_KEYBIT:
      // The key-bit step's counts appear in the detail block instead.
      return std::u16string(text);
    case ACT_BUILD_SORT_NAMES:
      return lv::FormatText(u"%s(%d/%d)", text, numbers.m_BuildCount, numbers.m_BuildTotal);
    default:
      // Searches and the remaining build phases have no progress line.
      return {};
  }
}

std::u16string FormatBuildDetail(const CBuildProgressNumbers& numbers) {
  std::u16string detail;
  switch (numbers.m_Activity) {
    case ACT_BUILD_MERGE1: {
      // Runs per pair at this level; level 0 (not started) shows 1.
      const int32_t shift = std::clamp(numbers.m_MergeLevel - 1, -1, 30);
      const int64_t runsPerPair = shift < 0 ? 1 : int64_t{2} << shift;
      for (size_t worker = 0; worker < kProgressMergeWorkerCount; ++worker) {
        detail +=
            lv::FormatText(u"○Thread%02d：% 10d/% 10d    -    % 6d/% 6I64d\n", worker, numbers.m_MergeDone[worker],
                           numbers.m_MergeTotal[worker], numbers.m_MergeRunNo[worker] & 0xFFFF, runsPerPair);
      }
      return detail;
    }
    case ACT_BUILD_MERGE2:
      // Two runs per line, so 32 runs take 16 lines; the run + 1 test keeps an odd count from
      // reading past the end.
      for (size_t run = 0; run + 1 < kProgressRunCount; run += 2) {
        detail += lv::FormatText(u"○DB%02d：% 10d/% 10d         ○DB%02d：% 10d/% 10d\n", run,
                                 numbers.m_MergeRunPos[run], numbers.m_MergeRunSize[run], run + 1,
                                 numbers.m_MergeRunPos[run + 1], numbers.m_MergeRunSize[run + 1]);
      }
      return detail;
    case ACT_BUILD_MERGE_OLD:
      return lv::FormatText(u"% 10d/% 10d", numbers.m_MergeDone[0], numbers.m_MergeTotal[0]);
    case ACT_BUILD_KEYBIT:
      return CountsWithRemainingTime(u"単語拡張DB", numbers.m_BuildCount, numbers.m_BuildTotal, numbers);
    default:
      break;
  }
  // Every other activity lists the slots whose end is above 0: next file of end, start, the
  // reader's state and its path.
  for (size_t slot = 0; slot < kProgressSlotCount; ++slot) {
    if (numbers.m_SlotEnd[slot] <= 0) continue;
    const CSlotReaderProgress& reader = numbers.m_SlotReader[slot];
    std::u16string state;
    if (ShowsStepPosition(reader.m_StateCode)) state = lv::FormatText(u"%d / %d ", reader.m_Index, reader.m_Count);
    state += FormatReaderStateText(reader.m_StateCode);
    detail += lv::FormatText(u"(%02d) FileNo % 8d/% 8d S:%08d %s\n     %s\n", slot, numbers.m_SlotNext[slot],
                             numbers.m_SlotEnd[slot], numbers.m_SlotStart[slot], state, reader.m_Path);
  }
  // The path tree of m_BuildText follows the slot lines.
  return detail + FormatPathTree(numbers.m_BuildText);
}

std::u16string FormatBuildStepTimes(const std::array<int64_t, 32>& startTime, int64_t now) {
  // Each step is the time from one phase start to a later one, with now passed along as well.
  const auto step = [&](int end, int start) { return FormatElapsedLeader(startTime[end], startTime[start], now); };
  // MERGE2 lies between MERGE1_END and OPEN_NEW, so its time falls within the heap-sort line.
  return lv::FormatText(
      u"ファイル一覧作成.............%s\n単語の抽出...................%s\n新規単語の並列マージソート...%s\n"
      u"新規単語のヒープソート.......%s\n既存DBへ反映.................%s\n単語拡張DB...................%s",
      step(ACT_BUILD_WORDS, ACT_BUILD_LIST_FILES), step(ACT_BUILD_MERGE1, ACT_BUILD_WORDS),
      step(ACT_BUILD_MERGE1_END, ACT_BUILD_MERGE1), step(ACT_BUILD_OPEN_NEW, ACT_BUILD_MERGE1_END),
      step(ACT_BUILD_KEYBIT, ACT_BUILD_OPEN_NEW), step(ACT_BUILD_DONE, ACT_BUILD_KEYBIT));
}

std::u16string FormatBuildSummary(const std::array<int32_t, kStatusWordCount>& statusCount, int64_t keyCount,
                                  int64_t keyStoreBytes) {
  const auto& c = statusCount;
  // Rows map to status words as the arguments show: added are 0x81, 0x82 and 0x88, with 0x83 to
  // 0x85 as errors; updated are 0x21 to 0x25; reused are 0x101 to 0x105; deleted is 0x40. Each
  // total adds up its own rows.
  return lv::FormatText(
      u"■■■■■ファイル情報■■■■■\r\n"
      u"・追加　\r\n"
      u"    テキスト   %8I64d ファイル\r\n"
      u"    バイナリー %8I64d ファイル\r\n"
      u"    対象外     %8I64d ファイル\r\n"
      u"    エラー     %8I64d ファイル\r\n"
      u"    ----------------------------\r\n"
      u"      合計     %8I64d ファイル\r\n\r\n"
      u"・更新　\r\n"
      u"    テキスト   %8I64d ファイル\r\n"
      u"    バイナリー %8I64d ファイル\r\n"
      u"    エラー     %8I64d ファイル\r\n"
      u"    ----------------------------\r\n"
      u"      合計     %8I64d ファイル\r\n\r\n"
      u"・流用　\r\n"
      u"    テキスト　 %8I64d ファイル\r\n"
      u"    バイナリー %8I64d ファイル\r\n"
      u"    エラー     %8I64d ファイル\r\n"
      u"    ----------------------------\r\n"
      u"      合計     %8I64d ファイル\r\n\r\n"
      u"・削除　　     %8I64d ファイル\r\n\r\n"
      u"■■■■■　キー情報　■■■■■\r\n"
      u"    検索キー数 %10I64d キー\r\n"
      u"    DBサイズ   %10I64d バイト\r\n\r\n",
      CountOf(c, {0x81}), CountOf(c, {0x82}), CountOf(c, {0x88}), CountOf(c, {0x83, 0x84, 0x85}),
      CountOf(c, {0x81, 0x82, 0x83, 0x84, 0x85, 0x88}), CountOf(c, {0x21}), CountOf(c, {0x22}),
      CountOf(c, {0x23, 0x24, 0x25}), CountOf(c, {0x21, 0x22, 0x23, 0x24, 0x25}), CountOf(c, {0x101}),
      CountOf(c, {0x102}), CountOf(c, {0x103, 0x104, 0x105}), CountOf(c, {0x101, 0x102, 0x103, 0x104, 0x105}),
      CountOf(c, {0x40}), keyCount, keyStoreBytes);
}
