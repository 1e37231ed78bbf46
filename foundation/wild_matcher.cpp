#include "foundation/wild_matcher.h"

#include <algorithm>
#include <cstring>

#include "foundation/priority_lock.h"

namespace {

// Texts up to this length are prepared in local arrays without allocation.
constexpr size_t kLocalUnits = 1000;

inline char16_t AsciiLower(char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + (u'a' - u'A') : unit; }

inline bool UnitsEqual(char16_t a, char16_t b, int mode) {
  return a == b || (mode == CWildMatcher::MATCH_NOCASE && AsciiLower(a) == AsciiLower(b));
}

// Scratch units: on the stack for short texts, else on the heap. Private to
// one call, so that concurrent calls never share them.
class CScratch {
 public:
  char16_t* Get(size_t n) {
    if (n <= kLocalUnits + 2) return m_Local;
    m_Heap.resize(n);
    return m_Heap.data();
  }

 private:
  char16_t m_Local[kLocalUnits + 2];
  std::u16string m_Heap;
};

// Scratch units kept by their owner from call to call: they grow to the
// longest text seen and are never given back.
class CKeptScratch {
 public:
  explicit CKeptScratch(std::u16string& units) : m_Units(units) {}
  char16_t* Get(size_t n) {
    if (m_Units.size() < n) m_Units.resize(n);
    return m_Units.data();
  }

 private:
  std::u16string& m_Units;
};

// The search of CWildMatcher::Find, its prepared texts in `textScratch` and
// `keyScratch`.
template <typename TScratch>
int32_t FindWithScratch(const char16_t* text, int32_t textLength, const char16_t* key, int32_t keyLength, int wordMode,
                        int normalise, TScratch& textScratch, TScratch& keyScratch) {
  if (textLength < 1) return -1;
  if (keyLength < 1) return 0;
  const size_t n = static_cast<size_t>(textLength);
  const size_t m = static_cast<size_t>(keyLength);
  std::u16string_view haystack(text, n);
  std::u16string_view needle(key, m);
  if (wordMode == 1 && g_CharClass[key[0]] == CHARCLASS_WORD) {
    // Spaces around both make the key match whole words only; the leading
    // space of the text keeps the found position that of the word in text.
    const auto mask = normalise ? &CWildMatcher::MaskNormalized : &CWildMatcher::MaskRaw;
    char16_t* maskedText = textScratch.Get(n + 2);
    char16_t* maskedKey = keyScratch.Get(m + 2);
    maskedText[0] = u' ';
    mask(maskedText + 1, text, n, CHARCLASS_WORD);
    maskedText[n + 1] = u' ';
    maskedKey[0] = u' ';
    mask(maskedKey + 1, key, m, CHARCLASS_WORD);
    maskedKey[m + 1] = u' ';
    haystack = std::u16string_view(maskedText, n + 2);
    needle = std::u16string_view(maskedKey, m + 2);
  } else if (normalise) {
    char16_t* normalisedText = textScratch.Get(n);
    char16_t* normalisedKey = keyScratch.Get(m);
    CWildMatcher::Normalize(normalisedText, text, n);
    CWildMatcher::Normalize(normalisedKey, key, m);
    haystack = std::u16string_view(normalisedText, n);
    needle = std::u16string_view(normalisedKey, m);
  }
  const size_t found = haystack.find(needle);
  return found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found);
}

// Eight units compared at once.
using CUnitBlock = uint16_t __attribute__((vector_size(16)));
constexpr size_t kBlockUnits = sizeof(CUnitBlock) / sizeof(uint16_t);

// Whether any lane of a comparison's result is set.
template <typename TLanes>
bool AnyLaneSet(const TLanes& lanes) {
  static_assert(sizeof(TLanes) == 2 * sizeof(uint64_t));
  uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

}  // namespace

CWildMatcher::CWildMatcher() : m_pLock(std::make_unique<CPriorityCriticalSection>()) {
  BuildCharTables();
  ParsePattern(u"");
}

CWildMatcher::~CWildMatcher() = default;

void CWildMatcher::SetPattern(std::u16string_view pattern) {
  if (pattern == m_Pattern) return;
  ParsePattern(pattern);
}

