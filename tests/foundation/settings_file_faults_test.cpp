// The settings file on a disk that fails: each call of a save failed in
// turn, and a crash at each sync point of a save. A save that could not
// write says so, and the settings file is always the old one or the new one,
// whole: never cut short, never left empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/settings_file.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::EFileCall;
using lv::test::CFaultFileSystem;
using lv::test::CFileFault;
using lv::test::CTempProgramFolder;

std::string SettingsPath(const CTempProgramFolder& folder) { return folder / "Lumenvale_search.ini"; }

// The settings file with the old search string, written through the real
// file system; its bytes.
std::string SaveOldSettings(const CTempProgramFolder& folder) {
  CSettings settings;
  settings.m_SearchStr = u"old search";
  EXPECT_TRUE(CSettingsFile().Save(settings));
  return lv::test::ReadFile(SettingsPath(folder));
}

bool SaveNewSettings() {
  CSettings settings;
  settings.m_SearchStr = u"new search, longer than the old";
  return CSettingsFile().Save(settings);
}

size_t FilesInProgramFolder(const CTempProgramFolder& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path())) ++count;
  return count;
}

struct CCleanSave {
  std::vector<CFaultFileSystem::CCall> m_Calls;
  int64_t m_SyncPoints = 0;
  std::string m_NewBytes;
};

CCleanSave SaveWithoutFaults() {
  CCleanSave clean;
  CTempProgramFolder folder;
  SaveOldSettings(folder);
  CFaultFileSystem fs;
  fs.RecordCalls();
  {
    lv::CScopedFileSystem scope(fs);
    EXPECT_TRUE(SaveNewSettings());
  }
  clean.m_Calls = fs.GetCalls();
  clean.m_SyncPoints = fs.GetSyncCount();
  clean.m_NewBytes = lv::test::ReadFile(SettingsPath(folder));
  return clean;
}

TEST(SettingsFileFaults, SaveWithAnyCallFailed_ReportsItAndLeavesTheOldOrTheNewFileWhole) {
  const CCleanSave clean = SaveWithoutFaults();
  const std::vector<CFileFault> faults = lv::test::FaultsForEachCall(clean.m_Calls);
  ASSERT_GE(faults.size(), 7u);
  for (const CFileFault& fault : faults) {
    SCOPED_TRACE(lv::test::DescribeFault(fault));
    CTempProgramFolder folder;
    const std::string oldBytes = SaveOldSettings(folder);
    CFaultFileSystem fs;
    fs.AddFault(fault);
    bool saved = false;
    {
      lv::CScopedFileSystem scope(fs);
      saved = SaveNewSettings();
    }
    const std::string bytes = lv::test::ReadFile(SettingsPath(folder));
    // The replacement's own calls: writing, syncing, renaming. A failed read
    // of the old file only means the new one is written from the settings.
    const bool replacementCall = fault.m_Kind == EFileCall::Write || fault.m_Kind == EFileCall::Sync ||
                                 fault.m_Kind == EFileCall::Rename || fault.m_Kind == EFileCall::SyncFolder;
    if (replacementCall) {
      EXPECT_FALSE(saved);
    }
    if (saved) {
      EXPECT_EQ(bytes, clean.m_NewBytes);
    } else if (fault.m_Kind == EFileCall::SyncFolder) {
      EXPECT_EQ(bytes, clean.m_NewBytes);
    } else {
      EXPECT_EQ(bytes, oldBytes);
    }
    EXPECT_EQ(FilesInProgramFolder(folder), 1u);
  }
}

TEST(SettingsFileFaults, CrashAtEachSyncPointOfASave_LeavesTheOldOrTheNewFileWhole) {
  const CCleanSave clean = SaveWithoutFaults();
  ASSERT_EQ(clean.m_SyncPoints, 2);
  for (int64_t crashPoint = 0; crashPoint <= clean.m_SyncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    const std::string oldBytes = SaveOldSettings(folder);
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    {
      lv::CScopedFileSystem scope(fs);
      EXPECT_TRUE(SaveNewSettings());
    }
    fs.SimulateCrash();
    EXPECT_EQ(lv::test::ReadFile(SettingsPath(folder)), crashPoint == clean.m_SyncPoints ? clean.m_NewBytes : oldBytes);
    EXPECT_EQ(FilesInProgramFolder(folder), 1u);
  }
}

}  // namespace
