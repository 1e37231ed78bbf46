// What the listing finds in one hit file: the file loaded in the listing's
// loading form, and its lines that hold the search string and pass the AND
// condition, in line order. The listing worker scans a file itself or takes
// the scan that a read-ahead thread made (search/hit_read_ahead.h); both go
// through ScanHitFile, so the lines are the same whoever scanned them. Also
// the line helpers the listings share.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wild_matcher.h"
#include "search/filter_pattern.h"

class CDocText;
class CHitFileRecords;
struct CIndexerState;

// Line n of the reader's text without its line end; false beyond either end
// (a line that starts with a 0 unit ends the text).
bool LineAt(CDocText& doc, int32_t n, std::u16string_view& line);
// Whether the normalised line holds the key (as a whole word in word mode).
bool ContainsKey(const CWildMatcher& matcher, std::u16string_view line, std::u16string_view key, bool wordMode);

// The AND condition of one line, told apart from a failure of the
// expression engine, which the listing reports.
enum class EAndOutcome { HOLDS, FAILS, RAN_AWAY };
// The AND condition of line `line` (see TestAndCondition, search/hit_listing.h),
// without touching the filter: any thread may test.
EAndOutcome AndConditionOutcome(CDocText& doc, int32_t line, const CFilterPattern& andFilter, int32_t andKeyCount,
                                int32_t scope, const CWildMatcher& matcher);

// Loads file `fileNumber` (`mappedPath`) into `doc` in the listing's loading
// form: by its stored digest from the converted-text cache when `cacheFlag`
// or its type's cache flag says so, else directly; what the build recorded
// of its content comes from `records`. The reader's verdict.
int32_t LoadHitFile(CDocText& doc, CIndexerState& index, CHitFileRecords& records, int32_t cacheFlag,
                    int32_t fileNumber, const std::u16string& mappedPath);

// What a listing looks for, the same for every file of one listing.
struct CHitLineQuery {
  std::u16string m_SearchText;  // not empty
  bool m_WordMode = false;      // one word key: whole words only
  const CFilterPattern* m_pAndFilter = nullptr;
  int32_t m_AndKeyCount = 0;
  int32_t m_AndScope = 0;                    // EAndScope
  const CWildMatcher* m_pMatcher = nullptr;  // normalises the AND tests
  int32_t m_CacheFlag = 0;                   // the setting m_cacheflg
  // A file's lines beyond this many are not kept: no listing shows them.
  size_t m_MaxLines = SIZE_MAX;
};

// One line of a hit file that holds the search string and passes the AND
// condition.
struct CHitLine {
  int32_t m_LineNo = 0;  // 1-based
  std::u16string m_Text;
};

// A scanned hit file.
struct CHitFileLines {
  int32_t m_Verdict = 0;  // the reader's load result
  std::vector<CHitLine> m_Lines;
  // The AND expression ran away at the line after the last of m_Lines: the
  // listing ends there.
  bool m_AndRanAway = false;
  // The cancel flag cut the load or the scan short; m_Lines hold what came
  // before.
  bool m_Cancelled = false;
  // The units the lines hold, for the read-ahead's memory bound.
  size_t Units() const;
};

// Loads the file (LoadHitFile) and, unless the load failed, scans its lines
// in order as the listing does: each line that holds the search string
// (`finder`, made for m_SearchText and m_WordMode) and passes the AND
// condition, until the text ends, `cancel` is set, the AND expression runs
// away or m_MaxLines lines were found. Lines that cannot hold the key are
// passed over without a test. `finder` is the caller's: one thread at a
// time.
CHitFileLines ScanHitFile(CDocText& doc, CIndexerState& index, CHitFileRecords& records, const CHitLineQuery& query,
                          CKeyFinder& finder, int32_t fileNumber, const std::u16string& mappedPath,
                          const std::atomic<int32_t>& cancel);
