// キャッシュファイルの削除 on a cache that holds links out of the program
// folder, a FIFO and an unreadable folder: the cache ends empty, nothing
// outside is touched and nothing blocks. A cache folder that is itself a
// link, a read-only instance and a requested build are refused.
#include "mainwindow/model/cache_clear.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_program_folder.h"

namespace {

namespace fs = std::filesystem;
using lv::test::CTempProgramFolder;

class CacheClearTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lv::test::WriteFile(m_Outside / "kept/sentinel.txt", "outside");
    lv::test::WriteFile(m_Outside / "single.txt", "outside file");
  }

  // A cache holding converted texts, links out, a FIFO and an unreadable
  // folder.
  void MakeHostileCache() {
    lv::test::WriteFile(m_Folder / "_lv_cache/0123456789ABCDEF0123456789ABCDEF", "cached text");
    lv::test::WriteFile(m_Folder / "_lv_cache/sub/nested.txt", "cached");
    fs::create_directory_symlink(m_Outside / "kept", m_Folder / "_lv_cache/link_to_folder");
    fs::create_symlink(m_Outside / "single.txt", m_Folder / "_lv_cache/link_to_file");
    ASSERT_EQ(mkfifo((m_Folder / "_lv_cache/pipe").c_str(), 0600), 0);
    lv::test::WriteFile(m_Folder / "_lv_cache/locked/inside.txt", "x");
    fs::permissions(m_Folder / "_lv_cache/locked", fs::perms::none);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_Folder / "_lv_cache/locked", fs::perms::owner_all, ignored);
  }

  bool OutsideIsIntact() const {
    return lv::test::ReadFile(m_Outside / "kept/sentinel.txt") == "outside" &&
           lv::test::ReadFile(m_Outside / "single.txt") == "outside file";
  }

  // A folder outside the program folder, made first so that the program
  // folder is the second one.
  CTempProgramFolder m_Outside;
  CTempProgramFolder m_Folder;
};

TEST_F(CacheClearTest, LinksFifoAndUnreadableFolder_CacheEmptiedNothingOutsideTouched) {
  MakeHostileCache();
  EXPECT_EQ(ClearCacheFolder(true, false), ECacheClear::Cleared);
  EXPECT_TRUE(OutsideIsIntact());
  ASSERT_TRUE(fs::is_directory(fs::symlink_status(m_Folder / "_lv_cache")));
  for (const auto& entry : fs::directory_iterator(m_Folder / "_lv_cache")) {
    // Only a folder this user cannot list may stay behind.
    EXPECT_EQ(entry.path().filename(), "locked");
    EXPECT_NE(geteuid(), 0u);
  }
}

TEST_F(CacheClearTest, MissingCache_IsCreatedEmpty) {
  EXPECT_EQ(ClearCacheFolder(true, false), ECacheClear::Cleared);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_Folder / "_lv_cache")));
  EXPECT_TRUE(fs::is_empty(m_Folder / "_lv_cache"));
}

TEST_F(CacheClearTest, RefusedCases_TouchNothing) {
  struct CCase {
    const char* m_What;
    bool m_CacheIsLink;
    bool m_HoldsLockFile;
    bool m_BuildRequested;
    ECacheClear m_Expected;
  };
  const CCase cases[] = {
      {"cache folder is a link", true, true, false, ECacheClear::RefusedNotFolder},
      {"read-only instance", false, false, false, ECacheClear::RefusedReadOnly},
      {"build requested", false, true, true, ECacheClear::RefusedBuilding},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    lv::test::RemoveTree(m_Folder / "_lv_cache");
    if (c.m_CacheIsLink) {
      fs::create_directory_symlink(m_Outside / "kept", m_Folder / "_lv_cache");
    } else {
      lv::test::WriteFile(m_Folder / "_lv_cache/0123456789ABCDEF0123456789ABCDEF", "cached text");
    }
    EXPECT_EQ(ClearCacheFolder(c.m_HoldsLockFile, c.m_BuildRequested), c.m_Expected);
    EXPECT_TRUE(OutsideIsIntact());
    if (c.m_CacheIsLink) {
      EXPECT_TRUE(fs::is_symlink(m_Folder / "_lv_cache"));
    } else {
      EXPECT_EQ(lv::test::ReadFile(m_Folder / "_lv_cache/0123456789ABCDEF0123456789ABCDEF"), "cached text");
    }
  }
}

}  // namespace
