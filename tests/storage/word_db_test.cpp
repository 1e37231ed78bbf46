/*
 * Tests CWordDB, which keeps a key store and a posting store side by side under one base name,
 * using a temporary program folder. The fixture opens the pair for building, and each test adds
 * three sample keys whose postings are ints passed through CGrowBuffer. The tests cover lookup by
 * key, reading postings back, overwriting postings, reopening read-only, detecting stores out of
 * step, and renaming or deleting both stores.
 */
#include "storage/word_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

// The build flags create the pair if absent without truncating it; the read flags open only what
// already exists.
constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;
constexpr uint32_t kReadFlags = CFile64::modeRead | CFile64::shareDenyNone;
// The stores appear beside this base as m_WordDB_Word and m_WordDB_FileNumber.
constexpr char16_t kBaseName[] = u"_lv_index/m_WordDB";

void SetInts(CGrowBuffer& buffer, const std::vector<int32_t>& values) {
  // Resetting the count first means a reused buffer holds only the given values.
  buffer.SetIntCount(0);
  for (int32_t value : values) buffer.AddInt(value);
}

std::vector<int32_t> Ints(CGrowBuffer& buffer) {
  std::vector<int32_t> values;
  for (int32_t i = 0; i < buffer.GetIntCount(); ++i) values.push_back(buffer.GetInt(i));
  return values;
}

std::u16string Text(CGrowBuffer& buffer) { return std::u16string(buffer.GetString(), buffer.GetLength()); }

class WordDB : public ::testing::Test {
 protected:
  void SetUp() override {
    // The base name lies under _lv_index, so that folder must exist before Open.
    std::filesystem::create_directory(m_Folder / "_lv_index");
    ASSERT_EQ(m_DB.Open(kBaseName, kBuildFlags), 0);
  }
  void AddKey(const std::u16string& key, const std::vector<int32_t>& postings) {
    CGrowBuffer buffer;
    SetInts(buffer, postings);
    // Key length is passed in bytes: two per UTF-16 unit, so "LVTIME@" gives 14.
    ASSERT_GE(m_DB.AddRecord(key.data(), static_cast<int32_t>(key.size() * 2), buffer), 0);
  }
  // Compared without case, the keys sort as abc, LVTIME@, xyz, giving record indexes 0, 1 and 2.
  void AddSampleKeys() {
    AddKey(u"abc", {7, 2, 9, 1});
    AddKey(u"LVTIME@", {1000000123, 4, 10, 3, 8});
    AddKey(u"xyz", {3, 5});
  }

  CTempProgramFolder m_Folder;
  CWordDB m_DB;
};

// A match needs equal length, so "AB" and "abcd" miss "abc"; a length of 0 also returns -1.
TEST_F(WordDB, FindComparesWithoutCaseAndWithTheSameLength) {
  AddSampleKeys();
  EXPECT_EQ(m_DB.Find(u"ABC", 3), 0);
  EXPECT_EQ(m_DB.Find(u"XyZ", 3), 2);
  EXPECT_EQ(m_DB.Find(u"AB", 2), -1);
  EXPECT_EQ(m_DB.Find(u"abcd", 4), -1);
  EXPECT_EQ(m_DB.Find(u"abc", 0), -1);
}

// "aaa" ends at index 0, before "abc"; "zzz" ends one past the last record (3); a length of 0
// gives -1.
TEST_F(WordDB, FindNearestEndsAtTheKeyOrItsNeighbour) {
  AddSampleKeys();
  EXPECT_EQ(m_DB.FindNearest(u"abc", 3), 0);
  EXPECT_EQ(m_DB.FindNearest(u"zzz", 3), m_DB.GetCount());
  EXPECT_EQ(m_DB.FindNearest(u"aaa", 3), 0);
  EXPECT_EQ(m_DB.FindNearest(u"a", 0), -1);
}

TEST_F(WordDB, FileNumbersAreTheFirstIntOfEveryPair) {
  AddSampleKeys();
  CGrowBuffer key, numbers;
  SetInts(numbers, {99});
  EXPECT_TRUE(m_DB.GetFileNumbers(0, key, numbers));
  EXPECT_EQ(Text(key), u"abc");
  // From the pairs {7,2,9,1}, each pair's first int gives {7,9}, which replaces the earlier {99};
  // index 3 fails and keeps the result.
  EXPECT_EQ(Ints(numbers), (std::vector<int32_t>{7, 9}));
  EXPECT_FALSE(m_DB.GetFileNumbers(3, key, numbers));
  EXPECT_EQ(Ints(numbers), (std::vector<int32_t>{7, 9}));
}

// A date-context record holds groups of five, not pairs: read as pairs its
// first value would pass for a file number of 1,000,000,123.
TEST_F(WordDB, FileNumbers_DateContextRecordIsRefusedAndTheArrayKept) {
  AddSampleKeys();
  CGrowBuffer key, numbers;
  SetInts(numbers, {99});
  // Record 1 is refused and {99} stays; record 2 has the pair {3,5}, so it yields {3}.
  EXPECT_FALSE(m_DB.GetFileNumbers(1, key, numbers));
  EXPECT_EQ(Ints(numbers), std::vector<int32_t>{99});
  EXPECT_TRUE(m_DB.GetFileNumbers(2, key, numbers));
  EXPECT_EQ(Ints(numbers), std::vector<int32_t>{3});
}

