// Reading and appending the records of a variable-size record store
// (storage/record_store.h) in large blocks, for passes that go through a
// whole store in record order: a block of up to CBaseDB::kMaxRunRecords
// records costs two reads or two writes, where one record at a time costs
// two of each per record. The merge of the build's new words into the word
// database reads the old database and writes the new one this way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/record_store.h"

// The records of a store from a given record on, read forward in blocks.
// The store must not be written meanwhile.
class CRecordBlockReader {
 public:
  explicit CRecordBlockReader(CBaseDB& store);
  CRecordBlockReader(const CRecordBlockReader&) = delete;
  CRecordBlockReader& operator=(const CRecordBlockReader&) = delete;

  // The bytes of `record`, valid until a record beyond BlockEnd() is asked
  // for. Records are asked for in ascending order (a record before the
  // block in memory is read again alone). Throws lv::CFileError when the
  // record cannot be read.
  std::span<const uint8_t> Record(int32_t record);
  // One past the last record in memory (0 before the first read): the
  // records from the last one asked for up to here are read without a
  // system call.
  int32_t BlockEnd() const { return m_First + m_Count; }

 private:
  void Load(int32_t record);

  CBaseDB& m_Store;
  int32_t m_First = 0;
  int32_t m_Count = 0;
  int32_t m_CountToTry = CBaseDB::kMaxRunRecords;
  std::vector<int64_t> m_Starts;
  std::vector<uint8_t> m_Bytes;
};

// Records appended to a store in blocks: a record is made of the pieces
// added to it, then ended. The store's record count grows only as blocks
// are written out (Flush, or when a block is full).
class CRecordBlockWriter {
 public:
  explicit CRecordBlockWriter(CBaseDB& store);
  CRecordBlockWriter(const CRecordBlockWriter&) = delete;
  CRecordBlockWriter& operator=(const CRecordBlockWriter&) = delete;

  void AddBytes(std::span<const uint8_t> bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }
  // Ends the record of the bytes added since the last one ended (none: an
  // empty record); writes the block out when it is full.
  void EndRecord();
  // Writes out the records ended so far. A store that refuses them, or a
  // failed write, throws lv::CFileError.
  void Flush();

 private:
  CBaseDB& m_Store;
  std::vector<int64_t> m_Starts;  // where each record of the block starts, and where the next one will
  std::vector<uint8_t> m_Bytes;
};
