#include "storage/word_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "platform/allocator.h"
#include "platform/message_box.h"

namespace {

constexpr char16_t kWordTooLongMessage[] = u"単語の最大長を超えました。処理できません。";
constexpr size_t kInitialBuckets = 256;

// The comparer's no-case comparison maps only 'A'-'Z'.
inline char16_t FoldCase(char16_t unit) { return (unit >= u'A' && unit <= u'Z') ? char16_t(unit + 32) : unit; }

inline uint64_t MixHash(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

inline uint32_t FinishHash(uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return static_cast<uint32_t>(hash);
}

inline int32_t ReadInt32(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// Hash of the text as the comparer's no-case comparison sees it: folded,
// ending at the first 0 unit (the comparison stops there).
uint64_t HashFoldedText(const uint8_t* bytes, int32_t units) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (int32_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * i, 2);
    hash = (hash ^ FoldCase(unit)) * 0x100000001B3ull;
    if (unit == 0) break;
  }
  return hash;
}

bool FoldedTextEqual(const uint8_t* a, const uint8_t* b, int32_t units) {
  if (std::memcmp(a, b, 2 * size_t(units)) == 0) return true;
  for (int32_t i = 0; i < units; ++i) {
    char16_t ua, ub;
    std::memcpy(&ua, a + 2 * i, 2);
    std::memcpy(&ub, b + 2 * i, 2);
    if (FoldCase(ua) != FoldCase(ub)) return false;
    if (ua == 0) return true;
  }
  return true;
}

}  // namespace

// Node blocks: carved from large blocks of the program's allocator, with a
// free list per size so that a tree used as a queue reuses what it frees.
// Nodes too large for a block get a block of their own.
class CTree::CArena {
 public:
  ~CArena() { Reset(); }

  CTreeNode* Allocate(size_t bytes) {
    bytes = RoundUp(bytes);
    if (bytes > kLargeNode) {
      void* block = lv::BlockAlloc(bytes);
      if (!block) throw std::bad_alloc();
      m_LargeBlocks.push_back(block);
      return static_cast<CTreeNode*>(block);
    }
    const size_t sizeClass = bytes / 8;
    if (sizeClass < m_FreeLists.size() && m_FreeLists[sizeClass]) {
      CTreeNode* node = m_FreeLists[sizeClass];
      m_FreeLists[sizeClass] = node->m_pNextInBucket;
      return node;
    }
    if (bytes > m_Remaining) NewBlock();
    CTreeNode* node = reinterpret_cast<CTreeNode*>(m_pNext);
    m_pNext += bytes;
    m_Remaining -= bytes;
    return node;
  }

  void Free(CTreeNode* node) {
    const size_t bytes = RoundUp(sizeof(CTreeNode) + size_t(node->m_Size));
    if (bytes > kLargeNode) {
      auto it = std::find(m_LargeBlocks.begin(), m_LargeBlocks.end(), static_cast<void*>(node));
      if (it != m_LargeBlocks.end()) {
        *it = m_LargeBlocks.back();
        m_LargeBlocks.pop_back();
      }
      lv::BlockFree(node);
      return;
    }
    const size_t sizeClass = bytes / 8;
    if (sizeClass >= m_FreeLists.size()) m_FreeLists.resize(sizeClass + 1, nullptr);
    node->m_pNextInBucket = m_FreeLists[sizeClass];
    m_FreeLists[sizeClass] = node;
  }

  void Reset() {
    for (void* block : m_Blocks) lv::BlockFree(block);
    for (void* block : m_LargeBlocks) lv::BlockFree(block);
    m_Blocks.clear();
    m_LargeBlocks.clear();
    m_FreeLists.clear();
    m_pNext = nullptr;
    m_Remaining = 0;
    m_NextBlockSize = kFirstBlock;
  }

 private:
  static constexpr size_t kFirstBlock = 16 * 1024;
  static constexpr size_t kMaxBlock = 4 * 1024 * 1024;
  static constexpr size_t kLargeNode = 8 * 1024;

  static size_t RoundUp(size_t bytes) { return (bytes + 7) & ~size_t(7); }