void CWildMatcher::ParsePattern(std::u16string_view pattern) {
  m_Pattern.assign(pattern);
  m_Segments.clear();
  m_SegmentLengths.clear();
  m_SegmentHasQuestion.clear();
  std::u16string wrapped;
  wrapped.reserve(pattern.size() + 2);
  wrapped.push_back(kAnchor);
  wrapped.append(pattern);
  wrapped.push_back(kAnchor);
  size_t runStart = 0;
  for (size_t i = 0; i <= wrapped.size(); ++i) {
    if (i < wrapped.size() && wrapped[i] != u'*') continue;
    // A '*' or the end cuts a segment; consecutive '*' leave no empty one.
    if (i > runStart) m_Segments.emplace_back(wrapped, runStart, i - runStart);
    runStart = i + 1;
  }
  for (const std::u16string& segment : m_Segments) {
    m_SegmentLengths.push_back(static_cast<int32_t>(segment.size()));
    m_SegmentHasQuestion.push_back(segment.find(u'?') != std::u16string::npos ? 1 : 0);
  }
  m_SegmentCount = static_cast<int32_t>(m_Segments.size());
}

bool CWildMatcher::SegmentMatchesAt(int32_t segment, const char16_t* window, size_t available, int mode) const {
  const std::u16string& units = m_Segments[segment];
  if (units.size() > available) return false;
  const bool hasQuestion = m_SegmentHasQuestion[segment] != 0;
  for (size_t j = 0; j < units.size(); ++j) {
    if (hasQuestion && units[j] == u'?') continue;
    if (!UnitsEqual(units[j], window[j], mode)) return false;
  }
  return true;
}

bool CWildMatcher::MatchCapture(std::u16string_view text, int mode, bool capture) {
  m_MatchStart[0] = kCaptureEnd;
  m_MatchStart[1] = 0;
  if (capture) m_Captured.assign(text);
  m_Text.clear();
  m_Text.push_back(kAnchor);
  m_Text.append(text);
  m_Text.push_back(kAnchor);
  const size_t limit = m_Text.size();
  size_t p = 0;
  int32_t i = 0;
  for (;;) {
    const size_t k = m_Segments[i].size();
    // A segment that does not fit at p fits at no later position either.
    if (p + k > limit) return false;
    if (!SegmentMatchesAt(i, m_Text.data() + p, limit - p, mode)) {
      if (i == 0) return false;
      if (++p >= limit) return false;
      continue;
    }
    const int32_t textPosition = static_cast<int32_t>(p) - 1;
    if (capture && i < kMaxCaptures - 1) {
      m_MatchStart[i] = textPosition;
      m_MatchStart[i + 1] = kCaptureEnd;
      m_MatchLength[i] = static_cast<int32_t>(k);
      if (m_SegmentHasQuestion[i]) {
        for (size_t j = 0; j < k; ++j) {
          const int64_t at = static_cast<int64_t>(textPosition) + static_cast<int64_t>(j);
          if (at >= 0 && at < static_cast<int64_t>(text.size())) m_Captured[at] = m_Segments[i][j];
        }
      }
    }
    if (i == 1) m_MatchStart[1] = textPosition;
    if (i == m_SegmentCount - 1) return true;
    p += k;
    ++i;
    if (p >= limit) return false;
  }
}

void CWildMatcher::Normalize(char16_t* destination, const char16_t* source, size_t n) {
  for (size_t i = 0; i < n; ++i) destination[i] = g_CharNorm[source[i]];
}

void CWildMatcher::MaskNormalized(char16_t* destination, const char16_t* source, size_t n, uint8_t charClass) {
  for (size_t i = 0; i < n; ++i) destination[i] = g_CharClass[source[i]] == charClass ? g_CharNorm[source[i]] : u' ';
}

void CWildMatcher::MaskRaw(char16_t* destination, const char16_t* source, size_t n, uint8_t charClass) {
  for (size_t i = 0; i < n; ++i) destination[i] = g_CharClass[source[i]] == charClass ? source[i] : u' ';
}

