#include "storage/word_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "platform/allocator.h"
#include "platform/message_box.h"
#include "storage/block_pool.h"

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
constexpr uint64_t kTextHashSeed = 0xCBF29CE484222325ull;
constexpr uint64_t kTextHashPrime = 0x100000001B3ull;

uint64_t HashFoldedText(const uint8_t* bytes, int32_t units) {
  uint64_t hash = kTextHashSeed;
  for (int32_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, bytes + 2 * i, 2);
    hash = (hash ^ FoldCase(unit)) * kTextHashPrime;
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
    for (const auto& [size, block] : m_Blocks) lv::CBlockPool::GiveBlock(size, block);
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
    void* block = lv::CBlockPool::TakeBlock(m_NextBlockSize);
    if (!block) throw std::bad_alloc();
    m_Blocks.emplace_back(m_NextBlockSize, block);
    m_pNext = static_cast<uint8_t*>(block);
    m_Remaining = m_NextBlockSize;
    m_NextBlockSize = std::min(m_NextBlockSize * 2, kMaxBlock);
  }

  std::vector<std::pair<size_t, void*>> m_Blocks;
  std::vector<void*> m_LargeBlocks;
  std::vector<CTreeNode*> m_FreeLists;
  uint8_t* m_pNext = nullptr;
  size_t m_Remaining = 0;
  size_t m_NextBlockSize = kFirstBlock;
};

// The nodes of one word (same text and length) in compare mode 2. The
// word's folded first units and its length are kept here, so that most
// lookups decide without reading a node.
struct CTree::CGroup {
  uint32_t m_Count : 31;     // live nodes; 0 = the entry is free
  uint32_t m_Ascending : 1;  // the values arrived in ascending order, so they are in key order
  int32_t m_LastValue;       // value of m_pLast
  int32_t m_Length;          // bytes of the words' records
  uint32_t m_Slot;           // position in m_GroupSlots
  uint64_t m_Prefix;         // TextPrefix of the word
  CTreeNode* m_pRepresentative;
  CTreeNode* m_pLast;  // the node added last; null after it was freed
};

CTree::CTree() : m_pArena(std::make_unique<CArena>()) {
  // A slot tree holds millions of groups.
  static_assert(sizeof(CGroup) == 40);
}

CTree::~CTree() = default;

void CTree::SetCompareMode(int32_t mode) {
  m_Mode = mode;
  m_Comparer.m_Mode = mode;
  switch (mode) {
    case COMPARE_BYTES:
      m_Equality = EEquality::Bytes;
      break;
    case COMPARE_TEXT_NOCASE:
    case COMPARE_TEXT_IGNORE_TAIL:
    case COMPARE_LENGTH_THEN_TEXT:
      m_Equality = EEquality::Text;
      break;
    case COMPARE_TEXT_TAIL:
      m_Equality = EEquality::TextAndValue;
      break;
    case COMPARE_INSERTION:
      m_Equality = EEquality::NeverEqual;
      break;
    case COMPARE_INT32:
      m_Equality = EEquality::FirstInt;
      break;
    default:
      m_Equality = EEquality::AlwaysEqual;
      break;
  }
  m_TextTailBytes = (mode == COMPARE_TEXT_TAIL || mode == COMPARE_TEXT_IGNORE_TAIL) ? 8 : 0;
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
  ClearIndexes();
  m_InOrder.Clear();
  m_FreedInOrder = 0;
  m_FirstLive = 0;
  m_Sorted.clear();
  m_Sorted.shrink_to_fit();
  m_SortedGroupStarts.clear();
  m_SortedValid = 0;
  m_NodeCount = 0;
  m_NodeBytes = 0;
  m_pLastNode = nullptr;
  m_KeysWithZeroUnit = false;
  m_FileNo = -1;
}

// Empties the hash tables, the groups and the queue (not the nodes).
void CTree::ClearIndexes() {
  m_Buckets.clear();
  m_Buckets.shrink_to_fit();
  // Compare mode 2 finds records through their word groups and builds the
  // table of single nodes only when a word's values arrive out of order.
  m_NodeTableActive = m_Equality != EEquality::TextAndValue;
  m_Groups.Clear();
  m_GroupSlots.clear();
  m_GroupSlots.shrink_to_fit();
  m_FreeGroups.clear();
  m_Heap.clear();
  m_HeapActive = false;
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
  return InsertHashed(bytes, length, hash, groupHash);
}