  void NewBlock() {
    void* block = lv::BlockAlloc(m_NextBlockSize);
    if (!block) throw std::bad_alloc();
    m_Blocks.push_back(block);
    m_pNext = static_cast<uint8_t*>(block);
    m_Remaining = m_NextBlockSize;
    m_NextBlockSize = std::min(m_NextBlockSize * 2, kMaxBlock);
  }

  std::vector<void*> m_Blocks;
  std::vector<void*> m_LargeBlocks;
  std::vector<CTreeNode*> m_FreeLists;
  uint8_t* m_pNext = nullptr;
  size_t m_Remaining = 0;
  size_t m_NextBlockSize = kFirstBlock;
};

// The nodes of one word (same text and length) in compare mode 2.
struct CTree::CGroup {
  uint32_t m_NextInBucket;  // index + 1 of the next group in the chain; 0 ends it
  uint32_t m_Hash;
  uint32_t m_Count;  // live nodes; 0 = the entry is free
  CTreeNode* m_pRepresentative;
};

CTree::CTree() : m_pArena(std::make_unique<CArena>()), m_Buckets(kInitialBuckets, nullptr) {}

CTree::~CTree() = default;

void CTree::SetCompareMode(int32_t mode) {
  m_Mode = mode;
  m_Comparer.m_Mode = mode;
  EEquality equality;
  switch (mode) {
    case COMPARE_BYTES:
      equality = EEquality::Bytes;
      break;
    case COMPARE_TEXT_NOCASE:
    case COMPARE_TEXT_IGNORE_TAIL:
    case COMPARE_LENGTH_THEN_TEXT:
      equality = EEquality::Text;
      break;
    case COMPARE_TEXT_TAIL:
      equality = EEquality::TextAndValue;
      break;
    case COMPARE_INSERTION:
      equality = EEquality::NeverEqual;
      break;
    case COMPARE_INT32:
      equality = EEquality::FirstInt;
      break;
    default:
      equality = EEquality::AlwaysEqual;
      break;
  }
  m_TextTailBytes = (mode == COMPARE_TEXT_TAIL || mode == COMPARE_TEXT_IGNORE_TAIL) ? 8 : 0;
  m_Equality = equality;
  ReindexAll();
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
  m_pArena->Reset();
  m_Buckets.assign(kInitialBuckets, nullptr);
  m_Buckets.shrink_to_fit();
  m_InOrder.clear();
  m_InOrder.shrink_to_fit();
  m_FreedInOrder = 0;
  m_FirstLive = 0;
  m_Groups.clear();
  m_GroupBuckets.clear();
  m_FreeGroups.clear();
  m_Heap.clear();
  m_HeapActive = false;
  m_Sorted.clear();
  m_SortedValid = 0;
  m_NodeCount = 0;
  m_NodeBytes = 0;
  m_pLastNode = nullptr;
  m_KeysWithZeroUnit = false;
  m_FileNo = -1;
}

// --- Equality and hashing -------------------------------------------------

int32_t CTree::TextUnits(int32_t length) const { return std::max(0, (length - m_TextTailBytes) / 2); }

void CTree::HashRecord(const uint8_t* record, int32_t length, uint32_t* pHash, uint32_t* pGroupHash) const {
  uint64_t hash = 0;
  switch (m_Equality) {
    case EEquality::Bytes:
      hash = 0xCBF29CE484222325ull;
      for (int32_t i = 0; i < length; ++i) hash = (hash ^ record[i]) * 0x100000001B3ull;
      hash = MixHash(hash, uint64_t(length));
      break;
    case EEquality::Text:
    case EEquality::TextAndValue:
      hash = MixHash(HashFoldedText(record, TextUnits(length)), uint64_t(length));
      break;
    case EEquality::FirstInt: {
      uint8_t first[4] = {};
      std::memcpy(first, record, size_t(std::clamp(length, 0, 4)));
      hash = MixHash(0, uint64_t(uint32_t(ReadInt32(first))));
      break;
    }
    case EEquality::NeverEqual:
    case EEquality::AlwaysEqual:
      break;
  }
  *pGroupHash = FinishHash(hash);
  if (m_Equality == EEquality::TextAndValue && length >= 8) {
    hash = MixHash(hash, uint64_t(uint32_t(ReadInt32(record + length - 8))));
  }
  *pHash = FinishHash(hash);
}

