// The numbers of a running index build, copied out of the program state for
// the texts of foundation/build_progress_texts.h. The build progress dialog
// takes a copy on every refresh and the headless -initC build on every poll;
// neither holds a lock the build takes, since every number is atomic or
// guarded by its own container.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/build_progress_texts.h"

struct CFoundationState;
struct CIndexerState;

// The activity, counters, slot ranges and readers, merge progress and build
// text as they stand; m_Now is `now` (time() seconds).
CBuildProgressNumbers CollectBuildProgress(CFoundationState& workers, CIndexerState& state, int64_t now);

// The summary of the build that has just finished: files per status word of
// the build's histogram, and the key count and data size of the word
// database's key store.
std::u16string CollectBuildSummary(CIndexerState& state);
