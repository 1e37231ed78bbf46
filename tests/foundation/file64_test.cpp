/*
 * Exercises CFile64, a file wrapper over a POSIX descriptor with access, share and creation modes
 * plus framework-style open flags. Its optional write-behind buffer holds bytes in memory until a
 * write does not continue them, they outgrow the capacity, or the file is flushed, closed or
 * destroyed; GetLength includes them, while ReadAt and the size on disk do not. Failures come back
 * as CFileError, filled in through Open's out parameter or thrown. SizeOnDisk uses stat to tell
 * buffered bytes from written ones.
 */
#include "foundation/file64.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::CFileError;
using lv::test::CTempProgramFolder;
using lv::test::ReadFile;
using lv::test::WriteFile;

constexpr uint32_t kReadWrite = CFile64::genericRead | CFile64::genericWrite;
constexpr uint32_t kShareAll = CFile64::fileShareRead | CFile64::fileShareWrite;

int64_t SizeOnDisk(const std::string& path) {
  // Returns -1 when stat fails, so a missing file never matches a real size.
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

TEST(File64, WriteBuffer_AbsorbsTheSeekBeforeEachAppendAndFlushesPastTwiceTheCapacity) {
  CTempProgramFolder folder;
  const std::string path = folder / "data";
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::createAlways));
  file.EnableWriteBuffer(16);

  file.Seek(100);
  file.Write("AAAAAAAAAA", 10);
  // GetLength counts the ten buffered bytes, 110, while nothing is on disk yet.
  EXPECT_EQ(file.GetLength(), 110);
  EXPECT_EQ(SizeOnDisk(path), 0);

  file.Seek(110);
  file.Write("BBBBBBBBBB", 10);
  EXPECT_EQ(file.GetLength(), 120);
  EXPECT_EQ(SizeOnDisk(path), 0);

  // 20 buffered bytes exceed the capacity: they go out before the new ten.
  file.Seek(120);
  file.Write("CCCCCCCCCC", 10);
  EXPECT_EQ(SizeOnDisk(path), 120);
  // After the flush the buffer holds only the ten C bytes, 120 to 130.
  EXPECT_EQ(file.m_BufferStart, 120);
  EXPECT_EQ(file.m_BufferEnd, 130);
  EXPECT_EQ(file.GetLength(), 130);

  file.Close();
  // The skipped first 100 bytes read back as zeros.
  EXPECT_EQ(ReadFile(path),
            std::string(100, '\0') + std::string(10, 'A') + std::string(10, 'B') + std::string(10, 'C'));
}

TEST(File64, WriteBuffer_WriteLargerThanCapacityGoesStraightToTheFileAfterTheBufferedBytes) {
  CTempProgramFolder folder;
  const std::string path = folder / "data";
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::createAlways));
  file.EnableWriteBuffer(16);
  file.Seek(0);
  file.Write("head", 4);
  const std::string large(40, 'x');
  // 40 bytes exceed the capacity of 16: the buffered head goes out first, then the large block
  // directly, so the file holds both without a flush.
  file.Write(large.data(), static_cast<uint32_t>(large.size()));
  EXPECT_EQ(ReadFile(path), "head" + large);
  file.Close();
}

TEST(File64, WriteBuffer_ReadSeesTheFileNotTheBufferedBytes) {
  CTempProgramFolder folder;
  const std::string path = folder / "data";
  WriteFile(path, "old!");
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::openExisting));
  file.EnableWriteBuffer(64);
  file.Seek(0);
  file.Write("new!", 4);
  char bytes[4] = {};
  // ReadAt reads the file itself, so it still sees the old bytes while the new ones sit in the
  // buffer.
  EXPECT_EQ(file.ReadAt(0, bytes, 4), 4u);
  EXPECT_EQ(std::string(bytes, 4), "old!");
  file.Close();
  EXPECT_EQ(ReadFile(path), "new!");
}

TEST(File64, WriteBuffer_SeekAwayFromTheBufferedEndWritesTheBufferFirst) {
  CTempProgramFolder folder;
  const std::string path = folder / "data";
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::createAlways));
  file.EnableWriteBuffer(64);
  file.Seek(0);
  file.Write("0123", 4);
  file.Seek(10);  // not where the buffered bytes end
  file.Write("abcd", 4);
  file.Seek(2);  // back inside the file
  file.Write("XY", 2);
  file.Close();
  // The seek to 10 wrote 0123 out; the gap from 4 to 10 reads as zeros, and XY replaced bytes 2
  // and 3.
  EXPECT_EQ(ReadFile(path), std::string("01XY") + std::string(6, '\0') + "abcd");
}

TEST(File64, Close_WritesTheBufferedBytes) {
  CTempProgramFolder folder;
  const std::string path = folder / "data";
  {
    CFile64 file;
    ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::createAlways));
    file.EnableWriteBuffer(1024);
    file.Seek(0);
    file.Write("kept", 4);
    EXPECT_EQ(SizeOnDisk(path), 0);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.GetFilePath().empty());
  }
  EXPECT_EQ(ReadFile(path), "kept");
  {
    // The destructor does the same for a file nobody closed.
    CFile64 file;
    ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), kReadWrite, kShareAll, CFile64::openExisting));
    file.EnableWriteBuffer(1024);
    file.Seek(4);
    file.Write("more", 4);
  }
  EXPECT_EQ(ReadFile(path), "keptmore");
}

