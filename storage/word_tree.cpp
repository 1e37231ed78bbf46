#include "storage/word_tree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/char_tables.h"
#include "foundation/grow_buffer.h"
#include "platform/allocator.h"
#include "platform/message_box.h"
#include "storage/block_pool.h"
#include "storage/reversed_batch.h"

namespace {

constexpr char16_t kWordTooLongMessage[] = u"単語の最大長を超えました。処理できません。";
constexpr size_t kInitialBuckets = 256;
// Bytes behind a record's key: the int32 value and the int32 count.
constexpr int32_t kRecordTailBytes = 8;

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
    hash = (hash ^ lv::FoldKeyUnit(unit)) * 0x100000001B3ull;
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
    if (lv::FoldKeyUnit(ua) != lv::FoldKeyUnit(ub)) return false;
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
      m_LargeBytes += int64_t(bytes);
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
        m_LargeBytes -= int64_t(bytes);
      }
      lv::BlockFree(node);
      return;
    }
    const size_t sizeClass = bytes / 8;
    if (sizeClass >= m_FreeLists.size()) m_FreeLists.resize(sizeClass + 1, nullptr);
    node->m_pNextInBucket = m_FreeLists[sizeClass];
    m_FreeLists[sizeClass] = node;
  }

  int64_t HeldBytes() const { return m_BlockBytes + m_LargeBytes; }

  void Reset() {
    for (const auto& [size, block] : m_Blocks) lv::CBlockPool::GiveBlock(size, block);
    for (void* block : m_LargeBlocks) lv::BlockFree(block);
    m_Blocks.clear();
    m_LargeBlocks.clear();
    m_FreeLists.clear();
    m_pNext = nullptr;
    m_Remaining = 0;
    m_NextBlockSize = kFirstBlock;
    m_BlockBytes = 0;
    m_LargeBytes = 0;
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
    m_BlockBytes += int64_t(m_NextBlockSize);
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
  int64_t m_BlockBytes = 0;
  int64_t m_LargeBytes = 0;
};

CTree::CTree() : m_pArena(std::make_unique<CArena>()) {}

CTree::~CTree() = default;

void CTree::SetCompareMode(int32_t mode) {
  // Word groups hold records only under the equality of mode 2.
  MoveGroupsIntoNodes();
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
  m_TextTailBytes = (mode == COMPARE_TEXT_TAIL || mode == COMPARE_TEXT_IGNORE_TAIL) ? kRecordTailBytes : 0;
  ReindexAll();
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
  m_pArena->Reset();
  ClearIndexes();
  m_InOrder.Clear();
  m_FreedInOrder = 0;
  m_FirstLive = 0;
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
  int64_t bytes = m_pArena->HeldBytes() + int64_t(m_Buckets.capacity() * sizeof(CTreeNode*)) +
                  int64_t(m_InOrder.size() * sizeof(CTreeNode*)) + int64_t(m_Sorted.capacity() * sizeof(CTreeNode*));
  if (m_pGroups) bytes += m_pGroups->HeldBytes();
  return bytes;
}

// Empties the hash table and the queue (not the nodes).
void CTree::ClearIndexes() {
  m_Buckets.clear();
  m_Buckets.shrink_to_fit();
  m_Heap.clear();
  m_HeapActive = false;
}

// --- Word groups --------------------------------------------------------------

void CTree::UseWordGroupsWhenEmpty() {
  if (m_Equality != EEquality::TextAndValue || m_InOrder.size() != m_FreedInOrder) return;
  if (!m_pGroups) m_pGroups = std::make_unique<lv::CWordGroups>();
}

int32_t CTree::InsertIntoGroups(const char16_t* key, int32_t units, uint32_t hash, int32_t value, int32_t count) {
  return CountGroupsAdd(m_pGroups->Add(key, units, hash, value, uint32_t(count)), units);
}

int32_t CTree::CountGroupsAdd(lv::CWordGroups::EAddResult added, int32_t units) {
  switch (added) {
    case lv::CWordGroups::ADD_NEW_PAIR:
      m_NodeCount += 1;
      m_NodeBytes += 2 * units + kRecordTailBytes;
      m_SortedValid = 0;
      return -1;
    case lv::CWordGroups::ADD_COUNT_ADDED:
      return 0;
    case lv::CWordGroups::ADD_DOES_NOT_FIT:
      break;
  }
  return kDoesNotFit;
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
      CTreeNode* node = m_pArena->Allocate(sizeof(CTreeNode) + size_t(length));
      node->m_pNextInBucket = nullptr;
      node->m_Size = length;
      MakeRecord(node->Data(), groups->Key(word), units, pairs[i], pairs[i + 1]);
      node->m_Hash = HashRecord(node->Data(), length);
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

// --- Equality and hashing of nodes -------------------------------------------

int32_t CTree::TextUnits(int32_t length) const { return std::max(0, (length - m_TextTailBytes) / 2); }

uint32_t CTree::HashRecord(const uint8_t* record, int32_t length) const {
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
      if (m_Equality == EEquality::TextAndValue && length >= kRecordTailBytes) {
        hash = MixHash(hash, uint64_t(uint32_t(ReadInt32(record + length - kRecordTailBytes))));
      }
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
  return FinishHash(hash);
}

bool CTree::RecordsEqual(const uint8_t* a, int32_t la, const uint8_t* b, int32_t lb) const {
  switch (m_Equality) {
    case EEquality::Bytes:
      return la == lb && std::memcmp(a, b, size_t(la)) == 0;
    case EEquality::Text:
      return la == lb && FoldedTextEqual(a, b, TextUnits(la));
    case EEquality::TextAndValue:
      if (la != lb || !FoldedTextEqual(a, b, TextUnits(la))) return false;
      return la < kRecordTailBytes || ReadInt32(a + la - kRecordTailBytes) == ReadInt32(b + lb - kRecordTailBytes);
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
      const int32_t result = InsertIntoGroups(key, units, lv::CWordGroups::WordHash(key, units),
                                              ReadInt32(bytes + 2 * units), ReadInt32(bytes + 2 * units + 4));
      if (result != kDoesNotFit) return result;
    }
    MoveGroupsIntoNodes();
  }
  return InsertHashed(bytes, length, HashRecord(bytes, length));
}

