/*
 * Checks how CKeyBitDB files keys. Each key is folded to one-byte codes through m_CharCode and
 * appended, with a kKeyEnd byte, to the in-memory bucket that Signature picks. WriteBinaryDB then
 * packs the buckets into BinaryDB_00000.cdb and writes an offset table in m_pBucketEnds. The
 * helpers read each layer directly: BucketBytes reads the buffers before a write, ReadBucket reads
 * the written file through the table, and ReadBucketThrough reads it through a CKeyBitReader. The
 * fixture gives each test its own program folder with an _lv_index folder.
 */
#include "storage/key_bit_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

// A bucket that was never filled, or one past the end of the pointer array, reads as an empty
// string, so a test can check that a key left no bytes.
std::string BucketBytes(CKeyBitDB& db, int32_t bucket) {
  auto* buffer = bucket < db.m_Buckets.GetPtrCount() ? static_cast<CGrowBuffer*>(db.m_Buckets.GetPtr(bucket)) : nullptr;
  if (buffer == nullptr) return "";
  return std::string(reinterpret_cast<const char*>(buffer->GetBytePtr(0)), buffer->GetByteSize());
}

void Add(CKeyBitDB& db, const std::u16string& key) { db.AddWord(key.data(), static_cast<int32_t>(key.size())); }

// The keys of bucket k of the written file, decoded through the code table.
std::vector<std::u16string> ReadBucket(CKeyBitDB& db, const std::string& file, int32_t k) {
  // Bucket k of the file spans from table entry k up to entry k+1. For "WORD" alone in a bucket,
  // the two entries differ by 5: four codes and kKeyEnd.
  const int64_t start = db.m_pBucketEnds->m_Data.GetInt64(k);
  const int64_t end = db.m_pBucketEnds->m_Data.GetInt64(k + 1);
  // Starting with one empty key and dropping the last one after the loop leaves exactly one key
  // per kKeyEnd.
  std::vector<std::u16string> keys(1);
  for (int64_t i = start; i < end; ++i) {
    const uint8_t code = static_cast<uint8_t>(file[i]);
    if (code == CKeyBitDB::kKeyEnd) {
      keys.emplace_back();
    } else {
      keys.back().push_back(static_cast<char16_t>(db.m_CodeChar[code]));
    }
  }
  keys.pop_back();
  return keys;
}

class KeyBitDB : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(m_Folder / "_lv_index");
    m_pDB = std::make_unique<CKeyBitDB>();
  }
  std::string FileBytes() const { return lv::test::ReadFile(m_Folder / "_lv_index/BinaryDB_00000.cdb"); }

  CTempProgramFolder m_Folder;
  std::unique_ptr<CKeyBitDB> m_pDB;
};

TEST_F(KeyBitDB, KeysLandInTheBucketOfTheirCharacterGroups) {
  Add(*m_pDB, u"ABC");
  Add(*m_pDB, u"abc");
  Add(*m_pDB, u"ZZ_9");
  // "ABC" and "abc" give the same codes and the same bucket, so case is folded before both. Each
  // key is stored as its codes followed by one 0xFF.
  EXPECT_EQ(BucketBytes(*m_pDB, 0x400), std::string("\x0A\x0B\x0C\xFF\x0A\x0B\x0C\xFF", 8));
  EXPECT_EQ(BucketBytes(*m_pDB, 0x40200), std::string("\x23\x23\x24\x09\xFF", 5));
  // 10 is 3 + 3 + 4, so terminators are not counted.
  EXPECT_EQ(m_pDB->m_TotalChars, 10);
}

TEST_F(KeyBitDB, KeysWithOtherCharactersAreNotAdded) {
  for (const std::u16string key : {u"a-b", u"a b", u"caf\u00E9", u"\uFF21", u"x@y"}) Add(*m_pDB, key);
  int32_t filled = 0;
  // A single unit outside the indexable set refuses the whole key; otherwise "a-b" would have
  // stored "AB".
  for (int32_t k = 0; k < m_pDB->m_Buckets.GetPtrCount(); ++k) filled += m_pDB->m_Buckets.GetPtr(k) != nullptr;
  EXPECT_EQ(filled, 0);
  EXPECT_EQ(m_pDB->m_TotalChars, 0);
}

TEST_F(KeyBitDB, EmptyKeyAddsOneTerminatorToBucketZero) {
  m_pDB->AddWord(u"", 0);
  // The empty key has signature 0 and is still stored as a lone terminator.
  EXPECT_EQ(BucketBytes(*m_pDB, 0), "\xFF");
}

