/*
 * Tests the record store CBaseDB: the bytes of its header, offset and data files, and what its
 * calls return on good, damaged, out-of-range and refused input. Each disk test runs in its own
 * CTempProgramFolder, where a store named "s" is the folder "s" holding CBaseDB0.cdb to
 * CBaseDB3.cdb: the header, the 8-byte little-endian record starts, the record bytes back to back,
 * and the sort index. The helpers build a store through the same public calls the code under test
 * uses (Open, SetKeyOrder, AddRecord, SaveHeader, Close). The tests then read the files raw or
 * reopen the store, often read-only, to check what reached the disk.
 */
#include "storage/record_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/grow_buffer.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CRecordingMessageBox;
using lv::test::CTempProgramFolder;
using lv::test::ReadFile;
using lv::test::WriteFile;

// Without truncation, reopening a store with these flags keeps what MakeStore wrote, which several
// tests need before they change or append records.
constexpr uint32_t kBuildFlags =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;
// Read-only opens; ReadOnlyOpen below shows they create no folder and change no file.
constexpr uint32_t kReadFlags = CFile64::modeRead | CFile64::shareDenyNone;

// File number of a store's folder, e.g. store "s" and number 1 give folder/"s/CBaseDB1.cdb"; 0 is
// the header, 1 the offsets, 2 the data, 3 the sort index.
std::string StoreFile(const CTempProgramFolder& folder, const std::string& store, int number) {
  return folder / (store + "/CBaseDB" + std::to_string(number) + ".cdb");
}

// GetRecord fills the buffer from byte 0 and returns the record length; the length-based string
// keeps embedded zero bytes. A fresh buffer gives "" for any record the store refuses, since a
// refused read returns 0 and leaves the buffer untouched.
std::string RecordText(CBaseDB& store, int32_t record) {
  CGrowBuffer buffer;
  const int32_t length = store.GetRecord(buffer, record);
  return std::string(reinterpret_cast<const char*>(buffer.GetBytePtr(0)), length);
}

// Returns AddRecord's result: the new record's number on success (2 for a third record), -1 when a
// fixed-size store refuses the length.
int32_t AddText(CBaseDB& store, const std::string& text) {
  return store.AddRecord(text.data(), static_cast<int32_t>(text.size()));
}

