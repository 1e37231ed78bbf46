/*
 * These tests check where ComputeHitSelection puts the selection for a result row of each search
 * kind. They also check how FocusScrollLines scrolls a pane so the hit line lands a set number of
 * lines below its top, or in the middle of a pane too short for that.
 */
#include "mainwindow/model/hit_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/wild_matcher.h"
#include "search/search_state.h"

namespace {

struct CSelectionCase {
  const char* m_Name;
  CHitRow m_Row;
  int32_t m_Start;
  int32_t m_End;
  int32_t m_ScrollTo;
};

// A keyword row selects the first match in its text, plus the row's offset: Key at 2 of "a Key and
// key" gives 42 to 45. Whole words skip keys and take key at 5. Heat map rows read start 12 and
// length 5 from 0012/0005, giving 112 to 117. A text without the search text selects an empty
// range at the offset, and a row without a line number counts from 0.
TEST(HitSelectionTest, SelectsTheHitOfTheRowAndScrollsToItsLine) {
  const std::vector<CSelectionCase> cases = {
      {"keyword: the first match of the search text, without case",
       {SEARCH_KEYWORD, 3, u"a Key and key", 40, u"key", 2, u""},
       42,
       45,
       40},
      {"one key: whole words only", {SEARCH_KEYWORD, 3, u"keys key", 40, u"key", 1, u""}, 45, 48, 40},
      {"date heat map: start and length of the row's text",
       {SEARCH_DATE_HEATMAP, 2, u"x", 100, u"", 0, u"0012/0005"},
       112,
       117,
       100},
      {"body heat map", {SEARCH_BODY_HEATMAP, 2, u"x", 100, u"", 0, u"0000/0010"}, 100, 110, 100},
      {"variant: where *text* matches", {SEARCH_VARIANT, 1, u"the colour", 0, u"COL", 0, u""}, 4, 7, 0},
      {"a reloaded line without the search text selects nothing",
       {SEARCH_KEYWORD, 7, u"changed since", 60, u"key", 2, u""},
       60,
       60,
       60},
      {"a variant line without a match selects nothing",
       {SEARCH_VARIANT, 7, u"changed", 60, u"xyz", 0, u""},
       60,
       60,
       60},
      {"no line number: from the start of the text", {SEARCH_KEYWORD, 0, u"", 60, u"key", 2, u""}, 0, 3, 0},
  };
  const CWildMatcher matcher;
  for (const CSelectionCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    const CHitSelection selection = ComputeHitSelection(sample.m_Row, matcher);
    EXPECT_EQ(selection.m_Start, sample.m_Start);
    EXPECT_EQ(selection.m_End, sample.m_End);
    EXPECT_EQ(selection.m_ScrollTo, sample.m_ScrollTo);
  }
}

TEST(HitSelectionTest, FocusOffsetFourPutsTheHitOnTheFifthVisibleLine) {
  EXPECT_EQ(FocusScrollLines(30, 4, 0, 20), 26);
  EXPECT_EQ(FocusScrollLines(30, 4, 40, 20), -14);
  EXPECT_EQ(FocusScrollLines(2, 4, 0, 20), -2);
}

// The hit line's place among the lines a pane shows, from the top (0), for
// panes of 0 to 10 whole lines: the offset where it fits, else the middle.
TEST(HitSelectionTest, PaneTooShortForTheOffset_ShowsTheHitInItsMiddle) {
  const int32_t hitLine = 30;
  const int32_t firstVisibleLine = 10;
  struct CCase {
    int32_t m_FocusOffset;
    int32_t m_ShownLines;
    int32_t m_LinesFromTop;
  };
  // With offset 4 and fewer than five lines, the hit takes the middle line, (lines - 1) / 2: 3 or
  // 4 lines give 1, and 9 lines at offset 9 give 4. A negative offset puts the hit at the top.
  const CCase cases[] = {
      {4, 0, 0}, {4, 1, 0}, {4, 2, 0},  {4, 3, 1}, {4, 4, 1}, {4, 5, 4},  {4, 6, 4}, {4, 7, 4},
      {4, 8, 4}, {4, 9, 4}, {4, 10, 4}, {0, 1, 0}, {0, 3, 0}, {9, 10, 9}, {9, 9, 4}, {-2, 5, 0},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.m_FocusOffset << ", " << c.m_ShownLines << " lines");
    const int32_t top = firstVisibleLine + FocusScrollLines(hitLine, c.m_FocusOffset, firstVisibleLine, c.m_ShownLines);
    EXPECT_EQ(hitLine - top, c.m_LinesFromTop);
    if (c.m_ShownLines > 0) {
      EXPECT_LT(hitLine - top, c.m_ShownLines) << "the hit in view";
    }
  }
}

}  // namespace
