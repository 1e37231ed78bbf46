/*
 * Checks that the program-folder deletion helpers remove only the named index or cache folder, and
 * only when the second argument is true. Symbolic links inside the tree, and a tree that is itself
 * a link, are removed without touching what they point to. Other names and paths with .. are
 * refused. The files-only variant leaves subfolders, a tree that cannot be fully removed reports
 * what remains, and a missing folder counts as complete.
 */
#include "platform/safe_delete.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/program_folder.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

namespace fs = std::filesystem;

TEST(SafeDelete, DeletesTheIndexTreeButNotWhatItsLinksPointTo) {
  test::CTempProgramFolder folder;
  test::CTempProgramFolder outside;  // restores the program folder in reverse order
  // The program folder is pointed at the first temporary folder, so outside is a place beyond the
  // tree for links to point into.
  OverrideProgramFolderForTest(folder.Path16());
  test::WriteFile(folder / "_lv_index/m_WordDB_Word/header", "h");
  test::WriteFile(folder / "_lv_index/part.tbl", "t");
  test::WriteFile(outside / "precious.txt", "keep");
  fs::create_directories(outside / "precious_dir");
  test::WriteFile(outside / "precious_dir/inner.txt", "keep");
  fs::create_symlink(outside / "precious.txt", folder / "_lv_index/link_to_file");
  fs::create_directory_symlink(outside / "precious_dir", folder / "_lv_index/link_to_dir");

  // Passing true is required: the refusal test shows the same call with false is refused.
  const CDeleteResult result = DeleteProgramFolderTree(kIndexFolderName, true);
  EXPECT_TRUE(result.Complete());
  EXPECT_FALSE(fs::exists(folder / "_lv_index"));
  EXPECT_EQ(test::ReadFile(outside / "precious.txt"), "keep");
  EXPECT_EQ(test::ReadFile(outside / "precious_dir/inner.txt"), "keep");
}

TEST(SafeDelete, IndexFolderThatIsALinkIsRemovedNotFollowed) {
  test::CTempProgramFolder folder;
  test::CTempProgramFolder outside;
  OverrideProgramFolderForTest(folder.Path16());
  test::WriteFile(outside / "data/a.txt", "keep");
  fs::create_directory_symlink(outside / "data", folder / "_lv_cache");
  EXPECT_TRUE(DeleteProgramFolderTree(kCacheFolderName, true).Complete());
  // symlink_status looks at the link itself, whereas exists on the path would follow it to the
  // surviving target and pass even if the link stayed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "_lv_cache")));
  EXPECT_EQ(test::ReadFile(outside / "data/a.txt"), "keep");
}

TEST(SafeDelete, RefusesOtherFoldersAndInstancesWithoutTheLock) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "_lv_index/a", "x");
  test::WriteFile(folder / "other/b", "x");
  // Only the known folder names are accepted: a plain sibling name and one climbing out with ..
  // are both refused, and nothing is deleted.
  EXPECT_TRUE(DeleteProgramFolderTree(u"other", true).m_Refused);
  EXPECT_TRUE(DeleteProgramFolderTree(u"../other", true).m_Refused);
  EXPECT_TRUE(DeleteProgramFolderTree(kIndexFolderName, false).m_Refused);
  EXPECT_TRUE(fs::exists(folder / "_lv_index/a"));
  EXPECT_TRUE(fs::exists(folder / "other/b"));
}

TEST(SafeDelete, FilesOnlyKeepsSubfoldersAndReportsWhatRemains) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "_lv_index/a", "x");
  test::WriteFile(folder / "_lv_index/sub/b", "x");
  EXPECT_TRUE(DeleteProgramFolderFiles(kIndexFolderName, true).Complete());
  EXPECT_FALSE(fs::exists(folder / "_lv_index/a"));
  EXPECT_TRUE(fs::exists(folder / "_lv_index/sub/b"));
  // Root ignores directory permissions, so the undeletable case is tried only for other users.
  if (geteuid() != 0) {
    // Without owner write, b cannot be unlinked from sub, so the tree delete must stop short and
    // list what stayed.
    fs::permissions(folder / "_lv_index/sub", fs::perms::owner_read | fs::perms::owner_exec);
    const CDeleteResult result = DeleteProgramFolderTree(kIndexFolderName, true);
    EXPECT_FALSE(result.Complete());
    EXPECT_FALSE(result.m_Remaining.empty());
    // Write permission is given back so the tree is removable again once the test ends.
    fs::permissions(folder / "_lv_index/sub", fs::perms::owner_all);
  }
}

// A folder that was never created gives a complete result, not a failure.
TEST(SafeDelete, MissingFolderIsNothingToDelete) {
  test::CTempProgramFolder folder;
  EXPECT_TRUE(DeleteProgramFolderTree(kIndexFolderName, true).Complete());
}

}  // namespace
}  // namespace lv
