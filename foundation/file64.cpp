/*
 * Wraps a file descriptor so that it serves through the IFileSystem current at Open, and keeps its
 * own position because every read and write names an explicit offset. Reads pass through ReadAt,
 * which serves them from an optional read-ahead block or calls ReadDirect. Writes either append to
 * a CGrowBuffer whose bytes belong at file offsets m_BufferStart to m_BufferEnd, or go to
 * WriteDirect. Seek, CopyFrom, Flush, Close and the destructor write that range out through
 * FlushWriteBuffer when they would otherwise skip past it. ReleaseDescriptor returns every member
 * to the closed state.
 */
#include "foundation/file64.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include "foundation/grow_buffer.h"
#include "foundation/priority_lock.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

using lv::CFileError;
using lv::CFileInfo;

namespace {

// 256 << 20 is 268,435,456 bytes, small enough that the int32_t passed to Reserve can hold it.
constexpr int64_t kMaxWriteBufferCapacity = 256 << 20;

}  // namespace

CFile64::CFile64() = default;

CFile64::~CFile64() {
  if (IsOpen() && m_bCloseOnDelete) {
    try {
      // The flush runs only when bytes are held.
      if (m_pWriteBuffer && m_BufferEnd > m_BufferStart) FlushWriteBuffer();
    } catch (...) {
      // Nobody is left to tell; callers that must know call Close.
    }
    ReleaseDescriptor();
  }
}

bool CFile64::Open(std::u16string_view path, uint32_t desiredAccess, uint32_t shareMode, uint32_t creationDisposition,
                   CFileError* error) {
  const std::u16string path16(path);
  int flags = 0;
  const bool wantRead = (desiredAccess & genericRead) != 0;
  const bool wantWrite = (desiredAccess & genericWrite) != 0;
  // Without genericWrite the file opens O_RDONLY, even when desiredAccess has no read bit either.
  flags |= wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creationDisposition) {
    case createNew:
      flags |= O_CREAT | O_EXCL;
      break;
    case createAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case openExisting:
      break;
    case openAlways:
      flags |= O_CREAT;
      break;
    case truncateExisting:
      flags |= O_TRUNC;
      break;
    default:
      if (error) *error = CFileError(CFileError::genericException, EINVAL, path16);
      return false;
  }
  // For example, openAlways with genericRead alone is refused here before the file system is
  // asked.
  if ((flags & (O_CREAT | O_TRUNC)) && !wantWrite) {
    // Creating or truncating needs write access, as on the system this replaces.
    if (error) *error = CFileError(CFileError::accessDenied, EACCES, path16);
    return false;
  }
  const std::string path8 = lv::Utf16ToUtf8(path16);
  // The limit is counted in UTF-8 bytes, so a path with fewer UTF-16 units than PATH_MAX can still
  // fail; an empty path also fails as badPath.
  if (path8.empty() || path8.size() >= PATH_MAX) {
    if (error) *error = CFileError(CFileError::badPath, ENAMETOOLONG, path16);
    return false;
  }
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int descriptor = -1;
  const int openError = fileSystem.Open(path16, flags, 0666, &descriptor);
  if (openError != 0) {
    if (error) *error = CFileError(CFileError::CauseFromErrno(openError), openError, path16);
    return false;
  }
  CFileInfo info;
  // A folder can be opened read-only, so it is refused after the open. When the stat itself fails,
  // the descriptor is kept.
  if (fileSystem.StatOpen(descriptor, &info) == 0 && info.m_Kind == lv::EFileKind::Folder) {
    fileSystem.Close(descriptor);
    if (error) *error = CFileError(CFileError::accessDenied, EISDIR, path16);
    return false;
  }
  // The previous file is closed only once the new one is open, so a failed Open leaves the object
  // on its old file.
  if (IsOpen()) {
    try {
      Close();
    } catch (const CFileError&) {
      // The new file is open; the old one is gone either way.
    }
  }
  m_pFileSystem = &fileSystem;
  m_hFile = descriptor;
  m_bCloseOnDelete = true;
  m_strFileName = path16;
  m_Position = 0;
  return true;
}

