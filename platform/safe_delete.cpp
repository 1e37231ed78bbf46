#include "platform/safe_delete.h"

#include <fcntl.h>

#include <string>

#include "platform/file_system.h"
#include "platform/program_folder.h"

namespace lv {

namespace {

bool IsOwnFolderName(std::u16string_view name) { return name == kIndexFolderName || name == kCacheFolderName; }

// A folder descriptor that closes itself.
class CFolderFd {
 public:
  CFolderFd(IFileSystem& fileSystem, int parent, std::u16string_view name, int flags) : m_FileSystem(fileSystem) {
    if (m_FileSystem.OpenAt(parent, name, O_RDONLY | O_DIRECTORY | flags, 0, &m_Fd) != 0) m_Fd = -1;
  }
  ~CFolderFd() {
    if (m_Fd >= 0) m_FileSystem.Close(m_Fd);
  }
  CFolderFd(const CFolderFd&) = delete;
  CFolderFd& operator=(const CFolderFd&) = delete;
  int Get() const { return m_Fd; }

 private:
  IFileSystem& m_FileSystem;
  int m_Fd = -1;
};

// Deletes what is inside the open folder `folder` (on device `device`);
// with `recurse`, subfolders too. Records what remains below `path`.
void DeleteContents(IFileSystem& fileSystem, int folder, uint64_t device, const std::u16string& path, bool recurse,
                    CDeleteResult& result) {
  std::vector<CFolderEntry> entries;
  if (fileSystem.ListFolder(folder, &entries) != 0) {
    result.m_Remaining.push_back(path);
    return;
  }
  for (const CFolderEntry& entry : entries) {
    const std::u16string childPath = path + u"/" + entry.m_Name;
    if (entry.m_Info.m_Device != device) {
      result.m_Remaining.push_back(childPath);
      continue;
    }
    if (entry.m_Info.m_Kind == EFileKind::Folder) {
      if (!recurse) continue;
      CFolderFd child(fileSystem, folder, entry.m_Name, O_NOFOLLOW);
      if (child.Get() < 0) {
        result.m_Remaining.push_back(childPath);
        continue;
      }
      DeleteContents(fileSystem, child.Get(), device, childPath, true, result);
      if (fileSystem.RemoveFolderAt(folder, entry.m_Name) != 0) result.m_Remaining.push_back(childPath);
    } else {
      const int error = fileSystem.UnlinkAt(folder, entry.m_Name);
      // An entry that vanished since the listing is gone as wished.
      if (error != 0 && error != ENOENT) result.m_Remaining.push_back(childPath);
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
  IFileSystem& fileSystem = FileSystem();
  CFolderFd base(fileSystem, kCurrentFolder, ProgramFolder(), 0);
  if (base.Get() < 0) {
    result.m_Refused = true;
    return result;
  }
  const std::u16string folderPath = ProgramFolder() + u"/" + std::u16string(folderName);
  CFileInfo info;
  if (fileSystem.StatAt(base.Get(), folderName, false, &info) != 0) {
    // Nothing to delete; an emptied folder exists afterwards.
    if (scope == EDeleteScope::Contents && fileSystem.MakeFolderAt(base.Get(), folderName, 0777) != 0)
      result.m_Remaining.push_back(folderPath);
    return result;
  }
  if (info.m_Kind != EFileKind::Folder) {
    // A link or file in place of our folder is never followed: the whole-tree
    // delete removes it, a clear leaves it alone.
    if (scope == EDeleteScope::Contents) {
      result.m_Refused = true;
    } else if (scope == EDeleteScope::WholeTree && fileSystem.UnlinkAt(base.Get(), folderName) != 0) {
      result.m_Remaining.push_back(folderPath);
    }
    return result;
  }
  CFolderFd folder(fileSystem, base.Get(), folderName, O_NOFOLLOW);
  if (folder.Get() < 0) {
    result.m_Remaining.push_back(folderPath);
    return result;
  }
  DeleteContents(fileSystem, folder.Get(), info.m_Device, folderPath, scope != EDeleteScope::FilesInside, result);
  if (scope == EDeleteScope::WholeTree && fileSystem.RemoveFolderAt(base.Get(), folderName) != 0)
    result.m_Remaining.push_back(folderPath);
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
