// The one exception type of file operations: what went wrong, the errno that
// said so, and the path involved. Thrown by the file classes and caught where
// a file is read or a store header is saved.
#pragma once

#include <stdexcept>
#include <string>

namespace lv {

class CFileError : public std::runtime_error {
 public:
  // Causes, in the order of the framework's file exception this replaces.
  enum Cause {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  CFileError(Cause cause, int errorNumber, std::u16string path);

  // The cause that an errno value stands for.
  static Cause CauseFromErrno(int errorNumber);
  // Throws the error for the current errno.
  [[noreturn]] static void ThrowErrno(const std::u16string& path);

  Cause m_Cause;
  int m_Errno;
  std::u16string m_Path;
};

}  // namespace lv