bool CTree::GroupsEqual(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) const {
  switch (m_Equality) {
    case EEquality::Bytes:
      return la == lb && std::memcmp(a, b, size_t(la)) == 0;
    case EEquality::Text:
    case EEquality::TextAndValue:
      return la == lb && FoldedTextEqual(a, b, TextUnits(la));
    case EEquality::FirstInt: {
      uint8_t fa[4] = {}, fb[4] = {};
      std::memcpy(fa, a, size_t(std::clamp(la, 0, 4)));
      std::memcpy(fb, b, size_t(std::clamp(lb, 0, 4)));
      return std::memcmp(fa, fb, 4) == 0;
    }
    case EEquality::NeverEqual:
      return false;
    case EEquality::AlwaysEqual:
      return true;
  }
  return false;
}

bool CTree::RecordsEqual(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) const {
  if (!GroupsEqual(a, la, b, lb)) return false;
  if (m_Equality != EEquality::TextAndValue || la < 8) return true;
  return ReadInt32(a + la - 8) == ReadInt32(b + lb - 8);
}

// Where the comparer reads the whole record (bytes, or text over every
// unit), the count is part of the key: adding to it would change a key
// already in the tree and let the next equal record in as a new node (a path
// met three times would be registered twice). Such records only report that
// they are present.
bool CTree::CountIsOutsideKey(int32_t length) const {
  switch (m_Equality) {
    case EEquality::Bytes:
      return false;
    case EEquality::Text:
      return m_TextTailBytes >= 4 && length >= 8;
    case EEquality::TextAndValue:
      return length >= 8;
    case EEquality::FirstInt:
      return length >= 8;
    case EEquality::NeverEqual:
    case EEquality::AlwaysEqual:
      return length >= 4;
  }
  return false;
}

// --- Nodes ------------------------------------------------------------------

int32_t CTree::Insert(const void* record, int32_t length) {
  if (length < 0) length = 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  uint32_t hash, groupHash;
  HashRecord(bytes, length, &hash, &groupHash);
  if (m_Equality != EEquality::NeverEqual) {
    for (CTreeNode* node = m_Buckets[hash & (m_Buckets.size() - 1)]; node; node = node->m_pNextInBucket) {
      if (node->m_Hash != hash || !RecordsEqual(node->Data(), node->m_Size, bytes, length)) continue;
      if (m_Mode == COMPARE_TEXT_IGNORE_TAIL) return NodeValue(node);
      if (CountIsOutsideKey(length)) {
        // Counts wrap like the int32 they are; unsigned arithmetic keeps that defined.
        const uint32_t sum = uint32_t(NodeCount(node)) + uint32_t(ReadInt32(bytes + length - 4));
        std::memcpy(node->Data() + node->m_Size - 4, &sum, 4);
      }
      return 0;
    }
  }
  CTreeNode* node = m_pArena->Allocate(sizeof(CTreeNode) + size_t(length));
  node->m_pNextInBucket = nullptr;
  node->m_Hash = hash;
  node->m_Size = length;
  node->m_Group = 0;
  node->m_Order = 0;
  std::memcpy(node->Data(), bytes, size_t(length));
  if ((m_Equality == EEquality::Text || m_Equality == EEquality::TextAndValue) && !m_KeysWithZeroUnit) {
    const int32_t units = TextUnits(length);
    for (int32_t i = 0; i < units; ++i) {
      if (node->Key()[i] == 0) m_KeysWithZeroUnit = true;
    }
  }
  LinkNode(node, groupHash);
  return -1;
}

