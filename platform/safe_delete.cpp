#include "platform/safe_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/program_folder.h"
#include "platform/utf16.h"

namespace lv {

namespace {

bool IsOwnFolderName(std::u16string_view name) { return name == kIndexFolderName || name == kCacheFolderName; }

// A descriptor that closes itself.
class CFd {
 public:
  explicit CFd(int fd) : m_Fd(fd) {}
  ~CFd() {
    if (m_Fd >= 0) close(m_Fd);
  }
  CFd(const CFd&) = delete;
  CFd& operator=(const CFd&) = delete;
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
};

int OpenFolderNoFollow(int parent, const std::string& name) {
  return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Deletes what is inside the open folder `folder` (on device `device`);
// with `recurse`, subfolders too. Records what remains below `path`.
void DeleteContents(int folder, dev_t device, const std::string& path, bool recurse, CDeleteResult& result) {
  const int listFd = dup(folder);
  if (listFd < 0) {
    result.m_Remaining.push_back(Utf8ToUtf16(path));
    return;
  }
  DIR* listing = fdopendir(listFd);
  if (listing == nullptr) {
    close(listFd);
    result.m_Remaining.push_back(Utf8ToUtf16(path));
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    const std::string childPath = path + "/" + name;
    struct stat info;
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) result.m_Remaining.push_back(Utf8ToUtf16(childPath));
      continue;
    }
    if (info.st_dev != device) {
      result.m_Remaining.push_back(Utf8ToUtf16(childPath));
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      if (!recurse) continue;
      CFd child(OpenFolderNoFollow(folder, name));
      if (child.Get() < 0) {
        result.m_Remaining.push_back(Utf8ToUtf16(childPath));
        continue;
      }
      DeleteContents(child.Get(), device, childPath, true, result);
      if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) result.m_Remaining.push_back(Utf8ToUtf16(childPath));
    } else if (unlinkat(folder, name.c_str(), 0) != 0) {
      result.m_Remaining.push_back(Utf8ToUtf16(childPath));
    }
  }
}

// How much of a program folder goes.
enum class EDeleteScope {
  FilesInside,  // the files directly inside; the folder and its subfolders stay
  Contents,     // everything inside; the folder stays (it must be a folder)
  WholeTree,    // the folder with everything inside
};

CDeleteResult DeleteInProgramFolder(std::u16string_view folderName, bool holdsLockFile, EDeleteScope scope) {
  CDeleteResult result;
  if (!holdsLockFile || !IsOwnFolderName(folderName)) {
    result.m_Refused = true;
    return result;
  }
  const std::string programFolder = Utf16ToUtf8(ProgramFolder());
  CFd base(open(programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.Get() < 0) {
    result.m_Refused = true;
    return result;
  }
  const std::string name = Utf16ToUtf8(folderName);
  const std::string folderPath = programFolder + "/" + name;
  struct stat info;
  if (fstatat(base.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Nothing to delete; an emptied folder exists afterwards.
    if (scope == EDeleteScope::Contents && mkdirat(base.Get(), name.c_str(), 0777) != 0)
      result.m_Remaining.push_back(Utf8ToUtf16(folderPath));
    return result;
  }
  if (!S_ISDIR(info.st_mode)) {
    // A link or file in place of our folder is never followed: the whole-tree
    // delete removes it, a clear leaves it alone.
    if (scope == EDeleteScope::Contents) {
      result.m_Refused = true;
    } else if (scope == EDeleteScope::WholeTree && unlinkat(base.Get(), name.c_str(), 0) != 0) {
      result.m_Remaining.push_back(Utf8ToUtf16(folderPath));
    }
    return result;
  }
  CFd folder(OpenFolderNoFollow(base.Get(), name));
  if (folder.Get() < 0) {
    result.m_Remaining.push_back(Utf8ToUtf16(folderPath));
    return result;
  }
  DeleteContents(folder.Get(), info.st_dev, folderPath, scope != EDeleteScope::FilesInside, result);
  if (scope == EDeleteScope::WholeTree && unlinkat(base.Get(), name.c_str(), AT_REMOVEDIR) != 0)
    result.m_Remaining.push_back(Utf8ToUtf16(folderPath));
  return result;
}

}  // namespace

CDeleteResult DeleteProgramFolderTree(std::u16string_view folderName, bool holdsLockFile) {
  return DeleteInProgramFolder(folderName, holdsLockFile, EDeleteScope::WholeTree);
}

CDeleteResult DeleteProgramFolderFiles(std::u16string_view folderName, bool holdsLockFile) {
  return DeleteInProgramFolder(folderName, holdsLockFile, EDeleteScope::FilesInside);
}

CDeleteResult ClearProgramFolder(std::u16string_view folderName, bool holdsLockFile) {
  return DeleteInProgramFolder(folderName, holdsLockFile, EDeleteScope::Contents);
}

}  // namespace lv
