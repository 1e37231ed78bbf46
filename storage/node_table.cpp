/*
 * Indexes a tree's nodes twice: in power-of-two hash buckets chained through m_pNextInBucket, and
 * in an insertion-order list where unlinked nodes leave null holes. Each node's m_Order is its
 * slot in the list, so Unlink clears that slot without a search. CompactOrder closes the holes and
 * renumbers m_Order; the bucket count doubles from 256 once the live nodes would outnumber it.
 */
#include "storage/node_table.h"

#include <algorithm>

#include "storage/record_equality.h"

namespace lv {

namespace {

constexpr size_t kInitialBuckets = 256;
// The list is compacted once more than this many entries, and more than
// half of them, are unlinked nodes.
constexpr size_t kCompactAfterFreed = 1024;

}  // namespace

CTreeNode* CNodeTable::Find(const uint8_t* record, int32_t length, uint32_t hash,
                            const CRecordEquality& equality) const {
  if (m_Buckets.empty()) return nullptr;
  // Masking with size minus 1 selects a bucket only because the bucket count stays a power of two.
  for (CTreeNode* node = m_Buckets[hash & (m_Buckets.size() - 1)]; node; node = node->m_pNextInBucket) {
    if (node->m_Hash == hash && equality.Equal(node->Data(), node->m_Size, record, length)) return node;
  }
  return nullptr;
}

void CNodeTable::Link(CTreeNode* node) {
  // With 256 buckets and 256 live nodes, linking one more node first grows the table to 512
  // buckets and re-chains every live node.
  if (LiveCount() + 1 > m_Buckets.size()) GrowBuckets();
  CTreeNode*& head = m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
  node->m_pNextInBucket = head;
  head = node;
  node->m_Order = uint32_t(m_InOrder.size());
  m_InOrder.push_back(node);
}

void CNodeTable::Unlink(CTreeNode* node) {
  if (!m_Buckets.empty()) {
    CTreeNode** link = &m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
    while (*link && *link != node) link = &(*link)->m_pNextInBucket;
    if (*link) *link = node->m_pNextInBucket;
  }
  m_InOrder[node->m_Order] = nullptr;
  m_Freed += 1;
  // With 3000 entries in the list, 1500 freed nodes do not trigger a compaction (1500 is not above
  // 1500), but 1501 do.
  if (m_Freed > kCompactAfterFreed && m_Freed > m_InOrder.size() / 2) CompactOrder();
}

void CNodeTable::Rehash(const CRecordEquality& equality) {
  CompactOrder();
  m_Buckets.clear();
  m_Buckets.shrink_to_fit();
  // Hashes are recomputed before the buckets are rebuilt, because GrowBuckets places each node by
  // its m_Hash.
  for (CTreeNode* node : m_InOrder) node->m_Hash = equality.Hash(node->Data(), node->m_Size);
  // An empty table keeps no buckets; Find returns null for it, and the next Link allocates 256
  // buckets.
  if (!m_InOrder.empty()) GrowBuckets();
}

void CNodeTable::Clear() {
  m_Buckets.clear();
  m_Buckets.shrink_to_fit();
  m_InOrder.Clear();
  m_Freed = 0;
  m_FirstLive = 0;
}

CTreeNode* CNodeTable::FirstInOrder() {
  while (m_FirstLive < m_InOrder.size() && !m_InOrder[m_FirstLive]) ++m_FirstLive;
  return m_FirstLive < m_InOrder.size() ? m_InOrder[m_FirstLive] : nullptr;
}

int64_t CNodeTable::HeldBytes() const {
  return int64_t(m_Buckets.capacity() * sizeof(CTreeNode*)) + int64_t(m_InOrder.size() * sizeof(CTreeNode*));
}

void CNodeTable::GrowBuckets() {
  std::vector<CTreeNode*> buckets(std::max(kInitialBuckets, m_Buckets.size() * 2), nullptr);
  const size_t mask = buckets.size() - 1;
  for (CTreeNode* node : m_InOrder) {
    if (!node) continue;
    node->m_pNextInBucket = buckets[node->m_Hash & mask];
    buckets[node->m_Hash & mask] = node;
  }
  m_Buckets.swap(buckets);
}

void CNodeTable::CompactOrder() {
  size_t live = 0;
  for (CTreeNode* node : m_InOrder) {
    if (!node) continue;
    node->m_Order = uint32_t(live);
    m_InOrder[live++] = node;
  }
  m_InOrder.Shrink(live);
  m_Freed = 0;
  m_FirstLive = 0;
}

}  // namespace lv