void CTree::LinkNode(CTreeNode* node, uint32_t groupHash) {
  if (size_t(m_NodeCount) + 1 > m_Buckets.size()) GrowBuckets();
  CTreeNode*& head = m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
  node->m_pNextInBucket = head;
  head = node;
  node->m_Order = uint32_t(m_InOrder.size());
  m_InOrder.push_back(node);
  if (m_Equality == EEquality::TextAndValue) AddToGroup(node, groupHash);
  if (m_HeapActive) HeapPush(node);
  m_NodeCount += 1;
  m_NodeBytes += node->m_Size;
  m_pLastNode = node;
  m_SortedValid = 0;
}

void CTree::UnlinkNode(CTreeNode* node) {
  CTreeNode** link = &m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
  while (*link && *link != node) link = &(*link)->m_pNextInBucket;
  if (*link) *link = node->m_pNextInBucket;
  m_InOrder[node->m_Order] = nullptr;
  m_FreedInOrder += 1;
  if (m_Equality == EEquality::TextAndValue) RemoveFromGroup(node);
  m_NodeCount -= 1;
  m_NodeBytes -= node->m_Size;
  if (m_pLastNode == node) m_pLastNode = nullptr;
  // The sorted array would hold a freed node.
  m_SortedValid = 0;
  m_Sorted.clear();
  if (m_FreedInOrder > 1024 && m_FreedInOrder > m_InOrder.size() / 2) CompactOrder();
}

void CTree::GrowBuckets() {
  std::vector<CTreeNode*> buckets(m_Buckets.size() * 2, nullptr);
  const size_t mask = buckets.size() - 1;
  for (CTreeNode* node : m_InOrder) {
    if (!node) continue;
    node->m_pNextInBucket = buckets[node->m_Hash & mask];
    buckets[node->m_Hash & mask] = node;
  }
  m_Buckets.swap(buckets);
}

void CTree::CompactOrder() {
  size_t live = 0;
  for (CTreeNode* node : m_InOrder) {
    if (!node) continue;
    node->m_Order = uint32_t(live);
    m_InOrder[live++] = node;
  }
  m_InOrder.resize(live);
  m_FreedInOrder = 0;
  m_FirstLive = 0;
}

// Rebuilds the hash tables and groups after the equality changed. Nodes that
// are equal under the new mode stay separate nodes, as they would in a tree.
void CTree::ReindexAll() {
  CompactOrder();
  m_Groups.clear();
  m_GroupBuckets.clear();
  m_FreeGroups.clear();
  m_Heap.clear();
  m_HeapActive = false;
  m_SortedValid = 0;
  size_t buckets = kInitialBuckets;
  while (buckets < m_InOrder.size()) buckets *= 2;
  m_Buckets.assign(buckets, nullptr);
  for (CTreeNode* node : m_InOrder) {
    uint32_t groupHash;
    HashRecord(node->Data(), node->m_Size, &node->m_Hash, &groupHash);
    CTreeNode*& head = m_Buckets[node->m_Hash & (buckets - 1)];
    node->m_pNextInBucket = head;
    head = node;
    if (m_Equality == EEquality::TextAndValue) AddToGroup(node, groupHash);
  }
}

// --- Word groups (compare mode 2) -----------------------------------------

void CTree::AddToGroup(CTreeNode* node, uint32_t groupHash) {
  if (m_Groups.size() + 1 > m_GroupBuckets.size()) {
    std::vector<uint32_t> buckets(std::max<size_t>(kInitialBuckets, m_GroupBuckets.size() * 2), 0);
    for (size_t i = 0; i < m_Groups.size(); ++i) {
      CGroup& group = m_Groups[i];
      if (group.m_Count == 0) continue;
      uint32_t& head = buckets[group.m_Hash & (buckets.size() - 1)];
      group.m_NextInBucket = head;
      head = uint32_t(i + 1);
    }
    m_GroupBuckets.swap(buckets);
  }
  uint32_t& head = m_GroupBuckets[groupHash & (m_GroupBuckets.size() - 1)];
  for (uint32_t index = head; index; index = m_Groups[index - 1].m_NextInBucket) {
    CGroup& group = m_Groups[index - 1];
    if (group.m_Hash != groupHash) continue;
    const CTreeNode* representative = group.m_pRepresentative;
    if (!GroupsEqual(representative->Data(), representative->m_Size, node->Data(), node->m_Size)) continue;
    group.m_Count += 1;
    node->m_Group = index - 1;
    return;
  }
  uint32_t index;
  if (!m_FreeGroups.empty()) {
    index = m_FreeGroups.back();
    m_FreeGroups.pop_back();
  } else {
    index = uint32_t(m_Groups.size());
    m_Groups.push_back(CGroup{});
  }
  m_Groups[index] = CGroup{head, groupHash, 1, node};
  head = index + 1;
  node->m_Group = index;
}