int32_t CTree::InsertHashed(const uint8_t* bytes, int32_t length, uint32_t hash, uint32_t groupHash) {
  CTreeNode* equal = nullptr;
  uint32_t group = kNoGroup;
  if (m_Equality == EEquality::TextAndValue) {
    equal = FindInGroup(bytes, length, hash, groupHash, &group);
  } else if (m_Equality != EEquality::NeverEqual) {
    equal = FindNode(bytes, length, hash);
  }
  if (equal) {
    if (m_Mode == COMPARE_TEXT_IGNORE_TAIL) return NodeValue(equal);
    if (CountIsOutsideKey(length)) {
      // Counts wrap like the int32 they are; unsigned arithmetic keeps that defined.
      const uint32_t sum = uint32_t(NodeCount(equal)) + uint32_t(ReadInt32(bytes + length - 4));
      std::memcpy(equal->Data() + equal->m_Size - 4, &sum, 4);
    }
    return 0;
  }
  CTreeNode* node = m_pArena->Allocate(sizeof(CTreeNode) + size_t(length));
  node->m_pNextInBucket = nullptr;
  node->m_Hash = hash;
  node->m_Size = length;
  node->m_Group = kNoGroup;
  node->m_Order = 0;
  std::memcpy(node->Data(), bytes, size_t(length));
  if ((m_Equality == EEquality::Text || m_Equality == EEquality::TextAndValue) && !m_KeysWithZeroUnit) {
    const int32_t units = TextUnits(length);
    for (int32_t i = 0; i < units; ++i) {
      if (node->Key()[i] == 0) m_KeysWithZeroUnit = true;
    }
  }
  LinkNode(node);
  if (m_Equality == EEquality::TextAndValue) AddToGroup(node, group, groupHash);
  return -1;
}

CTreeNode* CTree::FindNode(const uint8_t* bytes, int32_t length, uint32_t hash) {
  if (!m_NodeTableActive) ActivateNodeTable();
  if (m_Buckets.empty()) return nullptr;
  for (CTreeNode* node = m_Buckets[hash & (m_Buckets.size() - 1)]; node; node = node->m_pNextInBucket) {
    if (node->m_Hash == hash && RecordsEqual(node->Data(), node->m_Size, bytes, length)) return node;
  }
  return nullptr;
}

// Compare mode 2: the record's word, then its value among the word's nodes.
// Values usually arrive in ascending order (a slot tree receives its files
// in order, a file tree has one value), so the last node of the word
// answers; other orders fall back to the table of single nodes.
CTreeNode* CTree::FindInGroup(const uint8_t* bytes, int32_t length, uint32_t hash, uint32_t groupHash,
                              uint32_t* pGroup) {
  *pGroup = FindGroup(bytes, length, groupHash);
  if (*pGroup == kNoGroup) return nullptr;
  const CGroup& group = m_Groups[*pGroup];
  const int32_t value = RecordValue(bytes, length);
  if (group.m_pLast && value == group.m_LastValue) return group.m_pLast;
  if (group.m_pLast && group.m_Ascending && value > group.m_LastValue) return nullptr;
  return FindNode(bytes, length, hash);
}

int32_t CTree::RecordValue(const uint8_t* bytes, int32_t length) {
  return length >= 8 ? ReadInt32(bytes + length - 8) : 0;
}

void CTree::LinkNode(CTreeNode* node) {
  if (m_NodeTableActive) {
    if (size_t(m_NodeCount) + 1 > m_Buckets.size()) GrowBuckets();
    CTreeNode*& head = m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
    node->m_pNextInBucket = head;
    head = node;
  }
  node->m_Order = uint32_t(m_InOrder.size());
  m_InOrder.push_back(node);
  if (m_HeapActive) HeapPush(node);
  m_NodeCount += 1;
  m_NodeBytes += node->m_Size;
  m_pLastNode = node;
  m_SortedValid = 0;
}

