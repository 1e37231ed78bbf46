// The files a drag of result rows carries: each file once, parts of large
// files (told by the part-path rule, not by a final '>') left out, no drag
// for a selection of parts only, and URIs that read back as the same paths.
#include "mainwindow/model/drop_files.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::Utf16ToUtf8;
using lv::Utf8ToUtf16;

class DropFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.txt", "メモ 1.txt", "#2 report.txt", "big.log", "notes/plain<00001>"}) {
      lv::test::WriteFile(m_Folder / name, "text\n");
    }
    m_Paths = {
        {0, Utf8ToUtf16(m_Folder / "a.txt")},
        {1, Utf8ToUtf16(m_Folder / "メモ 1.txt")},
        {2, Utf8ToUtf16(m_Folder / "#2 report.txt")},
        {3, lv::MakePartPath(Utf8ToUtf16(m_Folder / "big.log"), 1)},
        {4, lv::MakePartPath(Utf8ToUtf16(m_Folder / "big.log"), 2)},
        // Ends like a part, but its parent is a folder: a file of its own.
        {5, Utf8ToUtf16(m_Folder / "notes/plain<00001>")},
    };
  }

  std::vector<std::u16string> Drop(std::vector<int32_t> rows) {
    return MakeDropFiles(rows, [this](int32_t file) { return m_Paths.at(file); });
  }

  lv::test::CTempProgramFolder m_Folder;
  std::map<int32_t, std::u16string> m_Paths;
};

TEST_F(DropFiles, SelectedRows_GiveEachFileOnceWithoutParts) {
  struct CCase {
    std::vector<int32_t> m_Rows;
    std::vector<int32_t> m_Files;
  };
  const CCase cases[] = {
      {{0, 0, 0}, {0}}, {{1, 0, 1, 2, 0}, {1, 0, 2}}, {{3, 0, 4, 1}, {0, 1}}, {{3, 4, 3}, {}}, {{5, 3}, {5}}, {{}, {}},
  };
  for (const CCase& c : cases) {
    std::vector<std::u16string> expected;
    for (const int32_t file : c.m_Files) expected.push_back(m_Paths.at(file));
    EXPECT_EQ(Drop(c.m_Rows), expected) << ::testing::PrintToString(c.m_Rows);
  }
}

TEST_F(DropFiles, UriList_ReadsBackAsThePaths) {
  const std::vector<std::u16string> paths = Drop({0, 1, 2, 5});
  const std::string list = MakeUriList(paths);
  gchar** uris = g_uri_list_extract_uris(list.c_str());
  ASSERT_EQ(g_strv_length(uris), paths.size()) << list;
  for (size_t i = 0; i < paths.size(); ++i) {
    gchar* back = g_filename_from_uri(uris[i], nullptr, nullptr);
    ASSERT_NE(back, nullptr) << uris[i];
    EXPECT_EQ(std::string(back), Utf16ToUtf8(paths[i]));
    g_free(back);
  }
  g_strfreev(uris);
  EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
}

}  // namespace
