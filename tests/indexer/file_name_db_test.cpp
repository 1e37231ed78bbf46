// The file list: the status words of successive scans (new, changed,
// touched, unchanged, deleted, dead, failed reads tried again, files read
// within the second of their date), files left unread by a stopped build,
// an unreachable root, an empty root while files are indexed and an
// unreadable subfolder changing nothing, times
// from 2038 on and sizes from 2 GiB on, paths that differ in case, the
// columns and the covered folder, and the status cache under writers.
#include "indexer/file_name_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "storage/key_order.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::LatestStatusByPath;
using lv::test::ListFiles;
using lv::test::OpenFileList;
using lv::test::Scan;
using lv::test::WriteFile;
using lv::test::WriteFileAt;

constexpr int64_t kTime = 1700000000;

class FileNameDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char* base = realpath(m_Folder.Path().c_str(), nullptr);
    ASSERT_NE(base, nullptr);
    m_Root = std::string(base) + "/tree";
    std::free(base);
    ASSERT_EQ(OpenFileList(m_List), 0);
  }

  std::string Path(const std::string& name) const { return m_Root + "/" + name; }

  CTempProgramFolder m_Folder;
  std::string m_Root;
  CFileNameDB m_List;
};

TEST_F(FileNameDBTest, Scan_SecondScanAfterChanges_GivesTheExpectedStatusWords) {
  for (const char* name : {"same.txt", "grown.txt", "touched.txt", "deleted.txt"}) {
    WriteFileAt(Path(name), "0123456789", kTime);
  }
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 4);
  for (const auto& file : ListFiles(m_List)) EXPECT_EQ(file.m_Status, FSTAT_NEW) << file.m_Path;
  lv::test::CommitAll(m_List);

  WriteFileAt(Path("grown.txt"), "0123456789 and more", kTime);
  lv::test::SetModificationTime(Path("touched.txt"), kTime + 100);
  ASSERT_EQ(unlink(Path("deleted.txt").c_str()), 0);
  WriteFileAt(Path("added.txt"), "new", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);

  // Old records first (in their first scan's name order), then the new ones.
  const std::vector<lv::test::CListedFile> expected = {
      {Path("deleted.txt"), FSTAT_MISSING | FSTAT_DELETED},
      {Path("grown.txt"), FSTAT_DEAD | FSTAT_RETIRED},
      {Path("same.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},
      {Path("touched.txt"), FSTAT_DEAD | FSTAT_RETIRED},
      {Path("added.txt"), FSTAT_NEW},
      {Path("grown.txt"), FSTAT_UPDATED},
      {Path("touched.txt"), FSTAT_UPDATED},
  };
  EXPECT_EQ(ListFiles(m_List), expected);

  // The third scan buries the missing file; the others keep their numbers.
  lv::test::CommitAll(m_List);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const std::vector<lv::test::CListedFile> third = {
      {Path("deleted.txt"), FSTAT_DEAD | FSTAT_DELETED},      {Path("grown.txt"), FSTAT_DEAD | FSTAT_RETIRED},
      {Path("same.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},    {Path("touched.txt"), FSTAT_DEAD | FSTAT_RETIRED},
      {Path("added.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},   {Path("grown.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},
      {Path("touched.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},
  };
  EXPECT_EQ(ListFiles(m_List), third);

  // A deleted path that comes back is a new file under a new number.
  WriteFileAt(Path("deleted.txt"), "back", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 8);
  EXPECT_EQ(m_List.GetStatus(0), FSTAT_DEAD | FSTAT_DELETED);
  EXPECT_EQ(m_List.GetStatus(7), FSTAT_NEW);
}

TEST_F(FileNameDBTest, Scan_EarlierStatusWords_TurnIntoTheNextScansWords) {
  struct CCase {
    const char* m_Name;
    int32_t m_Before;
    bool m_OnDisk;
    int32_t m_After;
  };
  const CCase cases[] = {
      {"indexed.txt", FSTAT_NEW | FSTAT_INDEXED, true, FSTAT_UNCHANGED | FSTAT_INDEXED},
      {"binary.txt", FSTAT_UPDATED | FSTAT_BINARY, true, FSTAT_UNCHANGED | FSTAT_BINARY},
      {"gone_indexed.txt", FSTAT_UNCHANGED | FSTAT_INDEXED, false, FSTAT_MISSING | FSTAT_DELETED},
      {"missing_back.txt", FSTAT_MISSING | FSTAT_DELETED, true, FSTAT_NEW},  // dead, then new again
      {"missing_still.txt", FSTAT_MISSING | FSTAT_DELETED, false, FSTAT_DEAD | FSTAT_DELETED},
      {"deleted_mark.txt", FSTAT_UNCHANGED | FSTAT_DELETED, true, FSTAT_NEW},
      {"dead.txt", FSTAT_DEAD | FSTAT_RETIRED, false, FSTAT_DEAD | FSTAT_RETIRED},
      // A read that failed is tried again: gone or unreadable then, the file
      // may be back with its date and size.
      {"not_found.txt", FSTAT_NEW | FSTAT_NOT_FOUND, true, FSTAT_UNCHANGED},
      {"read_error.txt", FSTAT_UNCHANGED | FSTAT_READ_ERROR, true, FSTAT_UNCHANGED},
      {"too_large.txt", FSTAT_NEW | FSTAT_FAILED, true, FSTAT_UNCHANGED | FSTAT_FAILED},
  };
  for (const CCase& c : cases) WriteFileAt(Path(c.m_Name), "x", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  std::map<std::string, int32_t> numbers;
  for (int32_t n = 0; n < m_List.GetFileCount(); ++n) {
    std::u16string path;
    m_List.GetName(n, path);
    numbers[lv::Utf16ToUtf8(path)] = n;
  }
  for (const CCase& c : cases) {
    m_List.SetStatus(numbers[Path(c.m_Name)], c.m_Before);
    if (!c.m_OnDisk) {
      ASSERT_EQ(unlink(Path(c.m_Name).c_str()), 0);
    }
  }
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const auto latest = LatestStatusByPath(m_List);
  for (const CCase& c : cases) EXPECT_EQ(latest.at(Path(c.m_Name)), c.m_After) << c.m_Name;
}

// Times are kept in whole seconds: a file read within the second of its
// date (or before its date) may have been rewritten after the read with the
// same size and date, so the scan takes it as changed. Read in a later
// second, any rewrite would have moved its date.
TEST_F(FileNameDBTest, Scan_FileReadNotAfterTheSecondOfItsDate_IsTakenAsChanged) {
  struct CCase {
    const char* m_Name;
    int64_t m_Date;
    int64_t m_ReadTime;  // 0: never read
    bool m_Changed;
  };
  const CCase cases[] = {
      {"never_read.txt", kTime, 0, false},
      {"read_a_second_later.txt", kTime, kTime + 1, false},
      {"read_a_day_later.txt", kTime, kTime + 86400, false},
      {"read_in_its_second.txt", kTime, kTime, true},
      {"read_before_its_date.txt", kTime, kTime - 5, true},
      // Kept modulo 2^32: a read two seconds after 2038-01-19 03:14:07.
      {"read_after_2038.txt", 0x7FFFFFFF, 0x80000001, false},
      {"read_in_its_second_after_2038.txt", 0x80000001, 0x80000001, true},
  };
  for (const CCase& c : cases) WriteFileAt(Path(c.m_Name), "0123456789", c.m_Date);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  lv::test::CommitAll(m_List);
  std::map<std::string, int32_t> numbers;
  for (int32_t n = 0; n < m_List.GetFileCount(); ++n) {
    std::u16string path;
    m_List.GetName(n, path);
    numbers[lv::Utf16ToUtf8(path)] = n;
  }
  for (const CCase& c : cases) {
    if (c.m_ReadTime != 0) m_List.SetMKDate(numbers[Path(c.m_Name)], CFileNameDB::StoredFileTime(c.m_ReadTime));
  }

  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const auto latest = LatestStatusByPath(m_List);
  for (const CCase& c : cases) {
    EXPECT_EQ(m_List.GetStatus(numbers[Path(c.m_Name)]),
              c.m_Changed ? FSTAT_DEAD | FSTAT_RETIRED : FSTAT_UNCHANGED | FSTAT_INDEXED)
        << c.m_Name;
    EXPECT_EQ(latest.at(Path(c.m_Name)), c.m_Changed ? FSTAT_UPDATED : FSTAT_UNCHANGED | FSTAT_INDEXED) << c.m_Name;
  }
}

TEST_F(FileNameDBTest, Scan_BuildStoppedBeforeCommit_FilesStillNeedReading) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("b.txt"), "b", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  lv::test::CommitAll(m_List);
  // b changes; the build that would read its new record is stopped before
  // its commit, so the new record keeps the result "not read".
  WriteFileAt(Path("b.txt"), "b changed", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  WriteFileAt(Path("c.txt"), "c", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);

  const auto latest = LatestStatusByPath(m_List);
  EXPECT_EQ(latest.at(Path("a.txt")), FSTAT_UNCHANGED | FSTAT_INDEXED);
  EXPECT_FALSE(CFileNameDB::NeedsReading(latest.at(Path("a.txt"))));
  // Met unchanged, but never indexed: the next build reads them.
  EXPECT_EQ(latest.at(Path("b.txt")), FSTAT_UNCHANGED);
  EXPECT_TRUE(CFileNameDB::NeedsReading(latest.at(Path("b.txt"))));
  EXPECT_EQ(latest.at(Path("c.txt")), FSTAT_UNCHANGED);
  EXPECT_TRUE(CFileNameDB::NeedsReading(latest.at(Path("c.txt"))));
}

TEST(FileNameDB, NeedsReading_ByResultAndMark) {
  struct CCase {
    int32_t m_Status;
    bool m_Read;
  };
  const CCase cases[] = {
      {FSTAT_NEW, true},
      {FSTAT_UPDATED, true},
      {FSTAT_UNCHANGED, true},
      {FSTAT_UNCHANGED | FSTAT_INDEXED, false},
      {FSTAT_UNCHANGED | FSTAT_BINARY, false},
      {FSTAT_NEW | FSTAT_READ_ERROR, false},
      {FSTAT_MISSING | FSTAT_DELETED, false},
      {FSTAT_DEAD | FSTAT_RETIRED, false},
      {FSTAT_DEAD, false},
      {FSTAT_PENDING, false},
  };
  for (const CCase& c : cases) EXPECT_EQ(CFileNameDB::NeedsReading(c.m_Status), c.m_Read) << c.m_Status;
}

TEST_F(FileNameDBTest, CommitResults_SetsTheResultKeepingTheMark) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("b.txt"), "b", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const int32_t numbers[] = {1};
  m_List.CommitResults(numbers, 1, FSTAT_INDEXED);
  EXPECT_EQ(m_List.GetStatus(0), FSTAT_NEW);
  EXPECT_EQ(m_List.GetStatus(1), FSTAT_NEW | FSTAT_INDEXED);
  EXPECT_EQ(m_List.GetCachedStatus(1), FSTAT_NEW | FSTAT_INDEXED);
}

TEST_F(FileNameDBTest, Scan_UnreachableRoot_ChangesNothingAndSaysSo) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("sub/b.txt"), "b", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  lv::test::CommitAll(m_List);
  const auto before = ListFiles(m_List);
  const std::u16string folderBefore = m_List.GetIndexFolder();

  ASSERT_EQ(rename(m_Root.c_str(), (m_Root + ".away").c_str()), 0);
  lv::test::CRecordingMessageBox boxes;
  EXPECT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_ROOT_UNREACHABLE);
  EXPECT_EQ(ListFiles(m_List), before);
  EXPECT_EQ(m_List.GetIndexFolder(), folderBefore);
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].m_Text.find(lv::Utf8ToUtf16(m_Root)), std::u16string::npos);
  // A second unreachable scan must not bury the files either.
  EXPECT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_ROOT_UNREACHABLE);
  EXPECT_EQ(ListFiles(m_List), before);

  // Back again: every file is met unchanged.
  ASSERT_EQ(rename((m_Root + ".away").c_str(), m_Root.c_str()), 0);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  for (const auto& file : ListFiles(m_List)) EXPECT_EQ(file.m_Status, FSTAT_UNCHANGED | FSTAT_INDEXED);
}

// The mount point of a disk that is not mounted: an empty folder must not
// turn every indexed file missing; a list without indexed files (a new
// index of that folder) scans it as it is.
TEST_F(FileNameDBTest, Scan_EmptyRootWhileFilesAreIndexed_ChangesNothingAndSaysSo) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("sub/b.txt"), "b", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  lv::test::CommitAll(m_List);
  const auto before = ListFiles(m_List);

  std::filesystem::remove_all(m_Root);
  ASSERT_TRUE(std::filesystem::create_directory(m_Root));
  lv::test::CRecordingMessageBox boxes;
  EXPECT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_ROOT_EMPTY);
  EXPECT_EQ(ListFiles(m_List), before);
  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].m_Text, std::u16string(CFileNameDB::kRootEmptyMessage) + u"\n" + lv::Utf8ToUtf16(m_Root));

  m_List.DeleteFiles();
  ASSERT_EQ(OpenFileList(m_List), 0);
  EXPECT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 0);
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

