// The real file system behind the seam and the shorthands every store uses:
// whole-file replacement under every fault and crash, whole-file reads,
// listings.
#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/utf16.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

using test::CFaultFileSystem;
using test::CTempProgramFolder;

// The names are sorted so that comparisons do not depend on the order the directory lists them in.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int ReplaceWithNew(IFileSystem& fs, const CTempProgramFolder& folder) {
  // The pieces are written one after another, giving "new content".
  return fs.ReplaceFile(Utf8ToUtf16(folder / "f"), {"new ", "content"});
}

TEST(FileSystem, ReplaceFile_WritesThePiecesInOrderAndLeavesNothingElse) {
  CTempProgramFolder folder;
  // The old content is longer than the new, so any leftover tail would show in the result.
  test::WriteFile(folder / "f", "old content that is longer");
  EXPECT_EQ(ReplaceWithNew(RealFileSystem(), folder), 0);
  EXPECT_EQ(test::ReadFile(folder / "f"), "new content");
  // Only "f" must remain, which proves no temporary file is left in the folder.
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"f"});
}

// Every call the replacement makes is failed in turn: the call reports the
// failure, the file under its name is the old one whole (or, once renamed,
// the new one whole), and no temporary file stays behind.
TEST(FileSystem, ReplaceFile_FailingAnyOfItsCalls_KeepsAWholeFileAndNoTemporary) {
  std::vector<CFaultFileSystem::CCall> calls;
  {
    CTempProgramFolder folder;
    test::WriteFile(folder / "f", "old");
    CFaultFileSystem fs;
    fs.RecordCalls();
    // A first, fault-free run records the calls that a successful replacement makes. Each of those
    // calls is then failed in turn in its own run.
    ASSERT_EQ(ReplaceWithNew(fs, folder), 0);
    calls = fs.GetCalls();
  }
  const std::vector<test::CFileFault> faults = test::FaultsForEachCall(calls);
  ASSERT_GE(faults.size(), 7u);
  for (const test::CFileFault& fault : faults) {
    SCOPED_TRACE(test::DescribeFault(fault));
    CTempProgramFolder folder;
    test::WriteFile(folder / "f", "old");
    CFaultFileSystem fs;
    fs.AddFault(fault);
    EXPECT_EQ(ReplaceWithNew(fs, folder), fault.m_Errno);
    // Only the chosen call fails. The replacement makes no retry that fails again.
    EXPECT_EQ(fs.GetFailedCallCount(), 1);
    // The folder sync comes after the rename, so when it fails the new content is already under
    // the name, yet the failure is still reported.
    EXPECT_EQ(test::ReadFile(folder / "f"), fault.m_Kind == EFileCall::SyncFolder ? "new content" : "old");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"f"});
  }
}

TEST(FileSystem, ReplaceFile_CrashAtEachSyncPoint_LeavesTheOldOrTheNewFileWhole) {
  int64_t syncPoints = 0;
  {
    CTempProgramFolder folder;
    CFaultFileSystem fs;
    ASSERT_EQ(ReplaceWithNew(fs, folder), 0);
    syncPoints = fs.GetSyncCount();
  }
  // The two sync points are the temporary file's sync and the folder's sync.
  ASSERT_EQ(syncPoints, 2);
  for (int64_t crashPoint = 0; crashPoint <= syncPoints; ++crashPoint) {
    SCOPED_TRACE(crashPoint);
    CTempProgramFolder folder;
    test::WriteFile(folder / "f", "old");
    CFaultFileSystem fs;
    fs.TrackDurability();
    fs.CrashAfterSync(crashPoint);
    // The replacement itself succeeds, because the crash is applied only afterwards by
    // SimulateCrash.
    ASSERT_EQ(ReplaceWithNew(fs, folder), 0);
    fs.SimulateCrash();
    // Crash points 0 and 1 leave the old file. Only once both syncs have taken effect (point 2)
    // does the new file survive.
    EXPECT_EQ(test::ReadFile(folder / "f"), crashPoint == syncPoints ? "new content" : "old");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"f"});
  }
}

