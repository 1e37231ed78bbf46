#include "mainwindow/model/text_offsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextOffsetsTest, CountsASurrogatePairAsTwoUnitsOfFourBytes) {
  const std::string text = "a\xC3\xA9\xE3\x81\x82\xF0\xA0\xAE\xB7z";  // a é あ 𠮷 z
  EXPECT_EQ(Utf16LengthOfUtf8(text), 6);
  struct CCase {
    int32_t m_Units;
    int32_t m_Bytes;
  };
  for (const CCase& sample : std::vector<CCase>{{0, 0}, {1, 1}, {2, 3}, {3, 6}, {4, 6}, {5, 10}, {6, 11}, {9, 11}}) {
    SCOPED_TRACE(sample.m_Units);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, sample.m_Units), sample.m_Bytes);
  }
  EXPECT_EQ(Utf16LengthOfUtf8(std::string_view(text).substr(0, 10)), 5);
}

}  // namespace
