/*
 * Tests the functions that turn status codes, reader states, durations, progress counts and paths
 * into UTF-16 display text; any code not in a table gives an empty string. CRemainingTimeEstimate
 * keeps state between calls: it collects thirty estimates per phase, shows "-" until the
 * thirtieth, then shows their average until the next thirty are complete. A call with a different
 * phase start begins the count again. EstimateRemainingTime shares one such estimate across the
 * whole process.
 */
#include "foundation/status_texts.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/utf16.h"

namespace {

// Some named build steps map to an empty text. Codes outside the table give empty text too: 32, -1
// and the lowest int32 value.
TEST(FormatStatusText, GivesTheTextOfEachCodeAndNothingForOthers) {
  struct {
    int32_t m_Code;
    std::u16string_view m_Text;
  } const cases[] = {
      {0, u"レディ"},
      {1, u"キャンセル中..."},
      {9, u"キー情報を検索しています。"},
      {15, u"正規表現が複雑すぎます"},
      {18, u"詳細なインデックスが作成されていない為、この機能は使用できません。"},
      {ACT_BUILD_DONE, u"インデックスファイルの更新が完了しました。"},
      {ACT_BUILD_LIST_FILES, u"【ステップ１／６】ファイル一覧作成..."},
      {ACT_BUILD_MERGE1_END, u""},
      {ACT_BUILD_MERGE2, u"【ステップ４／６】単語のマージ２..."},
      {ACT_BUILD_OPEN_NEW, u""},
      {ACT_BUILD_SORT_NAMES_TEXT, u"ファイル名ソート中..."},
      {ACT_BUILD_SORT_DATES, u""},
      {ACT_BUILD_KEYBIT, u"【ステップ６／６】単語拡張DB作成..."},
      {ACT_BUILD_STATS, u""},
      {ACT_BUILD_SORT_NAMES, u"インデックスファイル生成..."},
      {32, u""},
      {-1, u""},
      {std::numeric_limits<int32_t>::min(), u""},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatStatusText(item.m_Code), item.m_Text) << item.m_Code;
}

TEST(FormatReaderStateText, GivesTheTextOfEachStateAndNothingForOthers) {
  struct {
    int32_t m_Code;
    std::u16string_view m_Text;
  } const cases[] = {
      {DOCSTATE_IDLE, u"指示を待っています..."},
      {DOCSTATE_READING, u"読み込み中..."},
      {DOCSTATE_COLLECTING_LINES, u"読み込み中"},
      {DOCSTATE_SHUFFLING, u"ソート中."},
      {DOCSTATE_SPLITTING_WORDS, u"単語に分解中.."},
      {DOCSTATE_WRITING_RUN, u"DB書き込み中..."},
      {DOCSTATE_READING_CACHE, u"キャッシュファイル書き出し中.."},
      {DOCSTATE_NONE, u""},
      {26, u""},
      {-1, u""},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatReaderStateText(item.m_Code), item.m_Text) << item.m_Code;
}

// Below 60 seconds only seconds are shown. Below an hour, minutes and seconds are shown. From 3600
// up, hours and minutes are shown and seconds are dropped: 90061 seconds is 25 h 1 min 1 s, shown
// as 25 hours 1 minute. For 1000000000000 seconds, the remainder after 277777777 hours is 2800 s,
// which shows as 46 minutes.
TEST(FormatDuration, UsesHoursMinutesOrSecondsAndNothingForNegativeTimes) {
  struct {
    int64_t m_Seconds;
    std::u16string_view m_Text;
  } const cases[] = {
      {3599, u"59分59秒"}, {3600, u"1時間0分"}, {59, u"59秒"},         {0, u"0秒"},
      {-1, u""},           {60, u"1分0秒"},     {90061, u"25時間1分"}, {1000000000000, u"277777777時間46分"},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatDuration(item.m_Seconds), item.m_Text) << item.m_Seconds;
}

// Dots on the left pad the duration to twelve columns, where each wide character takes two.
// "1000時間10分" is 4 + 4 + 2 + 2 = 12 columns and gets no dots. A text of 13 columns, like the
// 100000-hour case, is neither padded nor cut. A start of 0 shows zero seconds; an end before the
// start shows only dots.
TEST(FormatElapsedLeader, FillsTwelveColumnsWithDots) {
  constexpr int64_t kStart = 1700000000;
  struct {
    int64_t m_End;
    int64_t m_Start;
    std::u16string_view m_Text;
  } const cases[] = {
      {kStart + 5, kStart, u".........5秒"},
      {kStart + 3900, kStart, u"....1時間5分"},
      {kStart + 100 * 3600 + 600, kStart, u".100時間10分"},
      {kStart + 1000 * 3600 + 600, kStart, u"1000時間10分"},
      {kStart + 10000 * 3600, kStart, u"10000時間0分"},
      {kStart + 100000 * 3600, kStart, u"100000時間0分"},
      {kStart + 5, 0, u".........0秒"},
      {kStart - 5, kStart, u"............"},
  };
  for (const auto& item : cases) EXPECT_EQ(FormatElapsedLeader(item.m_End, item.m_Start, 0), item.m_Text);
  // A phase that has not ended counts up to now.
  EXPECT_EQ(FormatElapsedLeader(0, kStart, kStart + 61), u"......1分1秒");
}

// The result is the percent truncated, plus its tenth digit: 1/3 gives 33 and 3, and 2/3 gives 66
// and 6. A zero total gives 0 when nothing is done and 100 otherwise. Done is clamped to the range
// 0 to total. kMax/2 out of kMax gives 49 and 9, so the scaling does not overflow.
TEST(ProgressPercent, ClampsDoneAndNeverDividesByZero) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct {
    int64_t m_Done;
    int64_t m_Total;
    int64_t m_Whole;
    int64_t m_Tenth;
  } const cases[] = {
      {3, 10, 30, 0}, {1, 3, 33, 3},    {2, 3, 66, 6},           {0, 0, 0, 0},         {5, 0, 100, 0},
      {-4, 10, 0, 0}, {15, 10, 100, 0}, {kMax / 2, kMax, 49, 9}, {kMax, kMax, 100, 0},
  };
  for (const auto& item : cases) {
    const CProgressPercent percent = ProgressPercent(item.m_Done, item.m_Total);
    EXPECT_EQ(percent.m_Whole, item.m_Whole) << item.m_Done << "/" << item.m_Total;
    EXPECT_EQ(percent.m_Tenth, item.m_Tenth) << item.m_Done << "/" << item.m_Total;
  }
}

