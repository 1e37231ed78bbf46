/*
 * Matches the highlight slots of the preview against an immutable snapshot and hands every hit to
 * the reader's hit grid. Slot texts are compiled once by CompileSlotPattern. MarkHitsInLine sends
 * expression slots through ForEachRegexMatch, which walks UTF-16 code point by code point and can
 * spend a step budget, and sends plain slots through FindPlainSlot. MakeMarkText copies the
 * reader's text and line index once per load. MarkHitsPass feeds every line into the grid under
 * one generation, and MarkHitsLoop, running on the worker that StartHitMarkWorker starts, polls
 * the grid for requests.
 */
#include "indexer/hit_marking.h"

#include <boost/iterator/iterator_adaptor.hpp>
#include <stdexcept>
#include <thread>

#include "foundation/priority_lock.h"
#include "foundation/wild_matcher.h"
#include "foundation/worker_control.h"
#include "indexer/doc_text.h"

// The UTF-16 text is compiled in Perl syntax; any exception from the engine (a syntax error)
// becomes null, so callers test the pointer instead of catching.
std::shared_ptr<const boost::u32regex> CompileSlotPattern(std::u16string_view pattern) {
  try {
    return std::make_shared<const boost::u32regex>(
        boost::make_u32regex(pattern.data(), pattern.data() + pattern.size(), boost::regex_constants::perl));
  } catch (const std::exception&) {
    return nullptr;
  }
}

namespace {

using CCodePointIterator = boost::u16_to_u32_iterator<const char16_t*, UChar32>;

// Thrown from inside the iterator to abort a search; as a std::exception it is caught by
// ForEachRegexMatch and turned into false.
class CRegexBudgetSpent : public std::runtime_error {
 public:
  CRegexBudgetSpent() : std::runtime_error("the expression's budget is spent") {}
};

// The text as the engine walks it, code point by code point (as
// u32regex_search reads UTF-16), spending a step of the budget, when there
// is one, on every read and every move. The engine unwinds its own state
// when a step throws.
class CBudgetIterator : public boost::iterator_adaptor<CBudgetIterator, CCodePointIterator> {
 public:
  CBudgetIterator() = default;
  CBudgetIterator(CCodePointIterator base, CRegexBudget* budget) : iterator_adaptor(base), m_pBudget(budget) {}
  // The UTF-16 unit under the code-point iterator, used to turn match bounds back into offsets of
  // the text.
  const char16_t* Unit() const { return base().base(); }

 private:
  friend class boost::iterator_core_access;
  // The check comes before the count: with m_Limit 5, five steps succeed and the sixth throws.
  void Spend() const {
    if (!m_pBudget) return;
    if (m_pBudget->IsSpent()) throw CRegexBudgetSpent();
    ++m_pBudget->m_Steps;
  }
  UChar32 dereference() const {
    Spend();
    return *base();
  }
  void increment() {
    Spend();
    ++base_reference();
  }
  void decrement() {
    Spend();
    --base_reference();
  }

  CRegexBudget* m_pBudget = nullptr;
};

}  // namespace

