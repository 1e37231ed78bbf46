/*
 * Derives the bar's geometry from its rectangle and from m_Total and m_Position, and builds hit
 * testing and dragging on that geometry. DragStep turns HitTest's distances into a step for
 * ScrollBy, and each call reports only changes of page.
 */
#include "mainwindow/model/page_scroll.h"

#include <algorithm>
#include <cstdlib>

namespace {

int64_t PowerOfTen(int32_t power) {
  int64_t value = 1;
  // The power stays at most kPageScrollMaxStepPower (9), well within 64 bits.
  for (int32_t i = 0; i < power; ++i) value *= 10;
  return value;
}

}  // namespace

CPageScrollRect CPageScrollModel::TopBox(const CPageScrollRect& bar) {
  return {bar.m_Left, bar.m_Top, bar.m_Right, bar.m_Top + kPageScrollEndBoxHeight};
}

CPageScrollRect CPageScrollModel::BottomBox(const CPageScrollRect& bar) {
  return {bar.m_Left, bar.m_Bottom - kPageScrollEndBoxHeight, bar.m_Right, bar.m_Bottom};
}

CPageScrollRect CPageScrollModel::Track(const CPageScrollRect& bar) {
  return {bar.m_Left, bar.m_Top + kPageScrollEndBoxHeight, bar.m_Right, bar.m_Bottom - kPageScrollEndBoxHeight};
}

CPageScrollRect CPageScrollModel::Thumb(const CPageScrollRect& bar) const {
  // A bar lower than its two end boxes has a track of no height.
  const int64_t track = std::max(bar.Height() - 2 * kPageScrollEndBoxHeight, 0);
  const int64_t thumbHeight = track / 5;
  int64_t offset = 0;
  if (m_Total > 0) {
    // The product is taken in 128 bits because the position can lie near the 64-bit limit. For
    // example, track 200, thumb 40 and position 500 of 1000 give an offset of 160 × 500 / 1000 =
    // 80.
    offset = static_cast<int64_t>(static_cast<__int128>(track - thumbHeight) * m_Position / m_Total);
  }
  const int32_t top = bar.m_Top + kPageScrollEndBoxHeight + static_cast<int32_t>(offset);
  return {bar.m_Left, top, bar.m_Right, top + static_cast<int32_t>(thumbHeight)};
}

CPageScrollHit CPageScrollModel::HitTest(const CPageScrollRect& bar, int32_t x, int32_t y) const {
  const CPageScrollRect track = Track(bar);
  const CPageScrollRect thumb = Thumb(bar);
  CPageScrollHit hit;
  if (bar.m_Left < x && x < bar.m_Right) hit.m_Flags |= PAGEHIT_OVER_BAR;
  if (track.m_Top < y && y < track.m_Bottom) hit.m_Flags |= PAGEHIT_IN_TRACK;
  if (thumb.m_Left < x && x < thumb.m_Right) hit.m_Flags |= PAGEHIT_THUMB_COLUMN;
  if (thumb.m_Top < y && y < thumb.m_Bottom) {
    hit.m_Flags |= PAGEHIT_THUMB_ROW;
    hit.m_Vertical = std::abs(int64_t{y} - thumb.m_Bottom);
  }
  // Above and below use strict tests, so a point on the thumb's top or bottom edge gets neither
  // flag.
  if (y < thumb.m_Top) {
    hit.m_Flags |= PAGEHIT_ABOVE_THUMB;
    hit.m_Vertical = int64_t{thumb.m_Top} - y;
  }
  if (y > thumb.m_Bottom) {
    hit.m_Flags |= PAGEHIT_BELOW_THUMB;
    hit.m_Vertical = int64_t{y} - thumb.m_Bottom;
  }
  const int64_t centre = (int64_t{thumb.m_Left} + thumb.m_Right) / 2;
  // The thumb is as wide as the bar, so a point on the bar's edge scores one full width; with
  // width 14, that is 7 from the centre plus 7.
  hit.m_Horizontal = std::abs(int64_t{x} - centre) + thumb.Width() / 2;
  return hit;
}

bool CPageScrollModel::ScrollBy(int64_t delta) {
  if (m_Total <= 0) return false;
  const int64_t old = m_Position;
  m_Position = std::clamp(old + delta, int64_t{0}, m_Total - 1);
  // Only crossing a page counts: 9,999,999 to 10,000,000 returns true, while a move inside one
  // page returns false.
  return m_Position / kPageScrollPageItems != old / kPageScrollPageItems;
}

bool CPageScrollModel::DragStep(const CPageScrollRect& bar, int32_t x, int32_t y) {
  const int64_t width = std::max(bar.Width(), 1);
  const CPageScrollHit hit = HitTest(bar, x, y);
  const int32_t power = static_cast<int32_t>(std::min<int64_t>(hit.m_Horizontal / width, kPageScrollMaxStepPower));
  // The distance rounds up, so 1 pixel below with width 14 counts as one bar width, a step of 1 ×
  // 10^power.
  const int64_t distance = (hit.m_Vertical + width - 1) / width;
  m_StepDigits = power + 1;
  const int64_t step = distance * PowerOfTen(power);
  const int64_t oldPage = m_Position / kPageScrollPageItems;
  if (hit.m_Flags & PAGEHIT_BELOW_THUMB) ScrollBy(step);
  // HitTest runs again after the downward step, so the thumb's new place decides whether an upward
  // step follows.
  if (HitTest(bar, x, y).m_Flags & PAGEHIT_ABOVE_THUMB) ScrollBy(-step);
  return m_Position / kPageScrollPageItems != oldPage;
}

int64_t CPageScrollModel::PageItemCount() const {
  if (m_Total <= 0) return 0;
  const int64_t page = m_Position / kPageScrollPageItems;
  // The last page counts only the remainder, so 25,000,000 items give 5,000,000 on page 2.
  if (page == m_Total / kPageScrollPageItems) return m_Total % kPageScrollPageItems;
  return kPageScrollPageItems;
}
