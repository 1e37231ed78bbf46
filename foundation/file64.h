// CFile64: a file on a Linux file descriptor with 64-bit offsets and the
// operations of the framework's file class, plus an optional write-behind
// buffer that turns "seek to the end, write a few bytes" into large sequential
// writes while an index is built, and an optional read-ahead buffer that turns
// many small reads in file order into few large ones (the merge of the
// build's runs). The record store keeps its four files in
// it, saved buffers read through it, and the large-file parts share one per
// file. Failing system calls throw lv::CFileError; Open reports instead.
// Every call reaches the file system through the seam of
// platform/file_system.h: the file system current at Open serves the file
// until it is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/object.h"
#include "foundation/priority_lock.h"
#include "platform/file_error.h"

class CGrowBuffer;
namespace lv {
class IFileSystem;
struct CFileInfo;
}  // namespace lv

class CFile64 : public CObject {
 public:
  // Desired access of Open (the values of the Win32 API it stands for).
  enum EAccess : uint32_t { genericRead = 0x80000000u, genericWrite = 0x40000000u };
  // Share modes of Open: accepted for the callers' sake; Linux does not lock
  // files on open, so every file is shared for reading and writing.
  enum EShare : uint32_t { fileShareRead = 1, fileShareWrite = 2 };
  // Creation dispositions of Open.
  enum EDisposition : uint32_t {
    createNew = 1,         // fails when the file exists
    createAlways = 2,      // creates or truncates
    openExisting = 3,      // fails when the file is missing
    openAlways = 4,        // opens or creates
    truncateExisting = 5,  // fails when missing, else truncates
  };
  // Open flags of the framework's file class, with its values; OpenWithFlags
  // takes them (the record store's callers pass them).
  enum EOpenFlags : uint32_t {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  // Seek origins.
  enum ESeekOrigin : int { begin = 0, current = 1, end = 2 };
  // States of the write-behind buffer (m_BufferState).
  enum EBufferState : int32_t {
    BUFFER_NONE = 0,
    BUFFER_EMPTY = 1,
    BUFFER_HOLDING = 2,
    BUFFER_SEEK_ABSORBED = 3,
    BUFFER_FLUSHING = 4,
  };

  CFile64();
  // Flushes and closes an open file; never throws (a failure here is lost,
  // callers that must know call Close).
  ~CFile64() override;
  CFile64(const CFile64&) = delete;
  CFile64& operator=(const CFile64&) = delete;

  // Opens `path` (close-on-exec) with the access and disposition given. On
  // failure fills `error` (when given) with the cause, errno and path and
  // returns false; never throws. Paths longer than the system accepts fail
  // with badPath. `shareMode` is ignored (see EShare).
  bool Open(std::u16string_view path, uint32_t desiredAccess, uint32_t shareMode, uint32_t creationDisposition,
            lv::CFileError* error = nullptr);
  // Opens with the framework's open flags: modeWrite/modeReadWrite choose
  // the access, modeCreate creates (truncating unless modeNoTruncate).
  bool OpenWithFlags(std::u16string_view path, uint32_t openFlags, lv::CFileError* error = nullptr);

  // Reads at the current position; returns the bytes read (fewer at the end
  // of the file). Data still held in the write-behind buffer is not seen.
  uint32_t Read(void* buffer, uint32_t count);
  // Writes all `count` bytes at the current position (or into the
  // write-behind buffer); short writes are continued until done.
  void Write(const void* buffer, uint32_t count);
  // Moves the position: origin begin, current or end; `forward` 0 subtracts
  // the distance; returns the new position. With a write-behind buffer the
  // seek is absorbed and 0 returned: a seek to where the buffered bytes end
  // keeps them, a seek elsewhere writes them out first.
  int64_t Seek(uint64_t distance, int origin = begin, int forward = 1);
  int64_t GetPosition() const;
  // The file length, counting bytes still held in the write-behind buffer.
  int64_t GetLength() const;
  // Writes out the buffer, then the system's caches (fdatasync).
  void Flush();
  // Writes the buffered bytes at their offset; returns 0. When the write
  // fails the bytes are dropped and the error thrown, so that a later close
  // does not fail a second time on the same bytes.
  int FlushWriteBuffer();
  // Gives the file a write-behind buffer of `capacity` bytes (at most
  // 256 MiB).
  void EnableWriteBuffer(int64_t capacity);
  // Flushes and closes. The descriptor is released even when the flush
  // fails; the failure is thrown afterwards.
  void Close();

  bool IsOpen() const { return m_hFile >= 0; }
  // The status of the open file (its size on disk, not counting buffered
  // bytes); false when it cannot be read or the file is closed.
  bool GetInfo(lv::CFileInfo* info) const;
  const std::u16string& GetFilePath() const { return m_strFileName; }
  // The part after the last '/', empty when there is none.
  std::u16string GetFileName() const;

  // Reads at `offset` without moving the position (pread): the bytes read,
  // fewer only at the end of the file. Bytes in the write-behind buffer are
  // not seen.
  uint32_t ReadAt(int64_t offset, void* buffer, uint32_t count);
  // Copies `length` bytes of `source` from `sourceOffset` on to this file's
  // position, which moves past them (IFileSystem::CopyRange: inside the
  // kernel where the file system allows). Both files' write-behind buffers
  // are written out first. Throws CFileError when a file cannot be read or
  // written, or `source` ends early.
  void CopyFrom(CFile64& source, int64_t sourceOffset, int64_t length);
  // Gives the file a read-ahead buffer of `capacity` bytes (0 removes it):
  // a read outside the buffered block reads the `capacity` bytes from its
  // offset on; reads of `capacity` bytes or more go straight to the file.
  // Every write through this object drops the buffered bytes, so the file
  // reads as without the buffer; writes through another descriptor may go
  // unseen while buffered. For one reader: reads then change the object.
  // Close removes the buffer.
  void EnableReadBuffer(uint32_t capacity);

  std::unique_ptr<CGrowBuffer> m_pWriteBuffer;
  int64_t m_BufferStart = 0;
  int64_t m_BufferEnd = 0;
  int64_t m_BufferCapacity = 0;
  int32_t m_BufferState = BUFFER_NONE;
  // Not taken by the class: users that share one file between threads hold
  // it around each seek-and-read pair.
  CPriorityCriticalSection m_Lock;
  int m_hFile = -1;
  bool m_bCloseOnDelete = false;
  std::u16string m_strFileName;

 private:
  void WriteDirect(int64_t offset, const void* buffer, uint32_t count);
  uint32_t ReadDirect(int64_t offset, void* buffer, uint32_t count);
  // Closes the descriptor and forgets the file; the close's errno or 0.
  int ReleaseDescriptor() noexcept;

  // The file system that opened the descriptor; null while closed.
  lv::IFileSystem* m_pFileSystem = nullptr;

  // The position of the next Read or Write (pread/pwrite keep no position
  // of their own).
  int64_t m_Position = 0;
  // The length of the file on disk as far as this object wrote it, so that
  // GetLength of a buffered file needs no system call.
  int64_t m_DiskLength = 0;
  // The read-ahead buffer: m_ReadLength bytes of the file from m_ReadStart.
  std::unique_ptr<uint8_t[]> m_pReadBuffer;
  uint32_t m_ReadCapacity = 0;
  int64_t m_ReadStart = 0;
  uint32_t m_ReadLength = 0;
};
