// CGrowBuffer, the one container of the program: a heap block with a byte
// size, read and written as bytes, UTF-16 text, int32, int64 or pointer
// arrays, and as lists of owned buffers. Every buffer carries its own
// CPriorityCriticalSection so that workers and the UI thread can share arrays.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "foundation/priority_lock.h"

// What happens to a non-null pointer element that ResizePtrs removes.
enum EPtrOwnership : int32_t {
  PTR_KEEP = 0,                   // dropped only
  PTR_FREE_BLOCK = 1,             // a block from lv::BlockAlloc: freed with lv::BlockFree
  PTR_DELETE_BUFFER = 2,          // a CGrowBuffer made with new: deleted
  PTR_DELETE_PERSIST_BUFFER = 3,  // a CPersistBuffer: released by the installed persist-buffer deleter
  PTR_DELETE_OBJECT = 4,          // a CObject* (foundation/object.h): deleted through its virtual destructor
};

// Blocks come from platform/allocator.h and grow by 1.3 times from the
// current capacity; capacity is never returned except by FreeData. After any
// growth the block has room for the size plus more than 4 bytes, so the
// appenders can write their 0 terminators behind the content.
//
// Locking: array and pointer operations (marked "locked") take the buffer's
// lock for their duration; text and byte operations, GetData and the count
// getters do not, so a caller that shares a text buffer holds the lock itself
// (CPriorityLock on m_pLock) or keeps the buffer private. The lock is
// recursive; a read-decide-write sequence is atomic only under the caller's
// own CPriorityLock. After DeleteLock every operation runs unlocked.
//
// Failure: a growth that cannot be allocated shows the allocation message
// box (on the UI thread, never blocking a worker) and the operation returns
// -1 (null for the pointer-returning appenders) leaving content and size as
// they were. Nothing throws. Bytes that a size or count setter adds are 0.
//
// Pointer elements do not record their ownership: whoever removes them states
// it (EPtrOwnership).
class CGrowBuffer {
 public:
  CGrowBuffer() = default;
  ~CGrowBuffer();
  CGrowBuffer(const CGrowBuffer&) = delete;
  CGrowBuffer& operator=(const CGrowBuffer&) = delete;

  // The buffer's lock; null after DeleteLock. An owner may point it at a
  // shared lock instead (the buffer's own lock then goes unused).
  CPriorityCriticalSection* m_pLock = &m_OwnLock;

  // --- Storage ---
  void DeleteLock() { m_pLock = nullptr; }
  void FreeData();
  // Makes room for `bytes` bytes of content; 0 or -1.
  int Reserve(int32_t bytes);
  int32_t GetCapacity() const { return m_Capacity; }
  // The block; a buffer without one first gets an empty block (size 0, two 0
  // units). Null only when even that allocation fails.
  void* GetData();

  // --- Byte view ---
  int32_t GetByteSize() const { return Size(); }
  int SetByteSize(int32_t n);
  int SetByteSizeLocked(int32_t n);  // locked
  uint8_t* GetBytePtr(int32_t n) { return static_cast<uint8_t*>(GetData()) + n; }
  // Copies n bytes at the byte size and writes one 0 byte behind them.
  int AppendBytes(const void* p, int32_t n);
  uint8_t GetByteAt(int32_t i) const;
  // Beyond the end the size first grows to i+1.
  int SetByteAt(int32_t i, uint8_t b);  // locked

  // --- UTF-16 text view (the text is size/2 units) ---
  int32_t GetLength() const { return Size() / 2; }
  int SetLength(int32_t n);
  // Writes a 0 unit behind the text and returns it.
  char16_t* GetString();
  char16_t* GetCharPtr(int32_t n) { return static_cast<char16_t*>(GetData()) + n; }
  char16_t* GetEndPtr() { return GetCharPtr(GetLength()); }
  // Copies n bytes behind the text and a 0 unit behind them; the block, or
  // null when it could not grow.
  void* Append(const void* p, int32_t n);
  // A null string appends one 0 unit (the length grows by one).
  void* AppendString(const char16_t* s);
  int AppendChar(char16_t c);  // no terminator written
  void* AppendCString(std::u16string_view s);
  void* SetCString(std::u16string_view s);
  void* AppendBuffer(const CGrowBuffer& b);
  void* SetBuffer(const CGrowBuffer& b);
  void* CopyBuffer(const CGrowBuffer& b);  // frees its own block first
  char16_t* SetString(const char16_t* s);
  void* SetBytes(const void* p, int32_t n);
  void Clear();  // size 0, block kept
  // Size = the 0-terminated length of the block's text; 0 or -1.
  int UpdateLength();
  // Keeps count units from position index, moved to the front; positions
  // outside the old text give 0 units; a negative count keeps nothing.
  int Mid(int32_t index, int32_t count);
  void Reverse();
  // <0, 0, >0: bytes of the common length, then the longer is the greater.
  int Compare(const CGrowBuffer& b) const;
  char16_t GetCharAt(int32_t i) const;
  // Replaces the text with the first line of s (up to CR, LF or 0): the unit
  // count, -1 when s is empty, -2 when out of memory.
  int32_t CopyLine(const char16_t* s);

