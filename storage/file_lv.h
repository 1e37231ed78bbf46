// CFileLV: the program's file for reading texts. A part path of a large file
// (storage/file_part_registry.h) is served from the part registry, every other
// path from the disk through CFile64. The document readers open every file
// they read through it, so a part of a large file reads like a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "foundation/file64.h"
#include "foundation/priority_lock.h"
#include "storage/file_part_registry.h"

class CFileLV {
 public:
  CFileLV() = default;
  // Closes what is still open: a part releases its hold on the large file.
  ~CFileLV();
  CFileLV(const CFileLV&) = delete;
  CFileLV& operator=(const CFileLV&) = delete;

  // A part path opens the part through g_FilePartRegistry; any other path is
  // opened with the framework's open flags (CFile64::EOpenFlags; the top four
  // bits are the program's own and are cleared). False when it cannot be
  // opened; `error` (when given) then says why, for a file on disk.
  bool Open(std::u16string_view path, uint32_t openFlags, lv::CFileError* error = nullptr);
  // Reads from the position: for a part at most up to its end. Read errors
  // throw lv::CFileError.
  uint32_t Read(void* buffer, uint32_t count);
  // Ignored for a part.
  void Write(const void* buffer, uint32_t count);
  // Origin 0 from the start, 1 from the position, 2 from the end; returns the
  // new position. A part's position is not bounded: reading beyond its end
  // gives 0 bytes.
  int64_t Seek(int64_t offset, int origin);
  // The part's length or the file's.
  int64_t GetLength();
  // The status of the file on disk (lv::CFileInfo: its size, its time);
  // false for a part, or when it cannot be read.
  bool GetInfo(lv::CFileInfo* info) const;
  // Releases a part, or closes the file.
  void Close();
  bool IsOpen() const { return m_pPart != nullptr || m_File.IsOpen(); }
  // The open part (kind, code page, bounds), or null for a file on disk.
  CFilePart* GetPart() const { return m_pPart.get(); }

  std::unique_ptr<CFilePart> m_pPart;
  CPriorityCriticalSection m_Lock;  // held by Close

 private:
  CFile64 m_File;
};
