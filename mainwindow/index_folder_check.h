// Which folders may be indexed. The folder page of the wizard, the index
// operations and the headless -initC build all ask here, so that no build
// ever walks the empty path (the whole file system), a folder that is gone,
// or the program's own index, cache and key-file folders.
#pragma once

#include <string>
#include <string_view>

inline constexpr char16_t kIndexFolderMissingMessage[] = u"インデックスを作成するフォルダが見つかりません。\r\n%s";
inline constexpr char16_t kIndexFolderOwnMessage[] =
    u"lumenvale_searchが使用するフォルダ（_lv_index、_lv_cache、_lv_greplist）はインデックスの対象にできません。"
    u"\r\n%s";
// A folder longer than the file list can record: 更新 and -renew would read
// it back cut short and build another folder.
inline constexpr char16_t kIndexFolderTooLongMessage[] =
    u"フォルダのパスが長過ぎる為（最大%d文字）、インデックスの対象にできません。\r\n%s";
// 更新 and -renew when the folder recorded in the file list is empty or gone.
inline constexpr char16_t kUpdateFolderMissingMessage[] =
    u"インデックスの対象フォルダが記録されていないか、見つからない為、更新できません。\r\n%s\r\n"
    u"インデックスを新規に作成して下さい。";

enum EIndexFolderCheck {
  INDEX_FOLDER_OK = 0,
  INDEX_FOLDER_MISSING,   // empty, relative, or not an existing folder
  INDEX_FOLDER_OWN,       // the program's _lv_index, _lv_cache or _lv_greplist, or a folder inside them
  INDEX_FOLDER_TOO_LONG,  // longer than the file list records (CFileNameDB::kFolderTextMaxUnits)
};

// An absolute path of an existing folder (links followed) that is not one of
// the program's own folders and that the file list can record whole (at most
// CFileNameDB::kFolderTextMaxUnits UTF-16 units, trailing '/' aside).
EIndexFolderCheck CheckIndexFolder(std::u16string_view folder);

// The message for a folder that CheckIndexFolder refuses; empty for a usable one.
std::u16string IndexFolderRefusal(std::u16string_view folder);