TEST_F(KeyBitDB, KeysBeyondTheLengthLimitAreRefusedWithoutHarm) {
  // kMaxKeyChars is inclusive. A key of that length is stored as one byte per character plus the
  // terminator, and one character more stores nothing.
  const std::u16string longest(CKeyBitDB::kMaxKeyChars, u'a');
  const std::u16string tooLong(CKeyBitDB::kMaxKeyChars + 1, u'a');
  Add(*m_pDB, tooLong);
  EXPECT_EQ(BucketBytes(*m_pDB, 0x400), "");
  Add(*m_pDB, longest);
  EXPECT_EQ(BucketBytes(*m_pDB, 0x400).size(), longest.size() + 1);
}

TEST_F(KeyBitDB, CodeTablesDecodeWhatTheyEncode) {
  for (char16_t unit : std::u16string(u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_")) {
    // Lower-case letters map onto the upper-case codes, so decoding gives upper case, as the write
    // test's expected words assume.
    EXPECT_EQ(m_pDB->m_CodeChar[m_pDB->m_CharCode[unit]], unit);
  }
  EXPECT_EQ(m_pDB->m_CharCode[u'q'], m_pDB->m_CharCode[u'Q']);
  EXPECT_EQ(m_pDB->m_CharCode[u'-'], CKeyBitDB::kNotIndexable);
  EXPECT_EQ(m_pDB->m_CodeChar[CKeyBitDB::kNotIndexable], 0);
  EXPECT_EQ(m_pDB->m_CharBit[u'Y'], m_pDB->m_CharBit[u'_']);
  EXPECT_EQ(m_pDB->m_CharBit[u'D'], 1 << 11);
}

TEST_F(KeyBitDB, WrittenIndexFindsEveryWordInTheBucketItsMaskSelects) {
  const std::vector<std::u16string> words = {u"alpha", u"Beta", u"gamma_2", u"X", u"007", u"alpha", u"zz", u"DELTA9"};
  for (const std::u16string& word : words) Add(*m_pDB, word);
  // A successful write returns 0 and empties the in-memory buckets, so the next build starts from
  // no keys.
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  EXPECT_EQ(m_pDB->m_Buckets.GetPtrCount(), 0);

  const std::string file = FileBytes();
  CGrowBuffer& table = m_pDB->m_pBucketEnds->m_Data;
  // Entry 0 is 0 and entry kBucketCount is the file size, so the buckets are packed end to end
  // with no header or gaps.
  ASSERT_EQ(table.GetInt64Count(), CKeyBitDB::kBucketTableEntries);
  EXPECT_EQ(table.GetInt64(0), 0);
  EXPECT_EQ(table.GetInt64(CKeyBitDB::kBucketCount), static_cast<int64_t>(file.size()));

  std::map<int32_t, std::vector<std::u16string>> expected;
  for (const std::u16string& word : words) {
    std::u16string upper;
    for (char16_t unit : word) upper.push_back(unit >= u'a' && unit <= u'z' ? unit - 0x20 : unit);
    // The second "alpha" is expected too: adding does not look for an earlier copy, and keys keep
    // the order in which they were added.
    expected[m_pDB->Signature(word.data(), static_cast<int32_t>(word.size()))].push_back(upper);
  }
  for (int32_t k = 0; k < CKeyBitDB::kBucketCount; ++k) {
    const auto found = expected.find(k);
    if (found == expected.end()) {
      // A bucket that no key selects takes no bytes, so its two table entries are equal.
      ASSERT_EQ(table.GetInt64(k), table.GetInt64(k + 1)) << "bucket " << k << " should be empty";
    } else {
      EXPECT_EQ(ReadBucket(*m_pDB, file, k), found->second) << "bucket " << k;
    }
  }
}

TEST_F(KeyBitDB, NextInstanceFindsTheTableOfTheLastBuild) {
  Add(*m_pDB, u"word");
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  m_pDB.reset();
  CKeyBitDB reader;
  // A new instance loads the table of the last written file on construction, without any write or
  // open call.
  ASSERT_EQ(reader.m_pBucketEnds->m_Data.GetInt64Count(), CKeyBitDB::kBucketTableEntries);
  const int32_t bucket = reader.Signature(u"word", 4);
  EXPECT_EQ(ReadBucket(reader, FileBytes(), bucket), std::vector<std::u16string>{u"WORD"});
}

TEST_F(KeyBitDB, TableThatDoesNotDescribeTheFileIsNotUsed) {
  Add(*m_pDB, u"word");
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  m_pDB.reset();
  // Two bytes beyond the table's last entry make the table stale. The new instance keeps an empty
  // table, and entry kBucketCount of it reads as 0.
  lv::test::WriteFile(m_Folder / "_lv_index/BinaryDB_00000.cdb", FileBytes() + "\x01\xFF");
  CKeyBitDB reader;
  EXPECT_EQ(reader.m_pBucketEnds->m_Data.GetInt64Count(), 0);
  EXPECT_EQ(reader.m_pBucketEnds->m_Data.GetInt64(CKeyBitDB::kBucketCount), 0);
}

TEST_F(KeyBitDB, WriteIntoAMissingIndexFolderFailsAndKeepsTheLastTable) {
  Add(*m_pDB, u"first");
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  const int64_t lastEnd = m_pDB->m_pBucketEnds->m_Data.GetInt64(CKeyBitDB::kBucketCount);
  const std::string lastFile = FileBytes();
  // With the folder gone, the write returns 1 and the earlier table stays in force, yet the keys
  // added since are gone from memory.
  lv::test::RemoveTree(m_Folder / "_lv_index");
  Add(*m_pDB, u"second");
  EXPECT_EQ(m_pDB->WriteBinaryDB(), 1);
  EXPECT_EQ(m_pDB->m_pBucketEnds->m_Data.GetInt64(CKeyBitDB::kBucketCount), lastEnd);
  EXPECT_EQ(m_pDB->m_Buckets.GetPtrCount(), 0);
}

// The keys a reader finds in bucket k, decoded through the code table.
std::vector<std::u16string> ReadBucketThrough(const CKeyBitDB& db, const CKeyBitReader& reader, int32_t k) {
  int64_t start = 0, end = 0;
  // A bucket the reader does not give, or a short read, yields no keys at all.
  if (!reader.GetBucket(k, start, end)) return {};
  std::string bytes(static_cast<size_t>(end - start), '\0');
  if (reader.ReadAt(reinterpret_cast<uint8_t*>(bytes.data()), end - start, start) != end - start) return {};
  std::vector<std::u16string> keys(1);
  for (const char byte : bytes) {
    if (static_cast<uint8_t>(byte) == CKeyBitDB::kKeyEnd) {
      keys.emplace_back();
    } else {
      keys.back().push_back(static_cast<char16_t>(db.m_CodeChar[static_cast<uint8_t>(byte)]));
    }
  }
  keys.pop_back();
  return keys;
}

// A reader keeps the file and the table it was taken with: a rewrite changes
// both for later readers only.
TEST_F(KeyBitDB, ReaderTakenBeforeARewrite_ReadsTheIndexItWasTakenWith) {
  EXPECT_TRUE(m_pDB->IsEmpty());
  EXPECT_EQ(m_pDB->OpenReader()->GetBucketCount(), 0);
  Add(*m_pDB, u"ABC");
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  EXPECT_FALSE(m_pDB->IsEmpty());
  const std::shared_ptr<const CKeyBitReader> before = m_pDB->OpenReader();
  EXPECT_EQ(before->GetBucketCount(), CKeyBitDB::kBucketCount);

  Add(*m_pDB, u"CAB");
  Add(*m_pDB, u"BCA");
  Add(*m_pDB, u"ZZ");
  ASSERT_EQ(m_pDB->WriteBinaryDB(), 0);
  const std::shared_ptr<const CKeyBitReader> after = m_pDB->OpenReader();
  // The earlier reader still finds "ABC". The rewrite holds only keys added since the last write,
  // so "ABC" is gone from it. "ZZ" alone gives 0x40000, so the 0x200 in the bucket of "ZZ_9" comes
  // from _ or 9.
  EXPECT_EQ(ReadBucketThrough(*m_pDB, *before, 0x400), std::vector<std::u16string>{u"ABC"});
  EXPECT_EQ(ReadBucketThrough(*m_pDB, *before, 0x40000), std::vector<std::u16string>{});
  EXPECT_EQ(ReadBucketThrough(*m_pDB, *after, 0x400), (std::vector<std::u16string>{u"CAB", u"BCA"}));
  EXPECT_EQ(ReadBucketThrough(*m_pDB, *after, 0x40000), std::vector<std::u16string>{u"ZZ"});
}

}  // namespace
