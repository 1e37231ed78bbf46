// The search history: stamps cut off again, padding by length and width,
// the order of entries as texts are added, and the stepping through them.
#include "search/search_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf16.h"
#include "search/search_state.h"

namespace {

// Converts calendar values to std::tm's encoding, years counted from 1900 and months from zero:
// TimeOf(2024, 5, 6, ...) sets tm_year 124 and tm_mon 4. All other fields stay zero.
std::tm TimeOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// Every unit 6 pixels wide.
int32_t SixPixelsEach(std::u16string_view text) { return static_cast<int32_t>(text.size()) * 6; }

// A stamp is the last 22 characters: three blanks, then "yyyy/mm/dd hh:mm:ss". A tab and U+3000
// before it are cut as blanks too.
TEST(StripHistoryStamp, CutsOnlyAWellFormedStampAndTheBlanksBeforeIt) {
  struct CCase {
    std::u16string m_Entry;
    std::u16string m_Text;
  };
  const CCase cases[] = {
      {u"東京都   2024/05/06 07:08:09", u"東京都"},
      {u"alpha beta       \t   2031/12/31 23:59:59", u"alpha beta"},
      {u"   2024/05/06 07:08:09", u""},
      // Blanks inside the text stay; only those before the stamp go.
      {u"  lead   2024/05/06 07:08:09", u"  lead"},
      {u"全角空白\u3000   2024/05/06 07:08:09", u"全角空白"},
      // Not a stamp: a wrong character at one of the fixed places.
      {u"x   1999/05/06 07:08:09", u"x   1999/05/06 07:08:09"},
      {u"x   2024-05-06 07:08:09", u"x   2024-05-06 07:08:09"},
      {u"x   2024/05/06T07:08:09", u"x   2024/05/06T07:08:09"},
      {u"x   2024/05/06 07.08.09", u"x   2024/05/06 07.08.09"},
      {u"x  2024/05/06 07:08:09", u"x  2024/05/06 07:08:09"},  // 21 characters of stamp
      {u"plain text", u"plain text"},
      {u"", u""},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(StripHistoryStamp(c.m_Entry), c.m_Text) << lv::Utf16ToUtf8(c.m_Entry);
  }
}

TEST(MakeHistoryEntry, PadsTowards70CharactersOr400PixelsThenStamps) {
  const std::tm time = TimeOf(2024, 5, 6, 7, 8, 9);
  const std::u16string stamp = u"   2024/05/06 07:08:09";
  struct CCase {
    std::u16string m_Text;
    int32_t m_UnitWidth;
    size_t m_Blanks;
  };
  // Blanks are added until the entry reaches 70 units or its width passes 400 pixels. At 6 pixels
  // each, "abc" stops at 67 units (402 pixels, 64 blanks); at 66 units the width is 396, not yet
  // past 400.
  const CCase cases[] = {
      {u"abc", 1, 67},                   // narrow: blanks up to 70 characters
      {u"abc", 6, 64},                   // 6 pixels each: stops past 400 pixels (67 units)
      {std::u16string(69, u'x'), 1, 1},  // one short of 70
      {std::u16string(70, u'x'), 1, 0},  // 70 and longer get none
      {std::u16string(90, u'x'), 1, 0},
      {std::u16string(69, u'x'), 100, 1},  // already wider than 400: still one blank
      {u"", 1, 70},
  };
  for (const CCase& c : cases) {
    // Each case's unit width scales the length, standing in for a measured display width.
    const auto width = [&c](std::u16string_view text) { return static_cast<int32_t>(text.size()) * c.m_UnitWidth; };
    const std::u16string entry = MakeHistoryEntry(c.m_Text, time, width);
    EXPECT_EQ(entry, c.m_Text + std::u16string(c.m_Blanks, u' ') + stamp) << lv::Utf16ToUtf8(c.m_Text);
    // Stripping the stamp from any padded entry gives back exactly the text.
    EXPECT_EQ(StripHistoryStamp(entry), c.m_Text);
  }
}

class SearchHistoryTest : public ::testing::Test {
 protected:
  // Every add uses the fixture's current m_Time and six-pixel widths.
  bool Add(std::u16string_view text) { return AddSearchHistory(m_History, text, m_Time, SixPixelsEach); }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const std::u16string& entry : m_History) {
      // The history can hold empty slots; these are skipped, so Texts lists only real entries,
      // newest first.
      if (!entry.empty()) texts.push_back(StripHistoryStamp(entry));
    }
    return texts;
  }
  CSearchHistory m_History;
  std::tm m_Time = TimeOf(2024, 5, 6, 7, 8, 9);
};

