// Records written and read in blocks: every record as written, across
// block bounds, with a record larger than any block, a record whose bytes
// came in pieces on both sides of a flush, and a damaged store reported.
#include "storage/record_blocks.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "platform/file_error.h"
#include "storage/record_store.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;

// Record i of the test store: a few bytes that tell it apart (some empty),
// and at kLargeRecord one larger than a block may hold.
constexpr int32_t kRecords = CBaseDB::kMaxRunRecords + 5000;
constexpr int32_t kLargeRecord = CBaseDB::kMaxRunRecords - 2;

std::string RecordBytes(int32_t i) {
  if (i == kLargeRecord) return std::string(static_cast<size_t>(CBaseDB::kMaxRunBytes) + 3, 'L');
  return std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26));
}

std::span<const uint8_t> AsBytes(const std::string& text) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string AsText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(RecordBlocks, WrittenAndReadInBlocks_EveryRecordAsWritten) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  {
    CRecordBlockWriter writer(store);
    for (int32_t i = 0; i < kRecords; ++i) {
      const std::string bytes = RecordBytes(i);
      if (i == 100) {
        // Pieces of one record on both sides of a flush stay one record.
        writer.AddBytes(AsBytes(bytes.substr(0, 2)));
        writer.Flush();
        writer.AddBytes(AsBytes(bytes.substr(2)));
      } else {
        writer.AddBytes(AsBytes(bytes));
      }
      writer.EndRecord();
    }
    writer.Flush();
  }
  ASSERT_EQ(store.GetRecordCount(), kRecords);

  CRecordBlockReader reader(store);
  for (int32_t i = 0; i < kRecords; ++i) {
    ASSERT_EQ(AsText(reader.Record(i)), RecordBytes(i)) << i;
    // A block holds many records, except the one too large for any.
    if (i == kLargeRecord) {
      EXPECT_EQ(reader.BlockEnd(), i + 1);
    } else if (i % 1000 == 0) {
      EXPECT_GT(reader.BlockEnd(), std::min(i + 1, kRecords - 1)) << i;
    }
  }
  // The records agree with the reads of one record at a time.
  CGrowBuffer one;
  for (int32_t i : {0, 100, kLargeRecord - 1, kLargeRecord + 1, kRecords - 1}) {
    const int32_t length = store.GetRecord(one, i);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one.GetBytePtr(0)), length), RecordBytes(i)) << i;
  }
}

TEST(RecordBlocks, RecordWhoseOffsetsRunBackwards_IsReportedNotSkipped) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  for (const std::string& text : {std::string("zero"), std::string("one"), std::string("two")}) {
    store.AddRecord(text.data(), static_cast<int32_t>(text.size()));
  }
  const int64_t backwards = 2;
  store.GetOffsetFile().Seek(8 * 2, CFile64::begin);
  store.GetOffsetFile().Write(&backwards, 8);

  CRecordBlockReader reader(store);
  EXPECT_EQ(AsText(reader.Record(0)), "zero");
  EXPECT_THROW(reader.Record(1), lv::CFileError);
}

}  // namespace
