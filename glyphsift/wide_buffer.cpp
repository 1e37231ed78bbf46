/*
 * Holds the units in one block from the platform allocator. Reserve keeps the capacity above the
 * size plus two, so a 0 unit fits behind the units. All growth goes through Reserve, which reports
 * failure with a message box and -1. SetAt writes without growing, and only AppendChar takes the
 * lock.
 */
#include "glyphsift/wide_buffer.h"

#include <cerrno>
#include <cstring>

#include "platform/allocator.h"
#include "platform/format.h"
#include "platform/message_box.h"

CWideBuffer::~CWideBuffer() { Clear(); }

int32_t CWideBuffer::Reserve(int32_t bytes) {
  if (bytes < 0) {
    lv::ShowMessageBox(u"メモリの確保に失敗しました(-1)", lv::MB_OK | lv::MB_ICONERROR);
    return -1;
  }
  // The first block is always 256 bytes, whatever size is asked for; larger requests grow from
  // there.
  if (!m_pData) {
    m_pData = static_cast<uint8_t*>(lv::BlockAlloc(kFirstCapacity));
    if (!m_pData) {
      lv::ShowMessageBox(u"メモリの確保に失敗しました(ID=1)", lv::MB_OK | lv::MB_ICONERROR);
      return -1;
    }
    m_Capacity = kFirstCapacity;
  }
  int64_t capacity = m_Capacity;
  // Multiplies until the capacity is above bytes plus 2. For 300 bytes, 256 becomes 332, because
  // 256 is not above 302 and 332.8 truncates to 332.
  while (capacity <= int64_t{bytes} + 2) {
    capacity = static_cast<int64_t>(static_cast<double>(capacity) * 1.3);
  }
  // When the room is already enough, nothing is reallocated.
  if (capacity == m_Capacity) {
    return 0;
  }
  errno = 0;
  // A capacity above INT32_MAX is handled as a failed allocation, because m_Capacity is 32-bit.
  auto* block =
      capacity <= INT32_MAX ? static_cast<uint8_t*>(lv::BlockRealloc(m_pData, static_cast<size_t>(capacity))) : nullptr;
  if (!block) {
    if (capacity < kLargeBlockBytes) {
      lv::ShowMessageBox(u"メモリの確保に失敗しました(ID=1)", lv::MB_OK | lv::MB_ICONERROR);
    } else {
      lv::ShowMessageBox(
          lv::FormatText(
              u"メモリの確保に失敗しました。仮想メモリを増やしてください。\r\n(ID=2)(GetLastError=%d)(size=0x%08x)",
              errno, capacity),
          lv::MB_OK | lv::MB_ICONERROR);
    }
    return -1;
  }
  m_pData = block;
  m_Capacity = static_cast<int32_t>(capacity);
  return 0;
}

int32_t CWideBuffer::SetByteSize(int32_t bytes) {
  if (Reserve(bytes) != 0) {
    return -1;
  }
  m_Size = bytes;
  return 0;
}

char16_t* CWideBuffer::GetData() {
  if (!m_pData) {
    // Here Reserve(0) only allocates the first block, and Terminate then writes the 0 unit at
    // offset 0.
    if (Reserve(0) != 0) {
      return nullptr;
    }
    m_Size = 0;
    Terminate();
  }
  return reinterpret_cast<char16_t*>(m_pData);
}

char16_t CWideBuffer::GetAt(int32_t index) const {
  if (index < 0 || index >= GetLength()) {
    return 0;
  }
  char16_t unit;
  // memcpy reads the unit without assuming the byte block is aligned for char16_t.
  std::memcpy(&unit, m_pData + 2 * static_cast<size_t>(index), sizeof unit);
  return unit;
}

void CWideBuffer::Terminate() {
  if (Reserve(m_Size) != 0) {
    return;
  }
  m_pData[m_Size] = 0;
  m_pData[m_Size + 1] = 0;
}

void CWideBuffer::Append(const void* bytes, int32_t count) {
  if (count < 0 || Reserve(m_Size + count) != 0) {
    return;
  }
  if (count > 0) {
    std::memcpy(m_pData + m_Size, bytes, static_cast<size_t>(count));
  }
  m_Size += count;
  m_pData[m_Size] = 0;
  m_pData[m_Size + 1] = 0;
}

void CWideBuffer::AppendChar(char16_t unit) {
  // The lock covers only this call; Append and the other members run unlocked.
  std::lock_guard guard(m_Lock);
  Append(&unit, sizeof unit);
}

void CWideBuffer::Clear() {
  lv::BlockFree(m_pData);
  m_pData = nullptr;
  m_Capacity = 0;
  m_Size = 0;
}

void CWideBuffer::CopyFrom(const CWideBuffer& other) {
  // The new block grows from the first 256 bytes until it fits the other buffer's size, not its
  // capacity.
  Clear();
  Append(other.m_pData, other.m_Size);
  Terminate();
}
