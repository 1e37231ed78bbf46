// CNodeArena: where a word tree (storage/word_tree.h) keeps its nodes. Nodes
// are carved from large blocks of the program's allocator, with a free list
// per size so that a tree used as a queue reuses what it frees; nodes too
// large for a block get a block of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "storage/tree_node.h"

namespace lv {

class CNodeArena {
 public:
  CNodeArena() = default;
  ~CNodeArena() { Reset(); }
  CNodeArena(const CNodeArena&) = delete;
  CNodeArena& operator=(const CNodeArena&) = delete;

  // Room for a node of `bytes` bytes, header included; throws std::bad_alloc.
  CTreeNode* Allocate(size_t bytes);
  // Takes back a node; its m_Size must still be what it was allocated for.
  void Free(CTreeNode* node);
  // The memory the arena holds from the allocator, in bytes.
  int64_t HeldBytes() const { return m_BlockBytes + m_LargeBytes; }
  // Gives back every block: every node is gone.
  void Reset();

 private:
  static constexpr size_t kFirstBlock = 16 * 1024;
  static constexpr size_t kMaxBlock = 4 * 1024 * 1024;
  static constexpr size_t kLargeNode = 8 * 1024;

  static size_t RoundUp(size_t bytes) { return (bytes + 7) & ~size_t(7); }
  void NewBlock();

  std::vector<std::pair<size_t, void*>> m_Blocks;  // size, block
  std::vector<void*> m_LargeBlocks;
  std::vector<CTreeNode*> m_FreeLists;  // by size in units of 8 bytes, chained through m_pNextInBucket
  uint8_t* m_pNext = nullptr;
  size_t m_Remaining = 0;
  size_t m_NextBlockSize = kFirstBlock;
  int64_t m_BlockBytes = 0;
  int64_t m_LargeBytes = 0;
};

}  // namespace lv
