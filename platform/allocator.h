// The allocator of buffer blocks: mimalloc in normal builds, malloc in
// sanitizer builds (the sanitizers cannot see inside mimalloc's blocks).
// Tests can make the next allocations fail to exercise the failure paths.
#pragma once

#include <cstddef>

namespace lv {

void* BlockAlloc(size_t size);
void* BlockRealloc(void* block, size_t size);
void BlockFree(void* block);

// The next `count` allocations (of any of the three kinds) fail.
void FailNextAllocationsForTest(int count);

}  // namespace lv
