#include "storage/record_blocks.h"

#include <algorithm>

#include "platform/file_error.h"
#include "storage/record_store.h"

namespace {

// A block written out holds at most this many bytes of records (a single
// larger record makes a block of its own).
constexpr size_t kWriteBlockBytes = 0x800000;

}  // namespace

CRecordBlockReader::CRecordBlockReader(CBaseDB& store) : m_Store(store) {
  m_Starts.reserve(static_cast<size_t>(CBaseDB::kMaxRunRecords) + 1);
  m_Bytes.reserve(static_cast<size_t>(CBaseDB::kMaxRunBytes));
}

std::span<const uint8_t> CRecordBlockReader::Record(int32_t record) {
  if (record < m_First || record >= BlockEnd()) Load(record);
  const size_t index = static_cast<size_t>(record - m_First);
  return std::span<const uint8_t>(m_Bytes.data() + m_Starts[index],
                                  static_cast<size_t>(m_Starts[index + 1] - m_Starts[index]));
}

void CRecordBlockReader::Load(int32_t record) {
  m_Count = 0;
  // A block holds at most CBaseDB::kMaxRunBytes: fewer records are tried
  // until they fit. Neighbouring records are alike in size, so the next
  // block starts from the count that fitted (twice it when it fitted at
  // once).
  for (int32_t count = m_CountToTry; count >= 1; count /= 2) {
    const int32_t read = m_Store.ReadRecordRun(record, count, m_Starts, m_Bytes);
    if (read > 0) {
      m_CountToTry = count == m_CountToTry ? std::min(2 * count, CBaseDB::kMaxRunRecords) : count;
      m_First = record;
      m_Count = read;
      return;
    }
  }
  // A record larger than any block, read alone.
  int64_t start = 0;
  int64_t end = 0;
  if (!m_Store.GetRecordBounds(record, &start, &end) || end - start > INT32_MAX) {
    throw lv::CFileError(lv::CFileError::endOfFile, 0, m_Store.GetFolderPath());
  }
  const int32_t length = static_cast<int32_t>(end - start);
  m_Bytes.resize(static_cast<size_t>(length));
  if (length > 0 && m_Store.ReadRecord(m_Bytes.data(), record, m_Bytes.size()) != length) {
    throw lv::CFileError(lv::CFileError::endOfFile, 0, m_Store.GetFolderPath());
  }
  m_Starts.assign({0, length});
  m_First = record;
  m_Count = 1;
}

CRecordBlockWriter::CRecordBlockWriter(CBaseDB& store) : m_Store(store) {
  m_Starts.reserve(static_cast<size_t>(CBaseDB::kMaxRunRecords) + 1);
  m_Starts.push_back(0);
  m_Bytes.reserve(2 * kWriteBlockBytes);
}

void CRecordBlockWriter::EndRecord() {
  m_Starts.push_back(static_cast<int64_t>(m_Bytes.size()));
  if (m_Starts.size() > static_cast<size_t>(CBaseDB::kMaxRunRecords) || m_Bytes.size() >= kWriteBlockBytes) Flush();
}

void CRecordBlockWriter::Flush() {
  const int32_t count = static_cast<int32_t>(m_Starts.size()) - 1;
  if (count == 0) return;
  if (m_Store.AppendRecordRun(m_Starts.data(), count, m_Bytes.data()) != 0) {
    throw lv::CFileError(lv::CFileError::hardIO, 0, m_Store.GetFolderPath());
  }
  // Bytes added to a record not yet ended stay for it.
  m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<ptrdiff_t>(m_Starts.back()));
  m_Starts.assign(1, 0);
}
