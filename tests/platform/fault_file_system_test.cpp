// The stand-in file system itself: faults on the chosen calls, counting and
// the call log, and the crash model (what survives a crash at which point).
#include "tests/support/fault_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// Builds a path under the temporary folder and converts it to UTF-16, the form IFileSystem takes.
std::u16string Under(const CTempProgramFolder& folder, const std::string& relative) {
  return Utf8ToUtf16(folder / relative);
}

// Opens with mode 0666. It returns 0 on success or the error number.
int OpenFile(IFileSystem& fs, const std::u16string& path, int flags, int* fd) { return fs.Open(path, flags, 0666, fd); }

// Writes `text` at offset 0 of an open file; the write's result.
int Put(IFileSystem& fs, int fd, std::string_view text) { return fs.WriteAt(fd, text.data(), text.size(), 0); }

TEST(FaultFileSystem, FailsOnlyTheChosenCallsOfAKindWithTheChosenErrno) {
  CTempProgramFolder folder;
  CFaultFileSystem fs;
  // The fault fields are the kind of call, the first call ordinal counted from 1, how many calls
  // fail, and the errno. {Write, 2, 2, ENOSPC} therefore fails write calls 2 and 3, as the results
  // below show.
  fs.AddFault({EFileCall::Write, 2, 2, ENOSPC});
  int fd = -1;
  ASSERT_EQ(OpenFile(fs, Under(folder, "a"), O_WRONLY | O_CREAT, &fd), 0);
  const std::string letters = "abcde";
  std::vector<int> results;
  // Each call writes one byte, at offsets 0 to 4.
  for (int64_t offset = 0; offset < 5; ++offset) results.push_back(fs.WriteAt(fd, &letters[offset], 1, offset));
  EXPECT_EQ(fs.Close(fd), 0);
  EXPECT_EQ(results, (std::vector<int>{0, ENOSPC, ENOSPC, 0, 0}));
  // A failed write writes nothing: the bytes of calls 2 and 3 are a hole.
  EXPECT_EQ(ReadFile(folder / "a"), std::string("a\0\0de", 5));
  // Failed calls are still counted: 5 writes in all, 2 of them failed.
  EXPECT_EQ(fs.GetCallCount(EFileCall::Write), 5);
  EXPECT_EQ(fs.GetCallCount(EFileCall::Open), 1);
  EXPECT_EQ(fs.GetFailedCallCount(), 2);
}

TEST(FaultFileSystem, DiskThatStaysFullFailsEveryLaterCall) {
  CTempProgramFolder folder;
  CFaultFileSystem fs;
  // kEveryLaterCall keeps the fault active from call 3 onward, with no end.
  fs.AddFault({EFileCall::Write, 3, kEveryLaterCall, ENOSPC});
  int fd = -1;
  ASSERT_EQ(OpenFile(fs, Under(folder, "a"), O_WRONLY | O_CREAT, &fd), 0);
  for (int64_t call = 1; call <= 50; ++call) {
    // Writes 1 and 2 succeed, and every write from 3 to 50 fails.
    EXPECT_EQ(fs.WriteAt(fd, "x", 1, call), call < 3 ? 0 : ENOSPC) << call;
  }
  fs.Close(fd);
}

