#include "storage/key_order.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <numeric>
#include <vector>

#include "foundation/global_locks.h"
#include "foundation/grow_buffer.h"
#include "storage/little_endian.h"
#include "storage/record_store.h"

using lv::CFileError;

namespace {

// Largest block read at once while loading keys for a sort.
constexpr int64_t kSortReadBlock = 1 << 26;

int32_t ClampToInt32(int64_t difference) {
  return static_cast<int32_t>(std::clamp<int64_t>(difference, INT32_MIN, INT32_MAX));
}

int32_t ReadInt32(const uint8_t* key, int32_t length) {
  uint8_t bytes[4] = {};
  std::memcpy(bytes, key, std::clamp(length, 0, 4));
  return lv::GetInt32LE(bytes);
}

char16_t FoldAscii(char16_t unit) { return (unit >= u'A' && unit <= u'Z') ? unit + (u'a' - u'A') : unit; }

// True when one of the four UTF-16 units packed in `word` is 0.
bool HasZeroUnit(uint64_t word) { return ((word - 0x0001000100010001ULL) & ~word & 0x8000800080008000ULL) != 0; }

// Compares `units` UTF-16 units with ASCII letters folded to lower case;
// the difference of the first unequal pair, 0 when equal up to `units` or
// up to a 0 unit.
int32_t CompareNoCase(const uint8_t* a, const uint8_t* b, int32_t units) {
  int32_t i = 0;
  // Identical units stay identical after folding: skip them four at a time
  // (keys of one store share long prefixes), unless a 0 unit ends the text.
  for (; i + 4 <= units; i += 4) {
    uint64_t wordA;
    uint64_t wordB;
    std::memcpy(&wordA, a + 2 * i, 8);
    std::memcpy(&wordB, b + 2 * i, 8);
    if (wordA != wordB || HasZeroUnit(wordA)) break;
  }
  for (; i < units; ++i) {
    const char16_t ua = FoldAscii(lv::GetUInt16LE(a + 2 * i));
    const char16_t ub = FoldAscii(lv::GetUInt16LE(b + 2 * i));
    if (ua != ub) return int32_t{ua} - int32_t{ub};
    if (ua == 0) return 0;
  }
  return 0;
}

// The difference of the first unequal bytes, 0 when the first `count` are
// equal.
int32_t CompareBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
  const auto [pa, pb] = std::mismatch(a, a + count, b);
  return pa == a + count ? 0 : int32_t{*pa} - int32_t{*pb};
}

}  // namespace

int32_t CKeyComparer::Compare(const void* aKey, int32_t la, const void* bKey, int32_t lb) {
  const uint8_t* a = static_cast<const uint8_t*>(aKey);
  const uint8_t* b = static_cast<const uint8_t*>(bKey);
  la = std::max(la, 0);
  lb = std::max(lb, 0);
  const int32_t common = std::min(la, lb);
  const int32_t lengthDifference = ClampToInt32(int64_t{la} - lb);
  switch (m_Mode) {
    case COMPARE_BYTES:
    case COMPARE_TEXT_NOCASE: {
      m_MatchLevel = 0;
      if (common == 0) return lengthDifference;
      int32_t result = 0;
      if (m_Mode == COMPARE_BYTES) {
        result = CompareBytes(a, b, common);
      } else {
        result = CompareNoCase(a, b, common / 2);
      }
      if (result != 0) return result;
      m_MatchLevel = 1;
      return lengthDifference;
    }
    case COMPARE_TEXT_TAIL:
    case COMPARE_TEXT_IGNORE_TAIL: {
      m_MatchLevel = 0;
      if (common == 0) return lengthDifference;
      const int32_t result = CompareNoCase(a, b, std::max(common - 8, 0) / 2);
      if (result != 0) return result;
      m_MatchLevel = 1;
      if (la != lb) return lengthDifference;
      if (m_Mode == COMPARE_TEXT_IGNORE_TAIL) return 0;
      m_MatchLevel = 2;
      // Keys shorter than their tail have none: it counts as 0.
      const int64_t tailA = la >= 8 ? ReadInt32(a + la - 8, 4) : 0;
      const int64_t tailB = lb >= 8 ? ReadInt32(b + lb - 8, 4) : 0;
      return ClampToInt32(tailA - tailB);
    }
    case COMPARE_INSERTION:
      return -1;
    case COMPARE_INT32:
      m_MatchLevel = 0;
      return ClampToInt32(int64_t{ReadInt32(a, la)} - ReadInt32(b, lb));
    case COMPARE_LENGTH_THEN_TEXT:
      if (common == 0 || la != lb) {
        m_MatchLevel = 0;
        return lengthDifference;
      }
      m_MatchLevel = 1;
      return CompareNoCase(a, b, common / 2);
    default:
      return 0;
  }
}

