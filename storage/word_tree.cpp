#include "storage/word_tree.h"

#include <algorithm>
#include <cstring>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "platform/message_box.h"
#include "storage/node_order.h"
#include "storage/reversed_batch.h"

using lv::kRecordTailBytes;
using lv::ReadRecordInt32;

namespace {

constexpr char16_t kWordTooLongMessage[] = u"単語の最大長を超えました。処理できません。";

}  // namespace

CTree::CTree() = default;

CTree::~CTree() = default;

void CTree::SetCompareMode(int32_t mode) {
  // Word groups hold records only under the equality of mode 2.
  MoveGroupsIntoNodes();
  m_Mode = mode;
  m_Comparer.m_Mode = mode;
  m_Equality.SetMode(mode);
  m_Queue.Reset();
  m_SortedValid = 0;
  m_Nodes.Rehash(m_Equality);
  UseWordGroupsWhenEmpty();
}

void CTree::ResetState() {
  m_FileNo = -1;
  m_Busy = 0;
  m_NodeBytes = 0;
  m_NodeCount = 0;
  m_Mode = 0;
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
  UseWordGroupsWhenEmpty();
}

int64_t CTree::HeldBytes() const {
  int64_t bytes = m_Arena.HeldBytes() + m_Nodes.HeldBytes() + int64_t(m_Sorted.capacity() * sizeof(CTreeNode*));
  if (m_pGroups) bytes += m_pGroups->HeldBytes();
  return bytes;
}

// --- Nodes ------------------------------------------------------------------

int32_t CTree::Insert(const void* record, int32_t length) {
  if (length < 0) length = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  if (m_pGroups) {
    // A record whose key is whole UTF-16 units; the key is copied when it
    // does not lie on a unit boundary in memory.
    if (length >= kRecordTailBytes && (length - kRecordTailBytes) % 2 == 0) {
      const int32_t units = (length - kRecordTailBytes) / 2;
      const char16_t* key = reinterpret_cast<const char16_t*>(bytes);
      if (reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) != 0) {
        std::memcpy(KeyScratch(units), bytes, 2 * size_t(units));
        key = m_Key.data();
      }
      const int32_t result =
          InsertIntoGroups(key, units, lv::CWordGroups::WordHash(key, units), ReadRecordInt32(bytes + 2 * units),
                           ReadRecordInt32(bytes + 2 * units + 4));
      if (result != kDoesNotFit) return result;
    }
    MoveGroupsIntoNodes();
  }
  return InsertHashed(bytes, length, m_Equality.Hash(bytes, length));
}

