#include "mainwindow/model/file_list_rewrite.h"

#include <algorithm>
#include <mutex>

#include "foundation/grow_buffer.h"
#include "search/hit_listing.h"

void RewriteFileList(CListingResults& results, int32_t offset, const CGrowBuffer& listedFiles,
                     const std::function<std::u16string(int32_t)>& mappedPathOf) {
  std::lock_guard<std::mutex> lock(results.m_Lock);
  // The listing adds a file to the listed files before its line: the text
  // holds the first m_ListedFileCount of them.
  const int32_t lines = std::min(results.m_ListedFileCount.load(), listedFiles.GetIntCount());
  std::u16string text;
  for (int32_t i = 0; i < lines; ++i) text += FileListLine(mappedPathOf(listedFiles.GetInt(i)), offset);
  results.m_FileListText = std::move(text);
  results.m_FileViewOffset.store(offset);
}