TEST_F(WordDB, DateGroupRecordsAreToldApartByTheirFirstInt) {
  AddSampleKeys();
  CGrowBuffer key, postings;
  ASSERT_TRUE(m_DB.GetRecord(1, key, postings));
  const std::vector<int32_t> groups = Ints(postings);
  // The postings come in whole groups of kDateGroupInts, and the first int of each group carries
  // both the kind and a value.
  ASSERT_EQ(groups.size() % CWordDB::kDateGroupInts, 0u);
  ASSERT_GE(groups[0], CWordDB::kDateGroupBase);
  EXPECT_EQ(groups[0] / CWordDB::kDateGroupBase, 1);  // kind: a date
  EXPECT_EQ(groups[0] % CWordDB::kDateGroupBase, 123);
  EXPECT_EQ(groups[1], 4);
}

TEST_F(WordDB, AbsentKeysLeaveThePostingsBufferUntouched) {
  AddSampleKeys();
  CGrowBuffer key, postings;
  SetInts(postings, {42});
  // Both -1 and 3 (the count) lie outside the records.
  EXPECT_FALSE(m_DB.GetRecord(-1, key, postings));
  EXPECT_FALSE(m_DB.GetRecord(3, key, postings));
  EXPECT_EQ(Ints(postings), std::vector<int32_t>{42});
  CGrowBuffer word;
  EXPECT_TRUE(m_DB.GetWord(2, word));
  EXPECT_EQ(Text(word), u"xyz");
  EXPECT_FALSE(m_DB.GetWord(3, word));
}

TEST_F(WordDB, SetPostingsOverwritesOnlyWithTheSameLength) {
  AddSampleKeys();
  CGrowBuffer replacement;
  SetInts(replacement, {8, 1});
  // A replacement of the same length is written in place and returns 0; a longer one fails and
  // leaves {8,1}.
  EXPECT_EQ(m_DB.SetPostings(2, replacement), 0);
  SetInts(replacement, {8, 1, 9, 1});
  EXPECT_NE(m_DB.SetPostings(2, replacement), 0);
  CGrowBuffer key, postings;
  m_DB.GetRecord(2, key, postings);
  EXPECT_EQ(Ints(postings), (std::vector<int32_t>{8, 1}));
}

TEST_F(WordDB, ReopenedPairKeepsKeysAndPostings) {
  AddSampleKeys();
  m_DB.Close();
  CWordDB reader;
  // After Close, a read-only reader sees all three records.
  ASSERT_EQ(reader.Open(kBaseName, kReadFlags), 0);
  EXPECT_EQ(reader.GetCount(), 3);
  EXPECT_EQ(reader.Find(u"XYZ", 3), 2);
  CGrowBuffer key, postings;
  ASSERT_TRUE(reader.GetRecord(2, key, postings));
  EXPECT_EQ(Ints(postings), (std::vector<int32_t>{3, 5}));
}

TEST_F(WordDB, ReadOnlyOpenOfAMissingPairFails) {
  CWordDB reader;
  // A missing pair returns 1, and neither store is left open.
  EXPECT_EQ(reader.Open(u"_lv_index/absent", kReadFlags), 1);
  EXPECT_FALSE(reader.m_WordStore.IsOpen());
  EXPECT_FALSE(reader.m_PostingStore.IsOpen());
}

TEST_F(WordDB, StoresOutOfStepAreReportedDamaged) {
  AddSampleKeys();
  // A key written without its postings, as an interrupted write leaves it.
  m_DB.m_WordStore.AddRecord(u"zzz", 6);
  m_DB.Close();
  CWordDB reader;
  EXPECT_EQ(reader.Open(kBaseName, kReadFlags), CBaseDB::OPEN_DAMAGED);
  EXPECT_FALSE(reader.m_WordStore.IsOpen());
  EXPECT_FALSE(reader.m_PostingStore.IsOpen());
}

TEST_F(WordDB, RenameMovesBothStores) {
  AddSampleKeys();
  // Afterwards the old files are gone and GetName reports the new base.
  EXPECT_EQ(m_DB.Rename(u"_lv_index/renamed"), 0);
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "_lv_index/m_WordDB_Word"));
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "_lv_index/m_WordDB_FileNumber"));
  CWordDB reader;
  ASSERT_EQ(reader.Open(u"_lv_index/renamed", kReadFlags), 0);
  EXPECT_EQ(reader.GetCount(), 3);
  EXPECT_EQ(reader.GetName(), u"_lv_index/renamed");
}

TEST_F(WordDB, DeleteFilesRemovesBothFolders) {
  AddSampleKeys();
  m_DB.DeleteFiles();
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "_lv_index/m_WordDB_Word"));
  EXPECT_FALSE(std::filesystem::exists(m_Folder / "_lv_index/m_WordDB_FileNumber"));
}

}  // namespace
