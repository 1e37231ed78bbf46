#include "storage/word_groups.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/block_pool.h"
#include "storage/key_order.h"

namespace lv {

namespace {

// Chunks of both arenas: 1 MiB blocks from the thread's block pool.
constexpr uint32_t kChunkBits = 20;
constexpr size_t kChunkBytes = size_t(1) << kChunkBits;

// Word references: the chunk in the high bits, the offset in 4-byte steps in
// the low 18 (16,384 chunks). Slice references: the chunk in the high 12 bits,
// the byte offset in the low 20 (4,096 chunks); 0 is no slice.
constexpr uint32_t kWordOffsetShift = 2;
constexpr uint32_t kWordOffsetBits = kChunkBits - kWordOffsetShift;
constexpr size_t kMaxWordChunks = size_t(1) << (32 - kWordOffsetBits);
constexpr uint32_t kSliceOffsetBits = kChunkBits;
constexpr size_t kMaxSliceChunks = size_t(1) << (32 - kSliceOffsetBits);

// The pairs before a word's last one go into a chain of slices of growing
// size; the last four bytes of a slice hold the reference of the next one,
// and until then a marker: the slice's level + 1 in their first byte, where
// the payload (zero until written) ends.
constexpr uint32_t kSliceBytes[] = {16, 32, 64, 128, 256, 512, 1024, 2048};
constexpr int32_t kTopSliceLevel = int32_t(std::size(kSliceBytes)) - 1;
constexpr uint32_t kSliceLinkBytes = 4;
// One pair writes three varints of at most five bytes, which may take two new slices.
constexpr size_t kRoomForOnePair = 2 * 2048;

// A reader of the words in key order fetches the pairs of the word this far
// ahead, and that word's head twice as far.
constexpr size_t kSortedPrefetchDistance = 8;

// The table is grown before it is more than 5/8 full.
constexpr size_t kInitialTableSlots = 1024;

constexpr size_t RoundUp4(size_t bytes) { return (bytes + 3) & ~size_t(3); }

uint32_t ZigZag(int32_t value) { return (uint32_t(value) << 1) ^ uint32_t(value >> 31); }
int32_t UnZigZag(uint32_t number) { return int32_t((number >> 1) ^ (0u - (number & 1))); }

// True when one of the four UTF-16 units packed in `word` is 0.
inline bool HasZeroUnit(uint64_t word) { return ((word - 0x0001000100010001ull) & ~word & 0x8000800080008000ull) != 0; }

// A 1 in each unit beyond the first `units` of a packed key: those units
// then count as no 0 unit.
inline uint64_t ShortKeyPadding(int32_t units) { return units < 4 ? 0x0001000100010001ull << (16 * units) : 0; }

// FoldKeyUnit on each of the four units packed in `word`.
inline uint64_t FoldFourUnits(uint64_t word) {
  constexpr uint64_t kHighBits = 0x8000800080008000ull;
  const uint64_t low = word & ~kHighBits;
  const uint64_t atLeastA = low + 0x7FBF7FBF7FBF7FBFull;  // high bit: unit >= 'A'
  const uint64_t atMostZ = 0x805A805A805A805Aull - low;   // high bit: unit <= 'Z'
  const uint64_t letters = atLeastA & atMostZ & ~word & kHighBits;
  return word + (letters >> 10);
}

inline bool SameUnits(const char16_t* a, const char16_t* b, int32_t units) {
  int32_t i = 0;
  for (; i + 4 <= units; i += 4) {
    uint64_t wordA, wordB;
    std::memcpy(&wordA, a + i, 8);
    std::memcpy(&wordB, b + i, 8);
    if (wordA != wordB) return false;
  }
  for (; i < units; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Equal under the key order: the same units, 'A'-'Z' folded, up to the first
// 0 unit (the order compares no further); the lengths are equal already.
bool FoldedEqual(const char16_t* a, const char16_t* b, int32_t units) {
  for (int32_t i = 0; i < units; ++i) {
    const char16_t ua = FoldKeyUnit(a[i]);
    if (ua != FoldKeyUnit(b[i])) return false;
    if (ua == 0) return true;
  }
  return true;
}

// The first eight units of a key, folded as the key order folds them and
// cut after a 0 unit (where the order stops comparing), packed four to a
// number so that comparing the numbers orders keys as the key order does
// whenever they differ; equal numbers leave the decision to the keys.
void KeyPrefixes(const char16_t* key, int32_t units, uint64_t prefixes[2]) {
  prefixes[0] = prefixes[1] = 0;
  for (int32_t i = 0; i < std::min(units, 8); ++i) {
    const char16_t unit = FoldKeyUnit(key[i]);
    prefixes[i / 4] |= uint64_t(unit) << (48 - 16 * (i % 4));
    if (unit == 0) break;
  }
}

}  // namespace

struct CWordGroups::CWordHead {
  uint32_t m_Units;
  int32_t m_LastValue;   // the value of the group's last pair, which is kept here ...
  uint32_t m_LastCount;  // ... with its count, not in the slices
  uint32_t m_Pairs;
  uint32_t m_FirstSlice;  // slice reference of the earlier pairs; 0 while there is only one
  uint32_t m_WritePos;    // slice reference of the next byte to write

  char16_t* Key() { return reinterpret_cast<char16_t*>(this + 1); }
  static size_t Bytes(size_t units) { return RoundUp4(sizeof(CWordHead) + 2 * units); }
};

// An arena of 1 MiB chunks addressed by 32-bit references.
class CWordGroups::CChunks {
 public:
  CChunks(uint32_t offsetShift, uint32_t offsetBits, size_t maxChunks)
      : m_OffsetShift(offsetShift), m_OffsetBits(offsetBits), m_MaxChunks(maxChunks) {}
  ~CChunks() { Clear(); }

  uint8_t* Address(uint32_t ref) const {
    return m_Chunks[ref >> m_OffsetBits] + (size_t(ref & ((1u << m_OffsetBits) - 1)) << m_OffsetShift);
  }

  // Room for `bytes` (at most a chunk, a multiple of the offset step);
  // false when the references are used up.
  bool Allocate(size_t bytes, uint32_t* pRef) {
    if (m_Chunks.empty() || m_Used.back() + bytes > kChunkBytes) {
      if (bytes > kChunkBytes || m_Chunks.size() == m_MaxChunks) return false;
      void* chunk = CBlockPool::TakeBlock(kChunkBytes);
      if (!chunk) throw std::bad_alloc();
      m_Chunks.push_back(static_cast<uint8_t*>(chunk));
      m_Used.push_back(0);
    }
    const size_t chunk = m_Chunks.size() - 1;
    *pRef = uint32_t(chunk << m_OffsetBits) | uint32_t(m_Used.back() >> m_OffsetShift);
    m_Used.back() += uint32_t(bytes);
    return true;
  }

  bool HasRoomFor(size_t bytes) const {
    return m_Chunks.size() < m_MaxChunks || (!m_Used.empty() && m_Used.back() + bytes <= kChunkBytes);
  }

  size_t ChunkCount() const { return m_Chunks.size(); }
  uint32_t UsedBytes(size_t chunk) const { return m_Used[chunk]; }
  uint32_t Reference(size_t chunk, uint32_t offset) const {
    return uint32_t(chunk << m_OffsetBits) | (offset >> m_OffsetShift);
  }
  int64_t HeldBytes() const { return int64_t(m_Chunks.size() * kChunkBytes); }

  void Clear() {
    for (uint8_t* chunk : m_Chunks) CBlockPool::GiveBlock(kChunkBytes, chunk);
    m_Chunks.clear();
    m_Used.clear();
  }

 private:
  const uint32_t m_OffsetShift;
  const uint32_t m_OffsetBits;
  const size_t m_MaxChunks;
  std::vector<uint8_t*> m_Chunks;
  std::vector<uint32_t> m_Used;
};

// Reads the bytes of a chain of slices.
class CWordGroups::CSliceReader {
 public:
  CSliceReader(const CChunks& slices, uint32_t first) : m_Slices(slices) {
    m_pNext = m_Slices.Address(first);
    m_pEnd = m_pNext + kSliceBytes[0] - kSliceLinkBytes;
  }

  uint32_t NextVarint() {
    uint32_t number = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = NextByte();
      number |= uint32_t(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0 || shift >= 28) return number;
    }
  }

 private:
  uint8_t NextByte() {
    if (m_pNext == m_pEnd) {
      uint32_t link;
      std::memcpy(&link, m_pNext, sizeof(link));
      m_Level = std::min(m_Level + 1, kTopSliceLevel);
      m_pNext = m_Slices.Address(link);
      m_pEnd = m_pNext + kSliceBytes[m_Level] - kSliceLinkBytes;
    }
    return *m_pNext++;
  }

  const CChunks& m_Slices;
  const uint8_t* m_pNext;
  const uint8_t* m_pEnd;
  int32_t m_Level = 0;
};

CWordGroups::CWordGroups()
    : m_pWords(new CChunks(kWordOffsetShift, kWordOffsetBits, kMaxWordChunks)),
      m_pSlices(new CChunks(0, kSliceOffsetBits, kMaxSliceChunks)) {
  static_assert(sizeof(CWordHead) == 24, "a word's head and key stay 4-byte aligned");
}

CWordGroups::~CWordGroups() {
  delete m_pWords;
  delete m_pSlices;
}

namespace {

constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kHashMultiplier = 0xFF51AFD7ED558CCDull;

uint32_t FinishWordHash(uint64_t hash) {
  hash ^= hash >> 29;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return uint32_t(hash >> 32);
}

}  // namespace

uint32_t CWordGroups::WordHash(const char16_t* key, int32_t units) {
  uint64_t hash = kHashSeed ^ uint64_t(uint32_t(units));
  int32_t i = 0;
  // Four units at a time, the last ones with the units beyond the key
  // masked off; a 0 unit ends the text, unit by unit.
  for (; i < units; i += 4) {
    uint64_t word;
    std::memcpy(&word, key + i, 8);
    const int32_t left = units - i;
    if (left < 4) word &= ~uint64_t(0) >> (16 * (4 - left));
    if (HasZeroUnit(word | ShortKeyPadding(std::min(left, 4)))) break;
    hash = (hash ^ FoldFourUnits(word)) * kHashMultiplier;
  }
  for (; i < units; ++i) {
    const char16_t unit = FoldKeyUnit(key[i]);
    hash = (hash ^ unit) * kHashMultiplier;
    if (unit == 0) break;
  }
  return FinishWordHash(hash);
}

uint32_t CWordGroups::ShortKeyHash(uint64_t packed, int32_t units) {
  return FinishWordHash(((kHashSeed ^ uint64_t(uint32_t(units))) ^ FoldFourUnits(packed)) * kHashMultiplier);
}

bool CWordGroups::IsShortKey(uint64_t packed, int32_t units) {
  return units >= 1 && units <= kShortKeyUnits && !HasZeroUnit(packed | ShortKeyPadding(units));
}

CWordGroups::CWordHead* CWordGroups::Head(WordRef word) const {
  return reinterpret_cast<CWordHead*>(m_pWords->Address(word));
}

const char16_t* CWordGroups::Key(WordRef word) const { return Head(word)->Key(); }
int32_t CWordGroups::KeyUnits(WordRef word) const { return int32_t(Head(word)->m_Units); }
uint32_t CWordGroups::PairCount(WordRef word) const { return Head(word)->m_Pairs; }

int64_t CWordGroups::HeldBytes() const {
  return m_pWords->HeldBytes() + m_pSlices->HeldBytes() + int64_t(m_Table.capacity() * sizeof(uint64_t)) +
         int64_t(m_Sorted.capacity() * sizeof(WordRef)) + int64_t(m_GroupStarts.capacity() * sizeof(uint32_t));
}

void CWordGroups::Clear() {
  m_pWords->Clear();
  m_pSlices->Clear();
  m_Table.clear();
  m_Table.shrink_to_fit();
  m_Sorted.clear();
  m_Sorted.shrink_to_fit();
  m_GroupStarts.clear();
  m_GroupStarts.shrink_to_fit();
  m_WordCount = 0;
  m_KeysWithZeroUnit = false;
  m_LastGroup = 0;
}

void CWordGroups::GrowTable() {
  std::vector<uint64_t> table(std::max(kInitialTableSlots, 2 * m_Table.size()), 0);
  const size_t mask = table.size() - 1;
  for (const uint64_t entry : m_Table) {
    if (entry == 0) continue;
    size_t slot = size_t(entry >> 32) & mask;
    while (table[slot] != 0) slot = (slot + 1) & mask;
    table[slot] = entry;
  }
  m_Table.swap(table);
}

void CWordGroups::PrefetchSlot(uint32_t hash) const {
  if (!m_Table.empty()) __builtin_prefetch(&m_Table[hash & (m_Table.size() - 1)]);
}

void CWordGroups::PrefetchWord(uint32_t hash) const {
  if (m_Table.empty()) return;
  const uint64_t entry = m_Table[hash & (m_Table.size() - 1)];
  if (entry != 0 && uint32_t(entry >> 32) == hash) __builtin_prefetch(Head(uint32_t(entry) - 1));
}

void CWordGroups::PrefetchPairs(uint32_t hash) const {
  if (m_Table.empty()) return;
  const uint64_t entry = m_Table[hash & (m_Table.size() - 1)];
  if (entry == 0 || uint32_t(entry >> 32) != hash) return;
  const CWordHead* head = Head(uint32_t(entry) - 1);
  if (head->m_FirstSlice != 0) __builtin_prefetch(m_pSlices->Address(head->m_WritePos), 1);
}

void CWordGroups::PrefetchSorted(size_t index) const {
  const size_t ahead = index + kSortedPrefetchDistance;
  if (ahead < m_Sorted.size()) {
    const CWordHead* head = Head(m_Sorted[ahead]);
    if (head->m_FirstSlice != 0) __builtin_prefetch(m_pSlices->Address(head->m_FirstSlice));
  }
  if (ahead + kSortedPrefetchDistance < m_Sorted.size())
    __builtin_prefetch(Head(m_Sorted[ahead + kSortedPrefetchDistance]));
}

template <typename TMatch, typename TAddNew>
CWordGroups::EAddResult CWordGroups::AddProbing(uint32_t hash, int32_t units, int32_t value, uint32_t count,
                                                TMatch match, TAddNew addNew) {
  if (8 * (m_WordCount + 1) > 5 * m_Table.size()) GrowTable();
  const size_t mask = m_Table.size() - 1;
  size_t slot = hash & mask;
  for (;; slot = (slot + 1) & mask) {
    const uint64_t entry = m_Table[slot];
    if (entry == 0) break;
    if (uint32_t(entry >> 32) != hash) continue;
    CWordHead* head = Head(uint32_t(entry) - 1);
    if (head->m_Units != uint32_t(units)) continue;
    switch (match(head->Key())) {
      case EKeyMatch::Same:
        return AddToWord(head, value, count);
      case EKeyMatch::FoldsAlike:
        return ADD_DOES_NOT_FIT;
      case EKeyMatch::Other:
        break;
    }
  }
  return addNew(slot);
}

CWordGroups::EAddResult CWordGroups::Add(const char16_t* key, int32_t units, uint32_t hash, int32_t value,
                                         uint32_t count) {
  return AddProbing(
      hash, units, value, count,
      [&](const char16_t* stored) {
        if (SameUnits(stored, key, units)) return EKeyMatch::Same;
        return FoldedEqual(stored, key, units) ? EKeyMatch::FoldsAlike : EKeyMatch::Other;
      },
      [&](size_t slot) { return AddNewWord(slot, hash, key, units, value, count); });
}

CWordGroups::EAddResult CWordGroups::AddShort(uint64_t packed, int32_t units, uint32_t hash, int32_t value,
                                              uint32_t count) {
  return AddProbing(
      hash, units, value, count,
      [&](const char16_t* storedKey) {
        uint64_t stored = 0;
        std::memcpy(&stored, storedKey, 2 * size_t(units));
        if (stored == packed) return EKeyMatch::Same;
        return FoldFourUnits(stored) == FoldFourUnits(packed) ? EKeyMatch::FoldsAlike : EKeyMatch::Other;
      },
      [&](size_t slot) {
        char16_t key[kShortKeyUnits];
        for (int32_t i = 0; i < units; ++i) key[i] = char16_t(packed >> (16 * i));
        return AddNewWord(slot, hash, key, units, value, count);
      });
}

CWordGroups::EAddResult CWordGroups::AddToWord(CWordHead* head, int32_t value, uint32_t count) {
  if (value == head->m_LastValue) {
    head->m_LastCount += count;
    return ADD_COUNT_ADDED;
  }
  if (value < head->m_LastValue || !AppendPair(head, value)) return ADD_DOES_NOT_FIT;
  head->m_LastCount = count;
  return ADD_NEW_PAIR;
}

CWordGroups::EAddResult CWordGroups::AddNewWord(size_t slot, uint32_t hash, const char16_t* key, int32_t units,
                                                int32_t value, uint32_t count) {
  const WordRef word = NewWord(key, units, value, count);
  if (word == WordRef(-1)) return ADD_DOES_NOT_FIT;
  m_Table[slot] = (uint64_t(hash) << 32) | (uint64_t(word) + 1);
  return ADD_NEW_PAIR;
}

CWordGroups::WordRef CWordGroups::NewWord(const char16_t* key, int32_t units, int32_t value, uint32_t count) {
  WordRef word;
  if (!m_pWords->Allocate(CWordHead::Bytes(size_t(units)), &word)) return WordRef(-1);
  CWordHead* head = Head(word);
  *head = CWordHead{uint32_t(units), value, count, 1, 0, 0};
  std::memcpy(head->Key(), key, 2 * size_t(units));
  if (!m_KeysWithZeroUnit && std::find(key, key + units, char16_t(0)) != key + units) m_KeysWithZeroUnit = true;
  ++m_WordCount;
  return word;
}

// The word's last pair goes into the slices and `value` takes its place: the
// first time its value whole, then its count and the step to the new value.
bool CWordGroups::AppendPair(CWordHead* head, int32_t value) {
  if (!m_pSlices->HasRoomFor(kRoomForOnePair)) return false;
  if (head->m_FirstSlice == 0) {
    head->m_FirstSlice = NewSlice(0);
    head->m_WritePos = head->m_FirstSlice;
    PutVarint(head, ZigZag(head->m_LastValue));
  }
  PutVarint(head, head->m_LastCount);
  PutVarint(head, uint32_t(value) - uint32_t(head->m_LastValue));
  head->m_LastValue = value;
  head->m_Pairs += 1;
  return true;
}

uint32_t CWordGroups::NewSlice(int32_t level) {
  // Slice reference 0 means none: the arena's first bytes stay unused.
  uint32_t ref = 0;
  if (m_pSlices->ChunkCount() == 0) m_pSlices->Allocate(kSliceBytes[0], &ref);
  const size_t bytes = kSliceBytes[level];
  m_pSlices->Allocate(bytes, &ref);
  uint8_t* slice = m_pSlices->Address(ref);
  std::memset(slice, 0, bytes);
  slice[bytes - kSliceLinkBytes] = uint8_t(level + 1);
  return ref;
}

void CWordGroups::PutByte(CWordHead* head, uint8_t byte) {
  uint8_t* at = m_pSlices->Address(head->m_WritePos);
  if (*at != 0) {
    // The end marker of a full slice: the next slice is one level up.
    const uint32_t next = NewSlice(std::min(int32_t(*at), kTopSliceLevel));
    std::memcpy(at, &next, sizeof(next));
    head->m_WritePos = next;
    at = m_pSlices->Address(next);
  }
  *at = byte;
  head->m_WritePos += 1;
}

void CWordGroups::PutVarint(CWordHead* head, uint32_t number) {
  while (number >= 0x80) {
    PutByte(head, uint8_t(number | 0x80));
    number >>= 7;
  }
  PutByte(head, uint8_t(number));
}

CWordGroups::CPair CWordGroups::FirstPair(WordRef word) const {
  const CWordHead* head = Head(word);
  if (head->m_Pairs == 1) return {head->m_LastValue, head->m_LastCount};
  CSliceReader reader(*m_pSlices, head->m_FirstSlice);
  const int32_t value = UnZigZag(reader.NextVarint());
  return {value, reader.NextVarint()};
}

void CWordGroups::AppendPairs(WordRef word, bool withCounts, std::vector<int32_t>* out) const {
  const CWordHead* head = Head(word);
  if (head->m_Pairs > 1) {
    CSliceReader reader(*m_pSlices, head->m_FirstSlice);
    int32_t value = UnZigZag(reader.NextVarint());
    for (uint32_t i = 0; i + 1 < head->m_Pairs; ++i) {
      const uint32_t count = reader.NextVarint();
      out->push_back(value);
      if (withCounts) out->push_back(int32_t(count));
      value = int32_t(uint32_t(value) + reader.NextVarint());
    }
  }
  out->push_back(head->m_LastValue);
  if (withCounts) out->push_back(int32_t(head->m_LastCount));
}

bool CWordGroups::NextInAddOrder(uint64_t* cursor, WordRef* word) const {
  size_t chunk = size_t(*cursor >> 32);
  uint32_t offset = uint32_t(*cursor);
  for (; chunk < m_pWords->ChunkCount(); ++chunk, offset = 0) {
    if (offset < m_pWords->UsedBytes(chunk)) {
      *word = m_pWords->Reference(chunk, offset);
      offset += uint32_t(CWordHead::Bytes(Head(*word)->m_Units));
      *cursor = (uint64_t(chunk) << 32) | offset;
      return true;
    }
  }
  *cursor = uint64_t(chunk) << 32;
  return false;
}

namespace {

struct CSortEntry {
  uint64_t m_Prefix;      // units 0 to 3
  uint64_t m_NextPrefix;  // units 4 to 7
  uint32_t m_Word;
  uint32_t m_Pairs;
};

// Sorts by prefix: four passes of a 16-bit radix from the low digit up,
// skipping digits that all entries share; short arrays go to std::sort.
void SortByPrefix(std::vector<CSortEntry>& entries) {
  constexpr size_t kRadixFrom = 4096;
  constexpr int kDigitBits = 16;
  constexpr size_t kBuckets = size_t(1) << kDigitBits;
  if (entries.size() < kRadixFrom) {
    std::sort(entries.begin(), entries.end(),
              [](const CSortEntry& a, const CSortEntry& b) { return a.m_Prefix < b.m_Prefix; });
    return;
  }
  std::vector<CSortEntry> other(entries.size());
  std::vector<uint32_t> starts(kBuckets);
  for (int shift = 0; shift < 64; shift += kDigitBits) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const CSortEntry& entry : entries) ++starts[(entry.m_Prefix >> shift) & (kBuckets - 1)];
    if (starts[(entries[0].m_Prefix >> shift) & (kBuckets - 1)] == entries.size()) continue;
    uint32_t position = 0;
    for (uint32_t& start : starts) {
      const uint32_t count = start;
      start = position;
      position += count;
    }
    for (const CSortEntry& entry : entries) other[starts[(entry.m_Prefix >> shift) & (kBuckets - 1)]++] = entry;
    entries.swap(other);
  }
}

}  // namespace

