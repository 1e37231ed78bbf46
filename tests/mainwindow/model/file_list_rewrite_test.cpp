/*
 * RewriteFileList rebuilds the file list text from the listed file numbers. It cuts the given
 * number of leading characters from each path PathOf returns and stores that offset. Only the
 * m_ListedFileCount files already written get lines, so file 11 in the buffer adds none.
 */
#include "mainwindow/model/file_list_rewrite.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/grow_buffer.h"
#include "platform/format.h"
#include "search/hit_listing.h"

namespace {

std::u16string PathOf(int32_t file) { return lv::FormatText(u"/root/dir/f%d.txt", file); }

TEST(FileListRewrite, NewOffsetCutsEveryListedFileAndTheLaterLinesFollowIt) {
  CListingResults results;
  results.m_FileListText = FileListLine(PathOf(7), 0) + FileListLine(PathOf(9), 0);
  results.m_ListedFileCount = 2;
  // The listing has taken file 11 and not yet written its line.
  CGrowBuffer listed;
  for (const int32_t file : {7, 9, 11}) listed.AddInt(file);

  // Offset 6 cuts /root/ from /root/dir/f7.txt.
  RewriteFileList(results, 6, listed, PathOf);
  EXPECT_EQ(results.m_FileListText, u"dir/f7.txt\r\ndir/f9.txt\r\n");
  EXPECT_EQ(results.m_FileViewOffset.load(), 6);

  RewriteFileList(results, 100, listed, PathOf);
  EXPECT_EQ(results.m_FileListText, u"\r\n\r\n") << "an offset past a path leaves an empty line";
  RewriteFileList(results, 0, listed, PathOf);
  EXPECT_EQ(results.m_FileListText, u"/root/dir/f7.txt\r\n/root/dir/f9.txt\r\n");
}

}  // namespace
