// The growable UTF-16 text buffer of Glyphsift: a block of bytes with a size,
// read as 16-bit units, with its own lock. Glyphsift holds three of them (the
// raw bytes of the file, the Shift-JIS/ASCII text and the output); the filter
// passes read and rewrite them.
#pragma once

#include <cstdint>
#include <mutex>

class CWideBuffer {
 public:
  CWideBuffer() = default;
  ~CWideBuffer();
  CWideBuffer(const CWideBuffer&) = delete;
  CWideBuffer& operator=(const CWideBuffer&) = delete;

  // Units in use; an odd last byte is not a unit.
  int32_t GetLength() const { return m_Size / 2; }
  int32_t GetByteSize() const { return m_Size; }
  int32_t GetCapacity() const { return m_Capacity; }
  // Reserve, then set the size; -1 (size unchanged) when the room can't be had.
  int32_t SetByteSize(int32_t bytes);
  int32_t SetLength(int32_t units) { return SetByteSize(units * 2); }

  // The units; a buffer without a block first gets one holding a single 0
  // unit. Null only when even that block could not be had.
  char16_t* GetData();
  // Behind the last whole unit.
  char16_t* GetEnd() { return GetData() + GetLength(); }
  // The unit at `index`; 0 outside 0 to length - 1.
  char16_t GetAt(int32_t index) const;
  // No bounds check.
  void SetAt(int32_t index, char16_t unit) { reinterpret_cast<char16_t*>(m_pData)[index] = unit; }

  // Writes a 0 unit behind the bytes in use; the size stays.
  void Terminate();
  // Appends the bytes and a 0 unit behind them; appends nothing when the room
  // can't be had.
  void Append(const void* bytes, int32_t count);
  void AppendChar(char16_t unit);
  // Frees the block; all fields 0.
  void Clear();
  // Clear, append the other buffer's bytes, terminate.
  void CopyFrom(const CWideBuffer& other);

  // Makes the capacity larger than `bytes` + 2 (room for a 0 unit behind
  // them), starting at 256 and growing by 1.3 times. 0 done; -1 failed, with
  // a message box, and the buffer unchanged.
  int32_t Reserve(int32_t bytes);

  // From this capacity on a block is a large one, whose failure message asks
  // for more virtual memory.
  static constexpr int32_t kLargeBlockBytes = 0x300001;
  static constexpr int32_t kFirstCapacity = 256;

 private:
  uint8_t* m_pData = nullptr;
  int32_t m_Capacity = 0;
  int32_t m_Size = 0;
  std::mutex m_Lock;
};
