/*
 * Decides whether a folder may be indexed. It checks that the path is absolute and names an
 * existing folder, that it fits the file list's length limit, and that its canonical path does not
 * lie in one of the program's own folders. IndexFolderRefusal turns each refusal into its message.
 */
#include "mainwindow/index_folder_check.h"

#include "indexer/file_name_db.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"

namespace {

constexpr std::u16string_view kGrepListFolderName = u"_lv_greplist";

// `path` without links, "." or ".." as far as it exists; the names below
// that (folders not made yet) follow as they stand.
std::u16string Canonical(std::u16string_view path) {
  std::u16string resolved;
  if (lv::FileSystem().ResolvePath(path, &resolved) == 0) return resolved;
  // When the whole path cannot be resolved, the parent is resolved instead and the last element is
  // appended. For "/a/link/new" where "new" does not exist yet, the result is Canonical("/a/link")
  // followed by "/new".
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos || slash == 0) return std::u16string(path);
  std::u16string parent = Canonical(path.substr(0, slash));
  // A parent that resolves to the root is cleared, so the result is "/x" and not "//x".
  if (parent == u"/") parent.clear();
  return parent + std::u16string(path.substr(slash));
}

// True when `path` is `folder` or lies below it (whole elements compared).
bool IsWithin(std::u16string_view path, std::u16string_view folder) {
  // A plain prefix is not enough. "/data2" is not within "/data", but "/data" itself and "/data/x"
  // are.
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || folder.ends_with(u'/') || path[folder.size()] == u'/';
}

}  // namespace

EIndexFolderCheck CheckIndexFolder(std::u16string_view folder) {
  if (folder.empty() || folder.front() != u'/' || lv::GetPathKind(folder) != lv::PATH_FOLDER) {
    return INDEX_FOLDER_MISSING;
  }
  std::u16string_view recorded = folder;
  while (recorded.size() > 1 && recorded.back() == u'/') recorded.remove_suffix(1);
  // The length is counted with trailing slashes removed, so "/a/b///" counts as 4 units; the root
  // keeps its single "/".
  if (recorded.size() > CFileNameDB::kFolderTextMaxUnits) return INDEX_FOLDER_TOO_LONG;
  // Canonical paths catch links and ".." that lead into the program's own folders.
  const std::u16string chosen = Canonical(folder);
  for (std::u16string_view own : {lv::kIndexFolderName, lv::kCacheFolderName, kGrepListFolderName}) {
    // Each own folder is canonicalised as well, so both sides of the comparison are in the same
    // form.
    if (IsWithin(chosen, Canonical(lv::ProgramPath(own)))) return INDEX_FOLDER_OWN;
  }
  return INDEX_FOLDER_OK;
}

std::u16string IndexFolderRefusal(std::u16string_view folder) {
  switch (CheckIndexFolder(folder)) {
    case INDEX_FOLDER_MISSING:
      return lv::FormatText(kIndexFolderMissingMessage, folder);
    case INDEX_FOLDER_OWN:
      return lv::FormatText(kIndexFolderOwnMessage, folder);
    case INDEX_FOLDER_TOO_LONG:
      // The limit fills the first placeholder and the folder the second.
      return lv::FormatText(kIndexFolderTooLongMessage, static_cast<int>(CFileNameDB::kFolderTextMaxUnits), folder);
    case INDEX_FOLDER_OK:
      break;
  }
  // A usable folder gets an empty message.
  return {};
}