// Each kind of call that changes the disk changes nothing when it fails.
TEST(FaultFileSystem, FailedCallLeavesTheDiskAsItWas) {
  struct CCase {
    EFileCall m_Kind;
    std::function<int(IFileSystem&, const CTempProgramFolder&)> m_Call;
  };
  // Each case fails only the first call of its kind, with EIO. In the Truncate case the Open
  // therefore succeeds and only the truncation fails.
  const CCase cases[] = {
      {EFileCall::Open,
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         int fd = -1;
         // O_TRUNC makes this check also cover that a failed open does not truncate "old".
         const int result = fs.Open(Under(f, "a"), O_WRONLY | O_TRUNC, 0, &fd);
         if (result == 0) fs.Close(fd);
         return result;
       }},
      {EFileCall::Truncate,
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         int fd = -1;
         fs.Open(Under(f, "a"), O_WRONLY, 0, &fd);
         const int result = fs.Truncate(fd, 0);
         fs.Close(fd);
         return result;
       }},
      {EFileCall::Rename,
       [](IFileSystem& fs, const CTempProgramFolder& f) { return fs.Rename(Under(f, "a"), Under(f, "b")); }},
      {EFileCall::Unlink, [](IFileSystem& fs, const CTempProgramFolder& f) { return fs.Unlink(Under(f, "a")); }},
      {EFileCall::MakeFolder,
       [](IFileSystem& fs, const CTempProgramFolder& f) { return fs.MakeFolder(Under(f, "d")); }},
      {EFileCall::RemoveFolder,
       [](IFileSystem& fs, const CTempProgramFolder& f) { return fs.RemoveFolder(Under(f, "e")); }},
  };
  for (const CCase& c : cases) {
    // Each case gets a fresh folder holding "a" and folder "e", so no case sees another's
    // leftovers.
    CTempProgramFolder folder;
    WriteFile(folder / "a", "old");
    std::filesystem::create_directory(folder / "e");
    CFaultFileSystem fs;
    fs.AddFault({c.m_Kind, 1, 1, EIO});
    EXPECT_EQ(c.m_Call(fs, folder), EIO) << FileCallName(c.m_Kind);
    EXPECT_EQ(ReadFile(folder / "a"), "old") << FileCallName(c.m_Kind);
    EXPECT_FALSE(std::filesystem::exists(folder / "b")) << FileCallName(c.m_Kind);
    EXPECT_FALSE(std::filesystem::exists(folder / "d")) << FileCallName(c.m_Kind);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "e")) << FileCallName(c.m_Kind);
  }
}

TEST(FaultFileSystem, FailedCloseHasReleasedTheDescriptor) {
  CTempProgramFolder folder;
  CFaultFileSystem fs;
  fs.AddFault({EFileCall::Close, 1, 1, EIO});
  int fd = -1;
  ASSERT_EQ(OpenFile(fs, Under(folder, "a"), O_WRONLY | O_CREAT, &fd), 0);
  EXPECT_EQ(fs.Close(fd), EIO);
  CFileInfo info;
  // The EBADF from the real file system shows that the number was closed even though Close
  // reported EIO.
  EXPECT_EQ(RealFileSystem().StatOpen(fd, &info), EBADF);
}

TEST(FaultFileSystem, LogNamesEachCallWithItsPathOrdinalAndResult) {
  CTempProgramFolder folder;
  CFaultFileSystem fs;
  // Recording has to be switched on before the calls it should log.
  fs.RecordCalls();
  fs.AddFault({EFileCall::Rename, 1, 1, EXDEV});
  const std::u16string a = Under(folder, "a");
  int fd = -1;
  ASSERT_EQ(OpenFile(fs, a, O_WRONLY | O_CREAT, &fd), 0);
  Put(fs, fd, "x");
  Put(fs, fd, "y");
  fs.Sync(fd, ESync::DataOnly);
  fs.Close(fd);
  fs.Rename(a, Under(folder, "b"));
  fs.SyncFolder(folder.Path16());
  const std::vector<CFaultFileSystem::CCall> calls = fs.GetCalls();
  ASSERT_EQ(calls.size(), 7u);
  const EFileCall kinds[] = {EFileCall::Open,  EFileCall::Write,  EFileCall::Write,     EFileCall::Sync,
                             EFileCall::Close, EFileCall::Rename, EFileCall::SyncFolder};
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].m_Kind, kinds[i]) << i;
  // m_Ordinal counts calls of one kind only, so the second write has ordinal 2 even though it is
  // the third call.
  EXPECT_EQ(calls[2].m_Ordinal, 2);
  EXPECT_EQ(calls[2].m_Path, a);
  // Close logs the path the descriptor was opened with.
  EXPECT_EQ(calls[4].m_Path, a);
  // A failed call is still logged, with the errno it returned.
  EXPECT_EQ(calls[5].m_Result, EXDEV);
  EXPECT_EQ(calls[6].m_Path, folder.Path16());
  // The file's Sync and the SyncFolder together make 2 sync points.
  EXPECT_EQ(fs.GetSyncCount(), 2);
}

