/*
 * Checks the formatters that turn a CBuildProgressNumbers snapshot of build counters into the
 * one-line progress text, the per-step detail block, the table of step times and the final file
 * summary. Each test sets only the fields the step under test reads and compares the whole UTF-16
 * result, so padding, column widths and full-width punctuation are all part of what is checked.
 * NumbersAt puts the clock 30 seconds past a phase start unique to each test, which keeps the
 * shared remaining-time estimate at "-".
 */
#include "foundation/build_progress_texts.h"

#include <gtest/gtest.h>

#include "foundation/status_texts.h"
#include "platform/utf16.h"

namespace {

// Each test uses phase starts of its own, so that the process-wide remaining
// time estimate starts over and shows "-".
CBuildProgressNumbers NumbersAt(int32_t activity, int64_t phaseStart) {
  CBuildProgressNumbers numbers;
  numbers.m_Activity = activity;
  // m_StartTime is indexed by the activity, so this helper suits only activities that are valid
  // non-negative indices.
  numbers.m_StartTime[static_cast<size_t>(activity)] = phaseStart;
  // Times are in seconds: the done case below shows 65 seconds as 1分5秒.
  numbers.m_Now = phaseStart + 30;
  return numbers;
}

TEST(BuildProgressLine, WordStepCountsFilesDoneByTheSlots) {
  // The done count is the total minus each slot's pending files, end minus done: 100 - (50 - 40) -
  // (100 - 90) = 80, shown as 80.0%.
  CBuildProgressNumbers numbers = NumbersAt(ACT_BUILD_WORDS, 1500000001);
  numbers.m_BuildTotal = 100;
  numbers.m_SlotEnd[0] = 50;
  numbers.m_SlotDone[0] = 40;
  numbers.m_SlotEnd[1] = 100;
  numbers.m_SlotDone[1] = 90;
  EXPECT_EQ(FormatBuildProgressLine(numbers), u"【ステップ２／６】単語の抽出...   80 / 100 （ 80.0%）残り:-");
}

TEST(BuildProgressLine, DoneCountOutsideItsTotalIsClamped) {
  // The slot counters are read while the slots write them: more pending than total must not wrap.
  CBuildProgressNumbers numbers = NumbersAt(ACT_BUILD_WORDS, 1500000002);
  numbers.m_BuildTotal = 10;
  // Slot 0 has 50 pending against a total of 10, and the done count stops at 0 instead of going
  // below it.
  numbers.m_SlotEnd[0] = 50;
  EXPECT_EQ(FormatBuildProgressLine(numbers), u"【ステップ２／６】単語の抽出...   0 / 10 （ 0.0%）残り:-");

  CBuildProgressNumbers over = NumbersAt(ACT_BUILD_MERGE_OLD, 1500000003);
  // Done exceeds a total of 0: the total is raised to 1 and done is held to it, giving 1/1 and
  // 100.0%.
  over.m_MergeDone[0] = 7;
  over.m_MergeTotal[0] = 0;
  EXPECT_EQ(FormatBuildProgressLine(over), u"【ステップ５／６】既存DBへのマージ... 1/1  (100.0%) 残り:-");
}

TEST(BuildProgressLine, EachActivityHasItsOwnLine) {
  CBuildProgressNumbers done = NumbersAt(ACT_BUILD_DONE, 1500000010);
  done.m_FileCount = 1234;
  // The finished line's total time runs from the start of file listing to now, 65 seconds.
  done.m_StartTime[ACT_BUILD_LIST_FILES] = done.m_Now - 65;
  CBuildProgressNumbers empty = done;
  // With no files the denominator still shows 1, so the percentage reads 0.0%.
  empty.m_FileCount = 0;
  CBuildProgressNumbers listing = NumbersAt(ACT_BUILD_LIST_FILES, 1500000011);
  listing.m_FileCount = 57;
  CBuildProgressNumbers merge1 = NumbersAt(ACT_BUILD_MERGE1, 1500000012);
  merge1.m_MergeLevel = 14;
  CBuildProgressNumbers merge1End = merge1;
  // The end-of-merge activity prints only the count part of the merge line, the same 3/16 from
  // level 14.
  merge1End.m_Activity = ACT_BUILD_MERGE1_END;
  CBuildProgressNumbers merge2 = NumbersAt(ACT_BUILD_MERGE2, 1500000013);
  // The merge-2 line sums positions over sizes across runs: (50 + 100) / (100 + 300) = 150/400, or
  // 37.5%.
  merge2.m_MergeRunSize[0] = 100;
  merge2.m_MergeRunSize[1] = 300;
  merge2.m_MergeRunPos[0] = 50;
  merge2.m_MergeRunPos[1] = 100;
  CBuildProgressNumbers mergeOld = NumbersAt(ACT_BUILD_MERGE_OLD, 1500000014);
  mergeOld.m_MergeDone[0] = 1;
  mergeOld.m_MergeTotal[0] = 3;
  CBuildProgressNumbers sortNames = NumbersAt(ACT_BUILD_SORT_NAMES, 1500000015);
  sortNames.m_BuildCount = 5;
  sortNames.m_BuildTotal = 10;

  struct {
    const CBuildProgressNumbers& m_Numbers;
    std::u16string_view m_Line;
  } const cases[] = {
      {done, u"1234 / 1234 （ 100.0%）合計：1分5秒"},
      {empty, u"0 / 1 （ 0.0%）合計：1分5秒"},
      {listing, u"【ステップ１／６】ファイル一覧作成...(0/57)"},
      {merge1, u"【ステップ３／６】単語のマージ１... 3/16  ( 18.7%)"},
      {merge1End, u" 3/16  ( 18.7%)"},
      {merge2, u"【ステップ４／６】単語のマージ２... 150/400  ( 37.5%) 残り:-"},
      {mergeOld, u"【ステップ５／６】既存DBへのマージ... 1/3  ( 33.3%) 残り:-"},
      {NumbersAt(ACT_BUILD_KEYBIT, 1500000016), u"【ステップ６／６】単語拡張DB作成..."},
      {sortNames, u"インデックスファイル生成...(5/10)"},
      {NumbersAt(ACT_BUILD_SORT_DATES, 1500000017), u""},
      {NumbersAt(3, 1500000018), u""},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(FormatBuildProgressLine(item.m_Numbers), item.m_Line) << item.m_Numbers.m_Activity;
  }
  // A default-constructed snapshot is used here because NumbersAt would index m_StartTime with the
  // negative activity.
  CBuildProgressNumbers unknown;
  unknown.m_Activity = -4;
  EXPECT_EQ(FormatBuildProgressLine(unknown), u"");
}

TEST(BuildDetail, MergeStepsListWorkersAndRuns) {
  CBuildProgressNumbers merge1 = NumbersAt(ACT_BUILD_MERGE1, 1500000020);
  merge1.m_MergeLevel = 15;
  merge1.m_MergeDone[0] = 5;
  merge1.m_MergeTotal[0] = 10;
  // The run number carries the level 15 in its high 16 bits and the run 3 in its low 16; the
  // worker's line shows it as 3/ 32768.
  merge1.m_MergeRunNo[0] = (15 << 16) | 3;
  const std::u16string workers = FormatBuildDetail(merge1);
  EXPECT_EQ(workers.substr(0, workers.find(u'\n') + 1), u"○Thread00：         5/        10    -         3/ 32768\n");
  // One line per worker, Thread00 through Thread15.
  EXPECT_EQ(std::count(workers.begin(), workers.end(), u'\n'), 16);
  EXPECT_NE(workers.find(u"○Thread15："), std::u16string::npos);

  CBuildProgressNumbers merge2 = NumbersAt(ACT_BUILD_MERGE2, 1500000021);
  merge2.m_MergeRunPos[0] = 50;
  merge2.m_MergeRunSize[0] = 100;
  merge2.m_MergeRunPos[1] = 100;
  merge2.m_MergeRunSize[1] = 300;
  const std::u16string runs = FormatBuildDetail(merge2);
  EXPECT_EQ(runs.substr(0, runs.find(u'\n') + 1),
            u"○DB00：        50/       100         ○DB01：       100/       300\n");
  // Runs go two to a line, DB00 and DB01 first, so the sixteenth line holds DB30.
  EXPECT_EQ(std::count(runs.begin(), runs.end(), u'\n'), 16);
  EXPECT_NE(runs.find(u"○DB30："), std::u16string::npos);

  CBuildProgressNumbers mergeOld = NumbersAt(ACT_BUILD_MERGE_OLD, 1500000022);
  mergeOld.m_MergeDone[0] = 1;
  mergeOld.m_MergeTotal[0] = 3;
  // Merging into the old DB shows only worker 0's done/total pair, each number right-aligned in
  // ten columns.
  EXPECT_EQ(FormatBuildDetail(mergeOld), u"         1/         3");

  CBuildProgressNumbers keyBit = NumbersAt(ACT_BUILD_KEYBIT, 1500000023);
  keyBit.m_BuildCount = 5;
  keyBit.m_BuildTotal = 10;
  // The key-bit detail takes its counts from m_BuildCount and m_BuildTotal.
  EXPECT_EQ(FormatBuildDetail(keyBit), u"単語拡張DB   5 / 10 （ 50.0%）残り:-");
}

TEST(BuildDetail, OtherStepsShowEachBusySlotAndThePathTree) {
  CBuildProgressNumbers numbers = NumbersAt(ACT_BUILD_WORDS, 1500000030);
  numbers.m_SlotEnd[0] = 50;
  numbers.m_SlotNext[0] = 45;
  // A reader entry holds a state, two counts and a path; the splitting state prints its counts as
  // 3 / 9 before its text.
  numbers.m_SlotReader[0] = {DOCSTATE_SPLITTING_WORDS, 3, 9, u"/data/a.txt"};
  numbers.m_SlotEnd[2] = 10;
  numbers.m_SlotNext[2] = 7;
  // S: shows the slot's start as eight zero-padded digits; slot 1 keeps an end of 0 and is not
  // listed.
  numbers.m_SlotStart[2] = 5;
  numbers.m_SlotReader[2] = {DOCSTATE_CONVERTER_RUNNING, 1, 2, u"/data/b.pdf"};
  numbers.m_SlotEnd[3] = 12;
  // The unknown state 99 gives an empty status text, so the line ends in a space.
  numbers.m_SlotReader[3] = {99, 0, 0, u"/data/c"};
  // The current file prints as its folder, a carriage return and a space, then its name.
  numbers.m_BuildText = u"/data/a.txt";
  EXPECT_EQ(FormatBuildDetail(numbers),
            u"(00) FileNo       45/      50 S:00000000 3 / 9 単語に分解中..\n     /data/a.txt\n"
            u"(02) FileNo        7/      10 S:00000005 コンバーターによる変換中..\n     /data/b.pdf\n"
            u"(03) FileNo        0/      12 S:00000000 \n     /data/c\n"
            u"/data/\r a.txt");
}

TEST(BuildStepTimes, RunningStepCountsToNowAndUnstartedStepsShowZero) {
  // Each step runs from its start to the next step's start, or to now if none later has started:
  // 10, 90 and 100 seconds here; steps with start 0 show 0秒.
  std::array<int64_t, 32> start{};
  start[ACT_BUILD_LIST_FILES] = 1000;
  start[ACT_BUILD_WORDS] = 1010;
  start[ACT_BUILD_MERGE1] = 1100;
  EXPECT_EQ(FormatBuildStepTimes(start, 1200),
            // Each fixed label with its dots, then the leader of the time itself.
            u"ファイル一覧作成............."
            u"........10秒\n"
            u"単語の抽出..................."
            u".....1分30秒\n"
            u"新規単語の並列マージソート..."
            u".....1分40秒\n"
            u"新規単語のヒープソート......."
            u".........0秒\n"
            u"既存DBへ反映................."
            u".........0秒\n"
            u"単語拡張DB..................."
            u".........0秒");
}

TEST(BuildSummary, CountsFilesByStatusWord) {
  // Counts are indexed by status word; each group total sums its rows, 10 + 2 + 1 + 3 = 16 and 100
  // + 4 + 1 = 105, and every line ends in CRLF.
  std::array<int32_t, kStatusWordCount> counts{};
  counts[0x81] = 10;
  counts[0x82] = 2;
  counts[0x88] = 1;
  counts[0x83] = 1;
  counts[0x85] = 2;
  counts[0x21] = 3;
  counts[0x24] = 1;
  counts[0x101] = 100;
  counts[0x102] = 4;
  counts[0x105] = 1;
  counts[0x40] = 6;
  counts[0x47] = 99;  // not a status word of the summary
  EXPECT_EQ(FormatBuildSummary(counts, 12345, 9876543210),
            u"■■■■■ファイル情報■■■■■\r\n"
            u"・追加　\r\n"
            u"    テキスト         10 ファイル\r\n"
            u"    バイナリー        2 ファイル\r\n"
            u"    対象外            1 ファイル\r\n"
            u"    エラー            3 ファイル\r\n"
            u"    ----------------------------\r\n"
            u"      合計           16 ファイル\r\n\r\n"
            u"・更新　\r\n"
            u"    テキスト          3 ファイル\r\n"
            u"    バイナリー        0 ファイル\r\n"
            u"    エラー            1 ファイル\r\n"
            u"    ----------------------------\r\n"
            u"      合計            4 ファイル\r\n\r\n"
            u"・流用　\r\n"
            u"    テキスト　      100 ファイル\r\n"
            u"    バイナリー        4 ファイル\r\n"
            u"    エラー            1 ファイル\r\n"
            u"    ----------------------------\r\n"
            u"      合計          105 ファイル\r\n\r\n"
            u"・削除　　            6 ファイル\r\n\r\n"
            u"■■■■■　キー情報　■■■■■\r\n"
            u"    検索キー数      12345 キー\r\n"
            u"    DBサイズ   9876543210 バイト\r\n\r\n");
}

}  // namespace