void CTree::UnlinkNode(CTreeNode* node) {
  if (m_NodeTableActive && !m_Buckets.empty()) {
    CTreeNode** link = &m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
    while (*link && *link != node) link = &(*link)->m_pNextInBucket;
    if (*link) *link = node->m_pNextInBucket;
  }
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

void CTree::ActivateNodeTable() {
  m_NodeTableActive = true;
  size_t buckets = kInitialBuckets;
  while (buckets < m_InOrder.size()) buckets *= 2;
  m_Buckets.assign(buckets, nullptr);
  for (CTreeNode* node : m_InOrder) {
    if (!node) continue;
    CTreeNode*& head = m_Buckets[node->m_Hash & (buckets - 1)];
    node->m_pNextInBucket = head;
    head = node;
  }
}

void CTree::GrowBuckets() {
  std::vector<CTreeNode*> buckets(std::max(kInitialBuckets, m_Buckets.size() * 2), nullptr);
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
  m_InOrder.Shrink(live);
  m_FreedInOrder = 0;
  m_FirstLive = 0;
}

// Rebuilds the hash tables and groups after the compare mode changed. Nodes
// that are equal under the new mode stay separate nodes, as they would in a
// tree.
void CTree::ReindexAll() {
  CompactOrder();
  ClearIndexes();
  m_SortedValid = 0;
  for (CTreeNode* node : m_InOrder) {
    uint32_t groupHash;
    HashRecord(node->Data(), node->m_Size, &node->m_Hash, &groupHash);
    if (m_Equality == EEquality::TextAndValue) {
      AddToGroup(node, FindGroup(node->Data(), node->m_Size, groupHash), groupHash);
    }
  }
  if (m_NodeTableActive) ActivateNodeTable();
}

// --- Word groups (compare mode 2) -----------------------------------------

// The table of groups is open-addressed: each slot holds a group's hash
// (high half) and its index + 1 (low half); 0 is an empty slot.
uint32_t CTree::FindGroup(const uint8_t* bytes, int32_t length, uint32_t groupHash) const {
  if (m_GroupSlots.empty()) return kNoGroup;
  const size_t mask = m_GroupSlots.size() - 1;
  const uint64_t prefix = TextPrefix(reinterpret_cast<const char16_t*>(bytes), TextUnits(length));
  for (size_t slot = groupHash & mask;; slot = (slot + 1) & mask) {
    const uint64_t entry = m_GroupSlots[slot];
    if (entry == 0) return kNoGroup;
    if (uint32_t(entry >> 32) != groupHash) continue;
    const uint32_t index = uint32_t(entry) - 1;
    const CGroup& group = m_Groups[index];
    if (group.m_Length != length || group.m_Prefix != prefix) continue;
    // The prefix holds the whole text of short words.
    if (TextUnits(length) <= kPrefixUnits) return index;
    const CTreeNode* representative = group.m_pRepresentative;
    if (GroupsEqual(representative->Data(), representative->m_Size, bytes, length)) return index;
  }
}

void CTree::AddToGroup(CTreeNode* node, uint32_t index, uint32_t groupHash) {
  const int32_t value = NodeValue(node);
  if (index != kNoGroup) {
    CGroup& group = m_Groups[index];
    if (!group.m_pLast || value <= group.m_LastValue) group.m_Ascending = false;
    group.m_Count += 1;
    group.m_pLast = node;
    group.m_LastValue = value;
    node->m_Group = index;
    return;
  }
  // Half full at most, so that probes stay short.
  if (2 * (m_Groups.size() - m_FreeGroups.size() + 1) > m_GroupSlots.size()) GrowGroupSlots();
  if (!m_FreeGroups.empty()) {
    index = m_FreeGroups.back();
    m_FreeGroups.pop_back();
  } else {
    index = uint32_t(m_Groups.size());
    m_Groups.push_back(CGroup{});
  }
  const size_t mask = m_GroupSlots.size() - 1;
  size_t slot = groupHash & mask;
  while (m_GroupSlots[slot] != 0) slot = (slot + 1) & mask;
  m_GroupSlots[slot] = (uint64_t(groupHash) << 32) | (index + 1);
  m_Groups[index] = CGroup{1, 1, value, node->m_Size, uint32_t(slot), TextPrefix(node), node, node};
  node->m_Group = index;
}

void CTree::GrowGroupSlots() {
  SlotTable slots(std::max(2 * kInitialBuckets, m_GroupSlots.size() * 2), 0);
  const size_t mask = slots.size() - 1;
  for (uint64_t entry : m_GroupSlots) {
    if (entry == 0) continue;
    size_t slot = uint32_t(entry >> 32) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = entry;
    m_Groups[uint32_t(entry) - 1].m_Slot = uint32_t(slot);
  }
  m_GroupSlots.swap(slots);
}

// Empties a slot and moves later entries of its probe run back into the
// hole, so that every entry stays reachable from its home slot.
void CTree::RemoveGroupSlot(size_t hole) {
  const size_t mask = m_GroupSlots.size() - 1;
  m_GroupSlots[hole] = 0;
  for (size_t slot = (hole + 1) & mask; m_GroupSlots[slot] != 0; slot = (slot + 1) & mask) {
    const uint64_t entry = m_GroupSlots[slot];
    const size_t home = uint32_t(entry >> 32) & mask;
    // The entry may move when the hole lies on its way from home to here.
    if (((slot - home) & mask) < ((slot - hole) & mask)) continue;
    m_GroupSlots[hole] = entry;
    m_Groups[uint32_t(entry) - 1].m_Slot = uint32_t(hole);
    m_GroupSlots[slot] = 0;
    hole = slot;
  }
}

void CTree::RemoveFromGroup(CTreeNode* node) {
  const uint32_t index = node->m_Group;
  CGroup& group = m_Groups[index];
  group.m_Count -= 1;
  if (group.m_Count == 0) {
    RemoveGroupSlot(group.m_Slot);
    group = CGroup{};
    m_FreeGroups.push_back(index);
    return;
  }
  // Rare (only a tree used as a queue in mode 2 frees single nodes): the
  // word's other nodes are then found through the table of single nodes.
  if (group.m_pLast == node) {
    group.m_pLast = nullptr;
    group.m_Ascending = false;
  }
  if (group.m_pRepresentative != node) return;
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

// The first four units of a text key, folded as the comparer folds them and
// cut after a 0 unit (where the comparer stops), packed so that comparing
// the numbers orders keys as the comparer does whenever they differ; equal
// numbers leave the decision to the comparer.
bool CTree::HasTextPrefix() const {
  return (m_Equality == EEquality::Text || m_Equality == EEquality::TextAndValue) &&
         m_Comparer.m_Mode != COMPARE_LENGTH_THEN_TEXT;
}

uint64_t CTree::TextPrefix(const CTreeNode* node) const { return TextPrefix(node->Key(), TextUnits(node->m_Size)); }

uint64_t CTree::TextPrefix(const char16_t* text, int32_t units) {
  uint64_t prefix = 0;
  units = std::min(units, kPrefixUnits);
  for (int32_t i = 0; i < units; ++i) {
    char16_t unit;
    std::memcpy(&unit, text + i, 2);
    prefix |= uint64_t(FoldCase(unit)) << (48 - 16 * i);
    if (unit == 0) break;
  }
  return prefix;
}

void CTree::SortNodesByKey(CTreeNode** first, CTreeNode** last) {
  if (!HasTextPrefix()) {
    std::sort(first, last, [this](const CTreeNode* a, const CTreeNode* b) { return CompareNodes(a, b) < 0; });
    return;
  }
  std::vector<std::pair<uint64_t, CTreeNode*>> entries;
  entries.reserve(size_t(last - first));
  for (CTreeNode** it = first; it != last; ++it) entries.emplace_back(TextPrefix(*it), *it);
  std::sort(entries.begin(), entries.end(), [this](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return CompareNodes(a.second, b.second) < 0;
  });
  for (const auto& entry : entries) *first++ = entry.second;
}

void CTree::BuildSortedArray() {
  CPriorityLock lock(&m_Lock);
  BuildSortedArrayNoLock();
}

void CTree::BuildSortedArrayNoLock() {
  if (m_SortedValid) return;
  m_Sorted.clear();
  m_SortedGroupStarts.clear();
  m_LastGroup = size_t(-1);
  if (m_Equality == EEquality::TextAndValue) {
    SortGroupedByKey();
  } else {
    m_Sorted.reserve(m_InOrder.size() - m_FreedInOrder);
    for (CTreeNode* node : m_InOrder) {
      if (node) m_Sorted.push_back(node);
    }
    // Insertion order is the key order of mode 3, and a tree whose records
    // are all equal has one node.
    if (m_Equality != EEquality::NeverEqual && m_Equality != EEquality::AlwaysEqual) {
      SortNodesByKey(m_Sorted.data(), m_Sorted.data() + m_Sorted.size());
    }
  }
  m_SortedValid = 1;
}

// Words are ordered by one representative each (records of different words
// compare by text and length before their values), then the nodes of each
// word are laid out in insertion order, which is their key order when the
// values arrived ascending; other words are sorted.
void CTree::SortGroupedByKey() {
  // The first node of each word in insertion order stands for it; reading
  // the nodes in that order keeps to the order they lie in memory.
  const size_t words = m_Groups.size() - m_FreeGroups.size();
  const bool oneNodePerWord = words == m_InOrder.size() - m_FreedInOrder;
  std::vector<CTreeNode*> representatives;
  representatives.reserve(words);
  if (oneNodePerWord) {
    for (CTreeNode* node : m_InOrder) {
      if (node) representatives.push_back(node);
    }
  } else {
    std::vector<uint64_t> seen((m_Groups.size() + 63) / 64, 0);
    for (CTreeNode* node : m_InOrder) {
      if (!node) continue;
      uint64_t& bits = seen[node->m_Group / 64];
      const uint64_t bit = uint64_t(1) << (node->m_Group % 64);
      if (bits & bit) continue;
      bits |= bit;
      representatives.push_back(node);
    }
  }
  SortNodesByKey(representatives.data(), representatives.data() + representatives.size());
  if (oneNodePerWord) {
    m_Sorted.swap(representatives);
    m_SortedGroupStarts.resize(m_Sorted.size() + 1);
    for (size_t i = 0; i <= m_Sorted.size(); ++i) m_SortedGroupStarts[i] = uint32_t(i);
    return;
  }
  std::vector<uint32_t> next(m_Groups.size(), 0);
  m_SortedGroupStarts.reserve(representatives.size() + 1);
  uint32_t position = 0;
  for (const CTreeNode* representative : representatives) {
    m_SortedGroupStarts.push_back(position);
    next[representative->m_Group] = position;
    position += m_Groups[representative->m_Group].m_Count;
  }
  m_SortedGroupStarts.push_back(position);
  m_Sorted.assign(position, nullptr);
  for (CTreeNode* node : m_InOrder) {
    if (node) m_Sorted[next[node->m_Group]++] = node;
  }
  for (size_t g = 0; g < representatives.size(); ++g) {
    const CGroup& group = m_Groups[representatives[g]->m_Group];
    if (group.m_Count > 1 && !group.m_Ascending) {
      std::sort(m_Sorted.begin() + m_SortedGroupStarts[g], m_Sorted.begin() + m_SortedGroupStarts[g + 1],
                [this](const CTreeNode* a, const CTreeNode* b) { return CompareNodes(a, b) < 0; });
    }
  }
}

// The sorted positions [*pStart, *pEnd) of the group around `position`:
// neighbours whose comparison reaches match level 2 (same text and length).
void CTree::GroupBounds(int32_t position, int32_t* pStart, int32_t* pEnd) {
  if (!m_SortedGroupStarts.empty()) {
    // Readers step from group to group: try the group after the last one first.
    const std::vector<uint32_t>& starts = m_SortedGroupStarts;
    size_t group = m_LastGroup + 1;
    if (group + 1 >= starts.size() || starts[group] != uint32_t(position)) {
      group = size_t(std::upper_bound(starts.begin(), starts.end(), uint32_t(position)) - starts.begin()) - 1;
    }
    m_LastGroup = group;
    *pStart = int32_t(starts[group]);
    *pEnd = int32_t(starts[group + 1]);
    return;
  }
  const int32_t count = int32_t(m_Sorted.size());
  int32_t end = position + 1;
  while (end < count) {
    CompareNodes(m_Sorted[end - 1], m_Sorted[end]);
    if (m_Comparer.m_MatchLevel != 2) break;
    ++end;
  }
  int32_t start = position;
  while (start > 0) {
    CompareNodes(m_Sorted[start], m_Sorted[start - 1]);
    if (m_Comparer.m_MatchLevel != 2) break;
    --start;
  }
  *pStart = start;
  *pEnd = end;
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
  int32_t start, end;
  GroupBounds(position, &start, &end);
  // Callers read group after group: fetch the next nodes meanwhile.
  for (int32_t j = end; j < std::min(end + 8, int32_t(m_Sorted.size())); ++j) __builtin_prefetch(m_Sorted[j]->Data());
  append(m_Sorted[position]);
  for (int32_t j = position + 1; j < end; ++j) append(m_Sorted[j]);
  for (int32_t j = position - 1; j >= start; --j) append(m_Sorted[j]);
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

// The other tree is read in batches under its lock and the batches are
// inserted under this tree's lock, so that the two locks are never held
// together. A batch's word groups are looked up in memory ahead of its
// inserts: a slot tree is far larger than the caches, and each insert would
// otherwise wait for its bucket, its group and the group's key in turn.
void CTree::AddReversedFrom(CTree& other) {
  if (&other == this) return;
  bool intoWordGroups;
  {
    CPriorityLock lock(&m_Lock);
    intoWordGroups = m_Equality == EEquality::TextAndValue;
  }
  CReversedBatch batch;
  size_t cursor = 0;
  for (;;) {
    {
      CPriorityLock otherLock(&other.m_Lock);
      cursor = other.ReadReversedBatch(cursor, intoWordGroups, &batch);
    }
    if (batch.m_Offsets.empty()) break;
    CPriorityLock lock(&m_Lock);
    InsertBatch(batch);
  }
  ShowPendingMessages();
}

// Appends to `pBatch` the next word groups from `cursor` on, each as one
// record: the group's key reversed (cut to kWordCutUnits when longer than
// kWordMaxUnits) with the value and count of its first node. Returns the
// cursor after them.
//
// A file tree holds one node per word when all its records carry one value;
// every word then inserts one record into a tree grouped by words, which
// makes the result independent of the order of insertion (unless keys hold
// 0 units, whose words could meet once reversed), so the words can go in as
// they came instead of in key order.
size_t CTree::ReadReversedBatch(size_t cursor, bool intoWordGroups, CReversedBatch* pBatch) {
  constexpr size_t kBatchRecords = 64;
  pBatch->m_Records.clear();
  pBatch->m_Offsets.clear();
  pBatch->m_CutWords = 0;
  const bool inInsertionOrder = intoWordGroups && m_Equality == EEquality::TextAndValue &&
                                m_InOrder.size() - m_FreedInOrder == m_Groups.size() - m_FreeGroups.size() &&
                                !m_KeysWithZeroUnit;
  if (!inInsertionOrder) BuildSortedArrayNoLock();
  while (pBatch->m_Offsets.size() < kBatchRecords) {
    const CTreeNode* node = nullptr;
    if (inInsertionOrder) {
      while (cursor < m_InOrder.size() && !m_InOrder[cursor]) ++cursor;
      if (cursor == m_InOrder.size()) break;
      node = m_InOrder[cursor++];
    } else {
      if (cursor >= m_Sorted.size()) break;
      node = m_Sorted[cursor];
      int32_t start, end;
      GroupBounds(int32_t(cursor), &start, &end);
      cursor = size_t(end);
    }
    int32_t keyLength = std::max(0, node->KeyLength());
    if (keyLength > kWordMaxUnits) {
      ++pBatch->m_CutWords;
      keyLength = kWordCutUnits;
    }
    const size_t offset = pBatch->m_Records.size();
    pBatch->m_Records.resize(offset + 2 * size_t(keyLength) + 8);
    uint8_t* record = pBatch->m_Records.data() + offset;
    const char16_t* source = node->Key() + node->KeyLength();
    for (int32_t i = 0; i < keyLength; ++i) std::memcpy(record + 2 * i, --source, 2);
    const int32_t value = NodeValue(node), count = NodeCount(node);
    std::memcpy(record + 2 * keyLength, &value, 4);
    std::memcpy(record + 2 * keyLength + 4, &count, 4);
    pBatch->m_Offsets.push_back(offset);
  }
  return cursor;
}

void CTree::InsertBatch(const CReversedBatch& batch) {
  m_PendingLongWordMessages += batch.m_CutWords;
  const size_t n = batch.m_Offsets.size();
  auto record = [&](size_t i) { return batch.m_Records.data() + batch.m_Offsets[i]; };
  auto length = [&](size_t i) {
    return int32_t((i + 1 < n ? batch.m_Offsets[i + 1] : batch.m_Records.size()) - batch.m_Offsets[i]);
  };
  uint32_t hashes[64], groupHashes[64];
  for (size_t i = 0; i < n; ++i) HashRecord(record(i), length(i), &hashes[i], &groupHashes[i]);
  if (m_Equality == EEquality::TextAndValue && !m_GroupSlots.empty()) {
    const size_t mask = m_GroupSlots.size() - 1;
    for (size_t i = 0; i < n; ++i) __builtin_prefetch(&m_GroupSlots[groupHashes[i] & mask]);
    for (size_t i = 0; i < n; ++i) {
      const uint64_t entry = m_GroupSlots[groupHashes[i] & mask];
      if (entry != 0 && uint32_t(entry >> 32) == groupHashes[i]) __builtin_prefetch(&m_Groups[uint32_t(entry) - 1]);
    }
  }
  for (size_t i = 0; i < n; ++i) InsertHashed(record(i), length(i), hashes[i], groupHashes[i]);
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
