// The width a column of whole numbers needs for its widest number: wider
// for more digits, never narrower than it was, hidden columns kept hidden;
// and which column kinds show whole numbers only.
#include "mainwindow/model/number_column.h"

#include <gtest/gtest.h>

#include "mainwindow/model/column_view.h"

namespace {

TEST(NumberColumn, WidensToTheDigitsOfTheLargestNumber_NeverNarrows_HiddenStaysHidden) {
  struct CCase {
    int32_t m_Width;
    int64_t m_Largest;
    int32_t m_Expected;
  };
  // Digits 10 pixels wide, cells 8 pixels of margin.
  const CCase cases[] = {
      {45, 9, 45},          {45, 1260, 48},
      {45, 20000, 58},      {200, 20000, 200},
      {40, 1234, 48},       {40, 99999, 58},
      {40, 100000, 68},     {0, 20000, 0},
      {40, 0, 40},          {5, 7, 18},
      {1, 2147483647, 108}, {-1, 50, -1},
      {40, -5, 40},         {10, 9223372036854775807LL, 198},
  };
  for (const CCase& c : cases)
    EXPECT_EQ(WidthForNumbers(c.m_Width, c.m_Largest, 10, 8), c.m_Expected) << c.m_Width << " " << c.m_Largest;
}

TEST(NumberColumn, RowAndLineNumbersAreWholeNumbers_PathsSizesAndDatesAreNot) {
  for (const int32_t kind :
       {KIND_KEY_NUMBER, KIND_ROW_NUMBER, KIND_FILE_NUMBER, KIND_LINE_FILE_NUMBER, KIND_LINE_NUMBER})
    EXPECT_TRUE(IsWholeNumberKind(kind)) << kind;
  for (const int32_t kind :
       {KIND_KEY_NAME, KIND_PATH, KIND_SIZE, KIND_REGISTERED_TIME, KIND_DIGEST, KIND_LINE_TEXT, KIND_CLOSENESS_TO_4AM})
    EXPECT_FALSE(IsWholeNumberKind(kind)) << kind;
}

}  // namespace
