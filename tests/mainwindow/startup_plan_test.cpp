/*
 * Checks how PlanStartup turns the command line, whether the lock is held and whether an index
 * exists into one action with its open mode, index operation and exit flags. It also checks how
 * NormalizeCommandLineFolder resolves a folder argument against the start directory.
 */
#include "mainwindow/startup_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

TEST(StartupPlan, EveryCommandLineBranchGivesItsAction) {
  lv::test::CTempProgramFolder folder;
  // Only docs exists on disk, so docs + "/missing" names a folder that does not; the table expects
  // that row to fall back to the wizard.
  std::filesystem::create_directories(folder / "docs");
  const std::u16string docs = folder.Path16() + u"/docs";
  const std::u16string start = folder.Path16();
  // Each row gives the arguments, the lock, the index's presence and then the expected plan. For
  // example, -init without the lock is refused with kIndexOpenFailed, -initC also sets exit after
  // build, and a relative "docs" plans the same as the absolute path.
  struct {
    std::vector<std::u16string> m_Arguments;
    bool m_LockHeld;
    bool m_IndexExists;
    CStartupPlan::EAction m_Action;
    int32_t m_OpenMode;
    int32_t m_Operation;
    bool m_DeleteOnExit;
    bool m_ExitAfterBuild;
  } const cases[] = {
      {{}, true, true, CStartupPlan::OPEN_INDEX, kIndexOpenReadWrite, 0, false, false},
      {{}, false, true, CStartupPlan::OPEN_INDEX, kIndexOpenReadOnly, 0, false, false},
      {{}, true, false, CStartupPlan::START_WIZARD, kIndexOpenReadWrite, 0, true, false},
      {{u"-init", docs}, false, true, CStartupPlan::REFUSE, kIndexOpenFailed, 0, false, false},
      {{u"-init", docs}, true, true, CStartupPlan::POST_INDEX_OPERATION, kIndexOpenReadWrite, 1009, true, false},
      {{u"-initC", docs}, true, false, CStartupPlan::POST_INDEX_OPERATION, kIndexOpenReadWrite, 1009, true, true},
      {{u"-initC", u"docs"}, true, false, CStartupPlan::POST_INDEX_OPERATION, kIndexOpenReadWrite, 1009, true, true},
      {{u"-init", docs + u"/missing"}, true, true, CStartupPlan::START_WIZARD, kIndexOpenReadWrite, 0, true, false},
      {{u"-init"}, true, true, CStartupPlan::START_WIZARD, kIndexOpenReadWrite, 0, true, false},
      {{u"-renew"}, true, true, CStartupPlan::POST_INDEX_OPERATION, kIndexOpenReadWrite, 1008, false, false},
      {{u"-other", docs}, true, true, CStartupPlan::IGNORE_ARGUMENTS, kIndexOpenReadWrite, 0, false, false},
  };
  for (const auto& item : cases) {
    const CStartupPlan plan = PlanStartup(item.m_Arguments, item.m_LockHeld, item.m_IndexExists, start);
    // The first argument, or "(none)", labels each failing expectation so its row can be found.
    const std::string label = item.m_Arguments.empty() ? "(none)" : lv::Utf16ToUtf8(item.m_Arguments[0]);
    EXPECT_EQ(plan.m_Action, item.m_Action) << label;
    EXPECT_EQ(plan.m_OpenMode, item.m_OpenMode) << label;
    EXPECT_EQ(plan.m_IndexOperation, item.m_Operation) << label;
    EXPECT_EQ(plan.m_DeleteIndexOnExit, item.m_DeleteOnExit) << label;
    EXPECT_EQ(plan.m_ExitAfterBuild, item.m_ExitAfterBuild) << label;
  }
  EXPECT_EQ(PlanStartup({u"-init", docs}, false, true, start).m_Message,
            u"ファイルがロックされています。起動オプション-init/-renewは使用できません。");
  // The trailing slash is dropped and the relative folder is resolved against start, giving
  // exactly the docs path.
  EXPECT_EQ(PlanStartup({u"-initC", u"docs/"}, true, true, start).m_IndexFolder, docs);
}

TEST(CommandLineFolder, RelativeFoldersResolveAgainstTheStartDirectoryAndKeepTheRoot) {
  // Doubled trailing slashes are trimmed after joining: "data//" under /home/u gives /home/u/data.
  // A folder of only slashes stays "/", and an empty folder stays empty rather than becoming the
  // start directory.
  EXPECT_EQ(NormalizeCommandLineFolder(u"data//", u"/home/u"), u"/home/u/data");
  EXPECT_EQ(NormalizeCommandLineFolder(u"/abs/x/", u"/home/u"), u"/abs/x");
  EXPECT_EQ(NormalizeCommandLineFolder(u"/", u"/home/u"), u"/");
  EXPECT_EQ(NormalizeCommandLineFolder(u"///", u"/home/u"), u"/");
  EXPECT_EQ(NormalizeCommandLineFolder(u"", u"/home/u"), u"");
}

}  // namespace
