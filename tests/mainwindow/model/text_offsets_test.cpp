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

TEST(TextOffsetsTest, PositionsInScannedLines_WalkEachLineFromItsStart) {
  // "aé𠮷z" at offset 10, byte 100; "x" of a later line at offset 20, byte
  // 200 (the text between them was not read).
  const std::vector<CScanLine> lines = {{10, u"a\u00E9\U00020BB7z"}, {20, u"x"}};
  struct CCase {
    int32_t m_Offset;
    int32_t m_Position;
  };
  const std::vector<CCase> cases = {{10, 100},
                                    {11, 101},
                                    {12, 103},
                                    {13, 103} /* inside the pair: before it */,
                                    {14, 107},
                                    {15, 108},
                                    {17, -1} /* not read */,
                                    {20, 200},
                                    {21, 201},
                                    {22, -1} /* beyond every line */};
  std::vector<int32_t> offsets;
  for (const CCase& sample : cases) offsets.push_back(sample.m_Offset);
  const std::vector<int32_t> positions = PositionsInScannedLines(lines, {100, 200}, offsets);
  ASSERT_EQ(positions.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(positions[i], cases[i].m_Position) << cases[i].m_Offset;
}

}  // namespace
