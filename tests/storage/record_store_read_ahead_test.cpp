// Record stores read through read-ahead buffers on their files (as the merge
// of the build's runs reads its inputs) return exactly what the plain reader
// returns, also for records larger than the buffer and after appends.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/grow_buffer.h"
#include "storage/record_store.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;
constexpr uint32_t kReadFlags = CFile64::modeRead | CFile64::shareDenyNone;
constexpr uint32_t kReadAhead = 64;

std::string RecordText(CBaseDB& store, int32_t record) {
  CGrowBuffer buffer;
  const int32_t length = store.GetRecord(buffer, record);
  return std::string(reinterpret_cast<const char*>(buffer.GetBytePtr(0)), length);
}

void EnableReadAhead(CBaseDB& store) {
  store.GetOffsetFile().EnableReadBuffer(kReadAhead);
  store.GetDataFile().EnableReadBuffer(kReadAhead);
}

// Records of lengths around and well above the buffer, some empty, each
// filled with its own bytes so that a record read from a wrong offset shows.
std::vector<std::string> MixedRecords(int count, int salt) {
  std::vector<std::string> records;
  for (int i = 0; i < count; ++i) {
    const size_t length = (i * 37 + salt) % 7 == 0 ? 0 : static_cast<size_t>((i * 53 + salt) % 300);
    std::string record(length, '\0');
    for (size_t j = 0; j < length; ++j) record[j] = static_cast<char>('A' + (i + salt + j) % 50);
    records.push_back(record);
  }
  return records;
}

TEST(RecordStoreReadAhead, InOrderAndOutOfOrder_ReturnsTheRecordsOfThePlainReader) {
  CTempProgramFolder folder;
  const std::vector<std::string> records = MixedRecords(200, 3);
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    for (const std::string& record : records) store.AddRecord(record.data(), static_cast<int32_t>(record.size()));
    ASSERT_EQ(store.SaveHeader(), 0);
    ASSERT_EQ(store.Close(), 0);
  }
  CBaseDB plain;
  CBaseDB ahead;
  ASSERT_EQ(plain.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ASSERT_EQ(ahead.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  EnableReadAhead(ahead);
  const int32_t count = static_cast<int32_t>(records.size());
  for (int32_t i = 0; i < count; ++i) {
    ASSERT_EQ(RecordText(ahead, i), RecordText(plain, i)) << "record " << i;
    ASSERT_EQ(RecordText(ahead, i), records[i]) << "record " << i;
  }
  // Backwards and in strides: every read outside the buffered block refills it.
  for (int32_t i = count - 1; i >= 0; --i) ASSERT_EQ(RecordText(ahead, i), records[i]) << "record " << i;
  for (int32_t i = 0; i < count * 7; i += 7) ASSERT_EQ(RecordText(ahead, i % count), records[i % count]);
  EXPECT_EQ(RecordText(ahead, count), "");
}

TEST(RecordStoreReadAhead, AppendsAndOverwritesAfterReads_ReadAsWithThePlainReader) {
  CTempProgramFolder folder;
  std::vector<std::string> records = MixedRecords(60, 5);
  // The same writes into two stores, one read through read-ahead buffers.
  CBaseDB plain;
  CBaseDB ahead;
  for (auto [store, name] : {std::pair{&plain, u"p"}, std::pair{&ahead, u"a"}}) {
    ASSERT_EQ(store->Open(name, kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    // As the build writes its runs: write-behind buffers, appends held back.
    store->GetOffsetFile().EnableWriteBuffer(256);
    store->GetDataFile().EnableWriteBuffer(1024);
  }
  EnableReadAhead(ahead);
  auto add = [&](const std::string& record) {
    for (CBaseDB* store : {&plain, &ahead}) store->AddRecord(record.data(), static_cast<int32_t>(record.size()));
  };
  auto check = [&](int32_t i) {
    const std::string read = RecordText(ahead, i);
    EXPECT_EQ(read, RecordText(plain, i)) << "record " << i;
    return read;
  };
  for (size_t i = 0; i < 30; ++i) add(records[i]);
  for (int32_t i = 0; i < 30; ++i) ASSERT_EQ(check(i), records[i]) << "record " << i;
  // The last record was read from a short block at the end of the files;
  // the appended ones lie behind it.
  for (size_t i = 30; i < records.size(); ++i) {
    add(records[i]);
    ASSERT_EQ(check(static_cast<int32_t>(i)), records[i]) << "record " << i;
    ASSERT_EQ(check(static_cast<int32_t>(i - 1)), records[i - 1]) << "record " << i - 1;
  }
  // Rewritten inside the block it was just read from.
  int32_t small = 0;
  while (records[small].empty() || records[small].size() >= kReadAhead / 2) ++small;
  ASSERT_EQ(check(small), records[small]);
  std::string changed(records[small].size(), 'z');
  for (CBaseDB* store : {&plain, &ahead}) {
    ASSERT_EQ(store->OverwriteRecord(changed.data(), static_cast<int32_t>(changed.size()), small), 0);
    ASSERT_EQ(store->Flush(), 0);
  }
  records[small] = changed;
  ASSERT_EQ(check(small), changed);
  for (int32_t i = 0; i < static_cast<int32_t>(records.size()); ++i) ASSERT_EQ(check(i), records[i]) << "record " << i;
}

}  // namespace