TEST(FaultFileSystem, ScopedReplacementServesTheEngineAndIsUndone) {
  CFaultFileSystem fs;
  {
    // While the scope lives, FileSystem() returns fs. When the scope ends, it goes back to the
    // real file system.
    CScopedFileSystem scope(fs);
    EXPECT_EQ(&FileSystem(), &fs);
  }
  EXPECT_EQ(&FileSystem(), &RealFileSystem());
}

// --- The crash model ---

// What a path holds after the crash: nothing, a folder, or a file's bytes.
struct CExpected {
  std::string m_Path;
  enum EWhat { Absent, Folder, File } m_What;
  // Compared only when m_What is File.
  std::string m_Content;
};

struct CCrashCase {
  const char* m_Name;
  // Files present (and durable) before tracking starts; a name ending in
  // '/' is a folder.
  std::vector<std::pair<std::string, std::string>> m_Before;
  std::function<void(IFileSystem&, const CTempProgramFolder&)> m_Action;
  // The number of syncs that take effect before the crash point, counted from the start of
  // tracking. With 1, only the first sync lasts. With 0, none does.
  int64_t m_CrashAfterSync;
  std::vector<CExpected> m_After;
};

// No run reaches this many syncs, so every sync in it takes effect.
constexpr int64_t kNoCrashPoint = std::numeric_limits<int64_t>::max();

// Opens, writes `text` from offset 0, optionally syncs, closes.
void WriteThrough(IFileSystem& fs, const std::u16string& path, int flags, std::string_view text, bool sync) {
  int fd = -1;
  ASSERT_EQ(fs.Open(path, flags, 0666, &fd), 0);
  ASSERT_EQ(Put(fs, fd, text), 0);
  if (sync) {
    ASSERT_EQ(fs.Sync(fd, ESync::DataOnly), 0);
  }
  ASSERT_EQ(fs.Close(fd), 0);
}

