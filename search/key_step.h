// Stepping the search text through the index's keys with ↑ and ↓ in the
// search box. The search worker runs a step at the start of the search job
// that asked for it (CSearchRequest::m_KeyStepRequest, through the window's
// ISearchObserver); the step's position and progress live in CSearchState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CFoundationState;
struct CIndexerState;
struct CSearchState;

// One step of `keyCode` (KEYSTEP_UP or KEYSTEP_DOWN) from the text of the
// search box; returns the text to search.
// - A text with a wildcard ('*', '?' or their full-width forms) is a
//   pattern: the walk goes from the last matching key (from the end for ↑,
//   from the start for ↓ when not stepping yet) key by key until a key
//   matches without case, which becomes the text and the new position.
//   Running off either end shows ACT_KEYSTEP_BEFORE_FIRST or
//   ACT_KEYSTEP_AFTER_LAST for a second and ends the walk; the text stays the
//   last matching key (the box text when none).
// - Any other text counts from its nearest key: each step moves
//   m_KeyStepPos one key away from it; a step off either end is taken back,
//   shows the same activity for a second and stays on the first or last key.
// An index without keys gives the box text. The walk polls the search
// worker's stop flag.
std::u16string StepIndexKey(CFoundationState& workers, CIndexerState& index, CSearchState& search, int32_t keyCode,
                            std::u16string_view boxText);
