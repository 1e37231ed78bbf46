/*
 * Implements CGrowBuffer. All growth goes through ReserveBytes, which keeps at least 5 spare bytes
 * behind the requested size for terminators. A failed growth posts a message box and, if a
 * CGrowthFailureWatch is live on the thread, counts the failure. ResizeZeroed and GrowToHold turn
 * element indexes into zero-filled byte sizes for the int32, int64 and pointer views. The locked
 * methods nest: AddInt holds m_pLock while SetInt takes it again. Appenders whose source may lie
 * in their own block save an offset before growing and rebase afterwards. ResizePtrs releases
 * removed pointers through ReleaseElement.
 */
#include "foundation/grow_buffer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "foundation/object.h"
#include "platform/allocator.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/ui_thread.h"

namespace {

// Room kept behind the content for the 0 terminators of the appenders.
constexpr int64_t kTerminatorRoom = 4;
// Floor of each growth step, needed because 0 times the factor stays 0.
constexpr int64_t kMinimumCapacity = 16;
// Each step multiplies and truncates, so from 16 the capacity runs 20, 26, 33, 42.
constexpr double kGrowthFactor = 1.3;
// Above this capacity the failure message asks for more virtual memory.
constexpr int64_t kLargeAllocation = 0x76C00000;

// Atomic so a deleter stored on one thread is seen by ReleaseElement on another; it is loaded anew
// for each release.
std::atomic<CGrowBuffer::PersistBufferDeleter> g_PersistBufferDeleter{nullptr};

// The counter of the calling thread's innermost CGrowthFailureWatch.
thread_local std::atomic<int32_t>* t_pGrowthFailures = nullptr;

// The box is handed to the UI thread without waiting, so a worker that fails
// while holding locks never blocks on the user.
void ShowAllocationFailure(std::u16string text) {
  // Counted before the box is posted, and only when a watch is installed on this thread.
  if (t_pGrowthFailures) t_pGrowthFailures->fetch_add(1, std::memory_order_relaxed);
  lv::PostMessageBox(std::move(text), lv::MB_OK | lv::MB_ICONWARNING);
}

// Tests against the whole allocated block, not only the content, so a source in the spare bytes
// past the size also counts as inside.
bool PointsInto(const void* p, const uint8_t* block, int32_t capacity) {
  const auto* byte = static_cast<const uint8_t*>(p);
  return block && byte >= block && byte < block + capacity;
}

// Called by ResizePtrs only for non-null elements.
void ReleaseElement(void* p, EPtrOwnership mode) {
  switch (mode) {
    case PTR_KEEP:
      break;
    case PTR_FREE_BLOCK:
      lv::BlockFree(p);
      break;
    case PTR_DELETE_BUFFER:
      delete static_cast<CGrowBuffer*>(p);
      break;
    case PTR_DELETE_PERSIST_BUFFER:
      if (CGrowBuffer::PersistBufferDeleter deleter = g_PersistBufferDeleter.load()) deleter(p);
      break;
    case PTR_DELETE_OBJECT:
      delete static_cast<CObject*>(p);
      break;
  }
}

// memcpy lets the block be unaligned for T, and widening i to 64 bits keeps i * sizeof(T) from
// overflowing.
template <typename T>
T LoadElement(const uint8_t* block, int32_t i) {
  T value;
  std::memcpy(&value, block + static_cast<int64_t>(i) * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
void StoreElement(uint8_t* block, int32_t i, T value) {
  std::memcpy(block + static_cast<int64_t>(i) * sizeof(T), &value, sizeof(T));
}

// Bit 32 keeps every entry nonzero, even for k = 0, so 0 can mark a free slot; k = 5 gives
// 0x100000005.
int64_t BusyKeyEntry(int32_t k) { return (int64_t{1} << 32) | static_cast<uint32_t>(k); }

}  // namespace

// Pointer elements are left alone; releasing them is the job of ResizePtrs or DestroyBufferArray.
CGrowBuffer::~CGrowBuffer() { lv::BlockFree(m_pData); }

void CGrowBuffer::SetPersistBufferDeleter(PersistBufferDeleter deleter) { g_PersistBufferDeleter.store(deleter); }

// ---------------------------------------------------------------- storage

void CGrowBuffer::FreeData() {
  // Unlike Clear this gives back the capacity, so the next growth starts again from 16 bytes.
  lv::BlockFree(m_pData);
  m_pData = nullptr;
  m_Capacity = 0;
  SetSize(0);
}

int CGrowBuffer::Reserve(int32_t bytes) { return ReserveBytes(bytes); }

// Ends with capacity strictly above bytes + 4; an empty buffer reserving 20 bytes has need 24 and
// climbs 16, 20, 26.
int CGrowBuffer::ReserveBytes(int64_t bytes, bool keepWholeBlock) {
  const int64_t need = bytes + kTerminatorRoom;
  // Capacity is stored as int32, so such a request fails before any allocation.
  if (need < 0 || need > INT32_MAX) {
    ShowAllocationFailure(u"メモリの確保に失敗しました(-1)");
    return -1;
  }
  if (need < m_Capacity) return 0;
  int64_t capacity = m_Capacity;
  do {
    capacity = static_cast<int64_t>(static_cast<double>(capacity) * kGrowthFactor);
    if (capacity < kMinimumCapacity) capacity = kMinimumCapacity;
  } while (capacity <= need);

  errno = 0;
  void* block = nullptr;
  // A capacity past INT32_MAX leaves block null and takes the failure path with the old block
  // intact.
  if (capacity <= INT32_MAX) {
    if (Size() == 0 && !keepWholeBlock) {
      // Nothing to keep: a fresh block saves the copy. The old one goes only
      // once the new one exists, so a failure leaves the buffer intact.
      block = lv::BlockAlloc(static_cast<size_t>(capacity));
      if (block) lv::BlockFree(m_pData);
    } else {
      block = lv::BlockRealloc(m_pData, static_cast<size_t>(capacity));
    }
  }
  // Returns -1 with block, capacity and size unchanged.
  if (!block) {
    const int error = errno;
    const char16_t* format =
        capacity > kLargeAllocation
            ? u"メモリの確保に失敗しました。仮想メモリを増やしてください。\r\n(ID=2)(GetLastError=%d)(size=0x%08x)"
            : u"メモリの確保に失敗しました。\r\n(ID=2)(GetLastError=%d)(size=0x%08x)";
    ShowAllocationFailure(lv::FormatText(format, error, static_cast<uint32_t>(capacity)));
    return -1;
  }
  m_pData = static_cast<uint8_t*>(block);
  m_Capacity = static_cast<int32_t>(capacity);
  return 0;
}

void* CGrowBuffer::GetData() {
  // ReserveBytes(0 + 2) yields the 16-byte minimum; clearing its first 4 bytes makes it read as an
  // empty string.
  if (!m_pData) {
    if (ReserveBytes(static_cast<int64_t>(Size()) + 2) != 0) return nullptr;
    std::memset(m_pData, 0, 4);
    SetSize(0);
  }
  return m_pData;
}

// Shrinking only lowers the size; growing from 6 to 10 zeroes bytes 6 to 9.
int CGrowBuffer::ResizeZeroed(int64_t size) {
  if (size < 0) return -1;
  if (ReserveBytes(size) != 0) return -1;
  const int32_t old = Size();
  if (size > old) std::memset(m_pData + old, 0, static_cast<size_t>(size - old));
  SetSize(static_cast<int32_t>(size));
  return 0;
}

// Trailing partial bytes do not count: with size 10 and width 4, elements 0 and 1 exist. On 16
// bytes with width 8, i = 3 resizes to 32.
int CGrowBuffer::GrowToHold(int32_t i, int32_t width) {
  if (i < 0) return -1;
  if (i < Size() / width) return 0;
  return ResizeZeroed((static_cast<int64_t>(i) + 1) * width);
}

// ---------------------------------------------------------------- bytes

int CGrowBuffer::SetByteSize(int32_t n) { return ResizeZeroed(n); }

int CGrowBuffer::SetByteSizeLocked(int32_t n) {
  CPriorityLock lock(m_pLock);
  return ResizeZeroed(n);
}

// Appends at the exact byte size, not rounded to even, and ends with one 0 byte rather than a 0
// unit.
int CGrowBuffer::AppendBytes(const void* p, int32_t n) {
  if (n < 0) return -1;
  const int32_t size = Size();
  // keepWholeBlock stops an empty buffer from dropping the block the source lies in.
  const bool inside = PointsInto(p, m_pData, m_Capacity);
  const int64_t offset = inside ? static_cast<const uint8_t*>(p) - m_pData : 0;
  if (ReserveBytes(static_cast<int64_t>(size) + n, inside) != 0) return -1;
  if (inside) p = m_pData + offset;
  if (n > 0) std::memmove(m_pData + size, p, static_cast<size_t>(n));
  m_pData[size + n] = 0;
  SetSize(size + n);
  return 0;
}

uint8_t CGrowBuffer::GetByteAt(int32_t i) const {
  if (i < 0 || i >= Size()) return 0;
  return m_pData[i];
}

int CGrowBuffer::SetByteAt(int32_t i, uint8_t b) {
  if (i < 0) return -1;
  CPriorityLock lock(m_pLock);
  // Growing to i + 1 zeroes the gap, so setting byte 5 of a 2-byte buffer leaves bytes 2 to 4 at
  // 0.
  if (i >= Size() && ResizeZeroed(static_cast<int64_t>(i) + 1) != 0) return -1;
  m_pData[i] = b;
  return 0;
}

// ---------------------------------------------------------------- text

int CGrowBuffer::SetLength(int32_t n) {
  // Counted in UTF-16 units; no terminator is written here.
  if (n < 0) return -1;
  return ResizeZeroed(static_cast<int64_t>(n) * 2);
}

char16_t* CGrowBuffer::GetString() {
  if (!GetData()) return nullptr;
  const int32_t length = GetLength();
  // Lands at byte 2 × length, inside the reserved room; with an odd byte size it covers the last
  // byte.
  StoreElement<char16_t>(m_pData, length, 0);
  return reinterpret_cast<char16_t*>(m_pData);
}

void* CGrowBuffer::AppendText(const void* p, int64_t n) {
  if (n < 0) return nullptr;
  const int32_t size = Size();
  // Text starts at an even byte so units stay on 2-byte positions.
  const int64_t position = size & ~1;
  // A source inside the own block moves with it when the block grows.
  const bool inside = PointsInto(p, m_pData, m_Capacity);
  const int64_t offset = inside ? static_cast<const uint8_t*>(p) - m_pData : 0;
  // Reserving size + n also covers the 0 unit at position + n, thanks to the 4-byte room.
  if (ReserveBytes(size + n, inside) != 0) return nullptr;
  if (inside) p = m_pData + offset;
  if (n > 0) std::memmove(m_pData + position, p, static_cast<size_t>(n));
  std::memset(m_pData + position + n, 0, 2);
  SetSize(static_cast<int32_t>(size + n));
  return m_pData;
}

void* CGrowBuffer::Append(const void* p, int32_t n) { return AppendText(p, n); }

void* CGrowBuffer::AppendString(const char16_t* s) {
  if (!s) {
    // A static unit gives a real address, so the null case goes through AppendText with n = 2.
    static constexpr char16_t kZeroUnit = 0;
    return AppendText(&kZeroUnit, 2);
  }
  // Bytes are computed in 64 bits, so an overlong string fails in ReserveBytes instead of
  // wrapping.
  return AppendText(s, static_cast<int64_t>(std::char_traits<char16_t>::length(s)) * 2);
}

// Writes at the even position like AppendText but leaves no 0 unit behind it.
int CGrowBuffer::AppendChar(char16_t c) {
  const int32_t size = Size();
  if (ReserveBytes(static_cast<int64_t>(size) + 2) != 0) return -1;
  std::memcpy(m_pData + (size & ~1), &c, 2);
  SetSize(size + 2);
  return 0;
}

void* CGrowBuffer::AppendCString(std::u16string_view s) {
  return AppendText(s.data(), static_cast<int64_t>(s.size()) * 2);
}

void* CGrowBuffer::SetCString(std::u16string_view s) {
  return ReplaceBytes(s.data(), static_cast<int64_t>(s.size()) * 2);
}

// Self-append works, because the own block is detected as inside.
void* CGrowBuffer::AppendBuffer(const CGrowBuffer& b) { return AppendText(b.m_pData, b.Size()); }

void* CGrowBuffer::SetBuffer(const CGrowBuffer& b) {
  // Clearing first would empty the source, so the block is returned unchanged.
  if (&b == this) return GetData();
  Clear();
  return AppendBuffer(b);
}

void* CGrowBuffer::CopyBuffer(const CGrowBuffer& b) {
  if (&b == this) return GetData();
  FreeData();
  return AppendBuffer(b);
}

char16_t* CGrowBuffer::SetString(const char16_t* s) {
  // Gives a text of one 0 unit, length 1, matching AppendString(nullptr).
  if (!s) {
    Clear();
    AppendString(nullptr);
  } else {
    ReplaceBytes(s, static_cast<int64_t>(std::char_traits<char16_t>::length(s)) * 2);
  }
  return GetString();
}

void* CGrowBuffer::SetBytes(const void* p, int32_t n) { return ReplaceBytes(p, n); }

void* CGrowBuffer::ReplaceBytes(const void* p, int64_t n) {
  if (n > 0 && PointsInto(p, m_pData, m_Capacity)) {
    // A part of the own text: it moves to the front, no growth needed.
    std::memmove(m_pData, p, static_cast<size_t>(n));
    std::memset(m_pData + n, 0, 2);
    SetSize(static_cast<int32_t>(n));
    return m_pData;
  }
  // Clear keeps the block, so AppendText often copies without growing.
  Clear();
  return AppendText(p, n);
}

void CGrowBuffer::Clear() {
  SetSize(0);
  // Only the first unit is cleared; older bytes remain behind it.
  if (m_pData) std::memset(m_pData, 0, 2);
}

int CGrowBuffer::UpdateLength() {
  if (!GetData()) return -1;
  const auto* text = reinterpret_cast<const char16_t*>(m_pData);
  // A block with no 0 unit yields capacity/2 units instead of a read past the block.
  const int32_t limit = m_Capacity / 2;
  int32_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  SetSize(length * 2);
  return 0;
}

int CGrowBuffer::Mid(int32_t index, int32_t count) {
  const int32_t newLength = std::max(count, 0);
  const int32_t oldLength = GetLength();
  // Reserves for the new length only; any part not copied from the old text is zeroed below.
  if (ReserveBytes(static_cast<int64_t>(newLength) * 2) != 0) return -1;
  auto* text = reinterpret_cast<char16_t*>(m_pData);
  // Destination units [first, last) come from old units index + first ...
  const int64_t first = std::clamp<int64_t>(-static_cast<int64_t>(index), 0, newLength);
  const int64_t last = std::clamp<int64_t>(static_cast<int64_t>(oldLength) - index, first, newLength);
  if (last > first) std::memmove(text + first, text + index + first, static_cast<size_t>(last - first) * 2);
  // Runs after the move, because a negative index puts the move's source inside this lead region.
  std::fill(text, text + first, u'\0');
  // Also writes the terminator at newLength, which fits in the reserve's spare bytes.
  std::fill(text + last, text + newLength + 1, u'\0');
  SetSize(newLength * 2);
  return 0;
}

void CGrowBuffer::Reverse() {
  if (!m_pData) return;
  auto* text = reinterpret_cast<char16_t*>(m_pData);
  // Reverses units, so a surrogate pair ends up in swapped order.
  std::reverse(text, text + GetLength());
}

int CGrowBuffer::Compare(const CGrowBuffer& b) const {
  const int32_t size = Size();
  const int32_t otherSize = b.Size();
  const int32_t common = std::min(size, otherSize);
  // The common > 0 check keeps memcmp away from the null block of an empty buffer; sizes 4 and 6
  // with equal first bytes give -1.
  const int result = common > 0 ? std::memcmp(m_pData, b.m_pData, static_cast<size_t>(common)) : 0;
  if (result != 0) return result < 0 ? -1 : 1;
  if (size == otherSize) return 0;
  return size < otherSize ? -1 : 1;
}

char16_t CGrowBuffer::GetCharAt(int32_t i) const {
  if (i < 0 || i >= GetLength()) return 0;
  return LoadElement<char16_t>(m_pData, i);
}

int32_t CGrowBuffer::CopyLine(const char16_t* s) {
  int32_t count = 0;
  if (s) {
    while (s[count] != 0 && s[count] != u'\r' && s[count] != u'\n') ++count;
  }
  // A line that is empty only because CR or LF comes first still returns 0.
  const bool endOfText = !s || s[0] == 0;
  // The line may be a part of this buffer's own text.
  const bool inside = PointsInto(s, m_pData, m_Capacity);
  const int64_t offset = inside ? reinterpret_cast<const uint8_t*>(s) - m_pData : 0;
  // Reserving first with keepWholeBlock means SetLength does not move the block.
  if (inside && ReserveBytes(static_cast<int64_t>(count) * 2, true) != 0) return -2;
  if (SetLength(count) != 0) return -2;
  if (inside) s = reinterpret_cast<const char16_t*>(m_pData + offset);
  if (count > 0) std::memmove(m_pData, s, static_cast<size_t>(count) * 2);
  std::memset(m_pData + static_cast<int64_t>(count) * 2, 0, 2);
  return endOfText ? -1 : count;
}

// ---------------------------------------------------------------- int32

int32_t CGrowBuffer::GetInt(int32_t i) const {
  CPriorityLock lock(m_pLock);
  if (i < 0 || i >= GetIntCount()) return 0;
  return LoadElement<int32_t>(m_pData, i);
}

int CGrowBuffer::SetInt(int32_t i, int32_t v) {
  CPriorityLock lock(m_pLock);
  if (GrowToHold(i, 4) != 0) return -1;
  StoreElement(m_pData, i, v);
  return 0;
}

int CGrowBuffer::SetIntNoLock(int32_t i, int32_t v) {
  if (i < 0) return -1;
  // A write to an existing element is a plain store without the lock.
  if (i >= GetIntCount()) {
    CPriorityLock lock(m_pLock);
    if (GrowToHold(i, 4) != 0) return -1;
  }
  StoreElement(m_pData, i, v);
  return 0;
}

int CGrowBuffer::SetIntZeroFill(int32_t i, int32_t v) { return SetInt(i, v); }

int CGrowBuffer::SetIntCount(int32_t n) {
  if (n < 0) return -1;
  CPriorityLock lock(m_pLock);
  return ResizeZeroed(static_cast<int64_t>(n) * 4);
}

int CGrowBuffer::AddInt(int32_t v) {
  CPriorityLock lock(m_pLock);
  // Holding the lock ties the count read to the write at that index.
  return SetInt(GetIntCount(), v);
}

int CGrowBuffer::AddToInt(int32_t i, int32_t d) {
  CPriorityLock lock(m_pLock);
  // Unsigned arithmetic wraps: INT32_MAX + 1 stores INT32_MIN.
  const uint32_t sum = static_cast<uint32_t>(GetInt(i)) + static_cast<uint32_t>(d);
  return SetInt(i, static_cast<int32_t>(sum));
}

// Needs ascending order, and with duplicates returns whichever match it hits; searching 5 in 1, 3,
// 5, 7 probes indexes 1 and 2.
int32_t CGrowBuffer::FindSortedInt(int32_t v) const {
  CPriorityLock lock(m_pLock);
  int32_t low = 0;
  int32_t high = GetIntCount() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t element = LoadElement<int32_t>(m_pData, middle);
    if (element == v) return middle;
    if (element < v) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

int32_t CGrowBuffer::FindInt(int32_t v) const {
  CPriorityLock lock(m_pLock);
  const int32_t count = GetIntCount();
  for (int32_t i = 0; i < count; ++i) {
    if (LoadElement<int32_t>(m_pData, i) == v) return i;
  }
  return -1;
}

int64_t CGrowBuffer::SumInts() const {
  CPriorityLock lock(m_pLock);
  int64_t sum = 0;
  const int32_t count = GetIntCount();
  for (int32_t i = 0; i < count; ++i) sum += LoadElement<int32_t>(m_pData, i);
  return sum;
}

int32_t CGrowBuffer::MaxInt() const {
  CPriorityLock lock(m_pLock);
  // The 0 start also makes an empty array give 0.
  int32_t largest = 0;
  const int32_t count = GetIntCount();
  for (int32_t i = 0; i < count; ++i) largest = std::max(largest, LoadElement<int32_t>(m_pData, i));
  return largest;
}

// Compacts in place; kept never passes i, so no unread element is overwritten. 4, 1, 4, 2, 1
// becomes 4, 1, 2 with size 12.
void CGrowBuffer::RemoveDuplicateInts() {
  CPriorityLock lock(m_pLock);
  const int32_t count = GetIntCount();
  int32_t kept = 0;
  try {
    std::unordered_set<int32_t> seen;
    seen.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t element = LoadElement<int32_t>(m_pData, i);
      if (seen.insert(element).second) StoreElement(m_pData, kept++, element);
    }
  } catch (const std::bad_alloc&) {
    // Without memory for the set, compare against the kept prefix instead.
    kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t element = LoadElement<int32_t>(m_pData, i);
      bool duplicate = false;
      for (int32_t j = 0; j < kept && !duplicate; ++j) duplicate = LoadElement<int32_t>(m_pData, j) == element;
      if (!duplicate) StoreElement(m_pData, kept++, element);
    }
  }
  // Bytes past the new size keep stale values.
  if (kept < count) SetSize(kept * 4);
}

// ---------------------------------------------------------------- int64 and pointers

int64_t CGrowBuffer::GetInt64(int32_t i) const {
  CPriorityLock lock(m_pLock);
  return GetInt64NoLock(i);
}

void* CGrowBuffer::GetPtr(int32_t i) const {
  CPriorityLock lock(m_pLock);
  if (i < 0 || i >= GetPtrCount()) return nullptr;
  return LoadElement<void*>(m_pData, i);
}

int64_t CGrowBuffer::GetInt64NoLock(int32_t i) const {
  if (i < 0 || i >= GetInt64Count()) return 0;
  return LoadElement<int64_t>(m_pData, i);
}

int CGrowBuffer::SetInt64(int32_t i, int64_t v) {
  CPriorityLock lock(m_pLock);
  if (GrowToHold(i, 8) != 0) return -1;
  StoreElement(m_pData, i, v);
  return 0;
}

int CGrowBuffer::SetPtr(int32_t i, void* p) {
  CPriorityLock lock(m_pLock);
  if (GrowToHold(i, 8) != 0) return -1;
  StoreElement(m_pData, i, p);
  return 0;
}

int CGrowBuffer::SetInt64Count(int32_t n) {
  if (n < 0) return -1;
  CPriorityLock lock(m_pLock);
  return ResizeZeroed(static_cast<int64_t>(n) * 8);
}

int CGrowBuffer::AddInt64(int64_t v) {
  CPriorityLock lock(m_pLock);
  return SetInt64(GetInt64Count(), v);
}

int CGrowBuffer::AddPtr(void* p) {
  CPriorityLock lock(m_pLock);
  return SetPtr(GetPtrCount(), p);
}

int32_t CGrowBuffer::FindInt64(int64_t v) const {
  CPriorityLock lock(m_pLock);
  const int32_t count = GetInt64Count();
  for (int32_t i = 0; i < count; ++i) {
    if (LoadElement<int64_t>(m_pData, i) == v) return i;
  }
  return -1;
}

// Takes no lock and sorts the values as uint64_t, so negative int64 data sorts after the
// positives.
void CGrowBuffer::SortPtrs() {
  if (!m_pData) return;
  auto* elements = reinterpret_cast<uint64_t*>(m_pData);
  std::sort(elements, elements + GetPtrCount());
}

int CGrowBuffer::ResizePtrs(int32_t n, EPtrOwnership mode) {
  if (n < 0) return -1;
  CPriorityLock lock(m_pLock);
  const int32_t count = GetPtrCount();
  // Growing zero-fills, so new elements are null.
  if (n >= count) return ResizeZeroed(static_cast<int64_t>(n) * 8);
  for (int32_t i = count - 1; i >= n; --i) {
    void* element = LoadElement<void*>(m_pData, i);
    // Out of the list before it is released, so a release that looks at the
    // list sees it gone.
    SetSize(i * 8);
    if (element) ReleaseElement(element, mode);
  }
  return 0;
}

// ---------------------------------------------------------------- busy keys

int CGrowBuffer::AcquireKey(int32_t k) {
  const int64_t entry = BusyKeyEntry(k);
  // Under the lock it scans for k and the first 0 slot; if k is held, it sleeps 1 ms unlocked and
  // rescans. Entries record no owner, so a thread acquiring a key it already holds waits too.
  for (;;) {
    {
      CPriorityLock lock(m_pLock);
      const int32_t count = GetInt64Count();
      int32_t freeIndex = -1;
      bool busy = false;
      for (int32_t i = 0; i < count && !busy; ++i) {
        const int64_t element = LoadElement<int64_t>(m_pData, i);
        busy = element == entry;
        if (element == 0 && freeIndex < 0) freeIndex = i;
      }
      // SetInt64 retakes the recursive lock, so the check and the write stay one step; the first
      // freed slot is reused before appending.
      if (!busy) return SetInt64(freeIndex >= 0 ? freeIndex : count, entry);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Zeroes the first matching slot for reuse, and the array never shrinks; a key that is not held
// changes nothing.
void CGrowBuffer::ReleaseKey(int32_t k) {
  const int64_t entry = BusyKeyEntry(k);
  CPriorityLock lock(m_pLock);
  const int32_t count = GetInt64Count();
  for (int32_t i = 0; i < count; ++i) {
    if (LoadElement<int64_t>(m_pData, i) == entry) {
      StoreElement<int64_t>(m_pData, i, 0);
      return;
    }
  }
}

// ---------------------------------------------------------------- lists

CGrowBuffer* CGrowBuffer::GetOrCreateList(int32_t i) {
  if (i < 0) return nullptr;
  CPriorityLock lock(m_pLock);
  // Slots between the old end and i become null and are only filled when accessed.
  if (GrowToHold(i, 8) != 0) return nullptr;
  auto* entry = static_cast<CGrowBuffer*>(LoadElement<void*>(m_pData, i));
  if (!entry) {
    entry = new (std::nothrow) CGrowBuffer;
    if (!entry) return nullptr;
    StoreElement<void*>(m_pData, i, entry);
  }
  return entry;
}

CGrowBuffer* CGrowBuffer::AppendNewList() {
  CPriorityLock lock(m_pLock);
  return GetOrCreateList(GetPtrCount());
}

// Matches with Compare, by bytes and size; a new copy's index is count, which stays valid because
// the lock is held throughout.
int32_t CGrowBuffer::FindOrAddText(const CGrowBuffer& t) {
  CPriorityLock lock(m_pLock);
  const int32_t count = GetPtrCount();
  for (int32_t i = 0; i < count; ++i) {
    const auto* entry = static_cast<const CGrowBuffer*>(LoadElement<void*>(m_pData, i));
    if (entry && entry->Compare(t) == 0) return i;
  }
  auto* copy = new (std::nothrow) CGrowBuffer;
  if (!copy) return -1;
  // A copy that cannot be stored is deleted rather than leaked.
  if (!copy->AppendBuffer(t) || AddPtr(copy) != 0) {
    delete copy;
    return -1;
  }
  return count;
}

void CGrowBuffer::DestroyBufferArray() {
  SetBufferCount(0);
  FreeData();
}

void CGrowBuffer::DestroyBufferTable() {
  CPriorityLock lock(m_pLock);
  for (int32_t i = GetPtrCount() - 1; i >= 0; --i) {
    // Releases each entry's children and block; the outer DestroyBufferArray then deletes the
    // entry objects.
    if (auto* entry = static_cast<CGrowBuffer*>(LoadElement<void*>(m_pData, i))) entry->DestroyBufferArray();
  }
  DestroyBufferArray();
}

// Saves the thread's current counter and installs its own, shadowing the outer watch until the
// destructor restores it; watches must end in reverse order.
CGrowthFailureWatch::CGrowthFailureWatch(std::atomic<int32_t>* counter) : m_pOuter(t_pGrowthFailures) {
  t_pGrowthFailures = counter;
}

CGrowthFailureWatch::~CGrowthFailureWatch() { t_pGrowthFailures = m_pOuter; }
