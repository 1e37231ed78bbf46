// CWildMatcher: matches whole texts against wildcard patterns ('*' any run of
// units, '?' any one unit) for the file-name and folder filters, the variant
// search, the column filters and the key walk, and finds keys in lines of
// text, optionally as whole words, for hit marking and the listings. It also
// gives the normalising and masking helpers over the character tables
// (foundation/char_tables.h), which its constructor makes sure are built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/char_tables.h"

class CPriorityCriticalSection;

class CWildMatcher {
 public:
  // Comparison modes of Match and MatchCapture.
  enum EMatchMode : int { MATCH_CASE = 0, MATCH_NOCASE = 1 };
  // Size of the capture arrays; segments after the 63rd are matched but not recorded.
  static constexpr int kMaxCaptures = 64;
  // Ends the list of recorded match starts.
  static constexpr int32_t kCaptureEnd = 0x7FFFFFFF;
  // Wraps the pattern and the text, so that the first segment is anchored at
  // the text start and the last at the text end.
  static constexpr char16_t kAnchor = 0x0001;

  CWildMatcher();
  ~CWildMatcher();
  CWildMatcher(const CWildMatcher&) = delete;
  CWildMatcher& operator=(const CWildMatcher&) = delete;

  // Parses the pattern into its segments (runs between '*'); does nothing
  // when it equals the pattern last set.
  void SetPattern(std::u16string_view pattern);
  void SetPatternLen(const char16_t* pattern, int32_t length) { SetPattern(std::u16string_view(pattern, length)); }

  // True when the whole text matches the pattern. MATCH_NOCASE compares ASCII
  // letters without case. With `capture`, m_MatchStart, m_MatchLength and
  // m_Captured describe where each segment matched. m_MatchStart[1] is set
  // (to the text position of the second segment) whether capturing or not.
  bool MatchCapture(std::u16string_view text, int mode, bool capture);
  bool Match(std::u16string_view text, int mode) { return MatchCapture(text, mode, false); }

  // The unit position of the first occurrence of `key` in `text`, or -1.
  // Word mode (wordMode 1 and a key starting with a word character) finds
  // the key only as whole words: every unit that is not a word character
  // counts as a space. `normalise` compares through g_CharNorm. An empty key
  // is found at 0 in any text of at least one unit. Uses no state of the
  // matcher: any thread may call it at any time.
  int32_t Find(const char16_t* text, int32_t textLength, const char16_t* key, int32_t keyLength, int wordMode,
               int normalise) const;

  // Each unit through g_CharNorm.
  static void Normalize(char16_t* destination, const char16_t* source, size_t n);
  // Units of class `charClass` copied normalised / unchanged, every other unit a space.
  static void MaskNormalized(char16_t* destination, const char16_t* source, size_t n, uint8_t charClass);
  static void MaskRaw(char16_t* destination, const char16_t* source, size_t n, uint8_t charClass);

  // For users that share one matcher between threads: they hold it around
  // their calls (the methods never take it). Users that keep a matcher to one
  // thread may reset it.
  std::unique_ptr<CPriorityCriticalSection> m_pLock;

  // The parsed pattern.
  std::vector<int32_t> m_SegmentLengths;
  std::vector<int32_t> m_SegmentHasQuestion;
  std::vector<std::u16string> m_Segments;
  std::u16string m_Pattern;

  // Capture of the last MatchCapture: the text position where each segment
  // matched (-1 for the first, which starts with the anchor), the list ended
  // by kCaptureEnd; the length of each segment match; and the text with every
  // matched '?'-segment written over it, so that '?' shows where the text had
  // a unit that '?' matched.
  int32_t m_MatchStart[kMaxCaptures] = {};
  int32_t m_MatchLength[kMaxCaptures] = {};
  std::u16string m_Captured;
  int32_t m_SegmentCount = 0;

 private:
  void ParsePattern(std::u16string_view pattern);
  bool SegmentMatchesAt(int32_t segment, const char16_t* window, size_t available, int mode) const;

  // The anchored text of the last MatchCapture; kept to reuse its block.
  std::u16string m_Text;
};

// Turns the full-width asterisk U+FF0A and question mark U+FF1F into '*' and
// '?' in place; true when the text holds any of '*', '?', U+FF0A, U+FF1F.
bool ToAsciiWildcards(std::u16string& text);

// The first unit in [from, end) equal to one of `values` (one to four
// units); `end` when there is none. Compares several units at a time.
const char16_t* FindAnyUnit(const char16_t* from, const char16_t* end, std::u16string_view values);

// One key found in many lines as CWildMatcher::Find finds it with
// normalisation (in word mode when asked and the key starts with a word
// character). A line can hold the key only where it holds a unit that
// normalises to the key's anchor unit (one of the key's units, the one with
// the fewest such units): NextCandidate finds those in a whole text, so that
// a scan tests only the lines that hold one. Keeps its scratch space between
// calls, so that testing a line allocates nothing once the longest line was
// seen. One thread at a time.
class CKeyFinder {
 public:
  CKeyFinder(std::u16string_view key, bool wordMode);

  // Find(line, length, key, key length, word mode, 1) >= 0.
  bool LineHolds(const char16_t* line, int32_t length);
  // False when no line can be passed over: an empty key, a key that holds a
  // line end or 0, or one whose anchor some line end or 0 normalises to.
  bool CanSkipLines() const { return m_CanSkip; }
  // The first unit in [from, end) that normalises to the anchor; `end` when
  // none. `from` itself when lines cannot be passed over.
  const char16_t* NextCandidate(const char16_t* from, const char16_t* end) const;

 private:
  std::u16string m_Key;
  int m_WordMode = 0;
  bool m_CanSkip = false;
  // The units that normalise to the anchor: up to four searched side by
  // side, more through the bit map.
  std::u16string m_AnchorUnits;
  std::vector<uint64_t> m_AnchorMap;
  std::u16string m_TextScratch;
  std::u16string m_KeyScratch;
};
