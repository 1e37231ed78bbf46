// Dates and body measurements found in texts: eras (each era's first year
// included), Western and numeric dates, the year context carried across
// lines, invalid dates, excluded text, and body figures in cm and inches.
#include "indexer/date_extraction.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "indexer/era_table.h"
#include "platform/utf16.h"

namespace {

using CRecord = std::array<int32_t, kDateRecordInts>;

// Lines as the document reader gives them: CR, LF and CR LF end a line; at
// and beyond the end of the text the address of its terminating 0.
class CTestText {
 public:
  // Records where each line starts; a lone CR, a lone LF or a CR LF pair each end one line. For
  // "a\r\nb" the starts become {0, 3} and then the sentinel 4, so GetLine(2) returns the
  // terminating 0.
  explicit CTestText(std::u16string text) : m_Text(std::move(text)) {
    size_t start = 0;
    for (size_t i = 0; i < m_Text.size(); ++i) {
      if (m_Text[i] == u'\r' || m_Text[i] == u'\n') {
        m_Starts.push_back(start);
        // Skipping the LF of a CR LF pair keeps the pair from counting as two breaks with an empty
        // line between them.
        if (m_Text[i] == u'\r' && i + 1 < m_Text.size() && m_Text[i + 1] == u'\n') ++i;
        start = i + 1;
      }
    }
    m_Starts.push_back(start);
    m_Starts.push_back(m_Text.size());
  }
  const char16_t* GetLine(int32_t n) const {
    // Clamping to the sentinel means a line number past the last line yields the empty string at
    // the terminator rather than reading out of range.
    size_t index = std::min<size_t>(n, m_Starts.size() - 1);
    return m_Text.c_str() + m_Starts[index];
  }