int32_t CWildMatcher::Find(const char16_t* text, int32_t textLength, const char16_t* key, int32_t keyLength,
                           int wordMode, int normalise) const {
  CScratch textScratch;
  CScratch keyScratch;
  return FindWithScratch(text, textLength, key, keyLength, wordMode, normalise, textScratch, keyScratch);
}

bool ToAsciiWildcards(std::u16string& text) {
  bool hasWildcard = false;
  for (char16_t& unit : text) {
    if (unit == 0xFF0A) unit = u'*';
    if (unit == 0xFF1F) unit = u'?';
    if (unit == u'*' || unit == u'?') hasWildcard = true;
  }
  return hasWildcard;
}

const char16_t* FindAnyUnit(const char16_t* from, const char16_t* end, std::u16string_view values) {
  const size_t count = std::min<size_t>(values.size(), 4);
  CUnitBlock wanted[4];
  for (size_t v = 0; v < count; ++v) {
    for (size_t lane = 0; lane < kBlockUnits; ++lane) wanted[v][lane] = values[v];
  }
  const char16_t* p = from;
  for (; end - p >= static_cast<ptrdiff_t>(kBlockUnits); p += kBlockUnits) {
    CUnitBlock block;
    std::memcpy(&block, p, sizeof block);
    auto hits = block == wanted[0];
    for (size_t v = 1; v < count; ++v) hits |= block == wanted[v];
    if (AnyLaneSet(hits)) break;
  }
  for (; p < end; ++p) {
    if (values.substr(0, count).find(*p) != std::u16string_view::npos) return p;
  }
  return end;
}

CKeyFinder::CKeyFinder(std::u16string_view key, bool wordMode) : m_Key(key), m_WordMode(wordMode ? 1 : 0) {
  BuildCharTables();
  // A key or an anchor that a line end or 0 stands for would let a candidate
  // stand on a line end (IsLineEnd counts 0 as one).
  if (m_Key.empty() || std::any_of(m_Key.begin(), m_Key.end(), IsLineEnd)) return;
  const bool masked = m_WordMode == 1 && g_CharClass[m_Key[0]] == CHARCLASS_WORD;
  // Every unit that normalises to each candidate anchor, counted at once.
  std::vector<uint32_t> preimageSize(kCharTableSize, 0);
  for (size_t unit = 0; unit < kCharTableSize; ++unit) ++preimageSize[g_CharNorm[unit]];
  // In word mode only a word unit of the key stands for itself in the
  // masked key; a space there is matched by any other unit.
  char16_t anchor = 0;
  uint32_t best = UINT32_MAX;
  for (const char16_t unit : m_Key) {
    const char16_t normal = g_CharNorm[unit];
    if (masked && (g_CharClass[unit] != CHARCLASS_WORD || normal == u' ')) continue;
    if (preimageSize[normal] < best) {
      best = preimageSize[normal];
      anchor = normal;
    }
  }
  if (best == UINT32_MAX) return;
  for (size_t unit = 0; unit < kCharTableSize; ++unit) {
    if (g_CharNorm[unit] != anchor) continue;
    if (IsLineEnd(static_cast<char16_t>(unit))) return;
    m_AnchorUnits.push_back(static_cast<char16_t>(unit));
  }
  if (m_AnchorUnits.size() > 4) {
    m_AnchorMap.assign(kCharTableSize / 64, 0);
    for (const char16_t unit : m_AnchorUnits) m_AnchorMap[unit / 64] |= uint64_t{1} << (unit % 64);
  }
  m_CanSkip = true;
}

bool CKeyFinder::LineHolds(const char16_t* line, int32_t length) {
  CKeptScratch textScratch(m_TextScratch);
  CKeptScratch keyScratch(m_KeyScratch);
  return FindWithScratch(line, length, m_Key.data(), static_cast<int32_t>(m_Key.size()), m_WordMode, 1, textScratch,
                         keyScratch) >= 0;
}

const char16_t* CKeyFinder::NextCandidate(const char16_t* from, const char16_t* end) const {
  if (!m_CanSkip) return from;
  if (m_AnchorMap.empty()) return FindAnyUnit(from, end, m_AnchorUnits);
  for (const char16_t* p = from; p < end; ++p) {
    if ((m_AnchorMap[*p / 64] >> (*p % 64) & 1) != 0) return p;
  }
  return end;
}
