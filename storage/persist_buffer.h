// CPersistBuffer: a growable buffer that lives in a file named by the MD5
// name of a key text and a number, in the program's _lv_index or _lv_cache
// folder. The part tables of large files and the bucket table of the key-bit
// index are such buffers.
//
// File layout: the content bytes, then the trailer FF FF FF FF (int32 -1).
// A file that is missing, not longer than the trailer, or does not end with
// it (an interrupted write) loads as an empty buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/grow_buffer.h"

class CPersistBuffer {
 public:
  // Folders of Load.
  enum EFolder : int32_t { FOLDER_INDEX = 0, FOLDER_CACHE = 1 };
  static constexpr uint8_t kTrailer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static constexpr size_t kHashNameLength = 32;

  // Empty content, not dirty, no path.
  CPersistBuffer();
  // Saves when dirty (a failure is lost here; owners that must know call
  // Save first), then frees the content. Never throws.
  ~CPersistBuffer();
  CPersistBuffer(const CPersistBuffer&) = delete;
  CPersistBuffer& operator=(const CPersistBuffer&) = delete;

  // Names the buffer by (key, a + b), creates its folder (_lv_index for
  // FOLDER_INDEX, _lv_cache otherwise) and reads the file: the content is
  // what the file holds before its trailer, or empty. Not dirty afterwards.
  // True when a complete file was read.
  bool Load(std::u16string_view key, int64_t a, int32_t b, int32_t folder);
  // Computes the name of (key, a + b) into m_HashName and returns it.
  std::u16string MakeFileName(std::u16string_view key, int64_t a, int32_t b);
  // When dirty, replaces the file with the content and the trailer
  // (lv::IFileSystem::ReplaceFile: a temporary file, synced, renamed over
  // it, the folder synced); the dirty flag is cleared only when all of that
  // succeeded. 0 on success (or nothing to write), -1 when the file could
  // not be written (the buffer stays dirty; the file holds the old content,
  // or the new one not yet durable).
  int Save();

  // Writers set m_Dirty to 1 after changing m_Data.
  CGrowBuffer m_Data;
  char16_t m_HashName[kHashNameLength] = {};
  int32_t m_Dirty = 0;
  std::u16string m_Path;
};
