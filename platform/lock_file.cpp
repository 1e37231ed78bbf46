#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/utf16.h"

namespace lv {

CLockFile::~CLockFile() { Release(); }

bool CLockFile::Acquire(const std::u16string& path) {
  Release();
  const int fd = open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  m_Fd = fd;
  return true;
}

void CLockFile::Release() {
  if (m_Fd < 0) return;
  flock(m_Fd, LOCK_UN);
  close(m_Fd);
  m_Fd = -1;
}

}  // namespace lv
