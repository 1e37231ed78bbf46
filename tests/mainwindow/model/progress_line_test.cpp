/*
 * Checks how ComputeProgressLine turns the counters {searched, search total, listed, listing
 * total} into two ends on a 600-pixel line, and how ProgressDashColor colours a dash by which end
 * it lies before.
 */
#include "mainwindow/model/progress_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CShapeCase {
  const char* m_Name;
  CProgressCounts m_Counts;
  bool m_Blank;
  int64_t m_SearchedEnd;
  int64_t m_ListedEnd;
};

// A zero total blanks the line before any division, and so does completing both; the listed end is
// a share of the searched end: {5, 10, 7, 7} gives 600·5/10 = 300, then 300·7/7 = 300.
TEST(ProgressLineTest, ShapeFromTheCountersWithZeroTotalsTestedBeforeDividing) {
  const std::vector<CShapeCase> cases = {
      {"nothing searched yet", {0, 0, 0, 0}, true, 0, 0},
      {"search total 0", {5, 0, 3, 10}, true, 0, 0},
      {"listing total 0", {5, 10, 3, 0}, true, 0, 0},
      {"search complete, listing at half", {10, 10, 50, 100}, false, 600, 300},
      {"half searched, all of it listed", {5, 10, 7, 7}, false, 300, 300},
      {"both complete", {10, 10, 4, 4}, true, 600, 600},
      {"counts past 2^31 in 64 bits", {3'000'000'000, 6'000'000'000, 1, 2}, false, 300, 150},
  };
  for (const CShapeCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    const CProgressLineShape shape = ComputeProgressLine(600, sample.m_Counts);
    EXPECT_EQ(shape.m_Blank, sample.m_Blank);
    EXPECT_EQ(shape.m_SearchedEnd, sample.m_SearchedEnd);
    EXPECT_EQ(shape.m_ListedEnd, sample.m_ListedEnd);
  }
}

TEST(ProgressLineTest, DashColoursRunCyanThenBlueThenWhite) {
  // Dashes before the listed end 100 take the listed colour, dashes before the searched end 300
  // take the searched colour, and dashes from 300 on take the rest colour.
  const CProgressLineShape shape = ComputeProgressLine(600, {1, 2, 1, 3});  // searched to 300, listed to 100
  EXPECT_EQ(ProgressDashColor(shape, 0), kProgressListedColor);
  EXPECT_EQ(ProgressDashColor(shape, 96), kProgressListedColor);
  EXPECT_EQ(ProgressDashColor(shape, 102), kProgressSearchedColor);
  EXPECT_EQ(ProgressDashColor(shape, 294), kProgressSearchedColor);
  EXPECT_EQ(ProgressDashColor(shape, 300), kProgressRestColor);
  EXPECT_EQ(kProgressListedColor, MakeColorRef(0, 255, 255));
  EXPECT_EQ(kProgressSearchedColor, MakeColorRef(0, 0, 255));
}

}  // namespace
