// CNodeQueue: the ordered queue of a word tree (storage/word_tree.h), used by
// the merge of sorted runs: a min-heap of the tree's nodes under its
// comparer, built from the node table on the first queue operation and kept
// up to date by the tree from then on.
#pragma once

#include <vector>

#include "storage/key_order.h"
#include "storage/tree_node.h"

namespace lv {

class CNodeTable;

class CNodeQueue {
 public:
  explicit CNodeQueue(CKeyComparer& comparer) : m_Comparer(comparer) {}

  // Whether the heap is built: a tree adds a new node to it only then.
  bool Active() const { return m_Active; }
  void Push(CTreeNode* node);
  // The smallest node of a table that is not empty; builds the heap from
  // the table when it is not active.
  CTreeNode* Smallest(CNodeTable& nodes);
  // Takes the smallest node off an active heap.
  void PopSmallest();
  // Drops the heap; the next Smallest builds it again.
  void Reset();

 private:
  // The heap's order: a node comes after every node that sorts before it.
  auto HeapOrder() {
    return [this](const CTreeNode* a, const CTreeNode* b) {
      return m_Comparer.Compare(a->Data(), a->m_Size, b->Data(), b->m_Size) > 0;
    };
  }

  CKeyComparer& m_Comparer;
  std::vector<CTreeNode*> m_Heap;
  bool m_Active = false;
};

}  // namespace lv
