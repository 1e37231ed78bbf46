// The file list and the panes take text up to their limit, never half of a
// surrogate pair.
#include "mainwindow/model/text_limit.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLimit, TextFitsBehindWhatIsHeld_ASurrogatePairIsNeverCut) {
  struct CCase {
    std::u16string_view m_Text;
    size_t m_Held;
    std::u16string_view m_Fits;
  };
  const CCase cases[] = {
      {u"abcd", 0, u"abcd"},       {u"abcd", 6, u"abcd"},      {u"abcd", 7, u"abc"},
      {u"abcd", 10, u""},          {u"abcd", 15, u""},         {u"ab\U0001F600", 6, u"ab\U0001F600"},
      {u"ab\U0001F600", 7, u"ab"}, {u"a\U0001F600b", 8, u"a"},
  };
  for (const CCase& c : cases) EXPECT_EQ(TextWithinLimit(c.m_Text, c.m_Held, 10), c.m_Fits) << c.m_Held;
  EXPECT_EQ(TextWithinLimit(u"x", kTextControlLimit - 1).size(), 1u);
  EXPECT_EQ(TextWithinLimit(u"xy", kTextControlLimit - 1).size(), 1u);
}

}  // namespace
