/*
 * Checks path classification, program-folder setup and joining names below that folder.
 * GetPathKind runs over a table of files, folders, trailing slashes, dot entries and missing
 * paths. InitProgramFolder is expected to take the folder from /proc/self/exe rather than from its
 * first argument, make it current and remember where the process started. ProgramPath joins a name
 * below the folder that CTempProgramFolder sets.
 */
#include "platform/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

TEST(GetPathKind, TellsFilesFoldersDotsAndMissingPaths) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "file.txt", "x");
  std::filesystem::create_directories(folder / "sub");
  const std::u16string base = folder.Path16();
  struct {
    std::u16string m_Path;
    EPathKind m_Kind;
  } const cases[] = {
      {base + u"/file.txt", PATH_FILE},
      {base + u"/sub", PATH_FOLDER},
      {base + u"/sub/", PATH_FOLDER},
      {u"/", PATH_FOLDER},
      {base + u"/missing", PATH_MISSING},
      {u"", PATH_MISSING},
      {base + u"/sub/.", PATH_DOTS},
      {base + u"/sub/..", PATH_DOTS},
      {u".", PATH_DOTS},
  };
  // The streamed UTF-8 path names the failing row, since several rows expect the same kind.
  for (const auto& item : cases) EXPECT_EQ(GetPathKind(item.m_Path), item.m_Kind) << Utf16ToUtf8(item.m_Path);
}

TEST(ProgramFolder, IsTheFolderOfTheExecutableAndBecomesCurrent) {
  // The previous folder and the start directory are read before InitProgramFolder changes both.
  const std::u16string previous = ProgramFolder();
  const std::string startedIn = std::filesystem::current_path().string();
  ASSERT_TRUE(InitProgramFolder("anything", nullptr));
  const std::string expected = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(Utf16ToUtf8(ProgramFolder()), expected);
  EXPECT_EQ(std::filesystem::current_path().string(), expected);
  EXPECT_EQ(Utf16ToUtf8(StartDirectory()), startedIn);
  // An 8-unit buffer holds 7 units plus the terminator, so GetProgramFolder must cut the path to
  // its first 7 units.
  char16_t small[8];
  GetProgramFolder(small, 8);
  EXPECT_EQ(std::u16string(small), ProgramFolder().substr(0, 7));
  // Going back to the start directory and restoring the previous folder keep later tests from
  // seeing this test's state.
  EXPECT_EQ(chdir(startedIn.c_str()), 0);
  OverrideProgramFolderForTest(previous);
}

TEST(ProgramPath, JoinsBelowTheProgramFolder) {
  test::CTempProgramFolder folder;
  EXPECT_EQ(ProgramPath(u"_lv_index"), folder.Path16() + u"/_lv_index");
}

}  // namespace
}  // namespace lv
