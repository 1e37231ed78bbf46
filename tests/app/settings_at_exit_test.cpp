/*
 * Checks what SaveSettingsAtExit writes for each index open mode. A read-only instance keeps the
 * build statistics already in the file but still saves its own search text, a failed open writes
 * nothing, and a read-write instance saves its own statistics. Each test works in its own
 * temporary program folder, so the settings file starts empty.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "foundation/settings_file.h"
#include "mainwindow/program_state.h"
#include "tests/support/temp_program_folder.h"

namespace {

// The writer's file is saved first, so the read-only exit has statistics to keep. The state's
// count of 7 must not replace 1234, yet its search text still reaches the file.
TEST(SettingsAtExit, ReadOnlyInstanceKeepsTheWritersBuildStatistics) {
  lv::test::CTempProgramFolder folder;
  {
    CSettings writer;
    writer.m_LVTotalFileCount = 1234;
    writer.m_StartTime[20] = 1700000000;
    CSettingsFile().Save(writer);
  }
  CProgramState state;
  state.m_IndexOpenMode.store(kIndexOpenReadOnly);
  state.CSettings::m_LVTotalFileCount = 7;
  state.m_SearchStr = u"検索";
  CLumenvale_searchApp::SaveSettingsAtExit(state, false);
  CSettings stored;
  CSettingsFile().Load(stored, SETTINGS_LOAD_FULL);
  EXPECT_EQ(stored.m_LVTotalFileCount.Load(), 1234);
  EXPECT_EQ(stored.m_StartTime[20].Load(), 1700000000);
  EXPECT_EQ(stored.m_SearchStr, u"検索");
}

TEST(SettingsAtExit, FailedOrRefusedOpenLeavesTheFileUntouched) {
  lv::test::CTempProgramFolder folder;
  CProgramState state;
  state.m_IndexOpenMode.store(kIndexOpenFailed);
  CLumenvale_searchApp::SaveSettingsAtExit(state, true);
  // The folder had no settings file, so an empty read shows nothing was saved, even with the
  // lock-file flag passed as true.
  EXPECT_TRUE(lv::test::ReadFile(folder / "Lumenvale_search.ini").empty());
}

TEST(SettingsAtExit, WriterSavesItsOwnStatistics) {
  lv::test::CTempProgramFolder folder;
  CProgramState state;
  state.m_IndexOpenMode.store(kIndexOpenReadWrite);
  state.CSettings::m_LVTotalFileCount = 55;
  CLumenvale_searchApp::SaveSettingsAtExit(state, true);
  CSettings stored;
  CSettingsFile().Load(stored, SETTINGS_LOAD_FULL);
  EXPECT_EQ(stored.m_LVTotalFileCount.Load(), 55);
}

}  // namespace
