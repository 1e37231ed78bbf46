// A saved buffer on a disk that fails: each call of a save failed in turn,
// and a crash at each sync point of a save and of a later sync of its
// folder. A save that fails says so and stays dirty; the file under the
// buffer's name always loads whole, with the old or the new content.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/utf16.h"
#include "storage/persist_buffer.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CFaultFileSystem;
using lv::test::CFileFault;
using lv::test::CTempProgramFolder;

constexpr char16_t kKey[] = u"table";
constexpr int64_t kNumber = 7;

std::string Content(CPersistBuffer& buffer) {
  CGrowBuffer& data = buffer.m_Data;
  return data.GetByteSize() > 0 ? std::string(reinterpret_cast<const char*>(data.GetBytePtr(0)), data.GetByteSize())
                                : std::string();
}

void SaveOld() {
  CPersistBuffer buffer;
  buffer.Load(kKey, kNumber, 0, CPersistBuffer::FOLDER_INDEX);
  buffer.m_Data.SetBytes("old table", 9);
  buffer.m_Dirty = 1;
  ASSERT_EQ(buffer.Save(), 0);
}

// Loads the saved buffer and gives it new content to save.
void PrepareNew(CPersistBuffer& buffer) {
  buffer.Load(kKey, kNumber, 0, CPersistBuffer::FOLDER_INDEX);
  buffer.m_Data.SetBytes("the new, longer table", 21);
  buffer.m_Dirty = 1;
}

// What a fresh load finds: the content, or "(torn)" when the file did not
// load whole.
std::string LoadedContent() {
  CPersistBuffer buffer;
  if (!buffer.Load(kKey, kNumber, 0, CPersistBuffer::FOLDER_INDEX)) return "(torn)";
  return Content(buffer);
}

size_t FilesInIndexFolder(const CTempProgramFolder& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "_lv_index")) ++count;
  return count;
}

TEST(PersistBufferFaults, SaveWithAnyCallFailed_ReportsItStaysDirtyAndKeepsAWholeFile) {
  std::vector<CFaultFileSystem::CCall> calls;
  {
    CTempProgramFolder folder;
    SaveOld();
    CFaultFileSystem fs;
    lv::CScopedFileSystem scope(fs);
    CPersistBuffer buffer;
    PrepareNew(buffer);
    fs.RecordCalls();
    ASSERT_EQ(buffer.Save(), 0);
    calls = fs.GetCalls();
  }
  const std::vector<CFileFault> faults = lv::test::FaultsForEachCall(calls);
  ASSERT_GE(faults.size(), 7u);
  for (const CFileFault& fault : faults) {
    SCOPED_TRACE(lv::test::DescribeFault(fault));
    CTempProgramFolder folder;
    SaveOld();
    CFaultFileSystem fs;
    fs.AddFault(fault);
    {
      lv::CScopedFileSystem scope(fs);
      CPersistBuffer buffer;
      PrepareNew(buffer);
      EXPECT_EQ(buffer.Save(), -1);
      EXPECT_EQ(buffer.m_Dirty, 1);
      // The buffer would try again when it goes: not in this test.
      buffer.m_Dirty = 0;
    }
    // Only a failed sync of the folder comes after the rename.
    EXPECT_EQ(LoadedContent(), fault.m_Kind == lv::EFileCall::SyncFolder ? "the new, longer table" : "old table");
    EXPECT_EQ(FilesInIndexFolder(folder), 1u);
  }
}

// The folder is synced once more after the save, as the next commit of any
// store in it does. A save that renamed its file into place unsynced left
// the name on an empty file here, which loaded as an empty table.
TEST(PersistBufferFaults, CrashAtEachSyncPointOfASave_LoadsTheOldOrTheNewContentWhole) {
  const auto saveThenSyncFolder = [](const CTempProgramFolder& folder) {
    CPersistBuffer buffer;
    PrepareNew(buffer);
    EXPECT_EQ(buffer.Save(), 0);
    EXPECT_EQ(lv::FileSystem().SyncFolder(lv::Utf8ToUtf16(folder / "_lv_index")), 0);
  };
  int64_t syncPoints = 0;
  {
    CTempProgramFolder folder;
    SaveOld();
    CFaultFileSystem fs;
    lv::CScopedFileSystem scope(fs);
    saveThenSyncFolder(folder);
    syncPoints = fs.GetSyncCount();
  }
  ASSERT_GE(syncPoints, 2);
  for (int64_t crashPoint = 0; crashPoint <= syncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    SaveOld();
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    {
      lv::CScopedFileSystem scope(fs);
      saveThenSyncFolder(folder);
    }
    fs.SimulateCrash();
    const std::string loaded = LoadedContent();
    EXPECT_TRUE(loaded == "old table" || loaded == "the new, longer table") << loaded;
    if (crashPoint == 0) {
      EXPECT_EQ(loaded, "old table");
    }
    if (crashPoint == syncPoints) {
      EXPECT_EQ(loaded, "the new, longer table");
    }
  }
}

}  // namespace
