// Extraction of dates and body measurements from a decoded text: ten regular
// expressions run over every line and write one record per accepted date
// (Japanese era or Western, with or without a year of its own) and per set of
// bust, waist and hip figures. The index build turns the records into date
// tokens (indexer/date_tokens.h) for the heat-map search.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>

class CDocText;
class CGrowBuffer;

// A record: five int32 appended to the caller's buffer in this order.
enum : int32_t {
  DATEREC_KIND = 0,    // DATEKIND_DATE or DATEKIND_BODY
  DATEREC_VALUE = 1,   // YYYYMMDD (before the era reference point: 100,000,000 - YYYY0000 + MMDD), or BBBWWWHHH in cm
  DATEREC_LINE = 2,    // 0-based line of the text
  DATEREC_START = 3,   // first unit of the match in its line
  DATEREC_LENGTH = 4,  // units of the match
  kDateRecordInts = 5,
};
enum : int32_t { DATEKIND_DATE = 1, DATEKIND_BODY = 2 };

// Lines are cut to about this many units before the patterns see them.
inline constexpr int32_t kDateLineCutFrom = 1024;
inline constexpr int32_t kDateLineMaxUnits = 1152;

// Gives line n of a text: the address of its first unit. The line ends at its
// first CR, LF or 0; at and beyond the end of the text the address of a 0.
using CLineSource = std::function<const char16_t*(int32_t line)>;

// Appends the records of the text that `getLine` gives to `records` (an int32
// array). Stops between lines when *pStop is non-zero; the records appended
// so far stay. The patterns are compiled once per thread. Returns -1 in every
// case (callers ignore it).
int ExtractDatesFromLines(const CLineSource& getLine, CGrowBuffer* records, const std::atomic<int32_t>* pStop);

// When the match that ends before unit `matchEnd` is followed within 8 units
// by "インチ", or its trailing text was "in" (entries of inchPositions: the
// position of the second character of each "インチ" of the line, entry 9 the
// end + 1 of a match whose trailing text is "in", 0 where unused), the packed
// figures BBBWWWHHH are converted from inches to centimetres (x 254 / 100,
// truncated, each figure); otherwise `value` comes back unchanged.
int32_t InchToCmFigures(int32_t value, int32_t matchEnd, const int32_t inchPositions[10]);

// Runs each of the ten patterns over `line` as the scan does (every match,
// nothing handled) and returns how many of them failed with a regex error:
// the matcher's state bound (BOOST_REGEX_MAX_STATE_COUNT) or stack bound. The
// scan confines such a failure to that pattern on that line; tests use this
// to check the patterns against the bound on dense lines.
int32_t CountDatePatternFailures(std::u16string_view line);
