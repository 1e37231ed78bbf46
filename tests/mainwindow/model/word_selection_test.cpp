#include "mainwindow/model/word_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/wild_matcher.h"

namespace {

struct CWordCase {
  const char* m_Name;
  int32_t m_Caret;  // column in the line
  CTextRange m_Expected;
};

TEST(WordSelectionTest, SelectsTheCaretsRunOfOneClassOrTheWholeLine) {
  const CWildMatcher tables;                                   // builds the character tables
  const std::u16string_view line = u"abc 日本語テキスト def";  // at offset 100
  const std::vector<CWordCase> cases = {
      {"inside a run of Japanese text", 6, {104, 111}},
      {"inside an ASCII word", 13, {112, 115}},
      {"between a blank and Japanese text", 4, {100, 115}},
      {"at the line start", 0, {100, 115}},
      {"at the line end", 15, {100, 115}},
  };
  for (const CWordCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    EXPECT_EQ(WordSelectionAtCaret(line, 100, 100 + sample.m_Caret, 100 + sample.m_Caret), sample.m_Expected);
  }
  // A line far longer than a message buffer is read whole.
  const std::u16string longLine = std::u16string(40000, u'x') + u" tail";
  EXPECT_EQ(WordSelectionAtCaret(longLine, 0, 40002, 40002), (CTextRange{40001, 40005}));
}

}  // namespace
