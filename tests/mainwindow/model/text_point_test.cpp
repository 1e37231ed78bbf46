// The line and column of an offset of the view text (lines ended by CR LF),
// as 編集 hands them to the editor.
#include "mainwindow/model/text_point.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TextPoint, OffsetsOfAViewText_GiveTheirLineAndColumn) {
  // "ab\r\n" "\r\n" "xyz\r\n": lines at 0, 4 and 6, the text 11 units long.
  const std::vector<int32_t> starts = {0, 4, 6, 11};
  struct CCase {
    int32_t m_Offset;
    CTextPoint m_Point;
  };
  const CCase cases[] = {
      {0, {0, 0}}, {1, {0, 1}},  {2, {0, 2}},  {4, {1, 0}},  {6, {2, 0}},
      {8, {2, 2}}, {11, {3, 0}}, {50, {3, 0}}, {-3, {0, 0}},
  };
  for (const CCase& c : cases) EXPECT_EQ(TextPointOfOffset(starts, c.m_Offset), c.m_Point) << c.m_Offset;
  EXPECT_EQ(TextPointOfOffset({}, 5), CTextPoint{});
}

}  // namespace
