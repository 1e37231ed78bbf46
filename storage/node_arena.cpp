/*
 * Hands out tree nodes by rounding each request up to a multiple of 8 bytes and taking it from one
 * of three places, tried in order: the free list of that size, the rest of the current block, or a
 * new pooled block whose size doubles from 16 KiB up to 4 MiB. Nodes above 8 KiB get a block of
 * their own, which is tracked so that Free and Reset can give it back. Free works out the size
 * class again from sizeof(CTreeNode) plus m_Size, so that sum must round to the size that was
 * allocated.
 */
#include "storage/node_arena.h"

#include <algorithm>
#include <new>

#include "platform/allocator.h"
#include "storage/block_pool.h"

namespace lv {

CTreeNode* CNodeArena::Allocate(size_t bytes) {
  bytes = RoundUp(bytes);
  if (bytes > kLargeNode) {
    void* block = BlockAlloc(bytes);
    if (!block) throw std::bad_alloc();
    m_LargeBlocks.push_back(block);
    m_LargeBytes += int64_t(bytes);
    return static_cast<CTreeNode*>(block);
  }
  // A 40-byte node is in class 5; free lists only grow in Free, so a class that was never freed
  // fails the bounds check.
  const size_t sizeClass = bytes / 8;
  if (sizeClass < m_FreeLists.size() && m_FreeLists[sizeClass]) {
    CTreeNode* node = m_FreeLists[sizeClass];
    m_FreeLists[sizeClass] = node->m_pNextInBucket;
    return node;
  }
  // Whatever is left of the old block when it is too small for this node is never used.
  if (bytes > m_Remaining) NewBlock();
  CTreeNode* node = reinterpret_cast<CTreeNode*>(m_pNext);
  m_pNext += bytes;
  m_Remaining -= bytes;
  return node;
}

void CNodeArena::Free(CTreeNode* node) {
  const size_t bytes = RoundUp(sizeof(CTreeNode) + size_t(node->m_Size));
  if (bytes > kLargeNode) {
    auto it = std::find(m_LargeBlocks.begin(), m_LargeBlocks.end(), static_cast<void*>(node));
    if (it != m_LargeBlocks.end()) {
      *it = m_LargeBlocks.back();
      m_LargeBlocks.pop_back();
      m_LargeBytes -= int64_t(bytes);
    }
    BlockFree(node);
    return;
  }
  const size_t sizeClass = bytes / 8;
  if (sizeClass >= m_FreeLists.size()) m_FreeLists.resize(sizeClass + 1, nullptr);
  node->m_pNextInBucket = m_FreeLists[sizeClass];
  m_FreeLists[sizeClass] = node;
}

void CNodeArena::Reset() {
  for (const auto& [size, block] : m_Blocks) CBlockPool::GiveBlock(size, block);
  for (void* block : m_LargeBlocks) BlockFree(block);
  m_Blocks.clear();
  m_LargeBlocks.clear();
  m_FreeLists.clear();
  m_pNext = nullptr;
  m_Remaining = 0;
  m_NextBlockSize = kFirstBlock;
  m_BlockBytes = 0;
  m_LargeBytes = 0;
}

void CNodeArena::NewBlock() {
  void* block = CBlockPool::TakeBlock(m_NextBlockSize);
  if (!block) throw std::bad_alloc();
  m_Blocks.emplace_back(m_NextBlockSize, block);
  m_BlockBytes += int64_t(m_NextBlockSize);
  m_pNext = static_cast<uint8_t*>(block);
  m_Remaining = m_NextBlockSize;
  m_NextBlockSize = std::min(m_NextBlockSize * 2, kMaxBlock);
}

}  // namespace lv
