// The status texts of the program. Workers publish only numbers (the
// activity code of the program state and the state code of each document
// reader); these functions turn them into the Japanese texts of the status
// line, the reader state texts and the build progress dialog, together with
// the duration, remaining-time and path-tree texts that dialog shows.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/activity_codes.h"
#include "foundation/reader_states.h"

// The text of an activity code; empty for the codes without a text and for
// unknown or negative codes.
std::u16string_view FormatStatusText(int32_t activity);

// The text of a document reader's state code; empty for DOCSTATE_NONE and for
// unknown or negative codes.
std::u16string_view FormatReaderStateText(int32_t state);

// "%d時間%d分" from 3600 seconds on, "%d分%d秒" from 60, "%d秒" from 0; a
// negative value gives the empty text.
std::u16string FormatDuration(int64_t seconds);

// The time from `start` to `end` (time() seconds; end 0 = `now`, start 0 =
// not started, shown as 0 seconds) as FormatDuration, led by dots so that the
// whole fills 12 half-width columns (digits take one column, every other
// character two).
std::u16string FormatElapsedLeader(int64_t end, int64_t start, int64_t now);
// The same with now = time().
std::u16string FormatElapsedLeader(int64_t end, int64_t start);

// done / total in percent with one decimal: m_Whole = done × 100 / total,
// m_Tenth = (done × 1000 / total) mod 10, in 64 bits with done clamped to
// 0..total; a total of 0 or less counts as 1.
struct CProgressPercent {
  int64_t m_Whole;
  int64_t m_Tenth;
};
CProgressPercent ProgressPercent(int64_t done, int64_t total);

// The remaining time of a build phase, smoothed: each call adds one estimate
// (the naive remaining time scaled by 1.5 − done/total), and every 30th call
// of the same phase shows the average of the last 30. Until then, and for
// nothing done, the text is "-".
class CRemainingTimeEstimate {
 public:
  std::u16string Estimate(int64_t done, int64_t total, int64_t phaseStart, int64_t now);

 private:
  static constexpr int64_t kCallsPerAverage = 30;

  std::mutex m_Lock;
  int64_t m_PhaseStart = 0;
  int64_t m_Sum = 0;
  int64_t m_Count = 0;
  int64_t m_Average = 0;
};

// Estimate of the one process-wide estimator that the progress dialog uses.
std::u16string EstimateRemainingTime(int64_t done, int64_t total, int64_t phaseStart, int64_t now);

// A path as an indented tree: after each '/' from the third character on, a
// CR and one blank more than after the previous '/'. Copying stops once the
// text is longer than kPathTreeLimit characters.
inline constexpr size_t kPathTreeLimit = 4000;
std::u16string FormatPathTree(std::u16string_view path);