TEST_F(SearchHistoryTest, NewTextsGoToTheFront_AKnownTextMovesThereWithoutADuplicate) {
  EXPECT_TRUE(Add(u"alpha"));
  EXPECT_TRUE(Add(u"beta"));
  EXPECT_TRUE(Add(u"gamma"));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"gamma", u"beta", u"alpha"}));
  m_Time = TimeOf(2025, 1, 2, 3, 4, 5);
  EXPECT_TRUE(Add(u"alpha"));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"alpha", u"gamma", u"beta"}));
  // The moved entry carries the time of the latest add, not its first stamp.
  EXPECT_EQ(m_History[0].substr(m_History[0].size() - kHistoryStampLength), u"   2025/01/02 03:04:05");
}

TEST_F(SearchHistoryTest, The201stDistinctTextDropsTheOldest) {
  for (int i = 0; i < 201; ++i) ASSERT_TRUE(Add(u"key" + lv::AsciiToUtf16(std::to_string(i))));
  const std::vector<std::u16string> texts = Texts();
  // After 201 distinct adds, kKeyHistoryCount texts remain: key0, the oldest, is gone and key1 is
  // now last.
  ASSERT_EQ(texts.size(), kKeyHistoryCount);
  EXPECT_EQ(texts.front(), u"key200");
  EXPECT_EQ(texts.back(), u"key1");
}

TEST_F(SearchHistoryTest, EmptyTextSeparatorAndEntryZeroItselfAddNothing) {
  ASSERT_TRUE(Add(u"alpha"));
  const CSearchHistory before = m_History;
  EXPECT_FALSE(Add(u""));
  EXPECT_FALSE(Add(kHistorySeparator));
  // A whole stamped entry, passed back as text, is refused like the empty text and the separator;
  // each refused add returns false.
  EXPECT_FALSE(Add(m_History[0]));
  EXPECT_EQ(m_History, before);
}

TEST_F(SearchHistoryTest, StepsMoveThroughTheEntriesAndStopAtBothEnds) {
  for (const char16_t* text : {u"oldest", u"middle", u"newest"}) ASSERT_TRUE(Add(text));
  struct CStep {
    int32_t m_Key;
    int32_t m_Position;
    std::u16string m_Text;  // empty: the step searches nothing new
  };
  // From "not stepping" (-1): down is older, up is newer.
  const CStep steps[] = {
      {KEYSTEP_DOWN, 0, u"newest"}, {KEYSTEP_DOWN, 1, u"middle"}, {KEYSTEP_DOWN, 2, u"oldest"},
      {KEYSTEP_DOWN, 2, u"oldest"},  // entry 3 is empty: back to 2
      {KEYSTEP_UP, 1, u"middle"},   {KEYSTEP_UP, 0, u"newest"},   {KEYSTEP_UP, 0, u"newest"},
  };
  // Position -1 means no step taken yet. The first down step goes to 0, the newest entry. Down at
  // entry 2 stays at 2 because entry 3 is empty, and up at 0 stays at 0.
  int32_t position = -1;
  for (const CStep& step : steps) {
    const CHistoryStep result = StepSearchHistory(m_History, position, step.m_Key);
    EXPECT_EQ(position, step.m_Position);
    EXPECT_TRUE(result.m_Found);
    EXPECT_EQ(result.m_SearchText, step.m_Text);
    // The caption wraps the text in full-width parentheses after the label.
    EXPECT_EQ(result.m_Caption, u"検索文字列（" + step.m_Text + u"）");
  }
}

TEST_F(SearchHistoryTest, StepInAnEmptyHistoryFindsNothing) {
  int32_t position = -1;
  const CHistoryStep result = StepSearchHistory(m_History, position, KEYSTEP_DOWN);
  // Even in an empty history the step moves the position to 0, though nothing is found there.
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(result.m_Found);
  EXPECT_EQ(result.m_SearchText, u"");
}

}  // namespace
