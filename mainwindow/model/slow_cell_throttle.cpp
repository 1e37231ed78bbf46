/*
 * Times each cell fetch with the injected clock and keeps only the last fetch's start and end. A
 * pause lasts while that fetch took more than kSlowFetch and kPause has not yet passed since it
 * ended.
 */
#include "mainwindow/model/slow_cell_throttle.h"

#include <utility>

CSlowCellThrottle::CSlowCellThrottle(CClock clock) : m_Clock(std::move(clock)) {}

std::u16string CSlowCellThrottle::FetchCell(const std::function<std::u16string()>& fetch) {
  if (IsPaused()) return std::u16string(kPausedCellText);
  const auto start = m_Clock();
  std::u16string text = fetch();
  // Both times start equal, so there is no pause before the first fetch; each new fetch replaces
  // the timing of the one before.
  m_FetchStart = start;
  m_FetchEnd = m_Clock();
  return text;
}

bool CSlowCellThrottle::IsPaused() const { return PauseLeft().count() > 0; }

std::chrono::milliseconds CSlowCellThrottle::PauseLeft() const {
  if (m_FetchEnd - m_FetchStart <= kSlowFetch) return std::chrono::milliseconds(0);
  const auto left = m_FetchEnd + kPause - m_Clock();
  if (left <= std::chrono::steady_clock::duration::zero()) return std::chrono::milliseconds(0);
  // Rounded up, so that a redraw after PauseLeft finds the pause over.
  return std::chrono::ceil<std::chrono::milliseconds>(left);
}