bool ForEachRegexMatch(const boost::u32regex& regex, std::u16string_view text,
                       const std::function<void(int32_t, int32_t)>& onMatch, CRegexBudget* budget) {
  // A budget spent by an earlier call fails at once, before any search.
  if (budget && budget->IsSpent()) return false;
  const char16_t* begin = text.data();
  const char16_t* end = begin + text.size();
  const char16_t* from = begin;
  try {
    boost::match_results<CBudgetIterator> match;
    while (from < end) {
      // From the second search on, match_prev_avail tells the engine that text precedes `from`, so
      // '^' and '\b' do not take the resume point for the text start.
      const auto flags = from == begin ? boost::match_default : boost::match_default | boost::match_prev_avail;
      const CBudgetIterator first(CCodePointIterator(from, from, end), budget);
      const CBudgetIterator last(CCodePointIterator(end, from, end), budget);
      if (!boost::regex_search(first, last, match, regex, flags, first)) break;
      const int32_t a = static_cast<int32_t>(match[0].first.Unit() - begin);
      const int32_t b = static_cast<int32_t>(match[0].second.Unit() - begin);
      // An empty match would leave `from` where it is, so the loop stops there. For example, "a*"
      // on "aab" reports [0,2), then finds an empty match at 2 and ends.
      if (a >= b) break;
      onMatch(a, b);
      from = begin + b;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int32_t FindPlainSlot(const CWildMatcher& tables, const CMarkSlot& slot, std::u16string_view text, int32_t from) {
  const int32_t length = static_cast<int32_t>(text.size());
  if (from >= length) return -1;
  // m_MatchCase 1 selects exact comparison (0); any other value selects normalised comparison (1).
  const int normalise = slot.m_MatchCase == 1 ? 0 : 1;
  const int32_t found = tables.Find(text.data() + from, length - from, slot.m_Pattern.data(),
                                    static_cast<int32_t>(slot.m_Pattern.size()), slot.m_WholeWord, normalise);
  // Find counts from text + from, so from 4 and found 2 give 6.
  return found < 0 ? -1 : from + found;
}

int32_t CMarkText::GetLineCount() const {
  // The last entry is the text length, so N starts plus that end entry give N lines; an empty
  // index gives 0.
  return m_LineStarts.empty() ? 0 : static_cast<int32_t>(m_LineStarts.size()) - 1;
}

bool CMarkText::GetLine(int32_t n, std::u16string_view& line) const {
  if (n < 0 || n >= GetLineCount()) return false;
  const size_t start = static_cast<size_t>(m_LineStarts[n]);
  // A start at the text's end, or on a 0 unit, has no line.
  if (start >= m_Text.size() || m_Text[start] == 0) return false;
  size_t end = start;
  while (end < m_Text.size() && m_Text[end] != 0 && m_Text[end] != u'\r' && m_Text[end] != u'\n') ++end;
  line = std::u16string_view(m_Text).substr(start, end - start);
  return true;
}

std::shared_ptr<const CMarkText> MakeMarkText(CDocText& doc) {
  auto text = std::make_shared<CMarkText>();
  // The lock covers both copies, so the text and the line starts come from the same state of the
  // reader.
  CPriorityLock lock(&doc.m_Lock);
  const int32_t length = doc.m_Raw.GetLength();
  // An empty document yields no line starts, so its line count is 0.
  if (length == 0) return text;
  // Builds the reader's index of the view text on first use.
  doc.GetViewLineStart(0);
  text->m_Text.assign(doc.m_Raw.GetCharPtr(0), static_cast<size_t>(length));
  const auto* starts = static_cast<const int32_t*>(doc.m_ViewLineStarts.GetData());
  text->m_LineStarts.assign(starts, starts + doc.m_ViewLineStarts.GetIntCount());
  return text;
}

bool MarkHitsInLine(const CMarkSnapshot& snapshot, int32_t line,
                    const std::function<bool(int32_t, const CMarkHit&)>& onHit) {
  std::u16string_view text;
  if (!snapshot.m_pText || !snapshot.m_pText->GetLine(line, text)) return true;
  // Hits are reported as view-text offsets: the line start plus the offset within the line.
  const int32_t viewStart = snapshot.m_pText->m_LineStarts[line];
  for (int32_t k = 0; k < kHighlightSlotCount; ++k) {
    const CMarkSlot& slot = snapshot.m_Slots[k];
    if (slot.m_Pattern.empty()) continue;
    if (slot.m_UseRegex != 0) {
      bool refused = false;
      // `refused` keeps the first false from onHit; the engine cannot be stopped from its
      // callback, so later matches still arrive but are dropped.
      const bool searched = slot.m_Regex && ForEachRegexMatch(*slot.m_Regex, text, [&](int32_t a, int32_t b) {
                              if (!refused) refused = !onHit(k, {line, viewStart + a, viewStart + b});
                            });
      if (refused) return false;
      // A null expression or a failed search skips the rest of this line's slots, not only this
      // slot.
      if (!searched) break;
      continue;
    }
    if (!snapshot.m_pCharTables) continue;
    const int32_t keyLength = static_cast<int32_t>(slot.m_Pattern.size());
    for (int32_t from = 0;;) {
      const int32_t found = FindPlainSlot(*snapshot.m_pCharTables, slot, text, from);
      if (found < 0) break;
      // The next search starts after the hit, so "aa" in "aaa" gives only [0,2).
      from = found + keyLength;
      if (!onHit(k, {line, viewStart + found, viewStart + from})) return false;
    }
  }
  return true;
}

bool MarkHitsPass(IDocTextHitGrid& grid, const CMarkRequest& request, const std::atomic<int32_t>& stop) {
  const CMarkSnapshot& snapshot = *request.m_pSnapshot;
  const uint64_t generation = request.m_Generation;
  const int32_t lineCount = snapshot.m_pText ? snapshot.m_pText->GetLineCount() : 0;
  const auto addHit = [&](int32_t slot, const CMarkHit& hit) {
    const bool atCaret = hit.m_Start == snapshot.m_SelStart && hit.m_End == snapshot.m_SelEnd;
    return grid.AddHit(generation, slot, hit, atCaret);
  };
  for (int32_t line = 0; line < lineCount; ++line) {
    // Stop is checked once per line, so a pass ends within one line of it rising.
    if (stop.load() == 1) return false;
    // False from the grid means a newer generation has arrived: the pass ends with true and
    // without EndMarkPass.
    if (!grid.BeginMarkLine(generation, line)) return true;
    if (!MarkHitsInLine(snapshot, line, addHit)) return true;
  }
  grid.EndMarkPass(generation);
  return true;
}

void MarkHitsLoop(CDocText& doc, const std::atomic<int32_t>& stop) {
  for (;;) {
    std::this_thread::sleep_for(kMarkPollPeriod);
    if (stop.load() == 1) return;
    IDocTextHitGrid* grid = doc.m_pHitGrid;
    if (!grid) continue;
    const CMarkRequest request = grid->TakeMarkRequest();
    // Only a stopped pass ends the loop; a superseded pass goes back to polling.
    if (request.m_pSnapshot && !MarkHitsPass(*grid, request, stop)) return;
  }
}

void StartHitMarkWorker(CWorkerControl& control, CDocText& doc, const std::atomic<int32_t>& terminate,
                        EWorkerPriority priority) {
  control.Start(terminate, kMarkWorkerPollPeriod, priority, [&doc, &terminate] { MarkHitsLoop(doc, terminate); });
}
