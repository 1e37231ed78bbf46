// The record store on a disk that fails: every call of an update (open,
// append, commit, close) failed in turn, a disk that stays full, a rename
// failed at each of its moves, and a crash at each sync point of the commit.
// The store must say so when something failed, and must open sound
// afterwards, holding whole records only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "platform/file_system.h"
#include "storage/record_store.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CFaultFileSystem;
using lv::test::CFileFault;
using lv::test::CTempProgramFolder;

constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;
constexpr uint32_t kReadFlags = CFile64::modeRead | CFile64::shareDenyNone;

const std::vector<std::string> kOldRecords = {"alpha", "", "bravo"};
const std::vector<std::string> kAppended = {"charlie", "delta", "echo"};

std::vector<std::string> NewRecords() {
  std::vector<std::string> records = kOldRecords;
  records.insert(records.end(), kAppended.begin(), kAppended.end());
  return records;
}

// Store "s" holding the old records, committed, through the real file system.
void MakeOldStore() {
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  for (const std::string& record : kOldRecords) store.AddRecord(record.data(), static_cast<int32_t>(record.size()));
  ASSERT_EQ(store.Commit(), 0);
}

// The update under test: open, append, commit, close, as a build does with
// a column of the file list. True when it reported a failure in any way.
bool UpdateStore() {
  try {
    CBaseDB store;
    if (store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES) != CBaseDB::OPEN_OK) return true;
    store.SetKeyOrder(0, 0, 0);
    for (const std::string& record : kAppended) store.AddRecord(record.data(), static_cast<int32_t>(record.size()));
    const bool committed = store.Commit() == 0;
    return store.Close() != 0 || !committed;
  } catch (const lv::CFileError&) {
    return true;
  }
}

// The records of store "s" as the real file system reads it; fails the test
// when the store does not open sound.
std::vector<std::string> ReadStore() {
  CBaseDB store;
  EXPECT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  std::vector<std::string> records;
  CGrowBuffer buffer;
  for (int32_t i = 0; i < store.GetRecordCount(); ++i) {
    const int32_t length = store.GetRecord(buffer, i);
    records.emplace_back(reinterpret_cast<const char*>(buffer.GetBytePtr(0)), length);
  }
  return records;
}

// The old records followed by a prefix of the appended ones: records are
// appended one at a time, and a failed append keeps those before it.
bool IsOldPlusWholeAppends(const std::vector<std::string>& records) {
  const std::vector<std::string> all = NewRecords();
  if (records.size() < kOldRecords.size() || records.size() > all.size()) return false;
  return std::equal(records.begin(), records.end(), all.begin());
}

std::vector<CFaultFileSystem::CCall> CallsOfACleanUpdate(int64_t* syncPoints = nullptr) {
  CTempProgramFolder folder;
  MakeOldStore();
  CFaultFileSystem fs;
  fs.RecordCalls();
  {
    lv::CScopedFileSystem scope(fs);
    EXPECT_FALSE(UpdateStore());
  }
  if (syncPoints) *syncPoints = fs.GetSyncCount();
  return fs.GetCalls();
}

TEST(RecordStoreFaults, UpdateWithAnyCallFailed_ReportsItAndTheStoreOpensWithWholeRecords) {
  const std::vector<CFileFault> faults = lv::test::FaultsForEachCall(CallsOfACleanUpdate());
  ASSERT_GE(faults.size(), 20u);
  for (const CFileFault& fault : faults) {
    SCOPED_TRACE(lv::test::DescribeFault(fault));
    CTempProgramFolder folder;
    MakeOldStore();
    CFaultFileSystem fs;
    fs.AddFault(fault);
    bool failed = false;
    {
      lv::CScopedFileSystem scope(fs);
      failed = UpdateStore();
    }
    ASSERT_EQ(fs.GetFailedCallCount(), 1);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(IsOldPlusWholeAppends(ReadStore()));
  }
}

// From the n-th write on nothing can be written, the header write of the
// store's destructor included: the update reports it, and the header on
// disk is the old one, over the records it counts.
TEST(RecordStoreFaults, DiskFullFromAnyWriteOn_LeavesTheOldHeaderOverWholeRecords) {
  int64_t writes = 0;
  for (const auto& call : CallsOfACleanUpdate()) writes += call.m_Kind == lv::EFileCall::Write ? 1 : 0;
  ASSERT_GE(writes, 7);
  for (int64_t first = 1; first <= writes; ++first) {
    SCOPED_TRACE(first);
    CTempProgramFolder folder;
    MakeOldStore();
    CFaultFileSystem fs;
    fs.AddFault({lv::EFileCall::Write, first, lv::test::kEveryLaterCall, ENOSPC});
    bool failed = false;
    {
      lv::CScopedFileSystem scope(fs);
      failed = UpdateStore();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(ReadStore(), kOldRecords);
  }
}

// A crash right after each sync of the update, the store then opened from
// what the disk kept: the old records or the new ones, never a header that
// counts more than the disk holds.
TEST(RecordStoreFaults, CrashAtEachSyncPointOfACommit_OpensWithTheOldOrTheNewRecords) {
  int64_t syncPoints = 0;
  CallsOfACleanUpdate(&syncPoints);
  ASSERT_EQ(syncPoints, 5);  // offsets, data, sort index, header, folder
  for (int64_t crashPoint = 0; crashPoint <= syncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    MakeOldStore();
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    {
      lv::CScopedFileSystem scope(fs);
      EXPECT_FALSE(UpdateStore());
    }
    fs.SimulateCrash();
    const std::vector<std::string> records = ReadStore();
    if (crashPoint < 4) {
      EXPECT_EQ(records, kOldRecords);
    } else {
      EXPECT_EQ(records, NewRecords());
    }
  }
}

// Each of the four moves of a rename failed in turn: the rename reports it
// and the store opens under its old name with every record.
TEST(RecordStoreFaults, RenameWithAMoveFailed_LeavesTheStoreWholeUnderItsOldName) {
  for (int64_t move = 1; move <= 4; ++move) {
    SCOPED_TRACE(move);
    CTempProgramFolder folder;
    MakeOldStore();
    CFaultFileSystem fs;
    fs.AddFault({lv::EFileCall::Rename, move, 1, EIO});
    {
      lv::CScopedFileSystem scope(fs);
      CBaseDB store;
      ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
      EXPECT_EQ(store.Rename(u"moved"), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "moved"));
    EXPECT_EQ(ReadStore(), kOldRecords);
  }
}

}  // namespace
