/*
 * Routes every block allocation to mimalloc or the C heap, and lets tests force the next
 * allocations to fail.
 */
#include "platform/allocator.h"

#include <atomic>
#include <cstdlib>

#if LV_USE_MIMALLOC
#include <mimalloc.h>
#endif

namespace lv {

namespace {

std::atomic<int> g_FailuresPending{0};

bool ShouldFail() {
  int pending = g_FailuresPending.load(std::memory_order_relaxed);
  while (pending > 0) {
    // The count is decremented only while it is positive, and a failed exchange reloads pending,
    // so concurrent callers use up exactly the requested failures.
    if (g_FailuresPending.compare_exchange_weak(pending, pending - 1)) return true;
  }
  return false;
}

}  // namespace

void* BlockAlloc(size_t size) {
  if (ShouldFail()) return nullptr;
#if LV_USE_MIMALLOC
  return mi_malloc(size);
#else
  return std::malloc(size);
#endif
}

void* BlockRealloc(void* block, size_t size) {
  if (ShouldFail()) return nullptr;
#if LV_USE_MIMALLOC
  return mi_realloc(block, size);
#else
  return std::realloc(block, size);
#endif
}

// Frees are never made to fail and use up no forced failures.
void BlockFree(void* block) {
#if LV_USE_MIMALLOC
  mi_free(block);
#else
  std::free(block);
#endif
}

void FailNextAllocationsForTest(int count) { g_FailuresPending.store(count); }

}  // namespace lv
