#include "indexer/hit_marking.h"

#include <boost/regex/icu.hpp>
#include <memory>
#include <string>
#include <thread>

#include "foundation/grow_buffer.h"
#include "foundation/priority_lock.h"
#include "foundation/wild_matcher.h"
#include "foundation/worker_control.h"
#include "indexer/doc_text.h"

namespace {

// The compiled pattern of one slot, kept while the slot's text stays the same
// so that a pass compiles it once rather than once per line. A pattern the
// engine rejects is remembered as invalid and ends every line's slot loop,
// as a failed compilation on that line would.
struct CSlotRegex {
  std::u16string m_Pattern;
  std::unique_ptr<boost::u32regex> m_Regex;
  bool m_Valid = false;
  bool m_Compiled = false;
};

const CSlotRegex& SlotRegex(int32_t slot, const std::u16string& pattern) {
  thread_local CSlotRegex cache[IDocTextHighlight::kSlotCount];
  CSlotRegex& entry = cache[slot];
  if (entry.m_Compiled && entry.m_Pattern == pattern) return entry;
  entry.m_Pattern = pattern;
  entry.m_Compiled = true;
  entry.m_Valid = false;
  entry.m_Regex.reset();
  try {
    entry.m_Regex = std::make_unique<boost::u32regex>(
        boost::make_u32regex(pattern.data(), pattern.data() + pattern.size(), boost::regex_constants::perl));
    entry.m_Valid = true;
  } catch (const std::exception&) {
    entry.m_Regex.reset();
  }
  return entry;
}

void RecordHit(CDocText& doc, int32_t slot, int32_t line, int32_t start, int32_t end) {
  IDocTextHitGrid* grid = doc.m_pHitGrid;
  const int32_t index = grid->AddHit(slot, line, start, end);
  if (start == doc.m_SelStart.load() && end == doc.m_SelEnd.load()) grid->SetCurrentHit(slot, index);
}

// False when the engine rejected the pattern or the text.
bool MarkRegexHits(CDocText& doc, int32_t slot, int32_t line, int32_t viewStart, const char16_t* text, int32_t length,
                   const std::u16string& pattern) {
  const CSlotRegex& regex = SlotRegex(slot, pattern);
  if (!regex.m_Valid) return false;
  const char16_t* end = text + length;
  const char16_t* from = text;
  try {
    boost::match_results<const char16_t*> match;
    while (from < end) {
      // Later searches see the text before them, so '^' and '\b' keep
      // their meaning inside the line.
      const auto flags = from == text ? boost::match_default : boost::match_default | boost::match_prev_avail;
      if (!boost::u32regex_search(from, end, match, *regex.m_Regex, flags)) break;
      const int32_t a = static_cast<int32_t>(match[0].first - text);
      const int32_t b = static_cast<int32_t>(match[0].second - text);
      if (a >= b) break;
      RecordHit(doc, slot, line, viewStart + a, viewStart + b);
      from = text + b;
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void MarkPlainHits(CDocText& doc, int32_t slot, int32_t line, int32_t viewStart, const char16_t* text, int32_t length,
                   const CHighlightSlot& highlight) {
  const CWildMatcher* matcher = doc.m_pCharTables;
  if (!matcher) return;
  const int32_t keyLength = static_cast<int32_t>(highlight.m_Pattern.size());
  const int normalise = highlight.m_MatchCase == 1 ? 0 : 1;
  int32_t from = 0;
  for (;;) {
    const int32_t found = matcher->Find(text + from, length - from, highlight.m_Pattern.data(), keyLength,
                                        highlight.m_WholeWord, normalise);
    if (found < 0) break;
    const int32_t end = from + found + keyLength;
    RecordHit(doc, slot, line, viewStart + end - keyLength, viewStart + end);
    from = end;
  }
}

}  // namespace

void MarkHitsInLine(CDocText& doc, int32_t line, CGrowBuffer& work) {
  if (!doc.m_pHitGrid) return;
  const int32_t length = work.CopyLine(doc.GetLine(line));
  if (length < 0) return;
  IDocTextHighlight* highlight = doc.m_pHighlight;
  if (!highlight) return;
  const int32_t viewStart = doc.GetViewLineStart(line);
  const char16_t* text = work.GetCharPtr(0);
  for (int32_t slot = 0; slot < IDocTextHighlight::kSlotCount; ++slot) {
    const CHighlightSlot settings = highlight->GetHighlightSlot(slot);
    if (settings.m_Pattern.empty()) continue;
    if (settings.m_UseRegex != 0) {
      if (!MarkRegexHits(doc, slot, line, viewStart, text, length, settings.m_Pattern)) break;
    } else {
      MarkPlainHits(doc, slot, line, viewStart, text, length, settings);
    }
  }
}

bool MarkHitsPass(CDocText& doc, const std::atomic<int32_t>& stop) {
  IDocTextHitGrid* grid = doc.m_pHitGrid;
  if (!grid) return true;
  CGrowBuffer work;
  // The count is read again for every line: the owner changes it when it
  // replaces the text while the pass waits for the lock.
  for (int32_t line = 0; line < grid->GetMarkLineCount(); ++line) {
    CPriorityLock lock(&doc.m_Lock);
    grid->SetMarkBusy(1);
    if (stop.load() == 1) return false;
    grid->SetMarkLine(line);
    MarkHitsInLine(doc, line, work);
  }
  return true;
}

void MarkHitsLoop(CDocText& doc, const std::atomic<int32_t>& stop) {
  for (;;) {
    if (doc.m_pHitGrid) doc.m_pHitGrid->SetMarkBusy(0);
    std::this_thread::sleep_for(kMarkPollPeriod);
    if (stop.load() == 1) return;
    IDocTextHitGrid* grid = doc.m_pHitGrid;
    if (!grid || grid->TakeMarkRequest() == 0) continue;
    if (!MarkHitsPass(doc, stop)) {
      // A strip restart waits for the busy flag to fall; it must not wait
      // for a worker that has ended.
      grid->SetMarkBusy(0);
      return;
    }
  }
}

void StartHitMarkWorker(CWorkerControl& control, CDocText& doc, const std::atomic<int32_t>& terminate) {
  control.Start(terminate, kMarkWorkerPollPeriod, EWorkerPriority::Idle,
                [&doc, &terminate] { MarkHitsLoop(doc, terminate); });
}
