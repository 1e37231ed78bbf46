/*
 * Checks that LineScrollTarget turns each scroll action, from a start position, into a target that
 * stays between 0 and the largest position, with only the thumb taking the track position.
 */
#include "mainwindow/model/line_scroll.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(LineScroll, ClicksAndTheThumbStayWithinTheBar) {
  struct CCase {
    ELineScroll m_Action;
    int32_t m_Position;
    int32_t m_Track;
    int32_t m_Expected;
  };
  const int32_t maxPosition = 40;
  // PageUp from 25 gives 15 and PageDown from 5 gives 15, so a page is ten lines; PageDown from 35
  // stops at 40.
  const std::vector<CCase> cases = {
      {ELineScroll::LineUp, 5, 0, 4},     {ELineScroll::LineUp, 0, 0, 0},     {ELineScroll::LineDown, 5, 0, 6},
      {ELineScroll::LineDown, 40, 0, 40}, {ELineScroll::PageUp, 5, 0, 0},     {ELineScroll::PageUp, 25, 0, 15},
      {ELineScroll::PageDown, 5, 0, 15},  {ELineScroll::PageDown, 35, 0, 40}, {ELineScroll::Thumb, 5, 22, 22},
      {ELineScroll::Other, 5, 22, 5},
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(static_cast<int>(sample.m_Action));
    SCOPED_TRACE(sample.m_Position);
    EXPECT_EQ(LineScrollTarget(sample.m_Action, sample.m_Position, sample.m_Track, maxPosition), sample.m_Expected);
  }
  // A negative largest position still yields 0, never a negative target.
  EXPECT_EQ(LineScrollTarget(ELineScroll::LineDown, 0, 0, -3), 0) << "a text shorter than the pane";
}

}  // namespace