// modeReadWrite is tested last and so wins over modeWrite. For example, modeWrite|modeCreate gives
// genericWrite with createAlways.
bool CFile64::OpenWithFlags(std::u16string_view path, uint32_t openFlags, CFileError* error) {
  uint32_t access = genericRead;
  if (openFlags & modeWrite) access = genericWrite;
  if (openFlags & modeReadWrite) access = genericRead | genericWrite;
  uint32_t disposition = openExisting;
  if (openFlags & modeCreate) disposition = (openFlags & modeNoTruncate) ? openAlways : createAlways;
  return Open(path, access, fileShareRead | fileShareWrite, disposition, error);
}

uint32_t CFile64::Read(void* buffer, uint32_t count) {
  // The position advances by the bytes actually read, so a short read at the end of the file
  // leaves it at the end.
  const uint32_t done = ReadAt(m_Position, buffer, count);
  m_Position += done;
  return done;
}

uint32_t CFile64::ReadAt(int64_t offset, void* buffer, uint32_t count) {
  if (!m_pReadBuffer || count == 0) return ReadDirect(offset, buffer, count);
  // This refills unless the whole request lies inside the block. Example: a block at 4096 of 8192
  // bytes, and a read at 12000 of 500 bytes: 12000-4096+500 = 8404 > 8192, so the block is read
  // again from 12000.
  if (offset < m_ReadStart || offset - m_ReadStart + count > m_ReadLength) {
    // Large reads bypass the block and leave it as it was.
    if (count >= m_ReadCapacity) return ReadDirect(offset, buffer, count);
    // Emptied first so that a failing read leaves no stale block behind.
    m_ReadLength = 0;
    m_ReadStart = offset;
    m_ReadLength = ReadDirect(offset, m_pReadBuffer.get(), m_ReadCapacity);
    // A short block ends at the end of the file.
    count = std::min(count, m_ReadLength);
  }
  // Past the end of the file m_ReadLength is 0, so count becomes 0 and nothing is copied.
  std::memcpy(buffer, m_pReadBuffer.get() + (offset - m_ReadStart), count);
  return count;
}

void CFile64::EnableReadBuffer(uint32_t capacity) {
  // A capacity of 0 frees the block, and ReadAt then goes straight to the file.
  m_pReadBuffer.reset(capacity > 0 ? new uint8_t[capacity] : nullptr);
  m_ReadCapacity = capacity;
  m_ReadStart = 0;
  m_ReadLength = 0;
}

uint32_t CFile64::ReadDirect(int64_t offset, void* buffer, uint32_t count) {
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, u"");
  size_t done = 0;
  // One call; the count returned may be short, and the callers treat that as the end of the file.
  const int error = m_pFileSystem->ReadAt(m_hFile, buffer, count, offset, &done);
  if (error != 0) throw CFileError(CFileError::CauseFromErrno(error), error, u"");
  return static_cast<uint32_t>(done);
}

void CFile64::WriteDirect(int64_t offset, const void* buffer, uint32_t count) {
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, m_strFileName);
  // The read-ahead block may hold bytes this write changes, also when the
  // write fails part way.
  m_ReadLength = 0;
  const int error = m_pFileSystem->WriteAt(m_hFile, buffer, count, offset);
  if (error != 0) throw CFileError(CFileError::CauseFromErrno(error), error, m_strFileName);
  // m_DiskLength only grows; it is the highest end written.
  m_DiskLength = std::max(m_DiskLength, offset + count);
}