// --- Key order of CBaseDB ---

int32_t CBaseDB::CompareKeys(const void* a, int32_t la, const void* b, int32_t lb) {
  return m_Comparer.Compare(a, la, b, lb);
}

bool CBaseDB::LoadKeysForSort(int32_t count, std::vector<uint8_t>& keys, std::vector<int64_t>& starts,
                              std::vector<int64_t>& ends) {
  starts.assign(count, 0);
  ends.assign(count, 0);
  keys.clear();
  if (m_StorageMode != STORAGE_FILES) {
    for (int32_t record = 0; record < count; ++record) {
      CRecordPlace place;
      starts[record] = static_cast<int64_t>(keys.size());
      if (LocateRecord(record, &place) && place.m_Length > 0) {
        keys.insert(keys.end(), place.m_Memory, place.m_Memory + place.m_Length);
      }
      ends[record] = static_cast<int64_t>(keys.size());
    }
    return true;
  }
  // All of the data in one pass, instead of two reads per comparison.
  m_DataFile.FlushWriteBuffer();
  m_OffsetFile.FlushWriteBuffer();
  const int64_t dataSize = m_Header.m_DataSize;
  keys.resize(static_cast<size_t>(dataSize));
  for (int64_t done = 0; done < dataSize;) {
    const uint32_t block = static_cast<uint32_t>(std::min(kSortReadBlock, dataSize - done));
    const uint32_t got = m_DataFile.ReadAt(done, keys.data() + done, block);
    if (got == 0) break;
    done += got;
  }
  const int32_t fixedSize = m_Header.m_FixedSize;
  std::vector<uint8_t> offsets;
  if (fixedSize == 0) {
    offsets.resize(8 * static_cast<size_t>(count));
    for (int64_t done = 0; done < static_cast<int64_t>(offsets.size());) {
      const uint32_t block =
          static_cast<uint32_t>(std::min<int64_t>(kSortReadBlock, static_cast<int64_t>(offsets.size()) - done));
      const uint32_t got = m_OffsetFile.ReadAt(done, offsets.data() + done, block);
      if (got == 0) return false;
      done += got;
    }
  }
  // Bounds that do not fit the data make an empty key, as an unreadable
  // record would.
  for (int32_t record = 0; record < count; ++record) {
    int64_t start;
    int64_t end;
    if (fixedSize > 0) {
      start = int64_t{record} * fixedSize;
      end = start + fixedSize;
    } else {
      start = lv::GetInt64LE(offsets.data() + 8 * static_cast<size_t>(record));
      end = record + 1 < count ? lv::GetInt64LE(offsets.data() + 8 * static_cast<size_t>(record) + 8) : dataSize;
    }
    if (start < 0 || end < start || end > dataSize) start = end = 0;
    starts[record] = start;
    ends[record] = end;
  }
  return true;
}

bool CBaseDB::WriteSortIndex(const std::vector<int32_t>& order) {
  if (m_StorageMode != STORAGE_FILES) {
    m_SortIndex = order;
    return true;
  }
  std::vector<uint8_t> bytes(4 * order.size());
  for (size_t i = 0; i < order.size(); ++i) lv::PutInt32LE(bytes.data() + 4 * i, order[i]);
  try {
    for (int64_t done = 0; done < static_cast<int64_t>(bytes.size());) {
      const uint32_t block =
          static_cast<uint32_t>(std::min<int64_t>(kSortReadBlock, static_cast<int64_t>(bytes.size()) - done));
      m_SortFile.Seek(static_cast<uint64_t>(done));
      m_SortFile.Write(bytes.data() + done, block);
      done += block;
    }
  } catch (const CFileError&) {
    return false;
  }
  return true;
}

