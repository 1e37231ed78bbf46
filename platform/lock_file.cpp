/*
 * Holds an exclusive, non-blocking flock on a file opened through the IFileSystem in use, and
 * remembers that file system so that Release closes the descriptor through the same one.
 */
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/file_system.h"

namespace lv {

CLockFile::~CLockFile() { Release(); }

bool CLockFile::Acquire(const std::u16string& path) {
  // Any lock already held is dropped first, so a second Acquire never leaves the earlier
  // descriptor open.
  Release();
  IFileSystem& fileSystem = FileSystem();
  int fd = -1;
  if (fileSystem.Open(path, O_WRONLY | O_CREAT | O_NOFOLLOW, 0644, &fd) != 0) return false;
  // Locks are no file data: flock talks to the system itself.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    fileSystem.Close(fd);
    return false;
  }
  m_pFileSystem = &fileSystem;
  m_Fd = fd;
  return true;
}

void CLockFile::Release() {
  // With nothing held this does nothing, so the destructor may follow an explicit Release.
  if (m_Fd < 0) return;
  flock(m_Fd, LOCK_UN);
  m_pFileSystem->Close(m_Fd);
  m_pFileSystem = nullptr;
  m_Fd = -1;
}

}  // namespace lv