void CTree::RemoveFromGroup(CTreeNode* node) {
  const uint32_t index = node->m_Group;
  CGroup& group = m_Groups[index];
  group.m_Count -= 1;
  if (group.m_Count == 0) {
    uint32_t* link = &m_GroupBuckets[group.m_Hash & (m_GroupBuckets.size() - 1)];
    while (*link && *link != index + 1) link = &m_Groups[*link - 1].m_NextInBucket;
    if (*link) *link = group.m_NextInBucket;
    group.m_pRepresentative = nullptr;
    m_FreeGroups.push_back(index);
    return;
  }
  if (group.m_pRepresentative != node) return;
  // Rare (only a tree used as a queue in mode 2 frees single nodes): find
  // another node of the word.
  for (CTreeNode* other : m_InOrder) {
    if (other && other != node && other->m_Group == index) {
      group.m_pRepresentative = other;
      return;
    }
  }
}

// --- Key order ----------------------------------------------------------------

int32_t CTree::CompareNodes(const CTreeNode* a, const CTreeNode* b) {
  return m_Comparer.Compare(a->Data(), a->m_Size, b->Data(), b->m_Size);
}

void CTree::BuildSortedArray() {
  CPriorityLock lock(&m_Lock);
  BuildSortedArrayNoLock();
}

void CTree::BuildSortedArrayNoLock() {
  if (m_SortedValid) return;
  m_Sorted.clear();
  m_Sorted.reserve(size_t(std::max(m_NodeCount, 0)));
  if (m_Equality == EEquality::TextAndValue) {
    SortGroupedByKey();
  } else {
    for (CTreeNode* node : m_InOrder) {
      if (node) m_Sorted.push_back(node);
    }
    // Insertion order is the key order of mode 3, and a tree whose records
    // are all equal has one node.
    if (m_Equality != EEquality::NeverEqual && m_Equality != EEquality::AlwaysEqual) {
      std::sort(m_Sorted.begin(), m_Sorted.end(),
                [this](const CTreeNode* a, const CTreeNode* b) { return CompareNodes(a, b) < 0; });
    }
  }
  m_SortedValid = 1;
}

// Words are ordered by one representative each (records of different words
// compare by text and length before their values), then the nodes of each
// word are laid out in insertion order and sorted by value where they are
// not in order already. A slot tree receives each word's files in ascending
// order, so that last step is a check.
void CTree::SortGroupedByKey() {
  std::vector<uint32_t> order;
  order.reserve(m_Groups.size() - m_FreeGroups.size());
  for (size_t i = 0; i < m_Groups.size(); ++i) {
    if (m_Groups[i].m_Count) order.push_back(uint32_t(i));
  }
  std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
    return CompareNodes(m_Groups[a].m_pRepresentative, m_Groups[b].m_pRepresentative) < 0;
  });
  std::vector<uint32_t> start(m_Groups.size(), 0);
  uint32_t position = 0;
  for (uint32_t index : order) {
    start[index] = position;
    position += m_Groups[index].m_Count;
  }
  m_Sorted.assign(position, nullptr);
  for (CTreeNode* node : m_InOrder) {
    if (node) m_Sorted[start[node->m_Group]++] = node;
  }
  auto less = [this](const CTreeNode* a, const CTreeNode* b) { return CompareNodes(a, b) < 0; };
  size_t begin = 0;
  for (uint32_t index : order) {
    const size_t end = begin + m_Groups[index].m_Count;
    for (size_t i = begin + 1; i < end; ++i) {
      if (!less(m_Sorted[i - 1], m_Sorted[i])) {
        std::sort(m_Sorted.begin() + begin, m_Sorted.begin() + end, less);
        break;
      }
    }
    begin = end;
  }
}

