// Parts of large files reach an editor as copies of their own: same-named
// large files in different folders get different copies, each holding its
// own part's bytes, and a part that cannot be copied is told and opens
// nothing.
#include "mainwindow/model/part_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/md5.h"
#include "mainwindow/model/open_hit.h"
#include "platform/format.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::Utf16ToUtf8;
using lv::Utf8ToUtf16;

// The part number used by the tests. It shows up zero-padded in copy names, as in
// A.txt_00003_.txt.
constexpr int32_t kPartNumber = 3;

// A text of four parts and a bit (parts are cut at line ends after each
// MiB), whose lines name the file they belong to.
std::string LargeText(const std::string& tag) {
  std::string text;
  // Whole lines are appended until the text reaches 4,501,504 bytes (4 MiB plus 300 KiB), so the
  // text ends on a line end. The tests rely on part 3 lying inside this text and part 40 lying
  // past its end. The tag on each line makes the bytes of different files differ.
  for (int line = 0; text.size() < 4 * 1024 * 1024 + 300 * 1024; ++line) {
    text += tag + " line " + std::to_string(line) + " of a large file, long enough to fill the parts\n";
  }
  return text;
}

// Where the part lies in its large file, as the part registry cut it.
std::pair<size_t, size_t> PartBounds(std::u16string_view partPath) {
  // The part is opened through the global registry only to read the byte range it was cut at. If
  // the part cannot be opened, {0, 0} comes back, and the size and byte checks below then fail.
  std::unique_ptr<CFilePart> part = g_FilePartRegistry.OpenPart(partPath, 0);
  if (!part) return {0, 0};
  const std::pair<size_t, size_t> bounds(part->m_PartStart, part->m_PartEnd);
  g_FilePartRegistry.ClosePart(std::move(part));
  return bounds;
}

class PartCopy : public ::testing::Test {
 protected:
  // g_FilePartRegistry is global, so it is reset after each test to keep its state from reaching
  // the next one.
  void TearDown() override { g_FilePartRegistry.Reset(); }

  // Writes the large file and returns its part path.
  std::u16string MakeLargeFile(const std::string& folder, const std::string& tag, std::string* text) {
    *text = LargeText(tag);
    const std::string path = m_Folder / (folder + "/A.txt");
    lv::test::WriteFile(path, *text);
    // Only the whole large file is written to disk. The returned path names part kPartNumber of
    // it.
    return lv::MakePartPath(Utf8ToUtf16(path), kPartNumber);
  }

  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  lv::test::CRecordingLauncher m_Launcher;
};