int32_t CTree::InsertHashed(const uint8_t* bytes, int32_t length, uint32_t hash) {
  CTreeNode* equal = m_Equality != EEquality::NeverEqual ? FindNode(bytes, length, hash) : nullptr;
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
  node->m_Order = 0;
  std::memcpy(node->Data(), bytes, size_t(length));
  LinkNode(node);
  return -1;
}

CTreeNode* CTree::FindNode(const uint8_t* bytes, int32_t length, uint32_t hash) {
  if (m_Buckets.empty()) return nullptr;
  for (CTreeNode* node = m_Buckets[hash & (m_Buckets.size() - 1)]; node; node = node->m_pNextInBucket) {
    if (node->m_Hash == hash && RecordsEqual(node->Data(), node->m_Size, bytes, length)) return node;
  }
  return nullptr;
}

void CTree::LinkNode(CTreeNode* node) {
  if (size_t(m_NodeCount) + 1 > m_Buckets.size()) GrowBuckets();
  CTreeNode*& head = m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
  node->m_pNextInBucket = head;
  head = node;
  node->m_Order = uint32_t(m_InOrder.size());
  m_InOrder.push_back(node);
  if (m_HeapActive) HeapPush(node);
  m_NodeCount += 1;
  m_NodeBytes += node->m_Size;
  m_pLastNode = node;
  m_SortedValid = 0;
}

void CTree::UnlinkNode(CTreeNode* node) {
  if (!m_Buckets.empty()) {
    CTreeNode** link = &m_Buckets[node->m_Hash & (m_Buckets.size() - 1)];
    while (*link && *link != node) link = &(*link)->m_pNextInBucket;
    if (*link) *link = node->m_pNextInBucket;
  }
  m_InOrder[node->m_Order] = nullptr;
  m_FreedInOrder += 1;
  m_NodeCount -= 1;
  m_NodeBytes -= node->m_Size;
  if (m_pLastNode == node) m_pLastNode = nullptr;
  // The sorted array would hold a freed node.
  m_SortedValid = 0;
  m_Sorted.clear();
  if (m_FreedInOrder > 1024 && m_FreedInOrder > m_InOrder.size() / 2) CompactOrder();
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

// Rebuilds the hash table after the compare mode changed. Nodes that are
// equal under the new mode stay separate nodes, as they would in a tree.
void CTree::ReindexAll() {
  CompactOrder();
  ClearIndexes();
  m_SortedValid = 0;
  for (CTreeNode* node : m_InOrder) node->m_Hash = HashRecord(node->Data(), node->m_Size);
  if (!m_InOrder.empty()) GrowBuckets();
}

// --- Key order of nodes ----------------------------------------------------------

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

uint64_t CTree::TextPrefix(const CTreeNode* node) const {
  uint64_t prefix = 0;
  const int32_t units = std::min(TextUnits(node->m_Size), kPrefixUnits);
  for (int32_t i = 0; i < units; ++i) {
    const char16_t unit = lv::FoldKeyUnit(node->Key()[i]);
    prefix |= uint64_t(unit) << (48 - 16 * i);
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
  MoveGroupsIntoNodes();
  SortNodes();
}

void CTree::SortNodes() {
  if (m_SortedValid) return;
  m_Sorted.clear();
  m_Sorted.reserve(m_InOrder.size() - m_FreedInOrder);
  for (CTreeNode* node : m_InOrder) {
    if (node) m_Sorted.push_back(node);
  }
  // Insertion order is the key order of mode 3, and a tree whose records
  // are all equal has one node.
  if (m_Equality != EEquality::NeverEqual && m_Equality != EEquality::AlwaysEqual) {
    SortNodesByKey(m_Sorted.data(), m_Sorted.data() + m_Sorted.size());
  }
  m_SortedValid = 1;
}

// The sorted positions [*pStart, *pEnd) of the group around `position`:
// neighbours whose comparison reaches match level 2 (same text and length).
void CTree::GroupBounds(int32_t position, int32_t* pStart, int32_t* pEnd) {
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
  GroupBounds(position, &start, &end);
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

// --- Words --------------------------------------------------------------------

int32_t CTree::MakeRecord(void* destination, const char16_t* units, int32_t length, int32_t value, int32_t count) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  std::memcpy(out, units, 2 * size_t(length));
  std::memcpy(out + 2 * size_t(length), &value, 4);
  std::memcpy(out + 2 * size_t(length) + 4, &count, 4);
  return 2 * length + kRecordTailBytes;
}

char16_t* CTree::KeyScratch(int32_t units) {
  // Room for the key and the value and count behind it.
  const size_t needed = size_t(units) + 4;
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
    intoWordGroups = m_Equality == EEquality::TextAndValue;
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
    GroupBounds(int32_t(cursor), &start, &end);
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
      if (InsertIntoGroups(key(i), units(i), hashes[i], ReadInt32(tail), ReadInt32(tail + 4)) == kDoesNotFit) break;
    }
    if (i == n) return;
    MoveGroupsIntoNodes();
  }
  for (; i < n; ++i) InsertHashed(batch.Record(i), batch.Length(i), HashRecord(batch.Record(i), batch.Length(i)));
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
  MoveGroupsIntoNodes();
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