int32_t CTree::GroupEnd(int32_t position) {
  int32_t end = position + 1;
  const int32_t count = int32_t(m_Sorted.size());
  while (end < count) {
    CompareNodes(m_Sorted[end - 1], m_Sorted[end]);
    if (m_Comparer.m_MatchLevel != 2) break;
    ++end;
  }
  return end;
}

int32_t CTree::CollectGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pOut, bool withCounts) {
  CPriorityLock lock(&m_Lock);
  BuildSortedArrayNoLock();
  if (position < 0 || position >= int32_t(m_Sorted.size())) return 0;
  std::vector<int32_t>& out = m_GroupScratch;
  out.clear();
  auto append = [&](const CTreeNode* node) {
    out.push_back(NodeValue(node));
    if (withCounts) out.push_back(NodeCount(node));
  };
  append(m_Sorted[position]);
  const int32_t end = GroupEnd(position);
  for (int32_t j = position + 1; j < end; ++j) append(m_Sorted[j]);
  for (int32_t j = position; j > 0; --j) {
    CompareNodes(m_Sorted[j], m_Sorted[j - 1]);
    if (m_Comparer.m_MatchLevel != 2) break;
    append(m_Sorted[j - 1]);
  }
  const CTreeNode* node = m_Sorted[position];
  if (pKey) pKey->SetBytes(node->Data(), std::max(0, node->m_Size - 8));
  if (pOut) pOut->AppendBytes(out.data(), int32_t(out.size() * sizeof(int32_t)));
  return int32_t(withCounts ? out.size() / 2 : out.size());
}

int32_t CTree::GetGroup(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pPairs) {
  return CollectGroup(position, pKey, pPairs, true);
}

int32_t CTree::GetGroupValues(int32_t position, CGrowBuffer* pKey, CGrowBuffer* pValues) {
  return CollectGroup(position, pKey, pValues, false);
}

// --- Words --------------------------------------------------------------------

int32_t CTree::MakeRecord(void* destination, const char16_t* units, int32_t length, int32_t value, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, units, 2 * size_t(length));
  std::memcpy(out + 2 * size_t(length), &value, 4);
  std::memcpy(out + 2 * size_t(length) + 4, &count, 4);
  return 2 * length + 8;
}

char16_t* CTree::KeyScratch(int32_t units) {
  // Room for the key and the value and count behind it.
  const size_t needed = size_t(units) + 4;
  if (m_Key.size() < needed) m_Key.resize(std::max(needed, m_Key.size() * 2));
  return m_Key.data();
}

int32_t CTree::InsertKey(int32_t keyLength, int32_t value, int32_t count) {
  char16_t* key = m_Key.data();
  std::memcpy(key + keyLength, &value, 4);
  std::memcpy(key + keyLength + 2, &count, 4);
  return Insert(key, 2 * keyLength + 8);
}

