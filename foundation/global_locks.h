// The process-wide locks shared by several layers. They are constant
// initialised, so they exist before any static initialiser runs and are
// usable until the program ends.
#pragma once

#include "foundation/priority_lock.h"

// The slot range arrays and the merge pair counter of the index build.
extern CPriorityCriticalSection g_SlotLock;
// Every record-store sort, whose comparator works through shared state.
extern CPriorityCriticalSection g_SortLock;
// Held for the whole of each periodic refresh and each heat-map axis rebuild.
extern CPriorityCriticalSection g_RefreshLock;