TEST(FaultFileSystem, CrashKeepsExactlyWhatWasSynced) {
  constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;
  // In the crash model, file bytes last only once the file is synced, and a name change lasts only
  // once its parent folder is synced. For example, a new file that is named but never synced comes
  // back empty: its name lasts, but its bytes do not.
  const CCrashCase cases[] = {
      {"UnsyncedOverwriteIsLost",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) { WriteThrough(fs, Under(f, "a"), O_WRONLY, "new", false); },
       kNoCrashPoint,
       {{"a", CExpected::File, "old"}}},
      {"SyncedOverwriteIsKept",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) { WriteThrough(fs, Under(f, "a"), O_WRONLY, "new", true); },
       kNoCrashPoint,
       {{"a", CExpected::File, "new"}}},
      {"UnsyncedTruncationIsUndone",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         int fd = -1;
         fs.Open(Under(f, "a"), O_WRONLY | O_TRUNC, 0, &fd);
         fs.Close(fd);
       },
       kNoCrashPoint,
       {{"a", CExpected::File, "old"}}},
      {"NewFileWhoseFolderWasNotSyncedVanishes",
       {},
       [](IFileSystem& fs, const CTempProgramFolder& f) { WriteThrough(fs, Under(f, "b"), kCreate, "x", true); },
       kNoCrashPoint,
       {{"b", CExpected::Absent, ""}}},
      {"NewFileNamedButNeverSyncedComesBackEmpty",
       {},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         WriteThrough(fs, Under(f, "b"), kCreate, "x", false);
         fs.SyncFolder(f.Path16());
       },
       kNoCrashPoint,
       {{"b", CExpected::File, ""}}},
      {"NewFileSyncedAndNamedIsKept",
       {},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         WriteThrough(fs, Under(f, "b"), kCreate, "x", true);
         fs.SyncFolder(f.Path16());
       },
       kNoCrashPoint,
       {{"b", CExpected::File, "x"}}},
      {"RenameOverAFileWithoutFolderSyncIsUndone",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         WriteThrough(fs, Under(f, "t"), kCreate, "new", true);
         fs.Rename(Under(f, "t"), Under(f, "a"));
       },
       kNoCrashPoint,
       {{"a", CExpected::File, "old"}, {"t", CExpected::Absent, ""}}},
      {"RenameMadeDurableOverAnUnsyncedFileLeavesItEmpty",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         WriteThrough(fs, Under(f, "t"), kCreate, "new", false);
         fs.Rename(Under(f, "t"), Under(f, "a"));
         fs.SyncFolder(f.Path16());
       },
       kNoCrashPoint,
       {{"a", CExpected::File, ""}, {"t", CExpected::Absent, ""}}},
      {"RenameOfAnOldFileWithoutFolderSyncPutsItBack",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) { fs.Rename(Under(f, "a"), Under(f, "b")); },
       kNoCrashPoint,
       {{"a", CExpected::File, "old"}, {"b", CExpected::Absent, ""}}},
      {"UnlinkWithoutFolderSyncComesBack",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) { fs.Unlink(Under(f, "a")); },
       kNoCrashPoint,
       {{"a", CExpected::File, "old"}}},
      {"UnlinkWithFolderSyncIsKept",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         fs.Unlink(Under(f, "a"));
         fs.SyncFolder(f.Path16());
       },
       kNoCrashPoint,
       {{"a", CExpected::Absent, ""}}},
      {"FolderWhoseParentWasNotSyncedVanishesWithItsFiles",
       {},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         fs.MakeFolder(Under(f, "d"));
         // Syncing d makes g's name last inside d, but d itself was never named durably in its
         // parent, so all of d is gone.
         WriteThrough(fs, Under(f, "d/g"), kCreate, "x", true);
         fs.SyncFolder(Under(f, "d"));
       },
       kNoCrashPoint,
       {{"d", CExpected::Absent, ""}}},
      {"RemovedFolderComesBackWithItsFiles",
       {{"d/", ""}, {"d/g", "x"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         fs.Unlink(Under(f, "d/g"));
         fs.RemoveFolder(Under(f, "d"));
       },
       kNoCrashPoint,
       {{"d", CExpected::Folder, ""}, {"d/g", CExpected::File, "x"}}},
      {"SyncsAfterTheCrashPointMakeNothingDurable",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         WriteThrough(fs, Under(f, "a"), O_WRONLY, "one", true);
         WriteThrough(fs, Under(f, "a"), O_WRONLY, "two", true);
       },
       1,
       {{"a", CExpected::File, "one"}}},
      {"CrashBeforeTheFirstSyncKeepsTheStart",
       {{"a", "old"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) { WriteThrough(fs, Under(f, "a"), O_WRONLY, "one", true); },
       0,
       {{"a", CExpected::File, "old"}}},
      {"WritesOutsideTheStandInAndUntouchedFilesStay",
       {{"a", "old"}, {"c", "keep"}},
       [](IFileSystem& fs, const CTempProgramFolder& f) {
         // WriteFile goes straight to disk, not through fs, so the crash does not undo it. The
         // unlink of a missing file fails and changes nothing.
         WriteFile(f / "a", "outside");
         fs.Unlink(Under(f, "x-missing"));
       },
       kNoCrashPoint,
       {{"a", CExpected::File, "outside"}, {"c", CExpected::File, "keep"}}},
  };
  for (const CCrashCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    CTempProgramFolder folder;
    // These paths are created before tracking starts, so they form the durable state a crash
    // returns to.
    for (const auto& [path, content] : c.m_Before) {
      if (path.back() == '/') {
        std::filesystem::create_directories(folder / path);
      } else {
        WriteFile(folder / path, content);
      }
    }
    CFaultFileSystem fs;
    // Tracking and the crash point are set before the action, so the model records the starting
    // disk and counts every sync the action makes.
    fs.TrackDurability();
    fs.CrashAfterSync(c.m_CrashAfterSync);
    c.m_Action(fs, folder);
    // Puts the disk back to what had lasted at the crash point.
    fs.SimulateCrash();
    for (const CExpected& expected : c.m_After) {
      const std::string path = folder / expected.m_Path;
      switch (expected.m_What) {
        case CExpected::Absent:
          EXPECT_FALSE(std::filesystem::exists(path)) << expected.m_Path;
          break;
        case CExpected::Folder:
          EXPECT_TRUE(std::filesystem::is_directory(path)) << expected.m_Path;
          break;
        case CExpected::File:
          EXPECT_TRUE(std::filesystem::is_regular_file(path)) << expected.m_Path;
          EXPECT_EQ(ReadFile(path), expected.m_Content) << expected.m_Path;
          break;
      }
    }
    // Restoring leaves nothing of its own behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      // Fails if any name anywhere under the folder contains ".crash-restore".
      EXPECT_EQ(entry.path().string().find(".crash-restore"), std::string::npos) << entry.path();
    }
  }
}

