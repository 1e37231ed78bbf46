#include "mainwindow/index_folder_check.h"

#include <filesystem>
#include <system_error>

#include "indexer/file_name_db.h"
#include "platform/format.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"

namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kGrepListFolderName = u"_lv_greplist";

fs::path Canonical(std::u16string_view path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(fs::path(lv::Utf16ToUtf8(path)), error);
  return error ? fs::path(lv::Utf16ToUtf8(path)).lexically_normal() : canonical;
}

// True when `path` is `folder` or lies below it (whole elements compared).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  auto element = path.begin();
  for (const fs::path& part : folder) {
    if (part.empty()) continue;
    if (element == path.end() || *element != part) return false;
    ++element;
  }
  return true;
}

}  // namespace

EIndexFolderCheck CheckIndexFolder(std::u16string_view folder) {
  if (folder.empty() || folder.front() != u'/' || lv::GetPathKind(folder) != lv::PATH_FOLDER) {
    return INDEX_FOLDER_MISSING;
  }
  std::u16string_view recorded = folder;
  while (recorded.size() > 1 && recorded.back() == u'/') recorded.remove_suffix(1);
  if (recorded.size() > CFileNameDB::kFolderTextMaxUnits) return INDEX_FOLDER_TOO_LONG;
  const fs::path chosen = Canonical(folder);
  for (std::u16string_view own : {lv::kIndexFolderName, lv::kCacheFolderName, kGrepListFolderName}) {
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
      return lv::FormatText(kIndexFolderTooLongMessage, static_cast<int>(CFileNameDB::kFolderTextMaxUnits), folder);
    case INDEX_FOLDER_OK:
      break;
  }
  return {};
}