void CWordGroups::SortByKey() {
  std::vector<CSortEntry> entries;
  entries.reserve(m_WordCount);
  uint64_t cursor = 0;
  WordRef word;
  while (NextInAddOrder(&cursor, &word)) {
    uint64_t prefixes[2];
    KeyPrefixes(Key(word), KeyUnits(word), prefixes);
    entries.push_back({prefixes[0], prefixes[1], word, PairCount(word)});
  }
  SortByPrefix(entries);
  // Words of one group are equal: any two differ in text or length, and the
  // text order with lengths decides as it does for whole records. Equal
  // prefixes leave it to the next ones, and then to the whole keys.
  CKeyComparer comparer;
  comparer.m_Mode = COMPARE_TEXT_NOCASE;
  auto keyBefore = [&](const CSortEntry& a, const CSortEntry& b) {
    if (a.m_NextPrefix != b.m_NextPrefix) return a.m_NextPrefix < b.m_NextPrefix;
    return comparer.Compare(Key(a.m_Word), 2 * KeyUnits(a.m_Word), Key(b.m_Word), 2 * KeyUnits(b.m_Word)) < 0;
  };
  for (size_t start = 0; start < entries.size();) {
    size_t end = start + 1;
    while (end < entries.size() && entries[end].m_Prefix == entries[start].m_Prefix) ++end;
    if (end - start > 1) std::sort(entries.begin() + ptrdiff_t(start), entries.begin() + ptrdiff_t(end), keyBefore);
    start = end;
  }
  m_Sorted.resize(entries.size());
  m_GroupStarts.resize(entries.size() + 1);
  uint32_t position = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    m_Sorted[i] = entries[i].m_Word;
    m_GroupStarts[i] = position;
    position += entries[i].m_Pairs;
  }
  m_GroupStarts[entries.size()] = position;
  m_LastGroup = 0;
}

size_t CWordGroups::GroupAt(uint32_t position) {
  // Readers step from group to group: the group after the last one comes first.
  const size_t next = m_LastGroup + 1;
  if (next + 1 < m_GroupStarts.size() && m_GroupStarts[next] == position) return m_LastGroup = next;
  if (next < m_GroupStarts.size() && m_GroupStarts[m_LastGroup] <= position && position < m_GroupStarts[next]) {
    return m_LastGroup;
  }
  m_LastGroup =
      size_t(std::upper_bound(m_GroupStarts.begin(), m_GroupStarts.end(), position) - m_GroupStarts.begin()) - 1;
  return m_LastGroup;
}

}  // namespace lv