TEST_F(PartCopy, PartOfSameNamedFilesInTwoFolders_GivesTwoCopiesOfEachPartsBytes) {
  std::string textX;
  std::string textY;
  const std::u16string partX = MakeLargeFile("x", "xxx", &textX);
  const std::u16string partY = MakeLargeFile("y", "yyy", &textY);

  OpenInEditor(u"ed -n%L %P", partX, 7, 1, m_Launcher.Launcher());
  OpenInEditor(u"ed -n%L %P", partY, 7, 1, m_Launcher.Launcher());

  const auto requests = m_Launcher.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // In "ed -n%L %P" the %P comes last, so the copy's path is the last argument of each request.
  const std::u16string copyX = requests[0].m_Arguments.back();
  const std::u16string copyY = requests[1].m_Arguments.back();
  EXPECT_NE(copyX, copyY);
  const std::u16string cache = m_Folder.Path16() + u"/_lv_cache/";
  // The copy folder is named by the MD5 of the large file's full path, which keeps x/A.txt and
  // y/A.txt apart. The copy is named after the file, then _00003_, then the file's extension
  // again.
  EXPECT_EQ(copyX, cache + lv::MD5NameOfText(Utf8ToUtf16(m_Folder / "x/A.txt"), 0) + u"/A.txt_00003_.txt");
  EXPECT_EQ(copyY, cache + lv::MD5NameOfText(Utf8ToUtf16(m_Folder / "y/A.txt"), 0) + u"/A.txt_00003_.txt");
  struct CCopy {
    std::u16string m_Path;
    const std::string* m_pText;
    std::pair<size_t, size_t> m_Part;
  };
  // Each copy's size and bytes must equal the [start, end) slice of its own file's text. Comparing
  // against its own text shows the two copies were not mixed up.
  for (const CCopy& copy : {CCopy{copyX, &textX, PartBounds(partX)}, CCopy{copyY, &textY, PartBounds(partY)}}) {
    const std::string bytes = lv::test::ReadFile(Utf16ToUtf8(copy.m_Path));
    EXPECT_EQ(bytes.size(), copy.m_Part.second - copy.m_Part.first);
    EXPECT_TRUE(bytes == copy.m_pText->substr(copy.m_Part.first, copy.m_Part.second - copy.m_Part.first))
        << Utf16ToUtf8(copy.m_Path);
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
  // Nothing is left under a temporary name.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Folder / "_lv_cache")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST_F(PartCopy, PartOfAFileWithoutExtension_KeepsItsName) {
  const std::string path = m_Folder / "logs/server";
  lv::test::WriteFile(path, LargeText("s"));
  // A name without an extension ends in the padded part number and its underscores, with nothing
  // after them.
  EXPECT_EQ(PartCopyPath(Utf8ToUtf16(path), 12),
            m_Folder.Path16() + u"/_lv_cache/" + lv::MD5NameOfText(Utf8ToUtf16(path), 0) + u"/server_00012_");
}

TEST_F(PartCopy, CopyThatCannotBeWritten_ShowsAMessageAndStartsNothing) {
  std::string text;
  MakeLargeFile("x", "xxx", &text);
  // This is the same folder the first test's copy lands in, so the cases below can block it.
  const std::string copyFolder =
      m_Folder / ("_lv_cache/" + Utf16ToUtf8(lv::MD5NameOfText(Utf8ToUtf16(m_Folder / "x/A.txt"), 0)));
  struct CCase {
    const char* m_What;
    int32_t m_PartNumber;
    std::function<void()> m_Break;
  };
  // The three ways to fail are a file where the copy folder belongs, a non-empty folder where the
  // copy file belongs, and a part number beyond the text's end.
  const CCase cases[] = {
      {"the copy's folder is a file", kPartNumber, [&] { lv::test::WriteFile(copyFolder, "in the way"); }},
      {"the copy's name is a folder with a file in it", kPartNumber,
       [&] { lv::test::WriteFile(copyFolder + "/A.txt_00003_.txt/held", "in the way"); }},
      {"the part is past the end of the file", 40, [] {}},
  };
  for (const CCase& c : cases) {
    // The cache is cleared before each case, so an obstacle from the previous case does not affect
    // this one.
    lv::test::RemoveTree(m_Folder / "_lv_cache");
    c.m_Break();
    const std::u16string path = lv::MakePartPath(Utf8ToUtf16(m_Folder / "x/A.txt"), c.m_PartNumber);
    const size_t before = m_Boxes.Shown().size();
    OpenInEditor(u"ed %P", path, 1, 1, m_Launcher.Launcher());
    OpenWithAssociatedApplication(path, false, m_Launcher.Launcher());
    const auto shown = m_Boxes.Shown();
    // The editor call and the associated-application call each show one box, hence before + 2.
    ASSERT_EQ(shown.size(), before + 2) << c.m_What;
    // The box text must start with the fixed lead and the part path, and the next check requires a
    // reason after them.
    const std::u16string prefix = lv::FormatText(u"分割ファイルの一部をコピーできませんでした。\r\n%s\r\n", path);
    EXPECT_EQ(shown.back().m_Text.substr(0, prefix.size()), prefix) << c.m_What;
    EXPECT_GT(shown.back().m_Text.size(), prefix.size()) << c.m_What;
    EXPECT_TRUE(m_Launcher.Requests().empty()) << c.m_What;
    if (std::filesystem::is_directory(copyFolder)) {
      for (const auto& entry : std::filesystem::directory_iterator(copyFolder)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << c.m_What;
      }
    }
  }
}

TEST_F(PartCopy, PathEndingLikeAPartWhoseParentIsAFolder_OpensAsItIs) {
  // The name ends in <00003>, but its parent "notes" is a real folder, so the path is opened as
  // given and no _lv_cache folder is created.
  const std::string path = m_Folder / "notes/notes<00003>";
  lv::test::WriteFile(path, "a file whose name ends like a part\n");
  OpenWithAssociatedApplication(Utf8ToUtf16(path), false, m_Launcher.Launcher());
  ASSERT_EQ(m_Launcher.Requests().size(), 1u);
  EXPECT_EQ(m_Launcher.Requests()[0].m_Arguments, std::vector<std::u16string>{Utf8ToUtf16(path)});
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "_lv_cache"));
}

}  // namespace
