/*
 * Defines the three process-wide locks declared in global_locks.h, each constant-initialised.
 */
#include "foundation/global_locks.h"

constinit CPriorityCriticalSection g_SlotLock;
constinit CPriorityCriticalSection g_SortLock;
constinit CPriorityCriticalSection g_RefreshLock;