// Decoded little-endian whatever the host's byte order, so the layout checks mean the same on
// every machine.
int64_t Int64At(const std::string& bytes, size_t offset) {
  return lv::GetInt64LE(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// Same as Int64At for the 4-byte header fields.
int32_t Int32At(const std::string& bytes, size_t offset) {
  return lv::GetInt32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// A variable-size store "s" with the records given, sorted when asked
// (its sort index then covers every record), header saved, closed.
void MakeStore(const std::vector<std::string>& records, bool sorted = false) {
  // The three SetKeyOrder arguments land at header offsets 160, 164 and 168, as the header test
  // shows; (0, 0, 0) is the setting the tests use for records of any length.
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  for (const std::string& record : records) AddText(store, record);
  if (sorted) {
    // After Sort the sort index covers all records, 4 bytes each, so the damage test can cut it to
    // fewer bytes than the count needs.
    ASSERT_EQ(store.Sort(), 0);
  }
  // The header is saved before Close so a reopen sees the count and data size of the records just
  // added.
  ASSERT_EQ(store.SaveHeader(), 0);
  ASSERT_EQ(store.Close(), 0);
}

TEST(RecordStore, SaveHeader_WritesEveryFieldAtItsOffsetLittleEndian) {
  CTempProgramFolder folder;
  // The store name has a parent folder, which is made beforehand.
  std::filesystem::create_directories(folder / "_lv_index");
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"_lv_index/m_Test", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    // Stored as 1, 999999999 and 0 at offsets 160, 164 and 168.
    store.SetKeyOrder(1, 999999999, 0);
    AddText(store, "abc");
    AddText(store, "defgh");
    store.m_Header.m_OrderStamp = 0x01020304;
    // 22 bytes: ten UTF-16 units of the path plus a zero unit.
    std::memcpy(store.m_Header.m_UserArea, u"/home/docs", 22);
    ASSERT_EQ(store.Sort(), 0);
    ASSERT_EQ(store.SaveHeader(), 0);
  }
  const std::string header = ReadFile(StoreFile(folder, "_lv_index/m_Test", 0));
  // 4272 bytes whatever the record count; the damage tests treat a shorter header as damaged.
  ASSERT_EQ(header.size(), 4272u);
  // Version 3, the same value a reset header carries.
  EXPECT_EQ(Int32At(header, 0), 3);
  const std::u16string name = u"_lv_index/m_Test";
  // The store name in UTF-16 from offset 4, then zero-padded to 128 bytes, so the field ends at
  // byte 131.
  EXPECT_EQ(header.substr(4, 2 * name.size()),
            std::string(reinterpret_cast<const char*>(name.data()), 2 * name.size()));
  EXPECT_EQ(header.substr(4 + 2 * name.size(), 128 - 2 * name.size()), std::string(128 - 2 * name.size(), '\0'));
  // Only checked to be set; its meaning is not tested here.
  EXPECT_NE(Int32At(header, 132), 0);
  EXPECT_EQ(header.substr(136, 8), std::string(8, '\0'));
  // Data size: "abc" plus "defgh" is 3 + 5 = 8 bytes.
  EXPECT_EQ(Int64At(header, 144), 8);
  // Record count; the damage test writes 50 here to make a count that runs past the data.
  EXPECT_EQ(Int32At(header, 152), 2);
  EXPECT_EQ(Int32At(header, 156), 2);
  EXPECT_EQ(Int32At(header, 160), 1);
  EXPECT_EQ(Int32At(header, 164), 999999999);
  EXPECT_EQ(Int32At(header, 168), 0);
  EXPECT_EQ(header.substr(172, 22), std::string(reinterpret_cast<const char*>(u"/home/docs"), 22));
  EXPECT_EQ(header.substr(194, 4264 - 194), std::string(4264 - 194, '\0'));
  // The order stamp 0x01020304 in little-endian order.
  EXPECT_EQ(header.substr(4264, 4), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(header.substr(4268, 4), std::string(4, '\0'));
}

TEST(RecordStore, VariableRecords_OffsetsAndDataFilesHoldTheDocumentedBytes) {
  CTempProgramFolder folder;
  MakeStore({"abc", "", "defgh"});
  const std::string offsets = ReadFile(StoreFile(folder, "s", 1));
  // One 8-byte start per record: 3 records make 24 bytes, with no closing end entry.
  ASSERT_EQ(offsets.size(), 24u);
  EXPECT_EQ(Int64At(offsets, 0), 0);
  // The empty record starts where the next one does: 0, 3, 3.
  EXPECT_EQ(Int64At(offsets, 8), 3);
  EXPECT_EQ(Int64At(offsets, 16), 3);
  // The data file is the record bytes back to back, with no lengths or separators.
  EXPECT_EQ(ReadFile(StoreFile(folder, "s", 2)), "abcdefgh");

  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  EXPECT_EQ(store.GetRecordCount(), 3);
  EXPECT_EQ(RecordText(store, 0), "abc");
  EXPECT_EQ(RecordText(store, 1), "");
  EXPECT_EQ(RecordText(store, 2), "defgh");
  int64_t start = -1;
  int64_t end = -1;
  // The last record has no following start, so its end comes from the header's data size: 3 to 8.
  ASSERT_TRUE(store.GetRecordBounds(2, &start, &end));
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 8);
}

// Every kind of record through both storage modes: what goes in comes out,
// also after the store was closed and opened again.
TEST(RecordStore, RoundTrip_EveryRecordKindInFileAndMemoryMode) {
  CTempProgramFolder folder;
  // An empty record, bytes 0x00 and 0xff, and a record of 70000 bytes, longer than any 16-bit
  // length.
  const std::vector<std::string> variable = {"first", "", std::string("\0\x01\xff", 3), std::string(70000, 'z')};
  // The int32 extremes, to catch sign or truncation damage on the round trip.
  const int32_t ints[] = {0, -1, 2147483647, -2147483647 - 1};
  const int64_t wides[] = {0, -1, 0x0102030405060708LL};

  {
    CBaseDB text;
    CBaseDB int32Store;
    CBaseDB int64Store;
    ASSERT_EQ(text.Open(u"text", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    ASSERT_EQ(int32Store.Open(u"int32", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    ASSERT_EQ(int64Store.Open(u"int64", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    // Key orders for records of any length, of 4 bytes, and of 8 bytes.
    text.SetKeyOrder(0, 1, 0);
    int32Store.SetKeyOrder(0, 4, 4);
    int64Store.SetKeyOrder(0, 0, 8);
    for (const std::string& record : variable) AddText(text, record);
    for (int32_t value : ints) int32Store.AddRecord(&value, 4);
    for (int64_t value : wides) int64Store.AddRecord(&value, 8);
  }  // the destructors save the headers
  CBaseDB text;
  CBaseDB int32Store;
  CBaseDB int64Store;
  ASSERT_EQ(text.Open(u"text", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ASSERT_EQ(int32Store.Open(u"int32", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ASSERT_EQ(int64Store.Open(u"int64", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ASSERT_EQ(text.GetRecordCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RecordText(text, i), variable[i]) << i;
  ASSERT_EQ(int32Store.GetRecordCount(), 4);
  // Four 4-byte records take exactly 16 data bytes.
  EXPECT_EQ(ReadFile(folder / "int32/CBaseDB2.cdb").size(), 16u);
  for (int i = 0; i < 4; ++i) {
    int32_t value = 7;
    // ReadRecord returns the bytes copied and overwrites the 7 placed beforehand.
    EXPECT_EQ(int32Store.ReadRecord(&value, i, sizeof value), 4);
    EXPECT_EQ(value, ints[i]);
  }
  ASSERT_EQ(int64Store.GetRecordCount(), 3);
  for (int i = 0; i < 3; ++i) {
    int64_t value = 7;
    EXPECT_EQ(int64Store.ReadRecord(&value, i, sizeof value), 8);
    EXPECT_EQ(value, wides[i]);
  }

  CBaseDB list;
  list.SetKeyOrder(0, 1, 0);
  // With no caller memory the list keeps its records in memory; no file or folder is involved.
  ASSERT_EQ(list.AttachMemory(nullptr, nullptr), 0);
  for (const std::string& record : variable) AddText(list, record);
  ASSERT_EQ(list.GetRecordCount(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RecordText(list, i), variable[i]) << i;

  CGrowBuffer callerArray;
  CBaseDB memoryInts;
  memoryInts.SetKeyOrder(0, 4, 4);
  // Attached to the caller's buffer, the store appends its int records into callerArray, checked
  // below value by value.
  ASSERT_EQ(memoryInts.AttachMemory(&callerArray, nullptr), 0);
  // A second attach is refused with -1 while one is in place.
  EXPECT_EQ(memoryInts.AttachMemory(nullptr, nullptr), -1);  // already attached
  for (int32_t value : ints) memoryInts.AddRecord(&value, 4);
  ASSERT_EQ(callerArray.GetIntCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(callerArray.GetInt(i), ints[i]);
    int32_t value = 7;
    EXPECT_EQ(memoryInts.ReadRecord(&value, i, sizeof value), 4);
    EXPECT_EQ(value, ints[i]);
  }
  // A memory store that has taken records reports a time other than zero; compare the unattached
  // store of GetTime_MemoryStoreWithoutTimeIs12345.
  EXPECT_EQ(memoryInts.GetTime() != 0, true);
}

TEST(RecordStore, ReadFixedRecords_CopiesARunOfRecordsAsReadRecordDoes) {
  CTempProgramFolder folder;
  CBaseDB ints;
  ASSERT_EQ(ints.Open(u"ints", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ints.SetKeyOrder(0, 4, 4);
  // Records 0 to 4 hold 10 to 14.
  for (int32_t value = 10; value < 15; ++value) ints.AddRecord(&value, 4);
  const int32_t last = 99;
  // Writing record 7 with only 5 records extends the store to 8; records 5 and 6 read as 0.
  ASSERT_EQ(ints.SetRecord(&last, 4, 7), 0);  // records 5 and 6 were never written
  ints.GetDataFile().EnableWriteBuffer(0x1000);
  const int32_t buffered = 77;
  // Record 8 stays in the write-behind buffer, so case {6, 10} shows that run reads include
  // buffered records.
  ASSERT_EQ(ints.SetRecord(&buffered, 4, 8), 0);  // still in the write-behind buffer
  struct {
    int32_t m_First;
    int32_t m_Count;
    std::vector<int32_t> m_Values;  // the records copied
  } const cases[] = {
      {0, 5, {10, 11, 12, 13, 14}},
      {3, 5, {13, 14, 0, 0, 99}},
      {6, 10, {0, 99, 77}},
      {9, 1, {}},
      {-1, 2, {}},
      {2, 0, {}},
  };
  for (const auto& c : cases) {
    // At least one slot, filled with -5, so a slot written by mistake shows; the vector is cut to
    // the returned count before comparing.
    std::vector<int32_t> memory(std::max(c.m_Count, 1), -5);
    const int32_t copied = ints.ReadFixedRecords(memory.data(), c.m_First, c.m_Count);
    ASSERT_EQ(copied, static_cast<int32_t>(c.m_Values.size())) << c.m_First << " " << c.m_Count;
    memory.resize(copied);
    EXPECT_EQ(memory, c.m_Values) << c.m_First << " " << c.m_Count;
  }
  // Stores of records of any size, and stores in memory, are read a record
  // at a time.
  MakeStore({"ab", "cd"});
  CBaseDB variable;
  ASSERT_EQ(variable.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  char bytes[4];
  // A store of records of any length returns 0 for run reads, as does the memory store below.
  EXPECT_EQ(variable.ReadFixedRecords(bytes, 0, 2), 0);
  CBaseDB memoryInts;
  memoryInts.SetKeyOrder(0, 4, 4);
  ASSERT_EQ(memoryInts.AttachMemory(nullptr, nullptr), 0);
  memoryInts.AddRecord(&last, 4);
  EXPECT_EQ(memoryInts.ReadFixedRecords(bytes, 0, 1), 0);
}

TEST(RecordStore, ReadRecordRun_CopiesARunOfRecordsAsGetRecordDoes) {
  CTempProgramFolder folder;
  const std::vector<std::string> records = {"zero", "", "two", std::string(300, 'x'), "four", "five"};
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  // All but the last record are written straight to the files.
  for (size_t i = 0; i + 1 < records.size(); ++i) AddText(store, records[i]);
  store.GetOffsetFile().EnableWriteBuffer(0x1000);
  store.GetDataFile().EnableWriteBuffer(0x1000);
  AddText(store, records.back());  // still in the write-behind buffers
  struct {
    int32_t m_First;
    int32_t m_Count;
    int32_t m_Read;
  } const cases[] = {{0, 6, 6}, {1, 2, 2}, {3, 10, 3}, {5, 1, 1}, {6, 1, 0}, {-1, 2, 0}, {2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m_First) + " " + std::to_string(c.m_Count));
    std::vector<int64_t> starts;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(store.ReadRecordRun(c.m_First, c.m_Count, starts, bytes), c.m_Read);
    for (int32_t i = 0; i < c.m_Read; ++i) {
      // Record First + i is the bytes of the buffer from starts[i] up to starts[i + 1], so starts
      // carries one more entry than the records read.
      EXPECT_EQ(std::string(bytes.begin() + starts[i], bytes.begin() + starts[i + 1]), records[c.m_First + i]) << i;
    }
  }
  // Offsets that run backwards are left to the reads of one record, which
  // find the damage.
  const int64_t backwards = 2;
  // The buffered last start is written out first so the raw write below is not overwritten by it.
  store.GetOffsetFile().FlushWriteBuffer();
  store.GetOffsetFile().Seek(8 * 3, CFile64::begin);
  // Record starts are zero 0, "" 4, two 4, x 7; the start of record 3 becomes 2, so record 2 would
  // run from 4 back to 2.
  store.GetOffsetFile().Write(&backwards, 8);
  store.GetOffsetFile().FlushWriteBuffer();
  std::vector<int64_t> starts;
  std::vector<uint8_t> bytes;
  // A run covering the backwards pair is refused whole with 0.
  EXPECT_EQ(store.ReadRecordRun(0, 6, starts, bytes), 0);
  // The single read of record 2 rejects it too and gives an empty record.
  EXPECT_EQ(RecordText(store, 2), "");
  // Records 0 and 1 end at record 2's start, 4, and never use the changed entry, so this run is
  // still read.
  EXPECT_EQ(store.ReadRecordRun(0, 2, starts, bytes), 2);
  // Stores of one record size, and stores in memory, are read a record at
  // a time.
  CBaseDB ints;
  ASSERT_EQ(ints.Open(u"ints", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ints.SetKeyOrder(0, 4, 4);
  const int32_t value = 5;
  ints.AddRecord(&value, 4);
  // A fixed-size store returns 0, as does the memory list below.
  EXPECT_EQ(ints.ReadRecordRun(0, 1, starts, bytes), 0);
  CBaseDB list;
  list.SetKeyOrder(0, 1, 0);
  ASSERT_EQ(list.AttachMemory(nullptr, nullptr), 0);
  AddText(list, "memory");
  EXPECT_EQ(list.ReadRecordRun(0, 1, starts, bytes), 0);
}

TEST(RecordStore, AppendRecordRun_AppendsRecordsAsAddRecordDoesOrRefusesThem) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  AddText(store, "zero");
  // Starts as a block read gives them, from any first offset.
  const std::string bytes = "abcdefg";
  // Three records of lengths 3, 0 and 4 (103 - 100, 103 - 103, 107 - 103); only the differences
  // matter, the first start 100 is moved to the end of the data.
  const int64_t starts[] = {100, 103, 103, 107};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_EQ(store.AppendRecordRun(starts, 3, data), 0);
  EXPECT_EQ(store.GetRecordCount(), 4);
  // 4 bytes of "zero" plus the 7 appended bytes.
  EXPECT_EQ(store.GetDataSize(), 11);
  const std::vector<std::string> expected = {"zero", "abc", "", "defg"};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(RecordText(store, i), expected[i]) << i;
  // A plain append after the run lands after its bytes, showing the run left the data size and
  // count consistent.
  AddText(store, "after");
  EXPECT_EQ(RecordText(store, 4), "after");

  const int64_t backwards[] = {0, 3, 2};
  // Starts 3 then 2 run backwards: refused with 1 and no record added.
  EXPECT_EQ(store.AppendRecordRun(backwards, 2, data), 1);
  EXPECT_EQ(store.GetRecordCount(), 5);
  CBaseDB ints;
  ASSERT_EQ(ints.Open(u"ints", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ints.SetKeyOrder(0, 4, 4);
  const int64_t four[] = {0, 4};
  // Fixed-size stores and memory stores refuse run appends with 1; the memory list stays empty.
  EXPECT_EQ(ints.AppendRecordRun(four, 1, data), 1);
  CBaseDB list;
  list.SetKeyOrder(0, 1, 0);
  ASSERT_EQ(list.AttachMemory(nullptr, nullptr), 0);
  EXPECT_EQ(list.AppendRecordRun(four, 1, data), 1);
  EXPECT_EQ(list.GetRecordCount(), 0);
}

TEST(RecordStore, AppendRecordTo_AppendsAtTheEvenByteCount) {
  CTempProgramFolder folder;
  MakeStore({"cd"});
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  CGrowBuffer buffer;
  buffer.AppendBytes("abX", 3);
  // The record is appended at the buffer's byte count rounded down to even, 3 to 2, so "X" is
  // overwritten; 2 is the record's length.
  EXPECT_EQ(store.AppendRecordTo(buffer, 0), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetBytePtr(0)), buffer.GetByteSize()), "abcd");
}

TEST(RecordStore, FixedSize_WrongLengthIsRefusedAndSetRecordExtendsTheStore) {
  CTempProgramFolder folder;
  CRecordingMessageBox boxes;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"fixed", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 4, 4);
  // A 6-byte record in a 4-byte store is refused with -1, without a message box (the box count
  // below is 1, from the later SetRecord).
  EXPECT_EQ(store.AddRecord("123456", 6), -1);
  EXPECT_EQ(store.GetRecordCount(), 0);

  const int32_t value = 0x11223344;
  // Writing record 9 of an empty store makes the count 10.
  EXPECT_EQ(store.SetRecord(&value, 4, 9), 0);
  EXPECT_EQ(store.GetRecordCount(), 10);
  ASSERT_EQ(store.Close(), 0);
  const std::string data = ReadFile(folder / "fixed/CBaseDB2.cdb");
  // 10 records of 4 bytes; the 9 never written are zero bytes.
  ASSERT_EQ(data.size(), 40u);
  EXPECT_EQ(data.substr(0, 36), std::string(36, '\0'));
  EXPECT_EQ(Int32At(data, 36), 0x11223344);

  // A length other than the store's 4 is refused with a message box.
  EXPECT_EQ(store.SetRecord(&value, 3, 0), -1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"SetData Error");
}

TEST(RecordStore, SetRecord_OnVariableStoreShowsSetDataErrorAndWritesNothing) {
  CTempProgramFolder folder;
  CRecordingMessageBox boxes;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  AddText(store, "abcd");
  // Only fixed-size stores accept SetRecord; the record is left as it was.
  EXPECT_EQ(store.SetRecord("wxyz", 4, 0), -1);
  EXPECT_EQ(RecordText(store, 0), "abcd");
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"SetData Error");
}

TEST(RecordStore, OverwriteRecord_SameLengthRewritesOtherLengthOrNumberIsRefused) {
  CTempProgramFolder folder;
  CRecordingMessageBox boxes;
  MakeStore({"abc", "defgh"});
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  // Same length as record 0: rewritten in place.
  EXPECT_EQ(store.OverwriteRecord("xyz", 3, 0), 0);
  // A different length would move the following records, so it is refused with a message box.
  EXPECT_EQ(store.OverwriteRecord("toolong", 7, 1), -1);
  EXPECT_EQ(boxes.Shown().size(), 1u);
  // Record 2 equals the count of 2 and is refused, as is -1.
  EXPECT_EQ(store.OverwriteRecord("abc", 3, 2), -1);
  EXPECT_EQ(store.OverwriteRecord("abc", 3, -1), -1);
  ASSERT_EQ(store.Close(), 0);
  EXPECT_EQ(ReadFile(folder / "s/CBaseDB2.cdb"), "xyzdefgh");
  // Still two 8-byte starts: no overwrite added or moved a record.
  EXPECT_EQ(ReadFile(folder / "s/CBaseDB1.cdb").size(), 16u);
}

TEST(RecordStore, Reads_RejectRecordNumbersOutsideTheCount) {
  CTempProgramFolder folder;
  MakeStore({"abc", "defgh"});
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  // -1, the count itself, past it and far past it.
  for (int32_t record : {-1, 2, 3, 1000000}) {
    CGrowBuffer buffer;
    buffer.AppendBytes("keep", 4);
    // A refused read returns 0 and leaves the caller's buffer untouched.
    EXPECT_EQ(store.GetRecord(buffer, record), 0) << record;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetBytePtr(0)), buffer.GetByteSize()), "keep");
    int64_t start = -7;
    int64_t end = -7;
    EXPECT_FALSE(store.GetRecordBounds(record, &start, &end)) << record;
    // A refused bounds lookup writes neither output.
    EXPECT_EQ(start, -7);
    char memory[8];
    EXPECT_EQ(store.ReadRecord(memory, record, sizeof memory), 0) << record;
  }
  char small[2];
  // Record 1 is 5 bytes and the memory 2: the return is the needed length, not a copied count.
  EXPECT_EQ(store.ReadRecord(small, 1, sizeof small), 5);  // too long for the memory: nothing copied
}

TEST(RecordStore, Reads_RejectOffsetsThatRunBackwardsOrPastTheData) {
  CTempProgramFolder folder;
  MakeStore({"abc", "de", "fgh"});
  // Record 1's start moves past record 2's start: record 1 would end before
  // it starts, record 0 would run past its neighbour.
  std::string offsets = ReadFile(StoreFile(folder, "s", 1));
  // Data is "abcdefgh"; starts become 0, 6, 5, so record 0 spans 0 to 6, record 1 runs backwards
  // from 6 to 5, record 2 spans 5 to 8.
  lv::PutInt64LE(reinterpret_cast<uint8_t*>(offsets.data()) + 8, 6);
  offsets.replace(16, 8, std::string("\x05\0\0\0\0\0\0\0", 8));
  WriteFile(StoreFile(folder, "s", 1), offsets);
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  // Record 0 stays inside the data and is read with its neighbour's bytes.
  EXPECT_EQ(RecordText(store, 0), "abcdef");
  // The backwards record is rejected and read as empty.
  EXPECT_EQ(RecordText(store, 1), "");
  int64_t start;
  int64_t end;
  EXPECT_FALSE(store.GetRecordBounds(1, &start, &end));
  EXPECT_EQ(RecordText(store, 2), "fgh");
}

// One way of damaging store "s": a file cut short or rewritten whole.
struct CDamageCase {
  const char* m_Name;
  int m_File;             // which file of store "s" is rewritten
  size_t m_KeepBytes;     // the file is cut to this many bytes ...
  std::string m_Replace;  // ... or, when not empty, replaced by these bytes
};

TEST(RecordStore, Open_DamagedStoreIsReportedAndNotUsed) {
  // A full-length version-3 header with 8 data bytes but a count of 50, whose starts would need
  // 400 bytes where the offsets file has 24.
  std::string countPastData = std::string(4272, '\0');
  lv::PutInt32LE(reinterpret_cast<uint8_t*>(countPastData.data()), 3);
  lv::PutInt32LE(reinterpret_cast<uint8_t*>(countPastData.data()) + 152, 50);
  lv::PutInt64LE(reinterpret_cast<uint8_t*>(countPastData.data()) + 144, 8);
  // Every byte 0x5a, so version, count and sizes are all nonsense.
  std::string garbage(4272, '\x5a');
  // Offsets 0, 3, 3 of the records "abc", "", "defgh" (8 data bytes), the
  // last one moved past the data.
  std::string lastOffsetPastData(24, '\0');
  lv::PutInt64LE(reinterpret_cast<uint8_t*>(lastOffsetPastData.data()) + 8, 3);
  // The last start 9 lies past the 8 data bytes, so that record's range 9 to 8 is backwards.
  lv::PutInt64LE(reinterpret_cast<uint8_t*>(lastOffsetPastData.data()) + 16, 9);
  const CDamageCase cases[] = {
      {"truncated offsets file", 1, 16, ""},
      {"truncated data file", 2, 5, ""},
      {"header cut short", 0, 100, ""},
      {"header count past the data", 0, 0, countPastData},
      {"garbage header", 0, 0, garbage},
      // Lookups would miss the keys of the sorted records the index lost.
      {"sort index shorter than four bytes per sorted record", 3, 8, ""},
      {"last record offset past the data", 1, 0, lastOffsetPastData},
  };
  for (const CDamageCase& item : cases) {
    CTempProgramFolder folder;
    // Sorted, so the sort index holds 12 bytes and cutting it to 8 drops a record.
    MakeStore({"abc", "", "defgh"}, true);
    const std::string path = StoreFile(folder, "s", item.m_File);
    // An empty replacement chooses truncation to m_KeepBytes.
    if (item.m_Replace.empty()) {
      std::filesystem::resize_file(path, item.m_KeepBytes);
    } else {
      WriteFile(path, item.m_Replace);
    }
    // Damage is reported the same for read-only and read-write opens.
    for (uint32_t flags : {kReadFlags, kBuildFlags}) {
      CBaseDB store;
      EXPECT_EQ(store.Open(u"s", flags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_DAMAGED) << item.m_Name;
      // The store stays closed after a damaged open, and reads from it return 0.
      EXPECT_FALSE(store.IsOpen()) << item.m_Name;
      CGrowBuffer buffer;
      EXPECT_EQ(store.GetRecord(buffer, 0), 0) << item.m_Name;
    }
  }
}

TEST(RecordStore, Open_FilesLongerThanTheHeaderSaysAreFineAndTheHeaderCountHolds) {
  CTempProgramFolder folder;
  MakeStore({"abc", "de"});
  // A writer that appended without saving its header.
  WriteFile(StoreFile(folder, "s", 1), ReadFile(StoreFile(folder, "s", 1)) + std::string("\x05\0\0\0\0\0\0\0", 8));
  WriteFile(StoreFile(folder, "s", 2), "abcdeXYZ");
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  EXPECT_EQ(store.GetRecordCount(), 2);
  EXPECT_EQ(RecordText(store, 1), "de");
  // New records follow the header's data, not the leftovers.
  EXPECT_EQ(AddText(store, "fg"), 2);
  EXPECT_EQ(store.GetRecordCount(), 3);
  EXPECT_EQ(RecordText(store, 1), "de");
  EXPECT_EQ(RecordText(store, 2), "fg");
}

TEST(RecordStore, Open_EmptyHeaderFileGivesTheResetHeader) {
  CTempProgramFolder folder;
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    store.SetKeyOrder(0, 0, 0);
    ASSERT_EQ(store.Close(), 0);
    // Closed without records, the store leaves a header file of 0 bytes.
    EXPECT_EQ(ReadFile(StoreFile(folder, "s", 0)).size(), 0u);
  }
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  // An empty header opens as the reset header: version 3, no records.
  EXPECT_EQ(store.m_Header.m_Version, 3);
  EXPECT_EQ(store.GetRecordCount(), 0);
}

TEST(RecordStore, ReadOnlyOpen_CreatesNothingAndWritesNothing) {
  CTempProgramFolder folder;
  CBaseDB missing;
  // A missing store fails to open read-only and no folder is made for it.
  EXPECT_EQ(missing.Open(u"absent", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_FAILED);
  EXPECT_FALSE(std::filesystem::exists(folder / "absent"));

  std::filesystem::create_directories(folder / "empty");
  CBaseDB empty;
  // A folder without store files fails too, and stays empty.
  EXPECT_EQ(empty.Open(u"empty", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_FAILED);
  EXPECT_TRUE(std::filesystem::is_empty(folder / "empty"));

  MakeStore({"abc"});
  const std::string headerBefore = ReadFile(StoreFile(folder, "s", 0));
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    // No descriptor of the store is open for writing.
    EXPECT_THROW(store.AddRecord("x", 1), lv::CFileError);
    store.m_Header.m_OrderStamp = 99;
    // SaveHeader returns 0 but the header bytes on disk do not change.
    EXPECT_EQ(store.SaveHeader(), 0);
  }
  EXPECT_EQ(ReadFile(StoreFile(folder, "s", 0)), headerBefore);
  EXPECT_EQ(ReadFile(StoreFile(folder, "s", 2)), "abc");
}

TEST(RecordStore, SaveHeader_NeverWritesAWriteProtectedHeaderFile) {
  CTempProgramFolder folder;
  MakeStore({"abc"});
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  const std::string headerBefore = ReadFile(StoreFile(folder, "s", 0));
  // The header file is made read-only after the open; SaveHeader still returns 0 and leaves its
  // bytes as they were.
  ASSERT_EQ(chmod(StoreFile(folder, "s", 0).c_str(), 0444), 0);
  store.m_Header.m_OrderStamp = 99;
  EXPECT_EQ(store.SaveHeader(), 0);
  EXPECT_EQ(ReadFile(StoreFile(folder, "s", 0)), headerBefore);
}

// A file-size limit makes the header write fail part way (as a full disk
// would); the caller hears of it.
TEST(RecordStore, SaveHeader_ReportsAFailedWrite) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct sigaction ignore = {};
  struct sigaction previousAction = {};
  ignore.sa_handler = SIG_IGN;
  // Past the size limit the process would get SIGXFSZ; ignoring it makes the write fail with an
  // error instead of ending the test run.
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previousAction), 0);
  struct rlimit small = previous;
  // 1000 bytes is less than the 4272-byte header, so its write stops part way.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int result = store.SaveHeader();
  // The limit and signal action are put back before the check, so a failing expectation leaves
  // later tests unaffected.
  setrlimit(RLIMIT_FSIZE, &previous);
  sigaction(SIGXFSZ, &previousAction, nullptr);
  // 1 reports the failed write.
  EXPECT_EQ(result, 1);
}

TEST(RecordStore, GetTime_MemoryStoreWithoutTimeIs12345) {
  CBaseDB store;
  // A store never opened or attached reports 12345.
  EXPECT_EQ(store.GetTime(), 12345);
}

TEST(RecordStore, MemoryMode_CountsIdentityAndSetRecordOnIntArrays) {
  CRecordingMessageBox boxes;
  CBaseDB store;
  store.SetKeyOrder(0, 4, 4);
  ASSERT_EQ(store.AttachMemory(nullptr, nullptr), 0);
  const int32_t value = 5;
  // Writing record 2 of an empty int array makes the count 3.
  EXPECT_EQ(store.SetRecord(&value, 4, 2), 0);
  EXPECT_EQ(store.GetRecordCount(), 3);
  store.SetCountIdentity(3);
  int32_t read = -1;
  // After SetCountIdentity(3), record 3 reads as 3.
  EXPECT_EQ(store.ReadRecord(&read, 3, sizeof read), 4);
  EXPECT_EQ(read, 3);
  // SetRecordCount shrinks the count to 1; none of these int-array calls showed a message box.
  store.SetRecordCount(1);
  EXPECT_EQ(store.GetRecordCount(), 1);
  EXPECT_TRUE(boxes.Shown().empty());

  CBaseDB list;
  list.SetKeyOrder(0, 0, 0);
  ASSERT_EQ(list.AttachMemory(nullptr, nullptr), 0);
  // A memory store of records of any length refuses SetRecord with one message box.
  EXPECT_EQ(list.SetRecord(&value, 4, 0), -1);
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST(RecordStore, Rename_MovesTheFourFilesAndRenamesTheHeader) {
  CTempProgramFolder folder;
  MakeStore({"abc", "de"});
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  // 0 is success; the store is left closed, so it is reopened by its new name below.
  ASSERT_EQ(store.Rename(u"moved"), 0);
  EXPECT_FALSE(store.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(folder / "s"));
  for (int number = 0; number < 4; ++number) EXPECT_TRUE(std::filesystem::exists(StoreFile(folder, "moved", number)));
  const std::string header = ReadFile(StoreFile(folder, "moved", 0));
  // The header now names "moved": 5 UTF-16 units (10 bytes) then a zero unit.
  EXPECT_EQ(header.substr(4, 12), std::string(reinterpret_cast<const char*>(u"moved"), 10) + std::string(2, '\0'));
  ASSERT_EQ(store.Open(u"moved", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  EXPECT_EQ(RecordText(store, 1), "de");
}

TEST(RecordStore, Rename_FailureIsReportedAndTheStoreStaysWhereItWas) {
  CTempProgramFolder folder;
  MakeStore({"abc", "de"});
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    // 1 reports the failure; the store stays in "s".
    EXPECT_EQ(store.Rename(u"no/such/parent"), 1);  // the new folder cannot be made
    // "../outside" is not a store name, as the IsStoreName cases show.
    EXPECT_EQ(store.Rename(u"../outside"), 1);
  }
  // A folder in the way of the third file makes the move fail half-way.
  std::filesystem::create_directories(folder / "target/CBaseDB2.cdb/x");
  {
    CBaseDB store;
    ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    EXPECT_EQ(store.Rename(u"target"), 1);
  }
  // All four files are back in "s" and none are left in "target".
  for (int number = 0; number < 4; ++number) EXPECT_TRUE(std::filesystem::exists(StoreFile(folder, "s", number)));
  EXPECT_FALSE(std::filesystem::exists(folder / "target/CBaseDB0.cdb"));
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  // The name is still "s", in memory and in the header file (2 bytes then a zero unit).
  EXPECT_EQ(store.m_Header.GetName(), u"s");
  EXPECT_EQ(RecordText(store, 0), "abc");
  const std::string header = ReadFile(StoreFile(folder, "s", 0));
  EXPECT_EQ(header.substr(4, 4), std::string(reinterpret_cast<const char*>(u"s"), 2) + std::string(2, '\0'));
}

TEST(RecordStore, DeleteFiles_RemovesTheStoreAndNeverAFolderNamedByAStoredHeader) {
  CTempProgramFolder outer;
  const std::string program = outer / "program";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(outer / "escape");
  // The program folder becomes outer/program, so store "s" lies in program/s and "escape" lies
  // outside it.
  lv::OverrideProgramFolderForTest(lv::Utf8ToUtf16(program));
  MakeStore({"abc"});
  // A header that names a folder outside the program folder.
  std::string header = ReadFile(program + "/s/CBaseDB0.cdb");
  const std::u16string hostile = u"../escape";
  // "../escape" over the stored name from offset 4, which Open does not use: the name below is
  // still "s", from its argument.
  std::memcpy(header.data() + 4, hostile.data(), 2 * hostile.size());
  WriteFile(program + "/s/CBaseDB0.cdb", header);

  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  EXPECT_EQ(store.m_Header.GetName(), u"s");
  store.DeleteFiles();
  EXPECT_FALSE(std::filesystem::exists(program + "/s"));
  // Only the store's own folder is removed; the folder the header named stays.
  EXPECT_TRUE(std::filesystem::exists(outer / "escape"));
  // DeleteFiles also resets the header: version 3, no records.
  EXPECT_EQ(store.m_Header.m_Version, 3);
  EXPECT_EQ(store.m_Header.m_RecordCount, 0);
}

TEST(RecordStore, IsStoreName_AcceptsOnlyFoldersInsideTheProgramFolder) {
  struct {
    std::u16string m_Name;
    bool m_Accepted;
  } const cases[] = {
      {u"_lv_index/m_WordDB_Word", true},
      {u"s", true},
      {u"", false},
      {u"/etc", false},
      {u"..", false},
      {u"../x", false},
      {u"a/../../x", false},
      {u"a//b", false},
      {u"a/", false},
      {u"./a", false},
      {std::u16string(63, u'a'), true},
      {std::u16string(64, u'a'), false},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(CBaseDB::IsStoreName(item.m_Name), item.m_Accepted) << lv::Utf16ToUtf8(item.m_Name);
  }
}

TEST(RecordStore, WriteBuffers_KeepOffsetsAndLengthsConsistentBeforeAnythingReachesTheDisk) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  // Buffers of 4 MiB and 8 MiB hold all 1000 records, so nothing reaches the data file before the
  // read below.
  store.GetOffsetFile().EnableWriteBuffer(0x400000);
  store.GetDataFile().EnableWriteBuffer(0x800000);
  for (int i = 0; i < 1000; ++i) AddText(store, std::to_string(i));
  EXPECT_EQ(ReadFile(StoreFile(folder, "s", 2)).size(), 0u);
  EXPECT_EQ(RecordText(store, 999), "999");  // a read writes the buffer out first
  AddText(store, "last");
  ASSERT_EQ(store.SaveHeader(), 0);
  ASSERT_EQ(store.Close(), 0);
  CBaseDB reopened;
  ASSERT_EQ(reopened.Open(u"s", kReadFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  ASSERT_EQ(reopened.GetRecordCount(), 1001);
  // Every 111th record after the reopen, plus the last.
  for (int i = 0; i < 1000; i += 111) EXPECT_EQ(RecordText(reopened, i), std::to_string(i));
  EXPECT_EQ(RecordText(reopened, 1000), "last");
}

TEST(RecordStore, DeleteFiles_AfterCloseStillDeletesTheFilesOfTheLastOpen) {
  CTempProgramFolder folder;
  CBaseDB store;
  ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
  store.SetKeyOrder(0, 0, 0);
  AddText(store, "abc");
  // Close keeps the folder of the last open, which DeleteFiles then removes.
  ASSERT_EQ(store.Close(), 0);
  store.DeleteFiles();
  EXPECT_FALSE(std::filesystem::exists(folder / "s"));
}

// One thread appends while others read the records already counted: every
// read sees a whole record (run under ThreadSanitizer as well).
TEST(RecordStore, Concurrent_ReadersBesideOneAppendingWriter) {
  CTempProgramFolder folder;
  // The same check for a store in files and one in memory.
  for (bool inFiles : {true, false}) {
    CBaseDB store;
    if (inFiles) {
      ASSERT_EQ(store.Open(u"s", kBuildFlags, CBaseDB::STORAGE_FILES), CBaseDB::OPEN_OK);
    }
    store.SetKeyOrder(0, 0, 0);
    if (!inFiles) {
      ASSERT_EQ(store.AttachMemory(nullptr, nullptr), 0);
    }
    constexpr int kRecords = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
      readers.emplace_back([&, t] {
        uint32_t next = t;
        while (!done.load()) {
          // The count is read first, so only records already counted are asked for; until the
          // first append there is nothing to read.
          const int32_t count = store.GetRecordCount();
          if (count == 0) continue;
          // A per-thread generator seeded with the thread number spreads reads over the records;
          // the modulo keeps each below the count read.
          next = next * 1103515245u + 12345u;
          const int32_t record = static_cast<int32_t>(next % count);
          if (RecordText(store, record) != "record " + std::to_string(record)) ++mismatches;
        }
      });
    }
    for (int i = 0; i < kRecords; ++i) AddText(store, "record " + std::to_string(i));
    // Set only after the last append; the readers are joined before mismatches and the count are
    // checked.
    done = true;
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0) << inFiles;
    EXPECT_EQ(store.GetRecordCount(), kRecords);
  }
}

}  // namespace