TEST(File64, Open_MissingFileReportsFileNotFoundWithoutThrowing) {
  CTempProgramFolder folder;
  const std::u16string path = lv::Utf8ToUtf16(folder / "missing");
  CFile64 file;
  CFileError error(CFileError::none, 0, u"");
  // With an error out parameter, a failed Open returns false and fills in cause, errno and path.
  EXPECT_FALSE(file.Open(path, CFile64::genericRead, kShareAll, CFile64::openExisting, &error));
  EXPECT_EQ(error.m_Cause, CFileError::fileNotFound);
  EXPECT_EQ(error.m_Errno, ENOENT);
  EXPECT_EQ(error.m_Path, path);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(File64, Open_DescriptorIsCloseOnExec) {
  CTempProgramFolder folder;
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(folder / "f"), kReadWrite, kShareAll, CFile64::createAlways));
  // m_hFile is the raw descriptor; FD_CLOEXEC closes it in any program started through exec.
  EXPECT_NE(fcntl(file.m_hFile, F_GETFD) & FD_CLOEXEC, 0);
}

TEST(File64, OpenWithFlags_MapsTheFrameworkModes) {
  CTempProgramFolder folder;
  const std::string path = folder / "f";
  const std::u16string path16 = lv::Utf8ToUtf16(path);
  CFile64 file;
  EXPECT_FALSE(file.OpenWithFlags(path16, CFile64::modeRead | CFile64::shareDenyNone));
  EXPECT_FALSE(std::filesystem::exists(path));

  WriteFile(path, "content");
  // modeNoTruncate keeps the existing 7 bytes; modeCreate alone below truncates to 0.
  ASSERT_TRUE(file.OpenWithFlags(path16, CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite));
  EXPECT_EQ(file.GetLength(), 7);
  file.Close();

  ASSERT_TRUE(file.OpenWithFlags(path16, CFile64::modeRead));
  // A write to a file opened only for reading throws.
  EXPECT_THROW(file.Write("x", 1), CFileError);
  file.Close();

  ASSERT_TRUE(file.OpenWithFlags(path16, CFile64::modeCreate | CFile64::modeWrite));
  EXPECT_EQ(file.GetLength(), 0);
  file.Close();
}

TEST(File64, ReadSeekAndPosition_FollowTheFilePointer) {
  CTempProgramFolder folder;
  const std::string path = folder / "f";
  WriteFile(path, "0123456789");
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(path), CFile64::genericRead, kShareAll, CFile64::openExisting));
  char bytes[16] = {};
  EXPECT_EQ(file.Read(bytes, 3), 3u);
  EXPECT_EQ(std::string(bytes, 3), "012");
  EXPECT_EQ(file.GetPosition(), 3);
  // For the 10-byte file this call lands at 8, where the next read returns the last two bytes.
  EXPECT_EQ(file.Seek(2, CFile64::end, 0), 8);
  EXPECT_EQ(file.Read(bytes, 16), 2u);  // short at the end of the file
  EXPECT_EQ(std::string(bytes, 2), "89");
  // The read left the pointer at 10; this call lands at 9.
  EXPECT_EQ(file.Seek(1, CFile64::current, 0), 9);
  EXPECT_EQ(file.GetFileName(), u"f");
  // A seek past the end of the file throws.
  EXPECT_THROW(file.Seek(100, CFile64::begin, 0), CFileError);
}

// /dev/full fails every write with ENOSPC: the write-behind buffer's bytes
// cannot go out.
TEST(File64, FailedFlush_IsReportedOnceAndCloseAndDestructorDoNotThrow) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  {
    CFile64 file;
    ASSERT_TRUE(file.Open(u"/dev/full", CFile64::genericWrite, kShareAll, CFile64::openExisting));
    file.EnableWriteBuffer(16);
    file.Seek(0);
    file.Write("lost", 4);
    try {
      file.FlushWriteBuffer();
      ADD_FAILURE() << "the flush did not fail";
    } catch (const CFileError& error) {
      // ENOSPC is reported as diskFull with the file's path.
      EXPECT_EQ(error.m_Cause, CFileError::diskFull);
      EXPECT_EQ(error.m_Path, u"/dev/full");
    }
    // Once the flush failure has been thrown, Close does not throw it again.
    EXPECT_NO_THROW(file.Close());
  }
  {
    CFile64 file;
    ASSERT_TRUE(file.Open(u"/dev/full", CFile64::genericWrite, kShareAll, CFile64::openExisting));
    file.EnableWriteBuffer(16);
    file.Seek(0);
    file.Write("lost", 4);
    // An unreported failure is thrown by Close, yet the descriptor is closed.
    EXPECT_THROW(file.Close(), CFileError);
    EXPECT_FALSE(file.IsOpen());  // the descriptor went all the same
  }
  {
    CFile64 file;
    ASSERT_TRUE(file.Open(u"/dev/full", CFile64::genericWrite, kShareAll, CFile64::openExisting));
    file.EnableWriteBuffer(16);
    file.Seek(0);
    file.Write("lost", 4);
  }  // the destructor's flush fails: no std::terminate
}

}  // namespace