void CFile64::Write(const void* buffer, uint32_t count) {
  // While the state is BUFFER_FLUSHING, writes go straight to the file.
  if (m_pWriteBuffer && m_BufferState != BUFFER_FLUSHING) {
    // Held bytes are written out only once they exceed the capacity. With a capacity of 1000 and
    // 900 bytes held, a write of 500 is still appended (1400 held), and the next write flushes
    // first.
    if (m_BufferEnd - m_BufferStart > m_BufferCapacity) FlushWriteBuffer();
    if (static_cast<int64_t>(count) <= m_BufferCapacity) {
      // An empty buffer restarts at the position, so its range begins where its first byte
      // belongs.
      if (m_BufferEnd == m_BufferStart) m_BufferStart = m_BufferEnd = m_Position;
      if (m_pWriteBuffer->AppendBytes(buffer, static_cast<int32_t>(count)) < 0) {
        throw CFileError(CFileError::diskFull, ENOMEM, m_strFileName);
      }
      m_BufferEnd += count;
      m_Position = m_BufferEnd;
      m_BufferState = BUFFER_HOLDING;
      return;
    }
    // The held bytes reach the file before this larger write, keeping the order of writes.
    FlushWriteBuffer();
  }
  WriteDirect(m_Position, buffer, count);
  m_Position += count;
}

int64_t CFile64::Seek(uint64_t distance, int origin, int forward) {
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, u"");
  int64_t base = 0;
  if (origin == current) base = m_Position;
  if (origin == end) base = GetLength();
  const int64_t offset = static_cast<int64_t>(distance);
  // Example: origin end, distance 10, forward 0, length 100 gives a target of 90.
  const int64_t target = forward ? base + offset : base - offset;
  if (target < 0) throw CFileError(CFileError::badSeek, EINVAL, u"");
  if (m_pWriteBuffer && m_BufferState != BUFFER_FLUSHING) {
    // The seek before each append lands where the buffered bytes end and is
    // absorbed; a seek anywhere else first writes the buffered bytes out, so
    // that later writes never land at the wrong offset.
    if (m_BufferEnd > m_BufferStart && target != m_BufferEnd) FlushWriteBuffer();
    // An empty buffer moves with the position, so the next append starts at the target.
    if (m_BufferEnd == m_BufferStart) m_BufferStart = m_BufferEnd = target;
    m_BufferState = BUFFER_SEEK_ABSORBED;
    m_Position = target;
    return 0;
  }
  m_Position = target;
  return target;
}

int64_t CFile64::GetPosition() const {
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, u"");
  return m_Position;
}

int64_t CFile64::GetLength() const {
  // This answers without a system call, even on a closed object. With 1000 bytes on disk and a
  // buffered range of 900 to 1100, the length is 1100.
  if (m_pWriteBuffer && m_BufferEnd > m_BufferStart) return std::max(m_BufferEnd, m_DiskLength);
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, u"");
  CFileInfo info;
  const int error = m_pFileSystem->StatOpen(m_hFile, &info);
  if (error != 0) throw CFileError(CFileError::CauseFromErrno(error), error, u"");
  return info.m_Size;
}

void CFile64::Flush() {
  FlushWriteBuffer();
  if (!IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, u"");
  const int error = m_pFileSystem->Sync(m_hFile, lv::ESync::DataOnly);
  if (error != 0) throw CFileError(CFileError::CauseFromErrno(error), error, u"");
}

int CFile64::FlushWriteBuffer() {
  if (!m_pWriteBuffer) return 0;
  // This state makes Write and Seek bypass the buffer while its bytes are being written.
  m_BufferState = BUFFER_FLUSHING;
  const int64_t start = m_BufferStart;
  const int64_t count = m_BufferEnd - m_BufferStart;
  // The bytes leave the buffer whether or not the write succeeds, so that a
  // failure is reported once here and not again by the close that follows.
  auto empty = [this] {
    m_pWriteBuffer->SetByteSize(0);
    // The range collapses at its old end, so a following append continues there.
    m_BufferStart = m_BufferEnd;
    m_BufferState = BUFFER_EMPTY;
  };
  try {
    if (count > 0) WriteDirect(start, m_pWriteBuffer->GetBytePtr(0), static_cast<uint32_t>(count));
  } catch (...) {
    empty();
    throw;
  }
  empty();
  return 0;
}