void CTree::AddWordLocked(const char16_t* units, int32_t length, int32_t value, int32_t count, int32_t keyType,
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
    if (keyType == KEYTYPE_UNCHANGED) {
      std::memcpy(key, units, 2 * size_t(length));
    } else if (keyType == KEYTYPE_NORMALISED_REVERSED) {
      for (int32_t i = 0; i < length; ++i) key[length - 1 - i] = g_CharNorm[units[i]];
    } else {
      for (int32_t i = 0; i < length; ++i) key[i] = g_CharNorm[units[i]];
    }
  } else {
    key[0] = u'@';
    for (int32_t i = 0; i < length; ++i) key[1 + i] = g_CharNorm[units[i]];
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

void CTree::AddReversedFrom(CTree& other) {
  if (&other == this) return;
  {
    CPriorityLock otherLock(&other.m_Lock);
    CPriorityLock lock(&m_Lock);
    // A file tree holds one node per word when all its records carry one
    // value; every word then inserts one record here, which makes the
    // result independent of the order of insertion (unless keys hold 0
    // units, whose words could meet once reversed), so the words can go in
    // as they came instead of in key order.
    const bool oneNodePerWord = other.m_Equality == EEquality::TextAndValue &&
                                size_t(other.m_NodeCount) == other.m_Groups.size() - other.m_FreeGroups.size() &&
                                !other.m_KeysWithZeroUnit;
    if (oneNodePerWord && m_Equality == EEquality::TextAndValue) {
      for (const CTreeNode* node : other.m_InOrder) {
        if (node) InsertReversed(node);
      }
    } else {
      other.BuildSortedArrayNoLock();
      const int32_t count = int32_t(other.m_Sorted.size());
      for (int32_t position = 0; position < count;) {
        InsertReversed(other.m_Sorted[position]);
        position = other.GroupEnd(position);
      }
    }
  }
  ShowPendingMessages();
}

void CTree::InsertReversed(const CTreeNode* node) {
  int32_t keyLength = std::max(0, node->KeyLength());
  char16_t* key = KeyScratch(keyLength);
  const char16_t* source = node->Key();
  for (int32_t i = 0; i < keyLength; ++i) key[keyLength - 1 - i] = source[i];
  if (keyLength > kWordMaxUnits) {
    ++m_PendingLongWordMessages;
    keyLength = kWordCutUnits;
  }
  InsertKey(keyLength, NodeValue(node), NodeCount(node));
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

// --- Queue operations -----------------------------------------------------------

int32_t CTree::NodeValue(const CTreeNode* node) {
  if (!node || node->m_Size < 8) return 0;
  return ReadInt32(node->Data() + node->m_Size - 8);
}

int32_t CTree::NodeCount(const CTreeNode* node) {
  if (!node || node->m_Size < 4) return 0;
  return ReadInt32(node->Data() + node->m_Size - 4);
}

CTreeNode* CTree::FirstLiveInOrder() {
  while (m_FirstLive < m_InOrder.size() && !m_InOrder[m_FirstLive]) ++m_FirstLive;
  return m_FirstLive < m_InOrder.size() ? m_InOrder[m_FirstLive] : nullptr;
}

bool CTree::HeapAfter(const CTreeNode* a, const CTreeNode* b) { return CompareNodes(a, b) > 0; }

void CTree::HeapPush(CTreeNode* node) {
  m_Heap.push_back(node);
  std::push_heap(m_Heap.begin(), m_Heap.end(),
                 [this](const CTreeNode* a, const CTreeNode* b) { return HeapAfter(a, b); });
}

void CTree::EnsureHeap() {
  if (m_HeapActive) return;
  m_Heap.clear();
  for (CTreeNode* node : m_InOrder) {
    if (node) m_Heap.push_back(node);
  }
  std::make_heap(m_Heap.begin(), m_Heap.end(),
                 [this](const CTreeNode* a, const CTreeNode* b) { return HeapAfter(a, b); });
  m_HeapActive = true;
}

CTreeNode* CTree::FindSmallest() {
  if (m_InOrder.size() == m_FreedInOrder) return &m_Sentinel;
  if (m_Equality == EEquality::NeverEqual || m_Equality == EEquality::AlwaysEqual) return FirstLiveInOrder();
  EnsureHeap();
  return m_Heap.front();
}

void CTree::RemoveSmallest() {
  CTreeNode* node = FindSmallest();
  if (node == &m_Sentinel) return;
  if (m_HeapActive) {
    std::pop_heap(m_Heap.begin(), m_Heap.end(),
                  [this](const CTreeNode* a, const CTreeNode* b) { return HeapAfter(a, b); });
    m_Heap.pop_back();
  }
  UnlinkNode(node);
  m_pArena->Free(node);
}

void CTree::FreeNode(CTreeNode* node) {
  if (!node || node == &m_Sentinel) return;
  // Freeing a node from the middle of the queue: rebuild the queue when next needed.
  m_Heap.clear();
  m_HeapActive = false;
  UnlinkNode(node);
  m_pArena->Free(node);
}