 private:
  std::u16string m_Text;
  std::vector<size_t> m_Starts;
};

// Runs the extractor line by line through the callback, then splits its flat integer buffer into
// fixed-size records in output order. Integer division drops a trailing partial record.
std::vector<CRecord> Extract(const std::u16string& text, const std::atomic<int32_t>* pStop = nullptr) {
  CTestText lines(text);
  CGrowBuffer records;
  // The lambda holds `lines` by reference, which is valid only because the extraction finishes
  // before `lines` goes out of scope.
  ExtractDatesFromLines([&](int32_t n) { return lines.GetLine(n); }, &records, pStop);
  std::vector<CRecord> result(records.GetIntCount() / kDateRecordInts);
  for (size_t i = 0; i < result.size(); ++i) {
    for (int f = 0; f < kDateRecordInts; ++f)
      result[i][f] = records.GetInt(static_cast<int32_t>(i) * kDateRecordInts + f);
  }
  return result;
}

// One table row. The name is streamed into the failure message so a failing row can be identified
// among the many that share one test.
struct CExtractCase {
  const char* m_Name;
  std::u16string m_Text;
  std::vector<CRecord> m_Expected;  // {kind, value, line, start, length}
};

// Uses EXPECT rather than ASSERT, so every row is checked and reported even after an earlier row
// fails.
void ExpectCases(const std::vector<CExtractCase>& cases) {
  for (const CExtractCase& c : cases) {
    EXPECT_EQ(Extract(c.m_Text), c.m_Expected) << c.m_Name;
  }
}

// Each date value is packed as year*10000 + month*100 + day. For "今日は平成10年12月31日です" the span
// starts after the three units of 今日は and covers the eleven units 平成10年12月31日, giving value
// 19981231. Years before the reference point are stored as 10000 minus the year, so 前100年 gives
// 9900 and 前元年 gives 9999. In those rows the span also takes in the leading blank.
TEST(DateExtraction, Dates_TableOfTexts_GiveExpectedRecords) {
  ExpectCases({
      {"era directly before the year", u"令和2年5月3日", {{1, 20200503, 0, 0, 8}}},
      {"first year of an era", u"令和元年5月1日", {{1, 20190501, 0, 0, 8}}},
      {"two-digit era year", u"今日は平成10年12月31日です", {{1, 19981231, 0, 3, 11}}},
      {"era with blanks before the year", u"昭和　50年 3月4日", {{1, 19750304, 0, 0, 11}}},
      {"Western year at the line start", u"2020年1月2日", {{1, 20200102, 0, 0, 8}}},
      {"slashes", u"2020/1/2", {{1, 20200102, 0, 0, 8}}},
      {"dots with zeros", u"2020.01.02", {{1, 20200102, 0, 0, 10}}},
      {"year below 1000 without 年", u"0999/1/2", {}},
      {"unknown prefix is a Western year", u"西暦999年1月2日", {{1, 9990102, 0, 0, 10}}},
      {"ASCII prefix is a Western year", u"AD2020年1月2日", {{1, 20200102, 0, 0, 11}}},
      {"bracketed numeric date is excluded", u"(2020/1/2)", {}},
      {"era date runs before the exclusion", u"日付(2020年1月2日)", {{1, 20200102, 0, 1, 11}}},
      {"date before the reference point", u" 前100年1月2日", {{1, 99000102, 0, 0, 10}}},
      {"calendar marker", u"ラ暦5年1月2日", {}},
      // "元" is year 1 of the calendar in force.
      {"first year of a calendar whose dates are not taken", u"イスラム暦元年1月1日", {}},
      {"first year of another such calendar", u"ユダヤ暦元年3月4日", {}},
      {"first year before the reference point", u" 前元年1月2日", {{1, 99990102, 0, 0, 8}}},
      {"first year after an ASCII prefix", u"AD元年1月2日", {{1, 10102, 0, 0, 8}}},
      {"first year after an unknown prefix", u"西暦元年1月2日", {{1, 10102, 0, 0, 8}}},
      {"full-width year", u"２０２０年1月2日", {{1, 20200102, 0, 0, 8}}},
      {"full-width year of five digits", u"２０２０２年1月2日", {}},
      {"month 13", u"令和2年13月1日", {}},
      {"day 32", u"2020/2/32", {}},
      {"year over 4000", u"令和4001年1月1日", {}},
      {"invalid month and day after a year context", u"令和2年5月3日 13月1日 2月32日", {{1, 20200503, 0, 0, 8}}},
      {"Japanese commas between dates",
       u"令和2年5月3日、令和3年1月1日",
       {{1, 20200503, 0, 0, 8}, {1, 20210101, 0, 9, 8}}},
      {"weekday in brackets after a date", u"昭和50年3月4日（月）", {{1, 19750304, 0, 0, 9}}},
  });
}

TEST(DateExtraction, YearContext_CarriedAcrossLines_DatesMonthDayTexts) {
  ExpectCases({
      {"era year then month-day", u"昭和50年\r\n3月4日", {{1, 19750304, 1, 0, 4}}},
      {"two-digit era year, context over an empty line", u"平成10年\n\n12月1日に", {{1, 19981201, 2, 0, 5}}},
      {"a year word clears the context", u"平成10年の記録\n12月1日", {}},
      {"first era year as context", u"令和元年\n5月1日", {{1, 20190501, 1, 0, 4}}},
      {"first year of a calendar whose dates are not taken clears the context",
       u"昭和50年\nイスラム暦元年\n3月4日",
       {}},
      {"first year after an unknown prefix clears the context", u"昭和50年\nその元年\n3月4日", {}},
      {"a recorded date sets the context",
       u"2020/1/2\n3月4日\n5月6日",
       {{1, 20200102, 0, 0, 8}, {1, 20200304, 1, 0, 4}, {1, 20200506, 2, 0, 4}}},
      {"holiday list clears the context", u"昭和50年\n祝祭日\n3月4日", {}},
      {"year words give no context", u"1990年代\n3月4日", {}},
      {"unknown prefix clears the context", u"昭和50年\n西暦2000年\n3月4日", {}},
      {"no context at the text start", u"3月4日", {}},
      {"braces between month and day are excluded first", u"令和2年\n3月{{0}}4日", {}},
  });
}

// Rows with a negative first year are skipped, as are names already in `seen`. 元年 must map to the
// row's first year. Year 12 must map to the first year plus 11: if the first year is 2019, 12年
// gives 2030.
TEST(DateExtraction, EveryEra_FirstAndLaterYears_GiveWesternYears) {
  std::set<std::u16string> seen;
  for (const CEraRow& row : EraTable()) {
    std::u16string name(row.m_Name);
    if (row.m_FirstYear < 0 || !seen.insert(name).second) continue;
    std::vector<CRecord> first = Extract(name + u"元年1月1日");
    ASSERT_EQ(first.size(), 1u) << lv::Utf16ToUtf8(name);
    EXPECT_EQ(first[0][DATEREC_VALUE], row.m_FirstYear * 10000 + 101) << lv::Utf16ToUtf8(name);
    std::vector<CRecord> later = Extract(name + u"12年3月4日");
    ASSERT_EQ(later.size(), 1u) << lv::Utf16ToUtf8(name);
    EXPECT_EQ(later[0][DATEREC_VALUE], (row.m_FirstYear + 11) * 10000 + 304) << lv::Utf16ToUtf8(name);
  }
  EXPECT_EQ(seen.size(), 249u);  // 254 rows less the five repeated names
}

// Body figures pack bust, waist and hip as three-digit groups: B85 W60 H88 gives 85*1000000 +
// 60*1000 + 88 = 85060088. The inch rows show the conversion truncating toward zero: 34 inches is
// 86.36 cm and becomes 86, 24 becomes 60, 35 becomes 88.
TEST(DateExtraction, BodyFigures_CentimetresAndInches_GiveExpectedRecords) {
  ExpectCases({
      {"B/W/H", u"B85 W60 H88", {{2, 85060088, 0, 0, 11}}},
      {"B/W/H in inches", u"B34 W24 H35 インチ", {{2, 86060088, 0, 0, 11}}},
      {"inch word too far away", u"B85 W60 H88 は何センチでもないインチ", {{2, 85060088, 0, 0, 11}}},
      {"label and dashes", u"3サイズ 85-60-88", {{2, 85060088, 0, 0, 13}}},
      {"label and differing long separators", u"3サイズ 85 - 60 / 88", {{2, 85060088, 0, 0, 17}}},
      {"one-character separator missing from the other", u"3サイズ 85-60/88", {}},
      {"Japanese commas as separators", u"スリーサイズ：85、60、88", {{2, 85060088, 0, 0, 15}}},
      {"trailing in converts", u"3サイズ 34-24-35in", {{2, 86060088, 0, 0, 15}}},
      {"four digits", u"B1234 W60 H88", {}},
      {"below 10", u"B09 W60 H88", {}},
      {"above 500", u"B501 W60 H88", {}},
      {"height is not a figure set", u"身長160 B85 W60 H88", {{2, 85060088, 0, 6, 11}}},
      {"words on three lines", u"バスト 85\nウエスト 60\nヒップ 88", {{2, 85060088, 2, 0, 6}}},
      {"hip one line too far", u"バスト 85\nウエスト 60\n\nヒップ 88", {}},
  });
}

// Inch figures are checked after converting: 400 inches are 1,016 cm, which
// would overflow the three digits of the packed value.
TEST(DateExtraction, InchFigures_OutOfRangeAfterConversion_AreDropped) {
  // The second row converts 40 inches to 101.6 cm, truncated to 101, which stays within range. In
  // the third row a hip of 300 inches, and a bust of 250, would both exceed 500 cm once converted,
  // so no record is expected.
  ExpectCases({
      {"converted bust over 500 cm", u"B400 W100 H300 インチ", {}},
      {"converted within range", u"B40 W24 H35 インチ", {{2, 101060088, 0, 0, 11}}},
      {"hip word in inches over range", u"バスト 250\nウエスト 100\nヒップ 300インチ", {}},
  });
}

// Judging by these calls, the second argument acts as the end of the figures, and positions[0] and
// positions[9] are offsets of inch markers. With the marker at 13, an end of 11 converts, while an
// end of 3 or 14 leaves the value unchanged.
TEST(DateExtraction, InchToCmFigures_ConvertsOnlyNearInchWord) {
  int32_t positions[10] = {13, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(InchToCmFigures(34024035, 11, positions), 86060088);
  EXPECT_EQ(InchToCmFigures(34024035, 3, positions), 34024035);   // "インチ" 9 units after the end
  EXPECT_EQ(InchToCmFigures(34024035, 14, positions), 34024035);  // "インチ" before the end
  // A marker held only in the last slot also converts, here with the figures ending at 15 and the
  // marker at 16.
  int32_t trailingIn[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
  EXPECT_EQ(InchToCmFigures(34024035, 15, trailingIn), 86060088);
  int32_t none[10] = {};
  EXPECT_EQ(InchToCmFigures(34024035, 11, none), 34024035);
}

TEST(DateExtraction, LoneSurrogate_LineStillScanned) {
  std::u16string text = u"x";
  text += char16_t(0xD800);
  text += u" 令和2年5月3日\n";
  text += char16_t(0xDC00);
  text += u"2020/1/2";
  EXPECT_EQ(Extract(text), (std::vector<CRecord>{{1, 20200503, 0, 3, 8}, {1, 20200102, 1, 1, 8}}));
}

// A line that drives a pattern past the matcher's bounds loses only that
// pattern on that line; the dates around it are still found.
TEST(DateExtraction, PathologicalLine_LaterLinesStillScanned) {
  std::u16string text = u"令和2年5月3日 ";
  for (int i = 0; i < 300; ++i) text += u" kg";
  text += u"\n身長";
  for (int i = 0; i < 500; ++i) text += u"身長";
  text += u"\n2020/1/2";
  EXPECT_EQ(Extract(text), (std::vector<CRecord>{{1, 20200503, 0, 0, 8}, {1, 20200102, 2, 0, 8}}));
}

// Dense lines of the longest length the scan lets through stay within the
// matcher's state and stack bounds for every pattern.
TEST(DateExtraction, DenseLongLines_AllPatternsWithinRegexBounds) {
  const std::u16string units[] = {
      u"令和2年5月3日、",
      u"2020/01/02 ",
      u"昭和50年3月4日（月）",
      u"B85 W60 H88 ",
      u"3サイズ 85-60-88cm ",
      u"バスト85 ウエスト60 ヒップ88 ",
      u"身長170cm 体重60kg ",
      u"12kg, ",
      u"1,234,567, ",
      u"(1)(2)",
      u"（注）",
      u"年月日",
      u"祝祭日",
      u"12-34-56 ",
      u"2020年代の",
      u"ラ暦1年",
      u"今日は晴れでした。",
      u"abc def 123 ",
      u"{{0}}",
      u"1月",
      u"全角　空白：",
      u"身長 170 cm, 体重 ",
  };
  // Each unit is repeated for as long as the line stays within 1,150 units, so the check runs on
  // the densest line of that unit that fits. A nonzero failure count would mean some pattern hit
  // the matcher's bounds.
  for (const std::u16string& unit : units) {
    std::u16string line;
    while (line.size() + unit.size() <= 1150) line += unit;
    EXPECT_EQ(CountDatePatternFailures(line), 0) << lv::Utf16ToUtf8(unit);
  }
  std::u16string labels;
  while (labels.size() < 1150) labels += u" kg";
  EXPECT_GT(CountDatePatternFailures(labels), 0);  // the confined case of the test above
}

TEST(DateExtraction, LongLine_CutAtWordBoundaryAfter1024Units) {
  // Cut at the blank at 1,039, the first non-word unit from 1,024 on.
  std::u16string text =
      u"2020/1/2 " + std::u16string(1030, u'a') + u" 令和2年5月3日 " + std::u16string(200, u'x') + u"\n";
  // One word over the whole range: cut at 1,150.
  text += std::u16string(1200, u'b') + u" 令和3年5月3日";
  EXPECT_EQ(Extract(text), (std::vector<CRecord>{{1, 20200102, 0, 0, 8}}));
  // At 1,109 units the line is not cut, so a date at offset 1,101 is still found.
  std::u16string shortText = std::u16string(1100, u'c') + u" 令和2年5月3日";  // not over 1,152 units
  EXPECT_EQ(Extract(shortText), (std::vector<CRecord>{{1, 20200503, 0, 1101, 8}}));
}

TEST(DateExtraction, StopFlag_EndsScanBeforeNextLine) {
  std::atomic<int32_t> stop{1};
  EXPECT_TRUE(Extract(u"令和2年5月3日", &stop).empty());
}

}  // namespace
