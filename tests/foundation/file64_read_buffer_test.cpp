// The read-ahead buffer of CFile64: reads through it return the bytes the
// file holds, at every offset and length, also after writes.
#include <gtest/gtest.h>

#include <string>

#include "foundation/file64.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using lv::test::WriteFile;

constexpr uint32_t kReadWrite = CFile64::genericRead | CFile64::genericWrite;
constexpr uint32_t kShareAll = CFile64::fileShareRead | CFile64::fileShareWrite;

std::string ReadAt(CFile64& file, int64_t offset, uint32_t count) {
  std::string bytes(count, '\0');
  bytes.resize(file.ReadAt(offset, bytes.data(), count));
  return bytes;
}

std::string Content(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(File64ReadBuffer, ReadsAtAnyOffsetAndLength_ReturnTheFileBytes) {
  CTempProgramFolder folder;
  const std::string content = Content(1000);
  WriteFile(folder / "data", content);
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(folder / "data"), CFile64::genericRead, kShareAll, CFile64::openExisting));
  file.EnableReadBuffer(100);
  struct Case {
    int64_t offset;
    uint32_t count;
  };
  // In order, inside the block, across its end, back before it, larger than
  // the buffer, across and past the end of the file.
  const Case cases[] = {{0, 10},  {10, 30},   {40, 60},  {95, 10}, {50, 5},   {300, 100}, {300, 250},
                        {420, 1}, {960, 100}, {990, 10}, {999, 5}, {1000, 4}, {2000, 8},  {0, 1000}};
  for (const Case& c : cases) {
    const std::string expected = c.offset >= 1000 ? "" : content.substr(c.offset, c.count);
    EXPECT_EQ(ReadAt(file, c.offset, c.count), expected) << c.offset << "+" << c.count;
  }
}

TEST(File64ReadBuffer, WritesThroughTheFile_AreSeenByLaterReads) {
  CTempProgramFolder folder;
  CFile64 file;
  ASSERT_TRUE(file.Open(lv::Utf8ToUtf16(folder / "data"), kReadWrite, kShareAll, CFile64::createAlways));
  file.EnableReadBuffer(64);
  file.Write("0123456789", 10);
  EXPECT_EQ(ReadAt(file, 2, 4), "2345");
  // Appended behind a block that ended at the end of the file.
  file.Write("abcdef", 6);
  EXPECT_EQ(ReadAt(file, 8, 6), "89abcd");
  // Overwritten inside the buffered block.
  file.Seek(10);
  file.Write("XY", 2);
  EXPECT_EQ(ReadAt(file, 8, 8), "89XYcdef");
  EXPECT_EQ(ReadAt(file, 0, 16), "0123456789XYcdef");
  // Held by the write-behind buffer: seen once it is written out.
  file.EnableWriteBuffer(32);
  file.Seek(16);
  file.Write("ghij", 4);
  EXPECT_EQ(ReadAt(file, 12, 8), "cdef");
  file.FlushWriteBuffer();
  EXPECT_EQ(ReadAt(file, 12, 8), "cdefghij");
}

}  // namespace
