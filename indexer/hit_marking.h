// Hit marking of the preview: finds where the texts of the three highlight
// slots occur in the whole previewed document and hands each hit to the
// reader's hit-position strip. The hit-marking worker of the main window
// runs the loop on the preview reader, at idle priority, from its first
// request until the terminate flag. A pass reads only an immutable snapshot
// (the text with its line index, the slots with their compiled expressions,
// the caret selection), so the UI thread replaces slots and documents
// without waiting for it. The matching rules are shared with the
// highlighting of the visible lines in the pane.
#pragma once

#include <array>
#include <atomic>
#include <boost/regex/icu.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/worker_control.h"
#include "indexer/doc_text_observer.h"

class CDocText;
class CWildMatcher;
struct CWorkerControl;

// Pause of the loop between two looks at the strip's request.
inline constexpr std::chrono::milliseconds kMarkPollPeriod{10};
// Pause of the worker while no marking was ever requested.
inline constexpr std::chrono::milliseconds kMarkWorkerPollPeriod{1000};

// Highlight slots of a pane (強調1 to 強調3).
inline constexpr int32_t kHighlightSlotCount = 3;

// One highlight slot with its text compiled once, when the text is set.
struct CMarkSlot {
  std::u16string m_Pattern;  // empty: the slot is unused
  int32_t m_MatchCase = 0;   // 1: the plain search compares exactly; else normalised
  int32_t m_WholeWord = 0;   // 1: the plain search finds whole words only
  int32_t m_UseRegex = 0;    // 1: the text is a regular expression
  // The text as a Perl expression, case-sensitive; null when it does not
  // compile (an expression slot then ends the slot loop of every line).
  std::shared_ptr<const boost::u32regex> m_Regex;
};

// The text compiled as a Perl expression without flags; null when the
// engine rejects it.
std::shared_ptr<const boost::u32regex> CompileSlotPattern(std::u16string_view pattern);

// A bound on the work of the expression engine, in steps: each read of a
// character of the text and each move over one is a step. Once the steps
// reach the limit, the search under way fails and so does every later one.
struct CRegexBudget {
  int64_t m_Limit = 0;
  int64_t m_Steps = 0;

  bool IsSpent() const { return m_Steps >= m_Limit; }
};

// Calls onMatch(a, b) for each match [a, b) of `regex` in `text`, each search
// starting where the last match ended (earlier text stays visible to '^' and
// '\b'), until the text ends or a match is empty. False when the engine
// throws (a lone surrogate, a runaway expression) or `budget`, when given, is
// spent.
bool ForEachRegexMatch(const boost::u32regex& regex, std::u16string_view text,
                       const std::function<void(int32_t, int32_t)>& onMatch, CRegexBudget* budget = nullptr);

// The position of the slot's text in text[from, end) through the plain
// search of `tables` (word mode and normalisation by the slot's options), or
// -1.
int32_t FindPlainSlot(const CWildMatcher& tables, const CMarkSlot& slot, std::u16string_view text, int32_t from);

// The text a pass reads: the view text of the previewed document and the
// reader's line index of it, copied once per load and shared by every pass.
struct CMarkText {
  std::u16string m_Text;
  std::vector<int32_t> m_LineStarts;  // the start of every line, then the text length

  int32_t GetLineCount() const;
  // Line n without its line end (up to CR, LF or 0); false when the line
  // lies at or past the end of the text.
  bool GetLine(int32_t n, std::u16string_view& line) const;
};

// Copies the reader's view text and its line index, under the reader's lock.
std::shared_ptr<const CMarkText> MakeMarkText(CDocText& doc);

struct CMarkSnapshot {
  std::shared_ptr<const CMarkText> m_pText;
  std::array<CMarkSlot, kHighlightSlotCount> m_Slots;
  // The caret selection in view-text offsets: the hit equal to it becomes
  // its slot's current hit.
  int32_t m_SelStart = -1;
  int32_t m_SelEnd = -1;
  // Tables of the plain search; without them plain slots find nothing.
  const CWildMatcher* m_pCharTables = nullptr;
};

// Marks line `line` of the snapshot for every used slot, in slot order,
// handing each hit to onHit(slot, hit). Plain slots find the slot text again
// and again after each hit (hits never overlap); expression slots record
// every non-empty match until the first empty one, and an expression that
// does not compile, or that the engine rejects on this line, ends the slot
// loop of the line. False as soon as onHit returns false.
bool MarkHitsInLine(const CMarkSnapshot& snapshot, int32_t line,
                    const std::function<bool(int32_t, const CMarkHit&)>& onHit);

// One pass of `request` over every line of its text into `grid`. Ends
// within one line when `stop` rises (false) or the strip moves on to a newer
// generation (true, no end reported).
bool MarkHitsPass(IDocTextHitGrid& grid, const CMarkRequest& request, const std::atomic<int32_t>& stop);

// Until `stop` is 1: waits kMarkPollPeriod and runs a pass whenever the
// reader's strip (doc.m_pHitGrid, set before the worker starts) has a
// request. Returns within one line or one poll of `stop` rising.
void MarkHitsLoop(CDocText& doc, const std::atomic<int32_t>& stop);

// Starts `control` in `priority`'s scheduling class (the program's is idle):
// it waits for its request word and then stays in MarkHitsLoop on `doc`
// until `terminate`. `doc` and `terminate` must outlive the thread.
void StartHitMarkWorker(CWorkerControl& control, CDocText& doc, const std::atomic<int32_t>& terminate,
                        EWorkerPriority priority);
