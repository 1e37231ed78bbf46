/*
 * Moves the search text one index key up or down. StepIndexKey normalises the box text, then takes
 * one of two paths. A text with wildcards walks key by key to the next match and keeps that key's
 * position in m_KeyStepPos. Any other text keeps an offset from its nearest key in m_KeyStepPos
 * instead. Both paths publish progress as m_KeyStepProgress[0] (position) out of [1] (key count).
 * Running off either end shows an activity for up to a second.
 */
#include "search/key_step.h"

#include <chrono>
#include <thread>

#include "foundation/foundation_state.h"
#include "foundation/wild_matcher.h"
#include "indexer/indexer_state.h"
#include "search/keyword_search.h"
#include "search/search_state.h"

namespace {

// How long the text of a walk that ran off the keys stays up.
constexpr std::chrono::milliseconds kEndOfKeysPause{1000};
// How often the end-of-keys pause checks the stop flag.
constexpr std::chrono::milliseconds kStopPoll{10};

// Shows the end-of-keys activity for a while; a stop request cuts it short.
void ShowEndOfKeys(CFoundationState& workers, int32_t activity) {
  SetActivityUnlessBuilding(workers, activity);
  const auto until = std::chrono::steady_clock::now() + kEndOfKeysPause;
  while (!IsSearchStopped(workers) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kStopPoll);
}

// Key text at `position`; empty when the word store cannot give it.
std::u16string KeyAt(CIndexerState& index, int32_t position) {
  CGrowBuffer word;
  word.DeleteLock();
  if (!index.m_WordDB.GetWord(position, word)) return std::u16string();
  return std::u16string(word.GetCharPtr(0), word.GetLength());
}

std::u16string WalkToMatchingKey(CFoundationState& workers, CIndexerState& index, CSearchState& search, int32_t keyCode,
                                 std::u16string_view boxText, int32_t keyCount) {
  // The pattern is the text as typed, its full-width wildcards made ASCII.
  std::u16string pattern(boxText);
  ToAsciiWildcards(pattern);
  CWildMatcher matcher;
  matcher.SetPattern(pattern);
  const int32_t lastMatch = search.m_KeyStepPos.load();
  // The text that is kept when no further match is found: the last matching key, or the box text
  // when no walk has matched yet.
  const std::u16string unchanged = lastMatch == kKeyStepNone ? std::u16string(boxText) : KeyAt(index, lastMatch);
  // For example, with 100 keys and no match yet, ↑ starts at 100 so its first step is key 99, and
  // ↓ starts at -1 so its first step is key 0.
  int32_t position = lastMatch != kKeyStepNone ? lastMatch : keyCode == KEYSTEP_UP ? keyCount : -1;
  const int32_t step = keyCode == KEYSTEP_UP ? -1 : 1;
  while (!IsSearchStopped(workers)) {
    // Progress shows the key being tried.
    position += step;
    search.m_KeyStepProgress[0].store(position);
    if (position < 0) {
      ShowEndOfKeys(workers, ACT_KEYSTEP_BEFORE_FIRST);
      return unchanged;
    }
    if (position >= keyCount) {
      // Progress is clamped to the key count.
      search.m_KeyStepProgress[0].store(keyCount);
      ShowEndOfKeys(workers, ACT_KEYSTEP_AFTER_LAST);
      return unchanged;
    }
    const std::u16string key = KeyAt(index, position);
    // A case-insensitive match becomes the remembered position and the new text.
    if (matcher.Match(key, CWildMatcher::MATCH_NOCASE)) {
      search.m_KeyStepPos.store(position);
      return key;
    }
  }
  // A stop mid-walk keeps the text that was shown.
  return unchanged;
}

std::u16string StepFromNearestKey(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                                  int32_t keyCode, const std::u16string& normalized, int32_t keyCount) {
  // An empty normalised text counts from key 0.
  const int32_t nearest =
      normalized.empty() ? 0 : index.m_WordDB.FindNearest(normalized.data(), static_cast<int32_t>(normalized.size()));
  // Here m_KeyStepPos holds an offset from the nearest key, not a key position.
  int32_t offset = search.m_KeyStepPos.load();
  if (offset == kKeyStepNone) offset = 0;
  offset += keyCode == KEYSTEP_UP ? -1 : 1;
  // For example, with the nearest key at 10 and offset 2, ↓ makes offset 3 and position 13.
  int32_t position = nearest + offset;
  if (position < 0) {
    // The step is taken back: with nearest 0 and offset 0, ↑ gives -1, so the offset returns to 0
    // and the text stays on key 0.
    ++offset;
    ShowEndOfKeys(workers, ACT_KEYSTEP_BEFORE_FIRST);
    position = 0;
  } else if (position >= keyCount) {
    --offset;
    search.m_KeyStepProgress[0].store(keyCount);
    ShowEndOfKeys(workers, ACT_KEYSTEP_AFTER_LAST);
    // Past the end the offset is taken back and the text stays on the last key.
    position = keyCount - 1;
  }
  search.m_KeyStepPos.store(offset);
  return KeyAt(index, position);
}

}  // namespace

std::u16string StepIndexKey(CFoundationState& workers, CIndexerState& index, CSearchState& search, int32_t keyCode,
                            std::u16string_view boxText) {
  std::u16string normalized = Normalized(boxText);
  // ToAsciiWildcards reports whether the text holds a wildcard, and the walk or the offset step is
  // chosen by it.
  const bool wildcard = ToAsciiWildcards(normalized);
  const int32_t keyCount = index.m_WordDB.GetCount();
  // Progress restarts at 0 of the key count for every step.
  search.m_KeyStepProgress[0].store(0);
  search.m_KeyStepProgress[1].store(keyCount);
  // Without keys there is nothing to step to.
  if (keyCount <= 0) return std::u16string(boxText);
  if (wildcard) return WalkToMatchingKey(workers, index, search, keyCode, boxText, keyCount);
  return StepFromNearestKey(workers, index, search, keyCode, normalized, keyCount);
}
