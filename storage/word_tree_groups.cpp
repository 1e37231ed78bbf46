// The word tree's records in word groups (storage/word_groups.h): how a
// tree in COMPARE_TEXT_TAIL takes records into that compact form, reads its
// groups back in key order, and turns them into nodes once a record does
// not fit the form or a node operation needs nodes.
#include <algorithm>

#include "foundation/grow_buffer.h"
#include "storage/word_tree.h"

using lv::kRecordTailBytes;

void CTree::UseWordGroupsWhenEmpty() {
  if (!m_Equality.IsTextAndValue() || !m_Nodes.Empty()) return;
  if (!m_pGroups) m_pGroups = std::make_unique<lv::CWordGroups>();
}

bool CTree::AddShortKeyLocked(const char16_t* units, int32_t length, int32_t value, int32_t keyType) {
  if (!m_pGroups || length > lv::CWordGroups::kShortKeyUnits) return false;
  uint64_t packed = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t from = keyType == KEYTYPE_NORMALISED_REVERSED ? length - 1 - i : i;
    packed |= uint64_t(units[from]) << (16 * i);
  }
  if (!lv::CWordGroups::IsShortKey(packed, length)) return false;
  const uint32_t hash = lv::CWordGroups::ShortKeyHash(packed, length);
  return CountGroupsAdd(m_pGroups->AddShort(packed, length, hash, value, 1), length) != kDoesNotFit;
}

// From now on the tree keeps one node per record, in the order the words
// came, each word's pairs in value order.
void CTree::MoveGroupsIntoNodes() {
  if (!m_pGroups) return;
  std::unique_ptr<lv::CWordGroups> groups = std::move(m_pGroups);
  m_NodeCount = 0;
  m_NodeBytes = 0;
  m_SortedValid = 0;
  std::vector<int32_t>& pairs = m_GroupScratch;
  uint64_t cursor = 0;
  lv::CWordGroups::WordRef word;
  while (groups->NextInAddOrder(&cursor, &word)) {
    const int32_t units = groups->KeyUnits(word);
    const int32_t length = 2 * units + kRecordTailBytes;
    pairs.clear();
    groups->AppendPairs(word, true, &pairs);
    for (size_t i = 0; i < pairs.size(); i += 2) {
      CTreeNode* node = NewNode(length);
      MakeRecord(node->Data(), groups->Key(word), units, pairs[i], pairs[i + 1]);
      node->m_Hash = m_Equality.Hash(node->Data(), length);
      LinkNode(node);
    }
  }
}

int32_t CTree::CollectWordGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pOut, bool withCounts) {
  if (position < 0 || position >= m_NodeCount) return 0;
  if (!m_SortedValid) {
    m_pGroups->SortByKey();
    m_SortedValid = 1;
  }
  const size_t group = m_pGroups->GroupAt(uint32_t(position));
  const lv::CWordGroups::WordRef word = m_pGroups->SortedWord(group);
  // Readers go through the groups in order: the coming ones are fetched meanwhile.
  m_pGroups->PrefetchSorted(group);
  std::vector<int32_t>& out = m_GroupScratch;
  out.clear();
  m_pGroups->AppendPairs(word, withCounts, &out);
  const size_t width = withCounts ? 2 : 1;
  const size_t before = (uint32_t(position) - m_pGroups->GroupStart(group)) * width;
  if (before > 0) {
    // The pair at the position first, then the group's later pairs, then
    // its earlier ones backwards.
    std::rotate(out.begin(), out.begin() + ptrdiff_t(before), out.end());
    std::reverse(out.end() - ptrdiff_t(before), out.end());
    if (withCounts) {
      for (auto it = out.end() - ptrdiff_t(before); it != out.end(); it += 2) std::iter_swap(it, it + 1);
    }
  }
  if (pKey) pKey->SetBytes(m_pGroups->Key(word), 2 * m_pGroups->KeyUnits(word));
  if (pOut) pOut->AppendBytes(out.data(), int32_t(out.size() * sizeof(int32_t)));
  return int32_t(out.size() / width);
}