int32_t CTree::InsertHashed(const uint8_t* bytes, int32_t length, uint32_t hash) {
  CTreeNode* equal = m_Equality.NeverEqual() ? nullptr : m_Nodes.Find(bytes, length, hash, m_Equality);
  if (equal) {
    if (m_Mode == COMPARE_TEXT_IGNORE_TAIL) return NodeValue(equal);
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
  if (position < 0 || position >= int32_t(m_Sorted.size())) return 0;
  std::vector<int32_t>& out = m_GroupScratch;
  out.clear();
  auto append = [&](const CTreeNode* node) {
    out.push_back(NodeValue(node));
    if (withCounts) out.push_back(NodeCount(node));
  };
  int32_t start, end;
  lv::GroupBounds(m_Sorted, position, m_Comparer, &start, &end);
  append(m_Sorted[position]);
  for (int32_t j = position + 1; j < end; ++j) append(m_Sorted[j]);
  for (int32_t j = position - 1; j >= start; --j) append(m_Sorted[j]);
  const CTreeNode* node = m_Sorted[position];
  if (pKey) pKey->SetBytes(node->Data(), std::max(0, node->m_Size - kRecordTailBytes));
  if (pOut) pOut->AppendBytes(out.data(), int32_t(out.size() * sizeof(int32_t)));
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
  if (m_Equality.InsertionOrderIsKeyOrder()) return m_Nodes.FirstInOrder();
  return m_Queue.Smallest(m_Nodes);
}

void CTree::RemoveSmallest() {
  CTreeNode* node = FindSmallest();
  if (node == &m_Sentinel) return;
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

// --- Word groups --------------------------------------------------------------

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

// --- Words --------------------------------------------------------------------

int32_t CTree::MakeRecord(void* destination, const char16_t* units, int32_t length, int32_t value, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, units, 2 * size_t(length));
  std::memcpy(out + 2 * size_t(length), &value, lv::kRecordValueBytes);
  std::memcpy(out + 2 * size_t(length) + lv::kRecordValueBytes, &count, lv::kRecordCountBytes);
  return 2 * length + kRecordTailBytes;
}

char16_t* CTree::KeyScratch(int32_t units) {
  // Room for the key and the value and count behind it.
  const size_t needed = size_t(units) + kRecordTailBytes / sizeof(char16_t);
  if (m_Key.size() < needed) m_Key.resize(std::max(needed, m_Key.size() * 2));
  return m_Key.data();
}

int32_t CTree::InsertKey(int32_t keyLength, int32_t value, int32_t count) {
  char16_t* key = m_Key.data();
  if (m_pGroups) {
    const int32_t result = InsertIntoGroups(key, keyLength, lv::CWordGroups::WordHash(key, keyLength), value, count);
    if (result != kDoesNotFit) return result;
  }
  std::memcpy(key + keyLength, &value, 4);
  std::memcpy(key + keyLength + 2, &count, 4);
  return Insert(key, 2 * keyLength + kRecordTailBytes);
}

void CTree::AddWordLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                          const char16_t* suffix, int32_t suffixLength) {
  // With a suffix the word is normalised whatever the key type.
  if (keyType == KEYTYPE_UNCHANGED && suffix == nullptr) {
    AddKeyLocked(units, length, value, count, keyType, suffix, suffixLength);
    return;
  }
  length = std::clamp(length, 0, kWordMaxUnits + 1);
  if (m_Scratch.size() < size_t(length)) m_Scratch.resize(size_t(length));
  for (int32_t i = 0; i < length; ++i) m_Scratch[i] = g_CharNorm[units[i]];
  AddKeyLocked(m_Scratch.data(), length, value, count, keyType, suffix, suffixLength);
}

void CTree::AddKeyLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                         const char16_t* suffix, int32_t suffixLength) {
  if (length > kWordMaxUnits) {
    ++m_PendingLongWordMessages;
    length = kWordCutUnits;
  }
  if (length < 0) length = 0;
  const bool withSuffix = suffix != nullptr;
  const int32_t keyLength = withSuffix ? length + suffixLength + 2 : length;
  char16_t* key = KeyScratch(keyLength);
  if (!withSuffix) {
    if (keyType == KEYTYPE_NORMALISED_REVERSED) {
      for (int32_t i = 0; i < length; ++i) key[length - 1 - i] = units[i];
    } else {
      std::memcpy(key, units, 2 * size_t(length));
    }
  } else {
    key[0] = u'@';
    std::memcpy(key + 1, units, 2 * size_t(length));
    key[1 + length] = u'@';
    std::memcpy(key + 2 + length, suffix, 2 * size_t(suffixLength));
    if (keyType == KEYTYPE_NORMALISED_REVERSED) std::reverse(key, key + keyLength);
  }
  InsertKey(keyLength, value, count);
}

void CTree::AddWord(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
                    CGrowBuffer* pSuffix) {
  {
    CPriorityLock lock(&m_Lock);
    if (pSuffix) {
      AddWordLocked(units, length, value, count, keyType, pSuffix->GetCharPtr(0), pSuffix->GetLength());
    } else {
      AddWordLocked(units, length, value, count, keyType, nullptr, 0);
    }
  }
  ShowPendingMessages();
}

// The other tree is read in batches under its lock and the batches are
// inserted under this tree's lock, so that the two locks are never held
// together.
void CTree::AddReversedFrom(CTree& other) {
  if (&other == this) return;
  bool intoWordGroups;
  {
    CPriorityLock lock(&m_Lock);
    intoWordGroups = m_Equality.IsTextAndValue();
  }
  lv::CReversedBatch batch;
  uint64_t cursor = 0;
  for (;;) {
    {
      CPriorityLock otherLock(&other.m_Lock);
      cursor = other.ReadReversedBatch(cursor, intoWordGroups, &batch);
    }
    if (batch.Empty()) break;
    CPriorityLock lock(&m_Lock);
    InsertBatch(batch);
  }
  ShowPendingMessages();
}

