/*
 * Builds CFileError, the exception for file failures. The constructor composes the what() text
 * from the cause, the errno and the path, and ThrowErrno turns the current errno into a cause
 * through CauseFromErrno before throwing.
 */
#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

#include "platform/utf16.h"

namespace lv {

namespace {

// The text is "file error N", then " (strerror text)" when errorNumber is nonzero, then ": path"
// in UTF-8 when the path is not empty. N is the enum's integer, e.g. 2 for fileNotFound.
std::string Describe(CFileError::Cause cause, int errorNumber, const std::u16string& path) {
  std::string text = "file error " + std::to_string(static_cast<int>(cause));
  if (errorNumber != 0) text += std::string(" (") + std::strerror(errorNumber) + ")";
  if (!path.empty()) text += ": " + Utf16ToUtf8(path);
  return text;
}

}  // namespace

CFileError::CFileError(Cause cause, int errorNumber, std::u16string path)
    : std::runtime_error(Describe(cause, errorNumber, path)),
      m_Cause(cause),
      m_Errno(errorNumber),
      m_Path(std::move(path)) {}

CFileError::Cause CFileError::CauseFromErrno(int errorNumber) {
  switch (errorNumber) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case EBUSY:
      return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    case EIO:
      return hardIO;
    case ESPIPE:
    case EINVAL:
      return badSeek;
    // Any errno not listed above falls back to genericException.
    default:
      return genericException;
  }
}

void CFileError::ThrowErrno(const std::u16string& path) {
  // errno is copied first, before the exception's string building can change it.
  const int errorNumber = errno;
  throw CFileError(CauseFromErrno(errorNumber), errorNumber, path);
}

}  // namespace lv
