// キャッシュファイルの削除 of the option dialog: empties the converted-text
// cache "_lv_cache" through the program's one safe delete
// (platform/safe_delete.h), which never follows a link and never leaves the
// folder, and leaves the folder in place, empty. Only the instance that holds
// the lock file may do it, and not while an index build is requested, since
// the build's readers write cached texts and converter outputs there.
#pragma once

#include <string_view>

// The messages of a refused clear (information icon). The first one also
// refuses the index state browser.
inline constexpr std::u16string_view kReadOnlyInstanceMessage =
    u"他のLumenvale Searchがファイルをロックしている、又はReadOnlyモードの為、実行できません。";
inline constexpr std::u16string_view kCacheClearBuildingMessage = u"インデックス作成中は実行できません。";

enum class ECacheClear {
  Cleared,          // the folder is there and empty, but for what could not be deleted
  RefusedReadOnly,  // another instance holds the lock file
  RefusedBuilding,  // an index build is requested
  RefusedNotFolder  // a link or a file stands in the folder's place
};

// Clears the cache folder of the program folder.
ECacheClear ClearCacheFolder(bool holdsLockFile, bool buildRequested);
