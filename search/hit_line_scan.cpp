#include "search/hit_line_scan.h"

#include <boost/regex/icu.hpp>
#include <exception>
#include <span>

#include "foundation/file64.h"
#include "foundation/md5.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "indexer/indexer_state.h"
#include "search/hit_file_records.h"
#include "search/hit_listing.h"

namespace {

// Files are opened for reading, sharing everything with other writers.
constexpr uint32_t kListingOpenFlags = CFile64::shareDenyNone;

constexpr std::u16string_view kLineEndUnits = u"\r\n";

constexpr char16_t kZeroUnit[] = {0};

// A match of at least one unit anywhere in the line; any failure of the
// engine (runaway backtracking, bad input) counts as no match and is told.
bool RegexFindsNonEmpty(const CFilterPattern& filter, std::u16string_view line, bool& ranAway) {
  if (filter.m_RegexInvalid.load() != 0 || !filter.m_Regex) return false;
  try {
    boost::match_results<const char16_t*> match;
    return boost::u32regex_search(line.data(), line.data() + line.size(), match, *filter.m_Regex,
                                  boost::match_default | boost::match_not_null);
  } catch (const std::exception&) {
    ranAway = true;
    return false;
  }
}

// Offsets from the hit line that a scope looks at, in the order they are tried.
std::span<const int32_t> ScopeOffsets(int32_t scope) {
  static constexpr int32_t kSameLine[] = {0};
  static constexpr int32_t kNeighbours[] = {0, -1, 1};
  static constexpr int32_t kTwoAround[] = {0, -1, 1, -2, 2};
  static constexpr int32_t kBefore[] = {0, -1};
  static constexpr int32_t kTwoBefore[] = {0, -1, -2};
  static constexpr int32_t kAfter[] = {0, 1};
  static constexpr int32_t kTwoAfter[] = {0, 1, 2};
  switch (scope) {
    case AND_SCOPE_SAME_LINE:
      return kSameLine;
    case AND_SCOPE_LINE_AND_NEIGHBOURS:
      return kNeighbours;
    case AND_SCOPE_LINE_AND_TWO_AROUND:
      return kTwoAround;
    case AND_SCOPE_LINE_AND_BEFORE:
      return kBefore;
    case AND_SCOPE_LINE_AND_TWO_BEFORE:
      return kTwoBefore;
    case AND_SCOPE_LINE_AND_AFTER:
      return kAfter;
    case AND_SCOPE_LINE_AND_TWO_AFTER:
      return kTwoAfter;
    default:
      return {};
  }
}

// The scan of one loaded text: the lines that hold the key and pass the AND
// condition go into `result`.
class CLineScan {
 public:
  CLineScan(CDocText& doc, const CHitLineQuery& query, CKeyFinder& finder, const std::atomic<int32_t>& cancel,
            CHitFileLines& result)
      : m_Doc(doc), m_Query(query), m_Finder(finder), m_Cancel(cancel), m_Result(result) {}

  void Run() {
    const int32_t length = m_Doc.m_Text.GetLength();
    const char16_t* text = length > 0 ? m_Doc.m_Text.GetCharPtr(0) : nullptr;
    // A 0 unit ends its line and, at a line's start, the text: such texts
    // (a cached converter's text may hold one) take the line by line scan.
    if (text && m_Finder.CanSkipLines() &&
        FindAnyUnit(text, text + length, std::u16string_view(kZeroUnit, 1)) == text + length) {
      ScanCandidates(text, text + length);
    } else {
      ScanEveryLine();
    }
  }

 private:
  bool Cancelled() {
    if (m_Cancel.load(std::memory_order_relaxed) == 0) return false;
    m_Result.m_Cancelled = true;
    return true;
  }

  // Tests line `n`; false when the scan ends with it.
  bool TestLine(int32_t n, std::u16string_view line) {
    if (!m_Finder.LineHolds(line.data(), static_cast<int32_t>(line.size()))) return true;
    switch (AndConditionOutcome(m_Doc, n, *m_Query.m_pAndFilter, m_Query.m_AndKeyCount, m_Query.m_AndScope,
                                *m_Query.m_pMatcher)) {
      case EAndOutcome::FAILS:
        return true;
      case EAndOutcome::RAN_AWAY:
        m_Result.m_AndRanAway = true;
        return false;
      case EAndOutcome::HOLDS:
        break;
    }
    m_Result.m_Lines.push_back(CHitLine{n + 1, std::u16string(line)});
    return m_Result.m_Lines.size() < m_Query.m_MaxLines;
  }

  void ScanEveryLine() {
    for (int32_t n = 0; !Cancelled(); ++n) {
      std::u16string_view line;
      if (!LineAt(m_Doc, n, line) || !TestLine(n, line)) return;
    }
  }

