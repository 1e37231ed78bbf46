/*
 * Tests a buffer of bytes that is saved to, and loaded from, a file named from its key and number.
 * The file is placed in the cache folder or the index folder. Save writes the content followed by
 * a four-byte trailer. Load accepts a file only when that trailer closes it, and otherwise leaves
 * the data empty. A failed save returns -1 and keeps the buffer dirty. A dirty buffer is written
 * back when it is destroyed or removed from a list.
 */
#include "storage/persist_buffer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/md5.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

// Four 0xFF bytes that Save appends after the content; a file counts as whole only when it ends
// with them.
const std::string kTrailer("\xFF\xFF\xFF\xFF", 4);

// Gives the path a FOLDER_CACHE buffer uses for this key and number, so a test can read or plant
// the file directly.
std::string CachePath(const CTempProgramFolder& folder, std::u16string_view key, int64_t number) {
  return folder / ("_lv_cache/" + lv::Utf16ToUtf8(lv::MD5NameOfText(key, number)));
}

TEST(PersistBuffer, SavedContentIsReadBackWithTheTrailerOnDisk) {
  CTempProgramFolder folder;
  {
    CPersistBuffer buffer;
    // With no file yet, Load returns false and the data stays empty, yet the buffer can still be
    // saved.
    EXPECT_FALSE(buffer.Load(u"table", 5, 0, CPersistBuffer::FOLDER_CACHE));
    EXPECT_EQ(buffer.m_Data.GetByteSize(), 0);
    buffer.m_Data.AppendBytes("content", 7);
    buffer.m_Dirty = 1;
    EXPECT_EQ(buffer.Save(), 0);
    EXPECT_EQ(buffer.m_Dirty, 0);
  }
  EXPECT_EQ(lv::test::ReadFile(CachePath(folder, u"table", 5)), "content" + kTrailer);
  CPersistBuffer reread;
  EXPECT_TRUE(reread.Load(u"table", 5, 0, CPersistBuffer::FOLDER_CACHE));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reread.m_Data.GetBytePtr(0)), reread.m_Data.GetByteSize()),
            "content");
}

TEST(PersistBuffer, IncompleteFilesLoadAsEmpty) {
  const std::string cases[] = {
      "",                                      // empty file
      kTrailer,                                // trailer alone: not longer than 4 bytes
      "abc",                                   // shorter than a trailer
      "content\xFF\xFF\xFF",                   // torn before the last trailer byte
      std::string("content\xFF\xFF\xFF\xFE"),  // wrong trailer
  };
  // Each case gets a fresh folder, so no earlier case's file is found under the same name.
  for (const std::string& bytes : cases) {
    CTempProgramFolder folder;
    lv::test::WriteFile(CachePath(folder, u"torn", 1), bytes);
    CPersistBuffer buffer;
    EXPECT_FALSE(buffer.Load(u"torn", 1, 0, CPersistBuffer::FOLDER_CACHE)) << bytes.size();
    EXPECT_EQ(buffer.m_Data.GetByteSize(), 0) << bytes.size();
  }
}

TEST(PersistBuffer, NameDependsOnTheSumOfTheTwoNumbersAndTheFolderFlag) {
  CTempProgramFolder folder;
  CPersistBuffer first;
  CPersistBuffer second;
  CPersistBuffer index;
  // The two numbers are summed before naming, so 161 + 161 names the same file as 322 + 0; the
  // folder flag changes only the directory.
  first.Load(u"K", 161, 161, CPersistBuffer::FOLDER_CACHE);
  second.Load(u"K", 322, 0, CPersistBuffer::FOLDER_CACHE);
  index.Load(u"K", 322, 0, CPersistBuffer::FOLDER_INDEX);
  EXPECT_EQ(first.m_Path, second.m_Path);
  EXPECT_EQ(lv::Utf16ToUtf8(first.m_Path), CachePath(folder, u"K", 322));
  EXPECT_EQ(lv::Utf16ToUtf8(index.m_Path), folder / ("_lv_index/" + lv::Utf16ToUtf8(lv::MD5NameOfText(u"K", 322))));
  EXPECT_EQ(std::u16string(first.m_HashName, CPersistBuffer::kHashNameLength), lv::MD5NameOfText(u"K", 322));
}

TEST(PersistBuffer, FailedSaveKeepsTheBufferDirtyAndTheOldFileWhole) {
  CTempProgramFolder folder;
  CPersistBuffer buffer;
  buffer.Load(u"table", 0, 0, CPersistBuffer::FOLDER_INDEX);
  buffer.m_Data.AppendBytes("old", 3);
  buffer.m_Dirty = 1;
  ASSERT_EQ(buffer.Save(), 0);

  // A folder standing where the file must go makes the write fail.
  const std::string path = lv::Utf16ToUtf8(buffer.m_Path);
  lv::test::RemoveTree(path);
  lv::test::WriteFile(path + "/blocker", "x");
  buffer.m_Data.AppendBytes("new", 3);
  buffer.m_Dirty = 1;
  EXPECT_EQ(buffer.Save(), -1);
  EXPECT_EQ(buffer.m_Dirty, 1);
  // One entry shows the failed Save removed its temporary file and left only the old one.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder / "_lv_index")) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file was left behind";

  // With the blocker gone, the retry writes the data kept in memory, so both appends come out as
  // "oldnew".
  lv::test::RemoveTree(path);
  EXPECT_EQ(buffer.Save(), 0);
  EXPECT_EQ(buffer.m_Dirty, 0);
  EXPECT_EQ(lv::test::ReadFile(path), "oldnew" + kTrailer);
}

TEST(PersistBuffer, SaveIntoAMissingFolderFailsUntilTheFolderIsBack) {
  CTempProgramFolder folder;
  CPersistBuffer buffer;
  buffer.Load(u"table", 0, 0, CPersistBuffer::FOLDER_CACHE);
  // Removing the folder after Load makes Save fail, and the failure repeats until the folder is
  // created again.
  lv::test::RemoveTree(folder / "_lv_cache");
  buffer.m_Data.AppendBytes("data", 4);
  buffer.m_Dirty = 1;
  EXPECT_EQ(buffer.Save(), -1);
  EXPECT_EQ(buffer.m_Dirty, 1);
  std::filesystem::create_directory(folder / "_lv_cache");
  EXPECT_EQ(buffer.Save(), 0);
  EXPECT_EQ(lv::test::ReadFile(CachePath(folder, u"table", 0)), "data" + kTrailer);
}

TEST(PersistBuffer, DestructorAndListRemovalWriteDirtyBuffersBack) {
  CTempProgramFolder folder;
  {
    CPersistBuffer buffer;
    buffer.Load(u"alone", 0, 0, CPersistBuffer::FOLDER_CACHE);
    buffer.m_Data.AppendBytes("a", 1);
    buffer.m_Dirty = 1;
  }
  EXPECT_EQ(lv::test::ReadFile(CachePath(folder, u"alone", 0)), "a" + kTrailer);

  CGrowBuffer list;
  auto* listed = new CPersistBuffer;
  listed->Load(u"listed", 0, 0, CPersistBuffer::FOLDER_CACHE);
  listed->m_Data.AppendBytes("b", 1);
  listed->m_Dirty = 1;
  list.AddPtr(listed);
  // Shrinking the list to no entries writes the dirty listed buffer back to its file.
  list.SetPersistBufferCount(0);
  EXPECT_EQ(lv::test::ReadFile(CachePath(folder, u"listed", 0)), "b" + kTrailer);
}

}  // namespace