// In the existing comment's numbers, the naive remaining time is 60 × (10 − 3) / 3 = 140. Scaling
// by 12/10 gives 168 seconds, shown as 2 minutes 48 seconds.
TEST(RemainingTime, ShowsTheAverageOfThirtyEstimatesOnTheThirtiethCall) {
  constexpr int64_t kStart = 1700000000;
  CRemainingTimeEstimate estimate;
  // 3 of 10 after 60 seconds: naive remaining 140 seconds, scaled by (15 - 3) / 10.
  for (int call = 1; call < 30; ++call) EXPECT_EQ(estimate.Estimate(3, 10, kStart, kStart + 60), u"-") << call;
  EXPECT_EQ(estimate.Estimate(3, 10, kStart, kStart + 60), u"2分48秒");
  // The average holds until the next thirty calls are complete.
  for (int call = 1; call < 30; ++call) EXPECT_EQ(estimate.Estimate(5, 10, kStart, kStart + 100), u"2分48秒");
  // 5 of 10 after 100 seconds: 100 × 10 / 10 = 100.
  EXPECT_EQ(estimate.Estimate(5, 10, kStart, kStart + 100), u"1分40秒");
}

// The thirtieth call carries a new phase start, so it gives "-" instead of the average. Calls with
// nothing done, or with a zero total, also give "-".
TEST(RemainingTime, NewPhaseStartsOverAndNothingDoneShowsADash) {
  constexpr int64_t kStart = 1700000000;
  CRemainingTimeEstimate estimate;
  for (int call = 0; call < 29; ++call) estimate.Estimate(3, 10, kStart, kStart + 60);
  EXPECT_EQ(estimate.Estimate(3, 10, kStart + 1, kStart + 61), u"-");
  EXPECT_EQ(estimate.Estimate(0, 10, kStart + 1, kStart + 60), u"-");
  EXPECT_EQ(estimate.Estimate(3, 0, kStart + 1, kStart + 60), u"-");
  std::u16string text;
  for (int call = 1; call < 30; ++call) text = estimate.Estimate(3, 10, kStart + 1, kStart + 61);
  EXPECT_EQ(text, u"2分48秒");
}

// One of 1e12 after 1e6 seconds gives a remaining time near 1e18 seconds. Scaling that by 14/10 by
// multiplying first would pass the int64 range. The test only asks for hours text with a leading
// digit from 1 to 9, so no minus sign. Done above total gives "-".
TEST(RemainingTime, HugeCountsDoNotOverflowAndDoneAboveTotalGivesNoNegativeTime) {
  constexpr int64_t kStart = 1700000000;
  CRemainingTimeEstimate huge;
  std::u16string text;
  for (int call = 0; call < 30; ++call) text = huge.Estimate(1, 1000000000000, kStart, kStart + 1000000);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(text.front() >= u'1' && text.front() <= u'9') << lv::Utf16ToUtf8(text);
  EXPECT_NE(text.find(u"時間"), std::u16string::npos);

  CRemainingTimeEstimate over;
  for (int call = 0; call < 30; ++call) text = over.Estimate(12, 10, kStart, kStart + 60);
  EXPECT_EQ(text, u"-");
}

// The phase start here differs from the other tests', so the shared estimate begins a new count,
// and thirty calls give the same 2 minutes 48 seconds as the local estimate.
TEST(RemainingTime, ProcessWideEstimateKeepsItsStateAcrossCalls) {
  constexpr int64_t kPhase = 1600000123;
  std::u16string text;
  for (int call = 0; call < 30; ++call) text = EstimateRemainingTime(3, 10, kPhase, kPhase + 60);
  EXPECT_EQ(text, u"2分48秒");
}

// Each separator ends its part, followed by a CR and one more blank of indent for each level. "/"
// has no part after it and stays as it is; an empty path stays empty.
TEST(FormatPathTree, IndentsEachFolderOneBlankDeeper) {
  EXPECT_EQ(FormatPathTree(u"C:/a/b"), u"C:/\r a/\r  b");
  EXPECT_EQ(FormatPathTree(u"/home/user/docs/a.txt"), u"/home/\r user/\r  docs/\r   a.txt");
  EXPECT_EQ(FormatPathTree(u"/"), u"/");
  EXPECT_EQ(FormatPathTree(u""), u"");
}

// A path with no separator is cut at 4001 units, the first length above 4000. The slash-heavy path
// adds a growing indent per part and stops after the part that crosses 4000, so its length stays
// between 4000 and 4200.
TEST(FormatPathTree, StopsOnceTheTextPasses4000Characters) {
  EXPECT_EQ(FormatPathTree(std::u16string(5000, u'a')), std::u16string(4001, u'a'));
  const std::u16string deep = FormatPathTree(std::u16string(u"/x") + std::u16string(3000, u'/'));
  EXPECT_GT(deep.size(), 4000u);
  EXPECT_LT(deep.size(), 4200u);
}

}  // namespace
