/*
 * Lists the regular files of one folder whose names match the last element of a wildcard path, in
 * the order the folder walk returns them.
 */
#include "mainwindow/model/folder_files.h"

#include "indexer/folder_walk.h"
#include "platform/program_folder.h"

void ListFolderFiles(std::u16string_view pattern, std::vector<std::u16string>& files) {
  files.clear();
  const size_t slash = pattern.rfind(u'/');
  // A pattern without '/' names no folder, so nothing is listed.
  if (slash == std::u16string_view::npos) return;
  std::u16string_view folder = pattern.substr(0, slash);
  while (folder.size() > 1 && folder.back() == u'/') folder.remove_suffix(1);
  const std::u16string_view namePattern = pattern.substr(slash + 1);
  // A large file stands as a folder of its parts; only real folders list.
  if (namePattern.empty() || lv::GetPathKind(folder) != lv::PATH_FOLDER) return;
  CExclusionPatterns names;
  names.SetText(namePattern);
  const std::u16string base(folder);
  CFileFindLV find;
  // Entries come sorted by name.
  if (!find.FindFile(base + u"/*")) return;
  while (find.FindNextFile()) {
    const std::u16string name = find.GetItemName();
    const std::u16string path = base + u'/' + name;
    const CFileFindLV::EItemKind kind = find.GetItemKind();
    // A link counts only when GetPathKind of its full path reports a file; folders and other kinds
    // fail both tests.
    const bool file =
        kind == CFileFindLV::ITEM_FILE || (kind == CFileFindLV::ITEM_LINK && lv::GetPathKind(path) == lv::PATH_FILE);
    if (file && names.Matches(name)) files.push_back(path);
  }
  find.CloseFind();
}