int CBaseDB::Sort() {
  CPriorityLock sortGuard(&g_SortLock);
  std::lock_guard guard(m_Lock);
  m_Header.m_Time = static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr)));
  const int32_t count = m_StorageMode == STORAGE_FILES ? m_Header.m_RecordCount : MemoryRecordCount();
  std::vector<int32_t> order(std::max(count, 0));
  std::iota(order.begin(), order.end(), 0);
  // COMPARE_INSERTION is no order at all: the sort keeps the records as they are.
  if (count > 1 && m_Comparer.m_Mode != COMPARE_INSERTION) {
    std::vector<uint8_t> keys;
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    try {
      if (!LoadKeysForSort(count, keys, starts, ends)) return 1;
    } catch (const CFileError&) {
      return 1;
    }
    CKeyComparer comparer = m_Comparer;
    // A stable sort keeps equal keys in record order, which is the
    // tie-break by record number; it also stays in bounds with a comparer
    // that is not a strict order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      return comparer.Compare(keys.data() + starts[x], static_cast<int32_t>(ends[x] - starts[x]),
                              keys.data() + starts[y], static_cast<int32_t>(ends[y] - starts[y])) < 0;
    });
  }
  if (!WriteSortIndex(order)) return 1;
  m_Header.m_SortedCount = count;
  return 0;
}

int32_t CBaseDB::SortedToRecord(int32_t position) {
  std::lock_guard guard(m_Lock);
  if (position < 0 || position >= m_Header.m_SortedCount) return -1;
  if (m_StorageMode != STORAGE_FILES) {
    return position < static_cast<int32_t>(m_SortIndex.size()) ? m_SortIndex[position] : -1;
  }
  if (!m_SortFile.IsOpen()) return -1;
  uint8_t entry[4];
  if (m_SortFile.ReadAt(4 * int64_t{position}, entry, sizeof entry) != sizeof entry) return -1;
  return lv::GetInt32LE(entry);
}

bool CBaseDB::Find(const void* key, int32_t keyLength, int32_t* record, int32_t* position) {
  const bool stored = m_Header.m_SortKind == SORT_STORED_IN_ORDER;
  const int32_t count = GetRecordCount();
  int32_t lo = 0;
  int32_t hi = stored ? count : m_Header.m_SortedCount;
  if (hi <= 0) {
    // Nothing to probe: comparing against "no record" would find an empty or
    // zero key in an empty store.
    if (position) *position = 0;
    if (record) *record = stored ? 0 : SortedToRecord(0);
    return false;
  }
  std::vector<uint8_t> probe;
  int32_t mid = 0;
  int32_t result = 1;
  // The interval shrinks on every probe; the bound only guards against a
  // comparer that is no order.
  for (int step = 0; step < 64; ++step) {
    mid = (lo + hi) / 2;
    if (stored) {
      if (mid >= 0 && mid < count) ReadRecordBytes(mid, probe);
    } else {
      const int32_t r = SortedToRecord(mid);
      if (r >= 0 && r < count) ReadRecordBytes(r, probe);
    }
    result = m_Comparer.Compare(probe.data(), static_cast<int32_t>(probe.size()), key, keyLength);
    if (result == 0) break;
    if (result > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
    if ((lo + hi) / 2 == mid) break;
  }
  if (position) *position = mid;
  if (record) *record = stored ? mid : SortedToRecord(mid);
  return result == 0;
}

bool CBaseDB::FindExact(const void* key, int32_t keyLength, int32_t* record, int32_t* position) {
  if (Find(key, keyLength, record, position)) return true;
  if (record) *record = -1;
  if (position) *position = -1;
  return false;
}

bool CBaseDB::FindLast(const void* key, int32_t keyLength, int32_t* record, int32_t* position) {
  int32_t found = -1;
  if (!Find(key, keyLength, nullptr, &found)) {
    if (record) *record = -1;
    if (position) *position = -1;
    return false;
  }
  const int32_t count = GetRecordCount();
  std::vector<uint8_t> probe;
  while (found + 1 < m_Header.m_SortedCount) {
    const int32_t next = SortedToRecord(found + 1);
    if (next < 0 || next >= count || !ReadRecordBytes(next, probe)) probe.clear();
    if (static_cast<int32_t>(probe.size()) != keyLength ||
        m_Comparer.Compare(probe.data(), keyLength, key, keyLength) != 0) {
      break;
    }
    ++found;
  }
  if (position) *position = found;
  if (record) *record = SortedToRecord(found);
  return true;
}
