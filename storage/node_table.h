// CNodeTable: the nodes of a word tree (storage/word_tree.h) as a hash table,
// in which the tree finds a record equal to a new one, and as a list in
// insertion order, from which it sorts them and builds its queue. The table
// owns no node: the tree's CNodeArena does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/chunked_array.h"
#include "storage/tree_node.h"

namespace lv {

class CRecordEquality;

class CNodeTable {
 public:
  // The node equal to the record under `equality` whose hash is `hash`; the
  // one added last when several are (after a change of compare mode).
  CTreeNode* Find(const uint8_t* record, int32_t length, uint32_t hash, const CRecordEquality& equality) const;
  // Adds a node whose m_Hash is set; it comes last in insertion order.
  void Link(CTreeNode* node);
  // Takes a node out of both the table and the list.
  void Unlink(CTreeNode* node);
  // Hashes every node anew after the compare mode changed. Nodes that are
  // equal under the new mode stay separate nodes, as they would in a tree.
  void Rehash(const CRecordEquality& equality);
  // Forgets every node.
  void Clear();

  size_t LiveCount() const { return m_InOrder.size() - m_Freed; }
  bool Empty() const { return LiveCount() == 0; }
  // The live node added first; null for an empty table.
  CTreeNode* FirstInOrder();
  // Calls `visit` with every live node in insertion order.
  template <typename F>
  void ForEachInOrder(F visit) {
    for (CTreeNode* node : m_InOrder) {
      if (node) visit(node);
    }
  }
  // The memory of the table and the list, in bytes.
  int64_t HeldBytes() const;

 private:
  void GrowBuckets();
  void CompactOrder();

  std::vector<CTreeNode*> m_Buckets;    // chained through m_pNextInBucket
  CChunkedArray<CTreeNode*> m_InOrder;  // null where a node was unlinked
  size_t m_Freed = 0;                   // null entries of m_InOrder
  size_t m_FirstLive = 0;               // no live node before this entry of m_InOrder
};

}  // namespace lv