// Fills `pBatch` with the next word groups from `cursor` on, each as one
// record: the group's key reversed with the value and count of its first
// pair. Returns the cursor after them.
//
// Into a tree of word groups the words of a tree of word groups go in the
// order they came: each is one record of a word of its own, so the result
// does not depend on their order (unless keys hold 0 units, whose words
// could meet once reversed). Otherwise they go in key order.
uint64_t CTree::ReadReversedBatch(uint64_t cursor, bool intoWordGroups, lv::CReversedBatch* pBatch) {
  pBatch->Clear();
  if (m_pGroups) {
    const bool inAddOrder = intoWordGroups && !m_pGroups->HasKeysWithZeroUnit();
    if (!inAddOrder && !m_SortedValid) {
      m_pGroups->SortByKey();
      m_SortedValid = 1;
    }
    lv::CWordGroups::WordRef word;
    while (!pBatch->Full()) {
      if (inAddOrder) {
        if (!m_pGroups->NextInAddOrder(&cursor, &word)) break;
      } else {
        if (cursor >= m_pGroups->WordCount()) break;
        word = m_pGroups->SortedWord(size_t(cursor++));
      }
      const lv::CWordGroups::CPair first = m_pGroups->FirstPair(word);
      pBatch->Append(m_pGroups->Key(word), m_pGroups->KeyUnits(word), first.m_Value, int32_t(first.m_Count));
    }
    return cursor;
  }
  SortNodes();
  while (!pBatch->Full() && cursor < m_Sorted.size()) {
    const CTreeNode* node = m_Sorted[cursor];
    int32_t start, end;
    lv::GroupBounds(m_Sorted, int32_t(cursor), m_Comparer, &start, &end);
    cursor = uint64_t(end);
    pBatch->Append(node->Key(), std::max(0, node->KeyLength()), NodeValue(node), NodeCount(node));
  }
  return cursor;
}

// A slot tree is far larger than the caches: the batch's table slots and
// words are fetched ahead of its inserts, which would otherwise wait for
// each in turn.
void CTree::InsertBatch(const lv::CReversedBatch& batch) {
  m_PendingLongWordMessages += batch.CutWords();
  const size_t n = batch.Size();
  size_t i = 0;
  if (m_pGroups) {
    lv::CReversedBatch::CPerRecord hashes;
    auto key = [&](size_t k) { return reinterpret_cast<const char16_t*>(batch.Record(k)); };
    auto units = [&](size_t k) { return (batch.Length(k) - kRecordTailBytes) / 2; };
    for (size_t k = 0; k < n; ++k) {
      hashes[k] = lv::CWordGroups::WordHash(key(k), units(k));
      m_pGroups->PrefetchSlot(hashes[k]);
    }
    for (size_t k = 0; k < n; ++k) m_pGroups->PrefetchWord(hashes[k]);
    for (size_t k = 0; k < n; ++k) m_pGroups->PrefetchPairs(hashes[k]);
    for (; i < n; ++i) {
      const uint8_t* tail = batch.Record(i) + 2 * units(i);
      if (InsertIntoGroups(key(i), units(i), hashes[i], ReadRecordInt32(tail), ReadRecordInt32(tail + 4)) ==
          kDoesNotFit) {
        break;
      }
    }
    if (i == n) return;
    MoveGroupsIntoNodes();
  }
  for (; i < n; ++i) {
    InsertHashed(batch.Record(i), batch.Length(i), m_Equality.Hash(batch.Record(i), batch.Length(i)));
  }
}

// The message waits for the user; it is shown after the tree's lock is
// released, so that no thread waiting for the tree waits for the user too.
void CTree::ShowPendingMessages() {
  int32_t pending;
  {
    CPriorityLock lock(&m_Lock);
    pending = m_PendingLongWordMessages;
    m_PendingLongWordMessages = 0;
  }
  for (int32_t i = 0; i < pending; ++i) lv::ShowMessageBox(kWordTooLongMessage, lv::MB_OK);
}
