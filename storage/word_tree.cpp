/*
 * Implements the node side of CTree. Each record becomes one node in a hash table keyed by
 * m_Equality, and a record equal to a stored one is merged into it by adding its count. Nodes are
 * sorted into m_Sorted only when an ordered read needs them. While m_pGroups is set, Insert tries
 * the compact word groups first; when a record does not fit, or an operation needs nodes,
 * MoveGroupsIntoNodes runs first. LinkNode and UnlinkNode keep the counters, m_pLastNode and the
 * queue in step, and they mark m_Sorted stale so that the next ordered read sorts again.
 */
#include "storage/word_tree.h"

#include <algorithm>
#include <cstring>

#include "foundation/grow_buffer.h"
#include "storage/node_order.h"

using lv::kRecordTailBytes;
using lv::ReadRecordInt32;

CTree::CTree() = default;

CTree::~CTree() = default;

void CTree::SetCompareMode(int32_t mode) {
  // Word groups hold records only under the equality of COMPARE_TEXT_TAIL.
  MoveGroupsIntoNodes();
  m_Mode = mode;
  m_Comparer.m_Mode = mode;
  m_Equality.SetMode(mode);
  // Hashes, equality and queue order all depend on the mode, so the queue is dropped and the table
  // rehashed under the new rule.
  m_Queue.Reset();
  m_SortedValid = 0;
  m_Nodes.Rehash(m_Equality);
  // Word groups restart only if the tree is empty and the new mode keeps text and value.
  UseWordGroupsWhenEmpty();
}

void CTree::ResetState() {
  m_FileNo = -1;
  m_Busy = 0;
  m_NodeBytes = 0;
  m_NodeCount = 0;
  m_Mode = COMPARE_BYTES;
  m_SortedValid = 0;
}

void CTree::Clear() {
  m_Arena.Reset();
  m_Nodes.Clear();
  m_Queue.Reset();
  m_Sorted.clear();
  m_Sorted.shrink_to_fit();
  if (m_pGroups) m_pGroups->Clear();
  m_SortedValid = 0;
  m_NodeCount = 0;
  m_NodeBytes = 0;
  m_pLastNode = nullptr;
  m_FileNo = -1;
  // An emptied tree may take word groups again under the current mode.
  UseWordGroupsWhenEmpty();
}

int64_t CTree::HeldBytes() const {
  int64_t bytes = m_Arena.HeldBytes() + m_Nodes.HeldBytes() + int64_t(m_Sorted.capacity() * sizeof(CTreeNode*));
  if (m_pGroups) bytes += m_pGroups->HeldBytes();
  return bytes;
}

// --- Nodes ------------------------------------------------------------------

int32_t CTree::Insert(const void* record, int32_t length) {
  // A negative length is taken as an empty record.
  if (length < 0) length = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  if (m_pGroups) {
    // A record whose key is whole UTF-16 units; the key is copied when it
    // does not lie on a unit boundary in memory.
    if (length >= kRecordTailBytes && (length - kRecordTailBytes) % 2 == 0) {
      // With the 8-byte tail, a record of 14 bytes has 3 key units, its value at byte 6 and its
      // count at byte 10.
      const int32_t units = (length - kRecordTailBytes) / 2;
      const char16_t* key = reinterpret_cast<const char16_t*>(bytes);
      if (reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) != 0) {
        std::memcpy(KeyScratch(units), bytes, 2 * size_t(units));
        key = m_Key.data();
      }
      const int32_t result =
          InsertIntoGroups(key, units, lv::CWordGroups::WordHash(key, units), ReadRecordInt32(bytes + 2 * units),
                           ReadRecordInt32(bytes + 2 * units + 4));
      // When the record does not fit, the groups become nodes and the record is inserted as a
      // node, so it goes in once.
      if (result != kDoesNotFit) return result;
    }
    MoveGroupsIntoNodes();
  }
  return InsertHashed(bytes, length, m_Equality.Hash(bytes, length));
}

int32_t CTree::InsertHashed(const uint8_t* bytes, int32_t length, uint32_t hash) {
  // When the equality rule never matches, every record gets a node of its own.
  CTreeNode* equal = m_Equality.NeverEqual() ? nullptr : m_Nodes.Find(bytes, length, hash, m_Equality);
  if (equal) {
    // The stored value is returned and the stored count is left as it is.
    if (m_Mode == COMPARE_TEXT_IGNORE_TAIL) return NodeValue(equal);
    // When the count is part of the key, equal records already share their count, so nothing is
    // added.
    if (m_Equality.CountIsOutsideKey(length)) {
      // Counts wrap like the int32 they are; unsigned arithmetic keeps that defined.
      const uint32_t sum = uint32_t(NodeCount(equal)) + uint32_t(ReadRecordInt32(bytes + length - 4));
      std::memcpy(equal->Data() + equal->m_Size - 4, &sum, 4);
    }
    return 0;
  }
  CTreeNode* node = NewNode(length);
  node->m_Hash = hash;
  std::memcpy(node->Data(), bytes, size_t(length));
  LinkNode(node);
  // -1 tells the caller that a new node was made.
  return -1;
}