TEST(FileSystem, ReadWholeFile_ReadsAFileWhoseSizeTheSystemDoesNotKnow) {
  std::string bytes;
  // Files under /proc report a size of 0, so the read must go on until end of file instead of
  // trusting the size.
  ASSERT_EQ(RealFileSystem().ReadWholeFile(u"/proc/self/mountinfo", &bytes), 0);
  EXPECT_NE(bytes.find(" - "), std::string::npos);
}

TEST(FileSystem, ReadWholeFile_RefusesAFolderAndReportsAMissingFile) {
  CTempProgramFolder folder;
  std::string bytes = "stale";
  EXPECT_EQ(RealFileSystem().ReadWholeFile(folder.Path16(), &bytes), EISDIR);
  // A failed read leaves the output empty instead of keeping "stale".
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(RealFileSystem().ReadWholeFile(Utf8ToUtf16(folder / "missing"), &bytes), ENOENT);
}

// Each entry's status describes the entry itself, so the link is reported as Link and not as the
// folder it points to.
TEST(FileSystem, ListFolderAt_GivesEachEntryItsOwnStatusAndTheFoldersIdentity) {
  CTempProgramFolder folder;
  test::WriteFile(folder / "d/file", "12345");
  std::filesystem::create_directory(folder / "d/sub");
  std::filesystem::create_symlink(folder / "d/sub", folder / "d/link");
  std::vector<CFolderEntry> entries;
  CFileInfo folderInfo;
  ASSERT_EQ(RealFileSystem().ListFolderAt(Utf8ToUtf16(folder / "d"), &entries, &folderInfo), 0);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.m_Name < b.m_Name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].m_Name, u"file");
  EXPECT_EQ(entries[0].m_Info.m_Kind, EFileKind::File);
  EXPECT_EQ(entries[0].m_Info.m_Size, 5);
  EXPECT_EQ(entries[1].m_Name, u"link");
  EXPECT_EQ(entries[1].m_Info.m_Kind, EFileKind::Link);
  EXPECT_EQ(entries[2].m_Name, u"sub");
  EXPECT_EQ(entries[2].m_Info.m_Kind, EFileKind::Folder);
  struct stat status {};
  ASSERT_EQ(stat((folder / "d").c_str(), &status), 0);
  EXPECT_EQ(folderInfo.m_Inode, status.st_ino);
  EXPECT_EQ(folderInfo.m_Device, status.st_dev);
  // The third argument can be left out. Listing a file fails with ENOTDIR.
  EXPECT_EQ(RealFileSystem().ListFolderAt(Utf8ToUtf16(folder / "d/file"), &entries), ENOTDIR);
}

TEST(FileSystem, RemoveTree_RemovesTheFolderWithItsContentsAndNeverFollowsALink) {
  CTempProgramFolder folder;
  test::WriteFile(folder / "outside/kept", "the user's");
  test::WriteFile(folder / "tree/a/b/file", "x");
  test::WriteFile(folder / "tree/top", "y");
  // A link inside the tree points outside it. Removing the tree must delete the link and keep
  // outside/kept.
  std::filesystem::create_symlink(folder / "outside", folder / "tree/a/link");
  EXPECT_EQ(RealFileSystem().RemoveTree(Utf8ToUtf16(folder / "tree")), 0);
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"outside"});
  EXPECT_EQ(test::ReadFile(folder / "outside/kept"), "the user's");
  // A link named itself goes, not what it points at.
  std::filesystem::create_symlink(folder / "outside", folder / "link");
  EXPECT_EQ(RealFileSystem().RemoveTree(Utf8ToUtf16(folder / "link")), 0);
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"outside"});
  // A missing path is reported as ENOENT.
  EXPECT_EQ(RealFileSystem().RemoveTree(Utf8ToUtf16(folder / "missing")), ENOENT);
}

TEST(FileSystem, ParentFolder_OfEachKindOfPath) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"/a/b/c", u"/a/b"}, {u"/a", u"/"}, {u"name", u"."}, {u"a/b", u"a"}};
  for (const auto& [path, parent] : cases) EXPECT_EQ(ParentFolder(path), parent) << Utf16ToUtf8(path);
}

}  // namespace
}  // namespace lv
