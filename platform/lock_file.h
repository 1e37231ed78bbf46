// The lock file that makes one instance the writing one. It is opened without
// following a link and held with an exclusive flock for the whole run; its
// content is never read or written. An instance that cannot take it runs
// read-only.
#pragma once

#include <string>
#include <string_view>

namespace lv {

class IFileSystem;

// The lock file in the program folder: the window, the headless build and
// the benchmark all take this one.
inline constexpr std::u16string_view kLockFileName = u"Lumenvale_search.lock";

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
