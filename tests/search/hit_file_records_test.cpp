/*
 * Checks that CHitFileRecords, built over a file list, returns each file's path and stored content
 * fields for any file number. The test fills a CFileNameDB with more than two blocks of files,
 * then compares every getter with the values written, or with the missing-record values past a
 * column's end.
 */
#include "search/hit_file_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

// Ties file counts to the reader's block size so that the numbers probed straddle block
// boundaries.
constexpr int32_t kBlock = CHitFileRecords::kBlockRecords;

// Writes the value as four little-endian bytes into record n of the column.
void SetInt32(CBaseDB& column, int32_t n, int32_t value) {
  uint8_t bytes[4];
  lv::PutInt32LE(bytes, value);
  ASSERT_EQ(column.SetRecord(bytes, 4, n), 0);
}

lv::CMD5Digest DigestOf(int32_t n) {
  lv::CMD5Digest digest{};
  // Bytes follow from n so each file differs: n = 1 gives 7, 8, 9, and so on.
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(n * 7 + i);
  return digest;
}

// Files with n % 50 == 7 (7, 57, ...) get an empty path among the non-empty ones.
std::u16string PathOf(int32_t n) { return n % 50 == 7 ? u"" : u"/corpus/f" + lv::Utf8ToUtf16(std::to_string(n)); }

// Whatever block serves a hit, its records are those the file list holds;
// a column that ends before the file number gives what its getter gives
// for a missing record (an empty path, a digest of 0x01 bytes, 0).
TEST(HitFileRecords, PathAndKnownContent_AreTheFileListsRecords_InAnyBlockAndBeyondAColumnsEnd) {
  lv::test::CTempProgramFolder folder;
  CFileNameDB list;
  ASSERT_EQ(lv::test::OpenFileList(list), 0);
  constexpr int32_t kFiles = 2 * kBlock + 10;
  constexpr int32_t kDigests = kBlock + 3;  // the later files were never read
  for (int32_t n = 0; n < kFiles; ++n) {
    const std::string path = lv::test::EncodeText("UTF-16LE", PathOf(n));
    // The returned record number must equal n, since every later lookup uses insertion order as
    // the file number.
    ASSERT_EQ(list.m_FName.AddRecord(path.data(), static_cast<int32_t>(path.size())), n);
    SetInt32(list.m_FDate, n, 1600000000 + n);
    SetInt32(list.m_FSize, n, 10 * n);
    list.SetMKDate(n, 1700000000 + n);
    list.SetACode(n, 932 + n);
    list.SetBCode(n, n % 3);
    if (n < kDigests) list.SetMD5(n, DigestOf(n).data());
  }
  CHitFileRecords records(list);
  // Probes block starts and ends, the first file without a digest, a jump back to 5, the last file
  // and two numbers beyond the list.
  for (const int32_t n : {0, 1, kBlock - 1, kBlock, kBlock + 2, kBlock + 3, 5, kFiles - 1, kFiles, kFiles + kBlock}) {
    SCOPED_TRACE(n);
    const bool listed = n < kFiles;
    // Prefilled so that an empty result shows Path replaced the string.
    std::u16string path = u"old";
    records.Path(n, path);
    EXPECT_EQ(path, listed ? PathOf(n) : u"");
    const CKnownContent known = records.KnownContent(n);
    lv::CMD5Digest missing;
    missing.fill(0x01);
    EXPECT_EQ(known.m_Digest, n < kDigests ? DigestOf(n) : missing);
    EXPECT_EQ(known.m_StoredTime, listed ? 1600000000 + n : 0);
    EXPECT_EQ(known.m_StoredSize, listed ? 10 * n : 0);
    EXPECT_EQ(known.m_ReadTime, listed ? 1700000000 + n : 0);
    EXPECT_EQ(known.m_CodePages.m_First, listed ? 932 + n : 0);
    EXPECT_EQ(known.m_CodePages.m_Second, listed ? n % 3 : 0);
  }
}

}  // namespace
