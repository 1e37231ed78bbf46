/*
 * Keeps a tree's nodes as a min-heap under its comparer. The first Smallest builds the heap from
 * the table; Push and PopSmallest work only on a heap that is already active.
 */
#include "storage/node_queue.h"

#include <algorithm>

#include "storage/node_table.h"

namespace lv {

void CNodeQueue::Push(CTreeNode* node) {
  m_Heap.push_back(node);
  std::push_heap(m_Heap.begin(), m_Heap.end(), HeapOrder());
}

CTreeNode* CNodeQueue::Smallest(CNodeTable& nodes) {
  if (!m_Active) {
    m_Heap.clear();
    nodes.ForEachInOrder([this](CTreeNode* node) { m_Heap.push_back(node); });
    std::make_heap(m_Heap.begin(), m_Heap.end(), HeapOrder());
    m_Active = true;
  }
  return m_Heap.front();
}

void CNodeQueue::PopSmallest() {
  std::pop_heap(m_Heap.begin(), m_Heap.end(), HeapOrder());
  m_Heap.pop_back();
}

void CNodeQueue::Reset() {
  m_Heap.clear();
  m_Active = false;
}

}  // namespace lv
