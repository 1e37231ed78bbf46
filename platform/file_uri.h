// File URIs ("file:///dir/a%20b.txt") of local paths, as a file manager and
// the D-Bus file-manager interface expect them. The path's bytes on disk
// (Utf16ToUtf8, so a name that is not valid UTF-8 keeps its bytes) are
// percent-encoded, so kana, blanks, '#', '?' and '%' survive the trip.
// Used by the launcher and by the drag data of the result lists.
#pragma once

#include <string>
#include <string_view>

namespace lv {

// The file URI of an absolute path: "file://" followed by the path in which
// every byte except ASCII letters, digits, '-', '.', '_', '~' and '/' is
// written as '%' and two upper-case hexadecimal digits.
std::string FileUri(std::u16string_view path);

}  // namespace lv
