// The rules of the page scroll bar without its widget: the geometry of its
// end boxes, track and thumb, the hit test, the pages of the paged list and
// the steps of a drag. A list can show one page of at most 10,000,000 items;
// the bar scrolls over the whole 64-bit range, and a held thumb moves the
// position by n × 10^c, n the cursor's distance above or below the thumb in
// bar widths and c the bar widths it lies to the side. The widget
// (mainwindow/page_scroll_bar.h) paints and drives it; the index overview
// reads its page.
#pragma once

#include <cstdint>

// Items of one page of the paged list.
inline constexpr int64_t kPageScrollPageItems = 10000000;
// Height of each end box.
inline constexpr int32_t kPageScrollEndBoxHeight = 16;
// Highest power of ten of a drag step.
inline constexpr int32_t kPageScrollMaxStepPower = 9;

// Flags of a point (CPageScrollModel::HitTest).
enum EPageScrollHit : int32_t {
  PAGEHIT_OVER_BAR = 0x1,      // left < x < right
  PAGEHIT_THUMB_COLUMN = 0x2,  // within the thumb's width
  PAGEHIT_IN_TRACK = 0x4,      // within the track's height
  PAGEHIT_THUMB_ROW = 0x8,     // within the thumb's height
  PAGEHIT_BELOW_THUMB = 0x10,
  PAGEHIT_ABOVE_THUMB = 0x20,
};

// A rectangle; right and bottom lie outside it.
struct CPageScrollRect {
  int32_t m_Left = 0;
  int32_t m_Top = 0;
  int32_t m_Right = 0;
  int32_t m_Bottom = 0;

  int32_t Width() const { return m_Right - m_Left; }
  int32_t Height() const { return m_Bottom - m_Top; }
  bool operator==(const CPageScrollRect&) const = default;
};

struct CPageScrollHit {
  int32_t m_Flags = 0;
  // |x - thumb centre| + half the thumb's width: below one bar width while
  // the point is over the bar, one more for each further width to the side.
  int64_t m_Horizontal = 0;
  // Distance above or below the thumb; on the thumb, to its bottom.
  int64_t m_Vertical = 0;
};

class CPageScrollModel {
 public:
  // The end boxes and the track of a bar occupying `bar`.
  static CPageScrollRect TopBox(const CPageScrollRect& bar);
  static CPageScrollRect BottomBox(const CPageScrollRect& bar);
  static CPageScrollRect Track(const CPageScrollRect& bar);
  // The thumb: a fifth of the track high, at the position's share of the
  // rest of the track; at the top while there are no items.
  CPageScrollRect Thumb(const CPageScrollRect& bar) const;

  CPageScrollHit HitTest(const CPageScrollRect& bar, int32_t x, int32_t y) const;

  // Moves the position by `delta`, kept within 0 to m_Total - 1. True when
  // the page changed (the list then shows PageItemCount items).
  bool ScrollBy(int64_t delta);

  // One step of a held thumb with the cursor at (x, y): the step size from
  // the cursor's distances (its digit count into m_StepDigits), then a step
  // down when the cursor is below the thumb, and a step up when it is above
  // the thumb after that. True when the page changed.
  bool DragStep(const CPageScrollRect& bar, int32_t x, int32_t y);

  // The first item of the current page, and the position's row on it.
  int64_t PageStart() const { return m_Position - m_Position % kPageScrollPageItems; }
  int64_t RowInPage() const { return m_Position % kPageScrollPageItems; }
  // Items of the current page: a whole page, or the rest on the last one.
  int64_t PageItemCount() const;

  int64_t m_Total = 0;     // items (the key count)
  int64_t m_Position = 0;  // current item, 0 to m_Total - 1
  // 1 + the power of ten of the last drag step (1 to 10), shown in the thumb
  // while dragging.
  int32_t m_StepDigits = 0;
  // 0 idle; from 1 on, counting drag steps, while the thumb is held.
  int32_t m_Dragging = 0;
};
