// The page scroll bar's rules: pages of 10,000,000 items over a larger key
// count, the thumb's place, and the drag steps n × 10^c from the cursor's
// distance below or above the thumb (n bar widths) and to its side (c).
#include "mainwindow/model/page_scroll.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A bar 16 wide and 216 high: a track of 184, a thumb of 36, which moves
// over 148 pixels.
constexpr CPageScrollRect kBar = {0, 0, 16, 216};
constexpr int32_t kWidth = 16;

enum class EAction { None, Scroll, Drag };

struct CCase {
  std::string m_What;
  int64_t m_Total;
  int64_t m_Position;
  EAction m_Action;
  int64_t m_Delta;  // Scroll: the delta
  // Drag: the cursor, in bar widths, below the thumb's bottom (negative:
  // above its top) and to the side of its centre.
  int32_t m_WidthsBelow;
  int32_t m_WidthsAside;
  int64_t m_ExpectedPosition;
  bool m_ExpectedPageChange;
  int64_t m_ExpectedPageItems;
  int32_t m_ExpectedDigits;  // 0: no drag
  int32_t m_ExpectedThumbTop;
};

TEST(PageScrollModel, PagesThumbAndDragSteps) {
  constexpr int64_t k25M = 25000000;
  const CCase cases[] = {
      {"25M keys, first page", k25M, 0, EAction::None, 0, 0, 0, 0, false, 10000000, 0, 16},
      {"25M keys, second page", k25M, 10000000, EAction::None, 0, 0, 0, 10000000, false, 10000000, 0, 75},
      {"past 19,999,999: the last page holds 5M", k25M, 19999999, EAction::Scroll, 1, 0, 0, 20000000, true, 5000000, 0,
       134},
      {"back from the last page", k25M, 20000000, EAction::Scroll, -1, 0, 0, 19999999, true, 10000000, 0, 134},
      {"within a page nothing changes", k25M, 5, EAction::Scroll, 1000, 0, 0, 1005, false, 10000000, 0, 16},
      {"clamped at the last item", k25M, 0, EAction::Scroll, 1000000000000, 0, 0, k25M - 1, true, 5000000, 0, 163},
      {"clamped at the first item", k25M, 7, EAction::Scroll, -100, 0, 0, 0, false, 10000000, 0, 16},
      {"exact pages: the second is whole", 20000000, 19999998, EAction::Scroll, 1, 0, 0, 19999999, false, 10000000, 0,
       163},
      {"3 widths below, over the bar: steps of 3", k25M, 0, EAction::Drag, 0, 3, 0, 3, false, 10000000, 1, 16},
      {"and 2 widths aside: steps of 300", k25M, 0, EAction::Drag, 0, 3, 2, 300, false, 10000000, 3, 16},
      {"20 widths aside: at most n x 10^9", 1000000000000, 0, EAction::Drag, 0, 3, 20, 3000000000, true, 10000000, 10,
       16},
      {"2 widths above: steps back", k25M, 100, EAction::Drag, 0, -2, 0, 98, false, 10000000, 1, 16},
      {"a step down past the cursor steps back up", 2, 0, EAction::Drag, 0, 1, 0, 0, false, 2, 1, 16},
      {"total 0: the thumb stays on top", 0, 0, EAction::Drag, 0, 3, 0, 0, false, 0, 1, 16},
      {"total 0: scrolling has no effect", 0, 0, EAction::Scroll, 5, 0, 0, 0, false, 0, 0, 16},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    CPageScrollModel model;
    model.m_Total = c.m_Total;
    model.m_Position = c.m_Position;
    bool pageChanged = false;
    if (c.m_Action == EAction::Scroll) pageChanged = model.ScrollBy(c.m_Delta);
    if (c.m_Action == EAction::Drag) {
      const CPageScrollRect thumb = model.Thumb(kBar);
      const int32_t y =
          c.m_WidthsBelow >= 0 ? thumb.m_Bottom + c.m_WidthsBelow * kWidth : thumb.m_Top + c.m_WidthsBelow * kWidth;
      const int32_t x = (thumb.m_Left + thumb.m_Right) / 2 + c.m_WidthsAside * kWidth;
      pageChanged = model.DragStep(kBar, x, y);
    }
    EXPECT_EQ(model.m_Position, c.m_ExpectedPosition);
    EXPECT_EQ(pageChanged, c.m_ExpectedPageChange);
    EXPECT_EQ(model.PageItemCount(), c.m_ExpectedPageItems);
    EXPECT_EQ(model.m_StepDigits, c.m_ExpectedDigits);
    const CPageScrollRect thumb = model.Thumb(kBar);
    EXPECT_EQ(thumb.m_Top, c.m_ExpectedThumbTop);
    EXPECT_EQ(thumb.Height(), 36);
    EXPECT_EQ(thumb.Width(), kWidth);
    EXPECT_EQ(model.PageStart() + model.RowInPage(), model.m_Position);
  }
}

TEST(PageScrollModel, EndBoxesTrackAndHitFlags) {
  EXPECT_EQ(CPageScrollModel::TopBox(kBar), (CPageScrollRect{0, 0, 16, 16}));
  EXPECT_EQ(CPageScrollModel::BottomBox(kBar), (CPageScrollRect{0, 200, 16, 216}));
  EXPECT_EQ(CPageScrollModel::Track(kBar), (CPageScrollRect{0, 16, 16, 200}));

  CPageScrollModel model;
  model.m_Total = 1000;
  model.m_Position = 500;  // thumb 90 to 126
  struct CHitCase {
    int32_t m_X, m_Y;
    int32_t m_Flags;
    int64_t m_Vertical;
  };
  const CHitCase cases[] = {
      {8, 100, PAGEHIT_OVER_BAR | PAGEHIT_THUMB_COLUMN | PAGEHIT_IN_TRACK | PAGEHIT_THUMB_ROW, 26},
      {8, 50, PAGEHIT_OVER_BAR | PAGEHIT_THUMB_COLUMN | PAGEHIT_IN_TRACK | PAGEHIT_ABOVE_THUMB, 40},
      {8, 210, PAGEHIT_OVER_BAR | PAGEHIT_THUMB_COLUMN | PAGEHIT_BELOW_THUMB, 84},
      {40, 100, PAGEHIT_IN_TRACK | PAGEHIT_THUMB_ROW, 26},
  };
  for (const CHitCase& c : cases) {
    const CPageScrollHit hit = model.HitTest(kBar, c.m_X, c.m_Y);
    EXPECT_EQ(hit.m_Flags, c.m_Flags) << c.m_X << "," << c.m_Y;
    EXPECT_EQ(hit.m_Vertical, c.m_Vertical) << c.m_X << "," << c.m_Y;
  }
  // Over the bar the horizontal distance stays below one width.
  EXPECT_LT(model.HitTest(kBar, 1, 100).m_Horizontal, kWidth);
  EXPECT_EQ(model.HitTest(kBar, 8 + 2 * kWidth, 100).m_Horizontal, 2 * kWidth + 8);
}

}  // namespace
