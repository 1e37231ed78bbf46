// The one way the program deletes its own folders. Deleting the index or the
// cache must never reach anything but the program's own "_lv_index" and
// "_lv_cache": the folder is named, not given as a path; links are removed,
// never followed; nothing on another file system is touched; and only the
// instance that holds the lock file may delete at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lv {

inline constexpr std::u16string_view kIndexFolderName = u"_lv_index";
inline constexpr std::u16string_view kCacheFolderName = u"_lv_cache";

struct CDeleteResult {
  bool m_Refused = false;                   // not a folder we may delete, or the lock is not held
  std::vector<std::u16string> m_Remaining;  // paths that could not be deleted
  bool Complete() const { return !m_Refused && m_Remaining.empty(); }
};

// Deletes the program folder's `folderName` ("_lv_index" or "_lv_cache")
// with everything in it. `holdsLockFile` says whether this instance holds
// the lock file; without it nothing is deleted.
CDeleteResult DeleteProgramFolderTree(std::u16string_view folderName, bool holdsLockFile);

// Deletes the files (not the folders) directly inside the program folder's
// `folderName`, under the same rules.
CDeleteResult DeleteProgramFolderFiles(std::u16string_view folderName, bool holdsLockFile);

// Empties the program folder's `folderName`: deletes everything below it
// under the same rules and keeps the folder, or creates it when it is
// missing. Refused when something other than a folder stands in its place
// (a link to a folder elsewhere is the user's, and is left alone).
CDeleteResult ClearProgramFolder(std::u16string_view folderName, bool holdsLockFile);

}  // namespace lv
