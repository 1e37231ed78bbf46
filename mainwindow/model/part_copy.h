// Copies of large-file parts, so that an editor or another program can open
// the one part that the preview shows. The copy of part k of dir/A.txt keeps
// a readable name, "A.txt_0000k_.txt", in a folder of _lv_cache named by the
// MD5 name of the large file's path: parts of same-named files in different
// folders never share a copy. The copy is written under a temporary name and
// renamed, so a program that holds an older copy keeps reading it whole.
// Used by 編集 and 関連 of the main window.
#pragma once

#include <string>
#include <string_view>

// The message of a part that could not be copied: the part path, then the
// reason.
inline constexpr char16_t kPartCopyFailedMessage[] = u"分割ファイルの一部をコピーできませんでした。\r\n%s\r\n%s";

// The path of the copy of a part: the program folder's _lv_cache, the MD5
// name of the large file's path (lv::MD5NameOfText with 0), and the name of
// the large file, '_', the part number in five digits, '_', then '.' and the
// large file's extension when it has one.
std::u16string PartCopyPath(std::u16string_view filePath, int32_t partNumber);

// The path a program can open for `path`: the path itself unless it is a
// part path (lv::ParsePartPath); for a part, the path of a fresh copy of the
// part's bytes. A part that cannot be read or copied shows
// kPartCopyFailedMessage and gives false: nothing may be opened then.
bool MakePathOpenable(std::u16string_view path, std::u16string* openable);
