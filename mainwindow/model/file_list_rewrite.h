// The file list 1005 for a new view offset (the spin 1109 beside it): one
// line per file the listing has written, cut by the offset, in listing
// order. The listing appends to the same text meanwhile, so the text and
// the offset change together under the listing's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CGrowBuffer;
struct CListingResults;

// Sets the view offset of `results` to `offset` and rewrites its file-list
// text for it: a line for each of the first files of `listedFiles` (the
// listed file numbers, m_ListedFiles) that the text holds, with the display
// path `mappedPathOf` gives.
void RewriteFileList(CListingResults& results, int32_t offset, const CGrowBuffer& listedFiles,
                     const std::function<std::u16string(int32_t)>& mappedPathOf);