// After a crash the model starts again from the restored disk.
TEST(FaultFileSystem, SecondCrashGoesBackToWhatTheFirstLeft) {
  CTempProgramFolder folder;
  WriteFile(folder / "a", "old");
  CFaultFileSystem fs;
  fs.TrackDurability();
  WriteThrough(fs, Under(folder, "a"), O_WRONLY, "one", true);
  WriteThrough(fs, Under(folder, "a"), O_WRONLY, "two", false);
  // "one" was synced and "two" was not, so the first crash leaves "one".
  fs.SimulateCrash();
  ASSERT_EQ(ReadFile(folder / "a"), "one");
  WriteThrough(fs, Under(folder, "a"), O_WRONLY, "six", false);
  fs.Unlink(Under(folder, "a"));
  // The restored "one" is now the durable baseline. "six" was never synced and the unlink was
  // never folder-synced, so this crash goes back to "one" again.
  fs.SimulateCrash();
  EXPECT_EQ(ReadFile(folder / "a"), "one");
}

// The build reads and writes from many threads at once through one
// stand-in: every call is counted and the model stays whole.
TEST(FaultFileSystemConcurrent, ThreadsWritingFilesOfTheirOwnAreCountedAndKeptAsSynced) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 20;
  CTempProgramFolder folder;
  CFaultFileSystem fs;
  fs.TrackDurability();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread writes and reads its own file f0 to f7, so the threads share only fs.
    threads.emplace_back([&fs, &folder, t] {
      int fd = -1;
      ASSERT_EQ(fs.Open(Under(folder, "f" + std::to_string(t)), O_RDWR | O_CREAT, 0666, &fd), 0);
      for (int w = 0; w < kWrites; ++w) {
        const char byte = static_cast<char>('a' + t);
        fs.WriteAt(fd, &byte, 1, w);
        // The sync comes after byte 10 is written, so 11 bytes (offsets 0 to 10) last. That is
        // kWrites / 2 + 1.
        if (w == kWrites / 2) fs.Sync(fd, ESync::DataOnly);
        char back = 0;
        size_t done = 0;
        fs.ReadAt(fd, &back, 1, w, &done);
      }
      fs.Close(fd);
      // Syncing the folder after the close makes each new file's name last, so the file survives
      // the crash.
      fs.SyncFolder(folder.Path16());
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 8 threads times 20 writes gives 160 writes, and the same number of reads.
  EXPECT_EQ(fs.GetCallCount(EFileCall::Write), kThreads * kWrites);
  EXPECT_EQ(fs.GetCallCount(EFileCall::Read), kThreads * kWrites);
  fs.SimulateCrash();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(ReadFile(folder / ("f" + std::to_string(t))), std::string(kWrites / 2 + 1, static_cast<char>('a' + t)));
  }
}

}  // namespace
}  // namespace lv::test
