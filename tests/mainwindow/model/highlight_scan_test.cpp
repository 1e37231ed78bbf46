#include "mainwindow/model/highlight_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/wild_matcher.h"
#include "platform/utf16.h"

// Found by argument-dependent lookup: the run lives in the global namespace.
static std::ostream& operator<<(std::ostream& out, const CHighlightRun& run) {
  return out << "{" << run.m_Start << "+" << run.m_Length << " slot " << run.m_Slot << "}";
}

namespace {

CMarkSlot Plain(std::u16string pattern, int32_t wholeWord = 0) {
  return CMarkSlot{pattern, 0, wholeWord, 0, CompileSlotPattern(pattern)};
}

CMarkSlot Regex(std::u16string pattern) { return CMarkSlot{pattern, 0, 0, 1, CompileSlotPattern(pattern)}; }

struct CScanCase {
  const char* m_Name;
  std::vector<CScanLine> m_Lines;
  int32_t m_VisibleCount;
  bool m_BottomUp;
  std::array<CMarkSlot, kHighlightSlotCount> m_Slots;
  std::vector<CHighlightRun> m_Expected;
};

TEST(HighlightScanTest, MarksTheMatchesOfTheVisibleLines) {
  const std::vector<CScanCase> cases = {
      {"every match of each slot", {{10, u"ab ab b"}}, 1, false, {Plain(u"ab"), Plain(u"")}, {{10, 2, 0}, {13, 2, 0}}},
      {"a later slot wins a shared character",
       {{0, u"abc"}},
       1,
       false,
       {Plain(u"ab"), Plain(u"bc")},
       {{0, 1, 0}, {1, 2, 1}}},
      {"only the visible lines", {{0, u"a"}, {3, u"a"}}, 1, false, {Plain(u"a")}, {{0, 1, 0}}},
      {"a word broken by wrapping is marked in both parts",
       {{0, u"xxfo"}, {4, u"oyy"}},
       1,
       false,
       {Plain(u"foo")},
       {{2, 3, 0}}},
      {"the continuation's own scan adds nothing", {{0, u"xxfo"}, {4, u"oyy"}}, 2, false, {Plain(u"foo")}, {{2, 3, 0}}},
      {"no match across a line end", {{0, u"xxfo"}, {6, u"oyy"}}, 2, false, {Plain(u"foo")}, {}},
      {"a match starting in the next line is left to it", {{0, u"xx"}, {2, u"foo"}}, 1, false, {Plain(u"foo")}, {}},
      {"top-down: the next line's slot wins the broken word's end",
       {{0, u"xxab"}, {4, u"cd"}},
       2,
       false,
       {Plain(u"abc"), Plain(u"c")},
       {{2, 2, 0}, {4, 1, 1}}},
      {"bottom-up: the broken word's slot wins",
       {{0, u"xxab"}, {4, u"cd"}},
       2,
       true,
       {Plain(u"abc"), Plain(u"c")},
       {{2, 3, 0}}},
      {"whole words", {{0, u"cat concat cat"}}, 1, false, {Plain(u"cat", 1)}, {{0, 3, 0}, {11, 3, 0}}},
      {"expressions", {{0, u"abbcb"}}, 1, false, {Regex(u"b+")}, {{1, 2, 0}, {4, 1, 0}}},
      {"an invalid expression in slot 0 ends the line's slots", {{0, u"a("}}, 1, false, {Regex(u"("), Plain(u"a")}, {}},
  };
  const CWildMatcher tables;
  for (const CScanCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CRegexBudget budget{kScanExpressionSteps};
    EXPECT_EQ(
        ScanVisibleLines(sample.m_Lines, sample.m_VisibleCount, sample.m_BottomUp, sample.m_Slots, &tables, budget),
        sample.m_Expected);
  }
}

TEST(HighlightScanTest, WithoutCharacterTablesOnlyExpressionsMark) {
  CRegexBudget budget{kScanExpressionSteps};
  EXPECT_EQ(ScanVisibleLines({{0, u"ab"}}, 1, false, {Plain(u"a"), Regex(u"b")}, nullptr, budget),
            (std::vector<CHighlightRun>{{1, 1, 1}}));
}

// An expression the engine gives up on in a line (too complex for it, or a
// lone surrogate in the text) marks nothing more there; the plain rows after
// it still mark the line, and the expression tries again in the next one.
TEST(HighlightScanTest, ExpressionTheEngineGivesUpOnStopsOnlyItself_ThePlainRowsMarkTheLine) {
  struct CGiveUpCase {
    const char* m_Name;
    std::vector<CScanLine> m_Lines;
    const char16_t* m_Expression;
    std::vector<CHighlightRun> m_Expected;
  };
  std::vector<CGiveUpCase> cases;
  {
    // Runs of 'a' that make the alternation backtrack past the engine's
    // own limit, each followed by " x".
    CGiveUpCase complex{"too complex for the engine", {}, u"(a|aa)*b", {}};
    int32_t start = 0;
    for (int32_t n = 0; n < 20; ++n) {
      const std::u16string text = std::u16string(n % 2 == 0 ? 28 : 32, u'a') + u" x";
      complex.m_Lines.push_back({start, text});
      complex.m_Expected.push_back({start + static_cast<int32_t>(text.size()) - 1, 1, 1});
      start += static_cast<int32_t>(text.size()) + 1;
    }
    cases.push_back(complex);
  }
  // A line read up to the length limit ends in a 4-byte character cut after
  // three bytes, which reads as lone surrogates.
  cases.push_back({"a lone surrogate in the line",
                   {{0, lv::Utf8ToUtf16("y x \xF0\x9F\x98")}, {10, u"y x"}},
                   u"y",
                   {{0, 1, 0}, {2, 1, 1}, {10, 1, 0}, {12, 1, 1}}});
  const CWildMatcher tables;
  for (const CGiveUpCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CRegexBudget budget{kScanExpressionSteps};
    const int32_t count = static_cast<int32_t>(sample.m_Lines.size());
    EXPECT_EQ(
        ScanVisibleLines(sample.m_Lines, count, false, {Regex(sample.m_Expression), Plain(u"x")}, &tables, budget),
        sample.m_Expected);
    EXPECT_FALSE(budget.IsSpent()) << "the engine gave up before the budget was spent";
  }
}

TEST(HighlightScanTest, AnExpressionStopsAtTheBudget_ThePlainRowsKeepMarkingEveryLine) {
  // A full pane of the longest lines read: "x ab " and a run of 'a' without
  // a 'b', which a*b walks in vain line after line until the budget is spent.
  constexpr int32_t kLineCount = 500;
  std::vector<CScanLine> lines;
  for (int32_t n = 0; n < kLineCount; ++n)
    lines.push_back({n * (kScanLineLimit + 2), u"x ab " + std::u16string(kScanLineLimit - 5, u'a')});
  const CWildMatcher tables;
  // The expression row first, then in the middle: a plain row before it and
  // one after it.
  for (const int32_t expressionSlot : {0, 1}) {
    SCOPED_TRACE(expressionSlot);
    const int32_t xSlot = expressionSlot == 0 ? 1 : 0;
    constexpr int32_t kBlankSlot = 2;
    std::array<CMarkSlot, kHighlightSlotCount> slots;
    slots[expressionSlot] = Regex(u"a*b");
    slots[xSlot] = Plain(u"x");
    slots[kBlankSlot] = Plain(u" ");
    CRegexBudget budget{kScanExpressionSteps};
    const std::vector<CHighlightRun> runs = ScanVisibleLines(lines, kLineCount, false, slots, &tables, budget);

    EXPECT_TRUE(budget.IsSpent());
    EXPECT_LE(budget.m_Steps, kScanExpressionSteps);
    const auto marked = [&](int32_t offset, int32_t length, int32_t slot) {
      return std::count(runs.begin(), runs.end(), CHighlightRun{offset, length, slot}) == 1;
    };
    EXPECT_TRUE(marked(lines.front().m_Start + 2, 2, expressionSlot)) << "the expression's match before the run";
    EXPECT_FALSE(marked(lines.back().m_Start + 2, 2, expressionSlot)) << "the budget is spent long before";
    int32_t linesWithPlainMarks = 0;
    for (const CScanLine& line : lines) {
      if (marked(line.m_Start, 1, xSlot) && marked(line.m_Start + 1, 1, kBlankSlot) &&
          marked(line.m_Start + 4, 1, kBlankSlot))
        ++linesWithPlainMarks;
    }
    EXPECT_EQ(linesWithPlainMarks, kLineCount) << "the plain rows mark every line, before and after the expression";
  }
}

}  // namespace
