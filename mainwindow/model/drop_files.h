// The files that a drag of result rows carries to a file manager or another
// program: each hit file once, in the order of its first selected row, as
// file URIs in the "text/uri-list" form. Parts of large files are left out:
// a part is no file that another program could take. The main window builds
// the drag of its line list from these (copy only, so that nothing moves the
// indexed files away).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The paths to drag for the file numbers of the selected rows (in list
// order): every file number once, at its first row, looked up through
// `pathOfFile` (the stored path mapped as the list reader maps it); a part
// path (lv::ParsePartPath) is left out. Empty: no drag starts.
std::vector<std::u16string> MakeDropFiles(std::span<const int32_t> fileNumbers,
                                          const std::function<std::u16string(int32_t)>& pathOfFile);

// The "text/uri-list" data of the paths (RFC 2483): the file URI of each
// path (lv::FileUri), each followed by CR LF.
std::string MakeUriList(const std::vector<std::u16string>& paths);
