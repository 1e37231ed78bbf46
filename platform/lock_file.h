// The lock file that makes one instance the writing one. It is opened without
// following a link and held with an exclusive flock for the whole run; its
// content is never read or written. An instance that cannot take it runs
// read-only.
#pragma once

#include <string>

namespace lv {

class IFileSystem;

class CLockFile {
 public:
  CLockFile() = default;
  ~CLockFile();
  CLockFile(const CLockFile&) = delete;
  CLockFile& operator=(const CLockFile&) = delete;

  // Creates the file when missing and takes the lock without waiting; false
  // when another process holds it or the file cannot be opened.
  bool Acquire(const std::u16string& path);
  void Release();
  bool IsHeld() const { return m_Fd >= 0; }

 private:
  IFileSystem* m_pFileSystem = nullptr;  // the one that opened m_Fd
  int m_Fd = -1;
};

}  // namespace lv
