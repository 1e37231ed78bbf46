// The files of a folder named by a wildcard pattern, as the batch search
// takes its key files: which entries count as files, their order and how
// the pattern's folder and name part are read.
#include "mainwindow/model/folder_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderFiles, PatternListsTheMatchingFilesOfItsFolderInNameOrder) {
  lv::test::CTempProgramFolder folder;
  const std::string keys = folder.Path() + "/keys";
  for (const char* name : {"b.TXT", "a.txt", "c.md", "sub/inner.txt"}) lv::test::WriteFile(keys + "/" + name, "x\n");
  fs::create_symlink(keys + "/a.txt", keys + "/link.txt");
  fs::create_directory_symlink(keys + "/sub", keys + "/folder-link.txt");
  fs::create_symlink(keys + "/missing", keys + "/dangling.txt");
  const std::u16string base = lv::Utf8ToUtf16(keys);

  struct CCase {
    std::u16string m_Pattern;
    std::vector<std::u16string> m_Names;
  };
  const std::vector<CCase> cases = {
      {base + u"/*", {u"a.txt", u"b.TXT", u"c.md", u"link.txt"}},
      {base + u"//**", {u"a.txt", u"b.TXT", u"c.md", u"link.txt"}},
      {base + u"/*.txt", {u"a.txt", u"b.TXT", u"link.txt"}},
      {base + u"/?.md", {u"c.md"}},
      {base + u"/", {}},
      {base + u"/missing/*", {}},
      {base + u"/a.txt/*", {}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(c.m_Pattern));
    std::vector<std::u16string> files = {u"left over"};
    ListFolderFiles(c.m_Pattern, files);
    std::vector<std::u16string> expected;
    for (const std::u16string& name : c.m_Names) expected.push_back(base + u"/" + name);
    EXPECT_EQ(files, expected);
  }
}

}  // namespace
