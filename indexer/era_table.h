// The Japanese era table: which Western year an era name stands for, so that
// the date extraction can turn 昭和50年 into 1975. A few rows are markers
// instead of eras: calendars whose dates are not taken, and the marker of
// dates before the reference point.
#pragma once

#include <cstdint>
#include <span>

// One row: a name of two UTF-16 units and the Western year in which the era
// began (negative for the marker rows).
struct CEraRow {
  char16_t m_Name[3];
  int32_t m_FirstYear;
};

// The 258 rows in their fixed order: 254 eras, then the calendar markers
// ラ暦, ム暦, ヤ暦 (-2) and the before-marker " 前" (-1). Lookups take the
// first equal row, so repeated names keep their first year.
std::span<const CEraRow> EraTable();

// Values of LookupEraYear that are not years.
inline constexpr int32_t kEraAsciiPrefix = -1;     // the text holds an ASCII character other than space
inline constexpr int32_t kEraBeforeMarker = -2;    // " 前": a date before the reference point
inline constexpr int32_t kEraCalendarMarker = -3;  // a calendar whose dates are not taken
inline constexpr int32_t kEraUnknown = 0;

// What the two characters in front of a year mean (text is 0-terminated):
// -1 when it holds a character below U+0080 other than U+0020; otherwise the
// first year - 1 of the first row whose name equals the whole text (so that
// era year n is that value + n), which is -3 for a calendar marker and -2 for
// the before-marker; 0 when no row matches.
int32_t LookupEraYear(const char16_t* text);
