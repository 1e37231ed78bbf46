/*
 * Keeps, per thread, freed blocks grouped by exact size and hands them out again to a request of
 * that size, falling back to BlockAlloc and BlockFree. Give holds at most kMaxPooledBytes per
 * thread and frees whatever is over. After a thread's pool is destroyed, t_PoolDestroyed makes the
 * static entry points use the allocator directly.
 */
#include "storage/block_pool.h"

#include <algorithm>

#include "platform/allocator.h"

namespace lv {

namespace {
// Trivially destructible, so it can still be read after the pool is gone.
thread_local bool t_PoolDestroyed = false;
}  // namespace

// The flag goes up first, so frees made after this point bypass the pool.
CBlockPool::~CBlockPool() {
  t_PoolDestroyed = true;
  Release();
}

void CBlockPool::Release() {
  for (const auto& [size, blocks] : m_BySize) {
    for (void* block : blocks) BlockFree(block);
  }
  m_BySize.clear();
  m_Bytes = 0;
}

void* CBlockPool::Take(size_t size) {
  // Only a block of the same size is reused; none is split.
  for (auto& [blockSize, blocks] : m_BySize) {
    if (blockSize != size || blocks.empty()) continue;
    void* block = blocks.back();
    blocks.pop_back();
    m_Bytes -= size;
    return block;
  }
  return BlockAlloc(size);
}

void CBlockPool::Give(size_t size, void* block) {
  if (!block) return;
  // Over the cap, the block is freed rather than kept.
  if (m_Bytes + size > kMaxPooledBytes) {
    BlockFree(block);
    return;
  }
  auto it = std::find_if(m_BySize.begin(), m_BySize.end(), [size](const auto& entry) { return entry.first == size; });
  if (it == m_BySize.end()) it = m_BySize.insert(m_BySize.end(), {size, {}});
  it->second.push_back(block);
  m_Bytes += size;
}

CBlockPool* CBlockPool::ForThisThread() {
  if (t_PoolDestroyed) return nullptr;
  // Constructed on the first call made on each thread.
  thread_local CBlockPool pool;
  return &pool;
}

void* CBlockPool::TakeBlock(size_t size) {
  CBlockPool* pool = ForThisThread();
  return pool ? pool->Take(size) : BlockAlloc(size);
}

void CBlockPool::GiveBlock(size_t size, void* block) {
  CBlockPool* pool = ForThisThread();
  if (pool) {
    pool->Give(size, block);
  } else {
    BlockFree(block);
  }
}

void CBlockPool::ReleaseThreadBlocks() {
  if (CBlockPool* pool = ForThisThread()) pool->Release();
}

}  // namespace lv