  // --- int32 view ---
  int32_t GetIntCount() const { return Size() / 4; }
  int32_t GetInt(int32_t i) const;           // locked; 0 out of range
  int SetInt(int32_t i, int32_t v);          // locked; grows to i+1
  int SetIntNoLock(int32_t i, int32_t v);    // locked only while growing
  int SetIntZeroFill(int32_t i, int32_t v);  // locked; as SetInt
  int SetIntCount(int32_t n);                // locked
  int AddInt(int32_t v);                     // locked
  int AddToInt(int32_t i, int32_t d);        // locked: element i += d
  int32_t FindSortedInt(int32_t v) const;    // locked; ascending array, index or -1
  int32_t FindInt(int32_t v) const;          // locked; first index or -1
  int64_t SumInts() const;                   // locked
  int32_t MaxInt() const;                    // locked; never below 0
  void RemoveDuplicateInts();                // locked; keeps first occurrences

  // --- int64 and pointer views ---
  int32_t GetInt64Count() const { return Size() / 8; }
  int32_t GetPtrCount() const { return Size() / 8; }
  int64_t GetInt64(int32_t i) const;  // locked; 0 out of range
  void* GetPtr(int32_t i) const;      // locked; null out of range
  int64_t GetInt64NoLock(int32_t i) const;
  int SetInt64(int32_t i, int64_t v);  // locked; grows to i+1
  int SetPtr(int32_t i, void* p);      // locked; grows to i+1 with nulls
  int SetInt64Count(int32_t n);        // locked
  int AddInt64(int64_t v);             // locked
  int AddPtr(void* p);                 // locked
  int32_t FindInt64(int64_t v) const;  // locked; first index or -1
  void SortPtrs();                     // ascending as unsigned 64-bit values
  // Sets the pointer count to n: new elements null, removed ones released by
  // `mode` from the last down.
  int ResizePtrs(int32_t n, EPtrOwnership mode);  // locked
  int SetPtrCount(int32_t n) { return ResizePtrs(n, PTR_KEEP); }
  int SetBufferCount(int32_t n) { return ResizePtrs(n, PTR_DELETE_BUFFER); }
  int SetPersistBufferCount(int32_t n) { return ResizePtrs(n, PTR_DELETE_PERSIST_BUFFER); }
  int SetObjectCount(int32_t n) { return ResizePtrs(n, PTR_DELETE_OBJECT); }

  // --- Busy-key set (an int64 array; see CBusyKey in busy_key.h) ---
  // Waits while another thread holds k, then marks it held.
  int AcquireKey(int32_t k);   // locked
  void ReleaseKey(int32_t k);  // locked

  // --- Lists of owned buffers (pointer arrays of CGrowBuffer made by the list) ---
  // Entry i, growing the list and creating an empty buffer where it is null;
  // null when out of memory.
  CGrowBuffer* GetOrCreateList(int32_t i);  // locked
  CGrowBuffer* AppendNewList();             // locked
  // Index of the first entry with the bytes of t, else of a new copy of t;
  // -1 when out of memory.
  int32_t FindOrAddText(const CGrowBuffer& t);  // locked
  int ResizeList(int32_t n) { return SetBufferCount(n); }
  // Deletes every entry and frees the list's block.
  void DestroyBufferArray();
  // A list of lists: DestroyBufferArray on each entry, then on the list.
  void DestroyBufferTable();

  // The deleter of PTR_DELETE_PERSIST_BUFFER elements: writes the
  // CPersistBuffer back when dirty and deletes it. foundation cannot name that
  // class, so storage installs the deleter (from CPersistBuffer's constructor,
  // so it is in place before any such element exists). Without one, such
  // elements are only dropped.
  using PersistBufferDeleter = void (*)(void* pPersistBuffer);
  static void SetPersistBufferDeleter(PersistBufferDeleter deleter);

 private:
  // Other threads read the size through the count getters without the lock.
  int32_t Size() const { return m_Size.load(std::memory_order_relaxed); }
  void SetSize(int32_t size) { m_Size.store(size, std::memory_order_relaxed); }
  // keepWholeBlock: the caller reads from the block beyond the size, so an
  // empty buffer must not swap its block for a fresh one.
  int ReserveBytes(int64_t bytes, bool keepWholeBlock = false);
  // Sets the size, clearing the bytes it grows over; 0 or -1.
  int ResizeZeroed(int64_t size);
  // Grows an array of `width`-byte elements to hold element i; 0 or -1.
  int GrowToHold(int32_t i, int32_t width);
  void* AppendText(const void* p, int64_t n);
  void* ReplaceBytes(const void* p, int64_t n);

  uint8_t* m_pData = nullptr;
  int32_t m_Capacity = 0;
  std::atomic<int32_t> m_Size{0};
  CPriorityCriticalSection m_OwnLock;
};

// While it lives, every buffer growth that fails on the calling thread adds
// 1 to `counter` (watches nest: the innermost counts). The index build
// watches its own threads so, since a buffer that could not grow drops
// what it was to hold, and such a build must not report success.
class CGrowthFailureWatch {
 public:
  explicit CGrowthFailureWatch(std::atomic<int32_t>* counter);
  ~CGrowthFailureWatch();
  CGrowthFailureWatch(const CGrowthFailureWatch&) = delete;
  CGrowthFailureWatch& operator=(const CGrowthFailureWatch&) = delete;

 private:
  std::atomic<int32_t>* m_pOuter;
};