  // The lines are those of the reader's line index (a line ends at CR, LF
  // or CR LF), counted here as the scan moves from one candidate to the
  // next; a line without a candidate cannot hold the key and is not tested.
  void ScanCandidates(const char16_t* text, const char16_t* end) {
    const char16_t* lineStart = text;
    int32_t n = 0;
    while (!Cancelled()) {
      const char16_t* candidate = m_Finder.NextCandidate(lineStart, end);
      if (candidate == end) return;
      for (const char16_t* lineEnd; (lineEnd = FindAnyUnit(lineStart, candidate, kLineEndUnits)) != candidate;) {
        lineStart = AfterLineEnd(lineEnd, end);
        ++n;
      }
      const char16_t* lineEnd = FindAnyUnit(candidate, end, kLineEndUnits);
      if (!TestLine(n, std::u16string_view(lineStart, static_cast<size_t>(lineEnd - lineStart))) || lineEnd == end) {
        return;
      }
      lineStart = AfterLineEnd(lineEnd, end);
      ++n;
    }
  }

  static const char16_t* AfterLineEnd(const char16_t* lineEnd, const char16_t* end) {
    return *lineEnd == u'\r' && lineEnd + 1 < end && lineEnd[1] == u'\n' ? lineEnd + 2 : lineEnd + 1;
  }

  CDocText& m_Doc;
  const CHitLineQuery& m_Query;
  CKeyFinder& m_Finder;
  const std::atomic<int32_t>& m_Cancel;
  CHitFileLines& m_Result;
};

}  // namespace

bool LineAt(CDocText& doc, int32_t n, std::u16string_view& line) {
  if (n < 0) return false;
  const char16_t* start = doc.GetLine(n);
  if (start == nullptr || *start == 0) return false;
  size_t count = 0;
  while (start[count] != 0 && start[count] != u'\r' && start[count] != u'\n') ++count;
  line = std::u16string_view(start, count);
  return true;
}

bool ContainsKey(const CWildMatcher& matcher, std::u16string_view line, std::u16string_view key, bool wordMode) {
  return matcher.Find(line.data(), static_cast<int32_t>(line.size()), key.data(), static_cast<int32_t>(key.size()),
                      wordMode ? 1 : 0, 1) >= 0;
}

EAndOutcome AndConditionOutcome(CDocText& doc, int32_t line, const CFilterPattern& andFilter, int32_t andKeyCount,
                                int32_t scope, const CWildMatcher& matcher) {
  if (scope == AND_SCOPE_NONE || scope == AND_SCOPE_SAME_FILE) return EAndOutcome::HOLDS;
  if (scope == AND_SCOPE_REGEX) {
    std::u16string_view text;
    bool ranAway = false;
    if (LineAt(doc, line, text) && RegexFindsNonEmpty(andFilter, text, ranAway)) return EAndOutcome::HOLDS;
    return ranAway ? EAndOutcome::RAN_AWAY : EAndOutcome::FAILS;
  }
  const std::u16string& key = andFilter.Text();
  for (const int32_t offset : ScopeOffsets(scope)) {
    std::u16string_view text;
    if (!LineAt(doc, line + offset, text)) continue;
    if (ContainsKey(matcher, text, key, andKeyCount == 1)) return EAndOutcome::HOLDS;
  }
  return EAndOutcome::FAILS;
}

int32_t LoadHitFile(CDocText& doc, CIndexerState& index, CHitFileRecords& records, int32_t cacheFlag,
                    int32_t fileNumber, const std::u16string& mappedPath) {
  const int type = index.m_FileTypes.GetFileType(mappedPath);
  const bool byDigest =
      cacheFlag != 0 || (type >= 0 && type < kFileTypeCount && index.m_FileTypes.m_CacheFlag[type] != 0);
  const CKnownContent known = records.KnownContent(fileNumber);
  // What the build read and detected, for a load that reads the same
  // content again.
  doc.SetKnownContent(known);
  if (byDigest) {
    doc.LoadWithDigest(mappedPath, known.m_Digest, kListingOpenFlags, CACHE_BY_KNOWN_DIGEST);
  } else {
    doc.Load(mappedPath, kListingOpenFlags, CACHE_NONE);
  }
  return doc.m_LoadResult.load();
}

size_t CHitFileLines::Units() const {
  size_t units = 0;
  for (const CHitLine& line : m_Lines) units += line.m_Text.size();
  return units;
}

CHitFileLines ScanHitFile(CDocText& doc, CIndexerState& index, CHitFileRecords& records, const CHitLineQuery& query,
                          CKeyFinder& finder, int32_t fileNumber, const std::u16string& mappedPath,
                          const std::atomic<int32_t>& cancel) {
  CHitFileLines result;
  result.m_Verdict = LoadHitFile(doc, index, records, query.m_CacheFlag, fileNumber, mappedPath);
  if (result.m_Verdict != LOADRESULT_FAILED) CLineScan(doc, query, finder, cancel, result).Run();
  return result;
}
