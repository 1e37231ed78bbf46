/*
 * Lists a word tree's live nodes in insertion order and sorts them by key, unless insertion order
 * already is key order. For text keys, the sort compares a packed 64-bit prefix of four folded
 * units first and calls the comparer only when two prefixes tie. GroupBounds then widens one
 * sorted position to the run of neighbours whose comparison reaches match level 2.
 */
#include "storage/node_order.h"

#include <algorithm>
#include <utility>

#include "storage/node_table.h"
#include "storage/record_equality.h"
#include "storage/word_groups.h"

namespace lv {

namespace {

int32_t CompareNodes(CKeyComparer& comparer, const CTreeNode* a, const CTreeNode* b) {
  return comparer.Compare(a->Data(), a->m_Size, b->Data(), b->m_Size);
}

// The first four units of a text key, folded as the comparer folds them and
// cut after a 0 unit (where the comparer stops), packed so that comparing
// the numbers orders keys as the comparer does whenever they differ; equal
// numbers leave the decision to the comparer.
constexpr int32_t kPrefixUnits = 4;

uint64_t TextPrefix(const CTreeNode* node, const CRecordEquality& equality) {
  uint64_t prefix = 0;
  const int32_t units = std::min(equality.TextUnits(node->m_Size), kPrefixUnits);
  for (int32_t i = 0; i < units; ++i) {
    const char16_t unit = FoldKeyUnit(node->Key()[i]);
    // Unit 0 fills bits 63..48 and unit 3 fills bits 15..0, so the earliest unit weighs most; a
    // key with fewer units leaves its low slots 0.
    prefix |= uint64_t(unit) << (48 - 16 * i);
    if (unit == 0) break;
  }
  return prefix;
}

void SortByKey(CTreeNode** first, CTreeNode** last, CKeyComparer& comparer, const CRecordEquality& equality) {
  // Length-first mode puts shorter keys first, which a prefix of the leading units would
  // contradict, so it uses the comparer alone, as non-text keys do.
  if (!equality.ComparesText() || comparer.m_Mode == COMPARE_LENGTH_THEN_TEXT) {
    std::sort(first, last,
              [&comparer](const CTreeNode* a, const CTreeNode* b) { return CompareNodes(comparer, a, b) < 0; });
    return;
  }
  std::vector<std::pair<uint64_t, CTreeNode*>> entries;
  entries.reserve(size_t(last - first));
  for (CTreeNode** it = first; it != last; ++it) entries.emplace_back(TextPrefix(*it, equality), *it);
  // Equal prefixes say nothing about order, so the comparer decides; unequal prefixes decide
  // alone.
  std::sort(entries.begin(), entries.end(), [&comparer](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return CompareNodes(comparer, a.second, b.second) < 0;
  });
  for (const auto& entry : entries) *first++ = entry.second;
}

}  // namespace

void SortNodes(CNodeTable& nodes, CKeyComparer& comparer, const CRecordEquality& equality,
               std::vector<CTreeNode*>* pSorted) {
  std::vector<CTreeNode*>& sorted = *pSorted;
  sorted.clear();
  sorted.reserve(nodes.LiveCount());
  nodes.ForEachInOrder([&sorted](CTreeNode* node) { sorted.push_back(node); });
  // When insertion order already is key order, the list from ForEachInOrder is the result as it
  // stands.
  if (!equality.InsertionOrderIsKeyOrder()) SortByKey(sorted.data(), sorted.data() + sorted.size(), comparer, equality);
}

void GroupBounds(const std::vector<CTreeNode*>& sorted, int32_t position, CKeyComparer& comparer, int32_t* pStart,
                 int32_t* pEnd) {
  const int32_t count = int32_t(sorted.size());
  int32_t end = position + 1;
  while (end < count) {
    // The return value is unused: only the m_MatchLevel that this call sets decides whether the
    // run goes on, and the scan stops at the first neighbour below level 2.
    CompareNodes(comparer, sorted[end - 1], sorted[end]);
    if (comparer.m_MatchLevel != 2) break;
    ++end;
  }
  int32_t start = position;
  while (start > 0) {
    // Scans down from `position` in the same way as the upward scan, comparing each node with the
    // one before it.
    CompareNodes(comparer, sorted[start], sorted[start - 1]);
    if (comparer.m_MatchLevel != 2) break;
    --start;
  }
  *pStart = start;
  *pEnd = end;
}

}  // namespace lv