// Runs the scan with an unprivileged effective user when the tests run as
// root, whom no folder permission stops.
class CUnprivilegedScope {
 public:
  CUnprivilegedScope() {
    if (geteuid() == 0) m_Switched = seteuid(kNobody) == 0;
  }
  ~CUnprivilegedScope() {
    if (m_Switched) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  bool Usable() const { return geteuid() != 0; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool m_Switched = false;
};

TEST_F(FileNameDBTest, Scan_UnreadableSubfolder_LeavesItsFilesAsTheyWere) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("locked/b.txt"), "b", kTime);
  WriteFileAt(Path("locked/c.txt"), "c", kTime);
  WriteFileAt(Path("lockedness.txt"), "not below the locked folder", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  lv::test::CommitAll(m_List);
  // c was already missing once: it must stay so, not turn dead.
  m_List.SetStatus(2, FSTAT_MISSING | FSTAT_DELETED);
  ASSERT_EQ(unlink(Path("lockedness.txt").c_str()), 0);
  // The walk's folders must be reachable for the unprivileged user; the
  // list's files stay open from before.
  for (const std::string& folder : {m_Folder.Path(), m_Root}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
  {
    CUnprivilegedScope unprivileged;
    if (!unprivileged.Usable()) GTEST_SKIP() << "no unprivileged user to test with";
    ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  }
  ASSERT_EQ(chmod(Path("locked").c_str(), 0755), 0);
  const std::vector<lv::test::CListedFile> expected = {
      {Path("a.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},
      {Path("locked/b.txt"), FSTAT_NEW | FSTAT_INDEXED},
      {Path("locked/c.txt"), FSTAT_MISSING | FSTAT_DELETED},
      {Path("lockedness.txt"), FSTAT_MISSING | FSTAT_DELETED},
  };
  EXPECT_EQ(ListFiles(m_List), expected);
}

TEST_F(FileNameDBTest, Scan_UnreadableLargeFile_LeavesItsPartsAsTheyWere) {
  WriteFileAt(Path("big.log"), lv::test::MakeLines(lv::test::kTenAndAHalfMiB), kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  ASSERT_EQ(m_List.GetFileCount(), 10);
  lv::test::CommitAll(m_List);
  g_FilePartRegistry.Reset();
  for (const std::string& folder : {m_Folder.Path(), m_Root}) ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(Path("big.log").c_str(), 0), 0);
  {
    CUnprivilegedScope unprivileged;
    if (!unprivileged.Usable()) GTEST_SKIP() << "no unprivileged user to test with";
    ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  }
  g_FilePartRegistry.Reset();
  ASSERT_EQ(m_List.GetFileCount(), 10);
  for (const auto& file : ListFiles(m_List)) EXPECT_EQ(file.m_Status, FSTAT_NEW | FSTAT_INDEXED) << file.m_Path;
}

TEST_F(FileNameDBTest, Scan_TimeFrom2038AndSizeFrom2GiB_StayUnchanged) {
  constexpr int64_t k2039 = 2200000000;  // above 0x7FFFFFFF seconds
  constexpr int64_t kThreeGiB = int64_t{3} << 30;
  WriteFileAt(Path("late.txt"), "late", k2039);
  // An archive is registered whole, however large.
  lv::test::MakeSparseFile(Path("huge.zip"), kThreeGiB);
  lv::test::SetModificationTime(Path("huge.zip"), k2039);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  ASSERT_EQ(m_List.GetFileCount(), 2);
  // The build refreshes the stored information when it reads a file.
  std::u16string path;
  for (int32_t n = 0; n < 2; ++n) EXPECT_TRUE(m_List.RefreshFileInfo(n, path));
  lv::test::CommitAll(m_List);

  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 2);
  for (const auto& file : ListFiles(m_List)) EXPECT_EQ(file.m_Status, FSTAT_UNCHANGED | FSTAT_INDEXED) << file.m_Path;
  // The columns keep 32 bits: the low bits of the time, the clipped size.
  uint8_t bytes[4];
  ASSERT_EQ(m_List.m_FSize.ReadRecord(bytes, 0, 4), 4);
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24, 0x7FFFFFFFu);
  ASSERT_EQ(m_List.m_FDate.ReadRecord(bytes, 1, 4), 4);
  EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24, static_cast<uint32_t>(k2039));
}

TEST(FileNameDB, StoredValues_TimeLow32BitsAndSizeClipped) {
  EXPECT_EQ(CFileNameDB::StoredFileTime(2200000000), static_cast<int32_t>(2200000000u));
  EXPECT_EQ(CFileNameDB::StoredFileTime((int64_t{1} << 32) + 5), 5);
  EXPECT_EQ(CFileNameDB::StoredFileSize(10), 10);
  EXPECT_EQ(CFileNameDB::StoredFileSize(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_EQ(CFileNameDB::StoredFileSize(0x80000000LL), 0x7FFFFFFF);
  EXPECT_EQ(CFileNameDB::StoredFileSize(int64_t{5} << 32), 0x7FFFFFFF);
  EXPECT_EQ(CFileNameDB::StoredFileSize(-1), -1);
}

TEST_F(FileNameDBTest, Scan_PathsDifferingInCase_AreTwoFilesTrackedApart) {
  WriteFileAt(Path("A.txt"), "upper", kTime);
  WriteFileAt(Path("a.txt"), "lower", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  ASSERT_EQ(m_List.GetFileCount(), 2);
  lv::test::CommitAll(m_List);

  WriteFileAt(Path("A.txt"), "upper, changed", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  const std::vector<lv::test::CListedFile> expected = {
      {Path("A.txt"), FSTAT_DEAD | FSTAT_RETIRED},
      {Path("a.txt"), FSTAT_UNCHANGED | FSTAT_INDEXED},
      {Path("A.txt"), FSTAT_UPDATED},
  };
  EXPECT_EQ(ListFiles(m_List), expected);

  // The newest record of each is found again by its exact path.
  lv::test::CommitAll(m_List);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(m_List.GetFileCount(), 3);
  EXPECT_EQ(m_List.GetStatus(1), FSTAT_UNCHANGED | FSTAT_INDEXED);
  EXPECT_EQ(m_List.GetStatus(2), FSTAT_UNCHANGED | FSTAT_INDEXED);
  // The store still compares paths without case, as stored indexes expect.
  EXPECT_EQ(m_List.m_FName.m_Header.m_CompareMode, COMPARE_TEXT_NOCASE);
}

TEST_F(FileNameDBTest, Open_ColumnsAndCoveredFolder_SurviveAReopen) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  ASSERT_EQ(Scan(m_List, m_Root + "/"), CFileNameDB::SCAN_DONE);
  const uint8_t digest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  m_List.SetMD5(0, digest);
  m_List.SetMKDate(0, 1234);
  m_List.SetACode(0, 932);
  m_List.SetBCode(0, 65001);
  EXPECT_EQ(m_List.GetIndexFolder(), lv::Utf8ToUtf16(m_Root));
  for (CBaseDB* column : {&m_List.m_FName, &m_List.m_FDate, &m_List.m_FSize, &m_List.m_FStatus, &m_List.m_MKDate,
                          &m_List.m_ACode, &m_List.m_BCode, &m_List.m_MD5NUMBER}) {
    EXPECT_EQ(column->SaveHeader(), 0);
  }

  CFileNameDB reopened;
  ASSERT_EQ(reopened.Open(lv::test::kFileListName, lv::test::kFileListOpenRead), 0);
  EXPECT_EQ(reopened.GetIndexFolder(), lv::Utf8ToUtf16(m_Root));
  std::u16string path;
  EXPECT_EQ(reopened.GetName(0, path), static_cast<int32_t>(2 * (m_Root.size() + 6)));
  EXPECT_EQ(lv::Utf16ToUtf8(path), Path("a.txt"));
  uint8_t read[16];
  reopened.GetMD5(0, read);
  EXPECT_EQ(std::vector<uint8_t>(read, read + 16), std::vector<uint8_t>(digest, digest + 16));
  EXPECT_EQ(reopened.GetStatus(0), FSTAT_NEW);
  EXPECT_EQ(reopened.GetCachedStatus(0), FSTAT_NEW);
  struct CExpectedOrder {
    CBaseDB* m_Column;
    int32_t m_CompareMode;
    int32_t m_FixedSize;
  };
  const CExpectedOrder orders[] = {
      {&reopened.m_FName, COMPARE_TEXT_NOCASE, 0}, {&reopened.m_FDate, COMPARE_BYTES, 4},
      {&reopened.m_FSize, COMPARE_INT32, 4},       {&reopened.m_FStatus, COMPARE_BYTES, 4},
      {&reopened.m_MKDate, COMPARE_BYTES, 4},      {&reopened.m_ACode, COMPARE_INT32, 4},
      {&reopened.m_BCode, COMPARE_INT32, 4},       {&reopened.m_MD5NUMBER, COMPARE_INT32, 16},
  };
  for (const CExpectedOrder& order : orders) {
    EXPECT_EQ(order.m_Column->m_Header.m_CompareMode, order.m_CompareMode);
    EXPECT_EQ(order.m_Column->m_Header.m_FixedSize, order.m_FixedSize);
    EXPECT_EQ(order.m_Column->GetRecordCount(), 1);
  }
}

TEST(FileNameDB, Open_MissingListReadOnly_Fails) {
  CTempProgramFolder folder;
  CFileNameDB list;
  EXPECT_NE(list.Open(lv::test::kFileListName, lv::test::kFileListOpenRead), 0);
}

TEST(FileNameDB, Open_DamagedLaterColumn_IsReported) {
  CTempProgramFolder folder;
  {
    CFileNameDB list;
    ASSERT_EQ(OpenFileList(list), 0);
    list.SetStatus(0, FSTAT_NEW);
    list.SetStatus(1, FSTAT_NEW);
    ASSERT_EQ(list.m_FStatus.SaveHeader(), 0);
  }
  // The status column's data is cut shorter than its header says.
  ASSERT_EQ(truncate((folder / "_lv_index/m_fileNameDB_FStatus/CBaseDB2.cdb").c_str(), 4), 0);
  CFileNameDB list;
  EXPECT_EQ(list.Open(lv::test::kFileListName, lv::test::kFileListOpenWrite), CBaseDB::OPEN_DAMAGED);
}

TEST_F(FileNameDBTest, GetMD5_FileNeverRead_GivesOnes) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  uint8_t digest[16] = {};
  m_List.GetMD5(0, digest);
  EXPECT_EQ(std::vector<uint8_t>(digest, digest + 16), std::vector<uint8_t>(16, 0x01));
}

TEST_F(FileNameDBTest, RefreshFileInfo_FileGone_WritesNothing) {
  WriteFileAt(Path("a.txt"), "abc", kTime);
  ASSERT_EQ(Scan(m_List, m_Root), CFileNameDB::SCAN_DONE);
  ASSERT_EQ(unlink(Path("a.txt").c_str()), 0);
  std::u16string path;
  EXPECT_FALSE(m_List.RefreshFileInfo(0, path));
  EXPECT_EQ(lv::Utf16ToUtf8(path), Path("a.txt"));
  uint8_t bytes[4];
  ASSERT_EQ(m_List.m_FSize.ReadRecord(bytes, 0, 4), 4);
  EXPECT_EQ(bytes[0], 3);
}

TEST_F(FileNameDBTest, GetCachedStatus_WriteInTheSameSecond_IsSeenAtOnce) {
  m_List.SetStatus(0, FSTAT_NEW);
  EXPECT_EQ(m_List.GetCachedStatus(0), FSTAT_NEW);
  m_List.SetStatus(0, FSTAT_NEW | FSTAT_INDEXED);
  EXPECT_EQ(m_List.GetCachedStatus(0), FSTAT_NEW | FSTAT_INDEXED);
  m_List.SetStatus(1, FSTAT_UPDATED);
  EXPECT_EQ(m_List.GetCachedStatus(1), FSTAT_UPDATED);
  EXPECT_EQ(m_List.GetCachedStatus(2), 0);
}

// The cache is filled a piece of many records at a time: the words on both
// sides of a piece's end, and the records never written (zero), come as
// stored.
TEST_F(FileNameDBTest, GetCachedStatus_ColumnLongerThanOnePiece_IsFilledAsStored) {
  const std::vector<std::pair<int32_t, int32_t>> written = {
      {0, FSTAT_NEW}, {65535, FSTAT_INDEXED}, {65536, FSTAT_UPDATED | FSTAT_INDEXED}, {69999, FSTAT_MISSING | 7}};
  for (const auto& [n, status] : written) m_List.SetStatus(n, status);
  for (const auto& [n, status] : written) EXPECT_EQ(m_List.GetCachedStatus(n), status) << n;
  EXPECT_EQ(m_List.GetCachedStatus(1), 0);
  EXPECT_EQ(m_List.GetCachedStatus(65537), 0);
  EXPECT_EQ(m_List.GetCachedStatus(70000), 0);
}

TEST_F(FileNameDBTest, StatusCache_ConcurrentWritersAndReaders_SeeOnlyWrittenWords) {
  constexpr int32_t kFiles = 2000;
  constexpr int kWriters = 4;
  for (int32_t n = 0; n < kFiles; ++n) m_List.SetStatus(n, FSTAT_NEW);
  std::atomic<int32_t> stray{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer owns the file numbers n with n % kWriters == w, as slots own their ranges.
    threads.emplace_back([&, w] {
      for (int32_t n = w; n < kFiles; n += kWriters) m_List.SetStatus(n, FSTAT_NEW | FSTAT_INDEXED);
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      for (int round = 0; round < 3; ++round) {
        for (int32_t n = 0; n < kFiles; ++n) {
          const int32_t status = m_List.GetCachedStatus(n);
          if (status != FSTAT_NEW && status != (FSTAT_NEW | FSTAT_INDEXED)) stray.fetch_add(1);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(stray.load(), 0);
  for (int32_t n = 0; n < kFiles; ++n) ASSERT_EQ(m_List.GetCachedStatus(n), FSTAT_NEW | FSTAT_INDEXED) << n;
}

TEST_F(FileNameDBTest, Scan_PathBuffer_HoldsTheLastRegisteredPath) {
  WriteFileAt(Path("a.txt"), "a", kTime);
  WriteFileAt(Path("b.txt"), "b", kTime);
  CGrowBuffer buffer;
  ASSERT_EQ(m_List.ScanFolder(lv::Utf8ToUtf16(m_Root), &buffer, 1, u"", u""), CFileNameDB::SCAN_DONE);
  EXPECT_EQ(lv::Utf16ToUtf8(std::u16string(buffer.GetCharPtr(0), buffer.GetLength())), Path("b.txt"));
}

}  // namespace
