/*
 * Checks TintColor on a table of cases. Channels whose bit is set in the mask (1, 2 and 4 for the
 * three MakeColorRef arguments in order) stay as they are, and the others are recomputed from the
 * divisor.
 */
#include "mainwindow/model/tint_color.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CTintCase {
  const char* m_Name;
  CColorRef m_Color;
  int32_t m_Divisor;
  int32_t m_Mask;
  CColorRef m_Expected;
};

TEST(TintColorTest, TintsTheChannelsOutsideTheMaskByTheDivisor) {
  const CColorRef white = MakeColorRef(255, 255, 255);
  const CColorRef black = MakeColorRef(0, 0, 0);
  // With divisor 300 a channel of 255 becomes 135 and a channel of 0 becomes 50. Divisor 100 gives
  // 405, of which only the low 8 bits, 149, remain. Divisors outside 100 to 1,000 act as 100.
  const std::vector<CTintCase> cases = {
      {"slot 0 default on white", white, 300, 1, MakeColorRef(255, 135, 135)},
      {"slot 1 default on white", white, 300, 2, MakeColorRef(135, 255, 135)},
      {"slot 2 default on white", white, 300, 4, MakeColorRef(135, 135, 255)},
      {"slot 0 default on black", black, 300, 1, MakeColorRef(0, 50, 50)},
      {"slot 1 default on black", black, 300, 2, MakeColorRef(50, 0, 50)},
      {"slot 2 default on black", black, 300, 4, MakeColorRef(50, 50, 0)},
      {"divisor 100 keeps the low 8 bits of 405", white, 100, 1, MakeColorRef(255, 149, 149)},
      {"divisor 1,200 counts as 100", white, 1200, 1, MakeColorRef(255, 149, 149)},
      {"divisor 99 counts as 100", white, 99, 1, MakeColorRef(255, 149, 149)},
      {"divisor 1,000 is used", white, 1000, 1, MakeColorRef(255, 40, 40)},
      {"mask 7 leaves the colour", MakeColorRef(12, 34, 56), 300, 7, MakeColorRef(12, 34, 56)},
      {"mask 0 tints all three channels", MakeColorRef(0, 150, 255), 300, 0, MakeColorRef(50, 100, 135)},
  };
  for (const CTintCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    EXPECT_EQ(TintColor(sample.m_Color, sample.m_Divisor, sample.m_Mask), sample.m_Expected);
  }
}

}  // namespace