CTreeNode* CTree::NewNode(int32_t length) {
  CTreeNode* node = m_Arena.Allocate(sizeof(CTreeNode) + size_t(length));
  node->m_pNextInBucket = nullptr;
  node->m_Size = length;
  node->m_Order = 0;
  return node;
}

void CTree::LinkNode(CTreeNode* node) {
  m_Nodes.Link(node);
  // The queue only tracks nodes while it is active, and a rebuilt queue takes in all nodes.
  if (m_Queue.Active()) m_Queue.Push(node);
  m_NodeCount += 1;
  m_NodeBytes += node->m_Size;
  m_pLastNode = node;
  m_SortedValid = 0;
}

void CTree::UnlinkNode(CTreeNode* node) {
  m_Nodes.Unlink(node);
  m_NodeCount -= 1;
  m_NodeBytes -= node->m_Size;
  if (m_pLastNode == node) m_pLastNode = nullptr;
  // The sorted array would hold a freed node.
  m_SortedValid = 0;
  m_Sorted.clear();
}

// --- Ordered reads ------------------------------------------------------------

void CTree::BuildSortedArray() {
  CPriorityLock lock(&m_Lock);
  BuildSortedArrayNoLock();
}

void CTree::BuildSortedArrayNoLock() {
  MoveGroupsIntoNodes();
  SortNodes();
}

void CTree::SortNodes() {
  if (m_SortedValid) return;
  lv::SortNodes(m_Nodes, m_Comparer, m_Equality, &m_Sorted);
  m_SortedValid = 1;
}

int32_t CTree::CollectGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pOut, bool withCounts) {
  CPriorityLock lock(&m_Lock);
  if (m_pGroups) return CollectWordGroup(position, pKey, pOut, withCounts);
  SortNodes();
  // A position outside the tree leaves pKey and pOut untouched.
  if (position < 0 || position >= int32_t(m_Sorted.size())) return 0;
  std::vector<int32_t>& out = m_GroupScratch;
  out.clear();
  auto append = [&](const CTreeNode* node) {
    out.push_back(NodeValue(node));
    if (withCounts) out.push_back(NodeCount(node));
  };
  int32_t start, end;
  // For a group spanning 3 to 5 (end 6) and position 4, the order is 4, 5, then 3.
  lv::GroupBounds(m_Sorted, position, m_Comparer, &start, &end);
  append(m_Sorted[position]);
  for (int32_t j = position + 1; j < end; ++j) append(m_Sorted[j]);
  for (int32_t j = position - 1; j >= start; --j) append(m_Sorted[j]);
  const CTreeNode* node = m_Sorted[position];
  // The key is the record without its value and count; std::max guards nodes shorter than that
  // tail.
  if (pKey) pKey->SetBytes(node->Data(), std::max(0, node->m_Size - kRecordTailBytes));
  if (pOut) pOut->AppendBytes(out.data(), int32_t(out.size() * sizeof(int32_t)));
  // With counts, each record adds two ints, so the size is halved.
  return int32_t(withCounts ? out.size() / 2 : out.size());
}

int32_t CTree::GetGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pPairs) {
  return CollectGroup(position, pKey, pPairs, true);
}

int32_t CTree::GetGroupValues(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pValues) {
  return CollectGroup(position, pKey, pValues, false);
}

// --- Queue operations -----------------------------------------------------------

int32_t CTree::NodeValue(const CTreeNode* node) {
  // A node too short for a value reads as 0, as does a null node.
  if (!node || node->m_Size < kRecordTailBytes) return 0;
  return ReadRecordInt32(node->Data() + node->m_Size - kRecordTailBytes);
}

int32_t CTree::NodeCount(const CTreeNode* node) {
  if (!node || node->m_Size < lv::kRecordCountBytes) return 0;
  return ReadRecordInt32(node->Data() + node->m_Size - lv::kRecordCountBytes);
}

CTreeNode* CTree::FindSmallest() {
  MoveGroupsIntoNodes();
  if (m_Nodes.Empty()) return &m_Sentinel;
  // When insertion order is key order, the first node linked is the smallest, and the queue is not
  // needed.
  if (m_Equality.InsertionOrderIsKeyOrder()) return m_Nodes.FirstInOrder();
  return m_Queue.Smallest(m_Nodes);
}

void CTree::RemoveSmallest() {
  CTreeNode* node = FindSmallest();
  if (node == &m_Sentinel) return;
  // The queue pops the node it just reported before that node is unlinked and freed.
  if (m_Queue.Active()) m_Queue.PopSmallest();
  UnlinkNode(node);
  m_Arena.Free(node);
}

void CTree::FreeNode(CTreeNode* node) {
  if (!node || node == &m_Sentinel) return;
  // Freeing a node from the middle of the queue: rebuild the queue when next needed.
  m_Queue.Reset();
  UnlinkNode(node);
  m_Arena.Free(node);
}
