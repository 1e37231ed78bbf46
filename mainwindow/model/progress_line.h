// The progress line along the top edge of the main window: a dashed band
// whose cyan part shows the listed share of the searched part, its blue
// part the rest of the searched part and white the remainder. What is
// painted where, from the four progress counters; the painted window is
// mainwindow/progress_line_window.h.
#pragma once

#include <cstdint>

#include "mainwindow/model/hit_grid_geometry.h"

inline constexpr int32_t kProgressLineHeight = 2;
// A dash of 5 pixels every 6.
inline constexpr int32_t kProgressDashStep = 6;
inline constexpr int32_t kProgressDashWidth = 5;
inline constexpr CColorRef kProgressListedColor = 0xFFFF00;    // cyan
inline constexpr CColorRef kProgressSearchedColor = 0xFF0000;  // blue
inline constexpr CColorRef kProgressRestColor = 0xFFFFFF;

struct CProgressCounts {
  int64_t m_SearchProgress = 0;
  int64_t m_SearchProgressTotal = 0;
  int64_t m_DisplayProgress = 0;
  int64_t m_DisplayProgressTotal = 0;
  bool operator==(const CProgressCounts&) const = default;
};

struct CProgressLineShape {
  bool m_Blank = true;        // only the background: nothing runs, or both are complete
  int64_t m_SearchedEnd = 0;  // x where the searched part ends
  int64_t m_ListedEnd = 0;    // x where the listed part ends
};

// The shape over a line `width` pixels wide. A total of 0 gives a blank
// line (and is never divided by).
CProgressLineShape ComputeProgressLine(int32_t width, const CProgressCounts& counts);

// The colour of the dash that starts at x.
CColorRef ProgressDashColor(const CProgressLineShape& shape, int32_t x);
