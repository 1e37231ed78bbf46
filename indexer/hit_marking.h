// Hit marking of the preview: finds where the texts of the highlighting
// view's three slots occur in the whole document held by a reader and hands
// each hit to the reader's hit-position strip. The hit-marking worker of the
// main window runs the loop on the preview reader, at idle priority, from its
// first request until the terminate flag.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class CDocText;
class CGrowBuffer;
struct CWorkerControl;

// Pause of the loop between two looks at the strip's request.
inline constexpr std::chrono::milliseconds kMarkPollPeriod{10};
// Pause of the worker while no marking was ever requested.
inline constexpr std::chrono::milliseconds kMarkWorkerPollPeriod{1000};

// Marks line `line` of `doc` for every used slot of doc.m_pHighlight into
// doc.m_pHitGrid, with `work` as the line's work buffer. The caller holds
// doc.m_Lock. Plain slots find the slot text again and again after each hit
// (hits never overlap), through doc.m_pCharTables' Find, whole words in word
// mode, normalised unless the slot matches case. Regular-expression slots
// (Perl syntax, case-sensitive) record every non-empty match until the first
// empty one; a pattern or text the engine rejects ends the line's slot loop.
// A hit equal to the caret selection (m_SelStart, m_SelEnd) becomes the
// current hit.
void MarkHitsInLine(CDocText& doc, int32_t line, CGrowBuffer& work);

// One pass over the strip's lines, each under doc.m_Lock with the strip's
// busy flag raised. Returns false when `stop` cut the pass short.
bool MarkHitsPass(CDocText& doc, const std::atomic<int32_t>& stop);

// Until `stop` is 1: lowers the busy flag, waits kMarkPollPeriod and runs a
// pass whenever the strip takes a request. Returns within one line or one
// poll of `stop` rising.
void MarkHitsLoop(CDocText& doc, const std::atomic<int32_t>& stop);

// Starts `control` at idle priority: it waits for its request word and then
// stays in MarkHitsLoop on `doc` until `terminate`. The strip's request
// should be this same word, so that the first request also starts the first
// pass. `doc` and `terminate` must outlive the thread.
void StartHitMarkWorker(CWorkerControl& control, CDocText& doc, const std::atomic<int32_t>& terminate);