void CFile64::CopyFrom(CFile64& source, int64_t sourceOffset, int64_t length) {
  if (!IsOpen() || !source.IsOpen()) throw CFileError(CFileError::invalidFile, EBADF, m_strFileName);
  if (m_pWriteBuffer && m_BufferEnd > m_BufferStart) FlushWriteBuffer();
  // Both buffers are written out so that the copy sees, and then follows, every byte written so
  // far.
  if (source.m_pWriteBuffer && source.m_BufferEnd > source.m_BufferStart) source.FlushWriteBuffer();
  // The read-ahead block may hold bytes this copy changes, also when it
  // fails part way.
  m_ReadLength = 0;
  // The source is read at sourceOffset; its own position is not used or moved.
  const int error = m_pFileSystem->CopyRange(source.m_hFile, sourceOffset, m_hFile, m_Position, length);
  if (error != 0) throw CFileError(CFileError::CauseFromErrno(error), error, m_strFileName);
  m_Position += length;
  m_DiskLength = std::max(m_DiskLength, m_Position);
  // The empty buffered range follows the new position, so later appends land after the copied
  // bytes.
  m_BufferStart = m_BufferEnd = m_Position;
}

void CFile64::EnableWriteBuffer(int64_t capacity) {
  // The buffer holds up to about twice the capacity in an int32-sized block.
  capacity = std::clamp<int64_t>(capacity, 1, kMaxWriteBufferCapacity);
  m_pWriteBuffer = std::make_unique<CGrowBuffer>();
  m_pWriteBuffer->DeleteLock();
  m_pWriteBuffer->Reserve(static_cast<int32_t>(capacity));
  m_pWriteBuffer->SetByteSize(0);
  m_BufferCapacity = capacity;
  m_BufferStart = m_BufferEnd = m_Position;
  CFileInfo info;
  // The disk length starts from the file's size, or from 0 when the file is closed or the stat
  // fails.
  m_DiskLength = IsOpen() && m_pFileSystem->StatOpen(m_hFile, &info) == 0 ? info.m_Size : 0;
  m_BufferState = BUFFER_EMPTY;
}

void CFile64::Close() {
  // A closed object only drops its buffer; there is nothing to flush or close.
  if (!IsOpen()) {
    m_pWriteBuffer.reset();
    m_BufferState = BUFFER_NONE;
    return;
  }
  // The flush failure is held so that the descriptor is released anyway. It is thrown in
  // preference to a close error.
  std::exception_ptr failure;
  try {
    if (m_pWriteBuffer && m_BufferEnd > m_BufferStart) FlushWriteBuffer();
  } catch (const CFileError&) {
    failure = std::current_exception();
  }
  // The path is copied because ReleaseDescriptor clears m_strFileName, and the close error still
  // needs it.
  const std::u16string path = m_strFileName;
  const int closeError = ReleaseDescriptor();
  if (failure) std::rethrow_exception(failure);
  if (closeError != 0) throw CFileError(CFileError::CauseFromErrno(closeError), closeError, path);
}

bool CFile64::GetInfo(CFileInfo* info) const { return IsOpen() && m_pFileSystem->StatOpen(m_hFile, info) == 0; }

std::u16string CFile64::GetFileName() const {
  // "/a/b.txt" gives "b.txt"; "b.txt", which has no slash, gives an empty string.
  const size_t slash = m_strFileName.rfind(u'/');
  if (slash == std::u16string::npos) return {};
  return m_strFileName.substr(slash + 1);
}

int CFile64::ReleaseDescriptor() noexcept {
  // It is called only while the file is open, so m_pFileSystem is set. m_DiskLength and
  // m_BufferCapacity keep their values.
  const int closeError = m_pFileSystem->Close(m_hFile);
  m_pFileSystem = nullptr;
  m_hFile = -1;
  m_bCloseOnDelete = false;
  m_strFileName.clear();
  m_pWriteBuffer.reset();
  m_BufferState = BUFFER_NONE;
  m_BufferStart = m_BufferEnd = 0;
  m_Position = 0;
  EnableReadBuffer(0);
  return closeError;
}
