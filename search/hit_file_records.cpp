/*
 * Reads each hit file's path and recorded content a block of records at a time. Each column block
 * keeps a window of kBlockRecords records, starting at a multiple of kBlockRecords, around the
 * last record asked for, and reads again only when a request falls outside it. Path and
 * KnownContent read through these windows and fall back to CFileNameDB's one-record getters when a
 * block cannot hold the record.
 */
#include "search/hit_file_records.h"

#include <cstring>

#include "indexer/file_name_db.h"
#include "storage/little_endian.h"
#include "storage/record_store.h"

namespace {

constexpr int32_t kInt32Bytes = 4;
constexpr int32_t kDigestBytes = 16;

}  // namespace

const uint8_t* CHitFileRecords::CColumnBlock::Record(int32_t n) {
  if (n < 0) return nullptr;
  if (n < m_First || n >= m_First + m_Count) {
    // For n = 300, m_First becomes 256 and records 256 to 511 are asked for; the record then
    // starts (300 − 256) × m_RecordBytes bytes into m_Bytes.
    m_First = n - n % kBlockRecords;
    m_Bytes.resize(static_cast<size_t>(kBlockRecords) * m_RecordBytes);
    m_Count = m_Column.ReadFixedRecords(m_Bytes.data(), m_First, kBlockRecords);
    // When fewer records come back than reach n, the result is null, and the block keeps what was
    // read.
    if (n >= m_First + m_Count) return nullptr;
  }
  return &m_Bytes[static_cast<size_t>(n - m_First) * m_RecordBytes];
}

int32_t CHitFileRecords::CColumnBlock::Int32(int32_t n) {
  if (const uint8_t* record = Record(n)) return lv::GetInt32LE(record);
  uint8_t bytes[kInt32Bytes] = {};
  // The lone read must bring all four bytes; anything shorter gives 0.
  return m_Column.ReadRecord(bytes, n, sizeof bytes) == kInt32Bytes ? lv::GetInt32LE(bytes) : 0;
}

CHitFileRecords::CHitFileRecords(CFileNameDB& list)
    : m_List(list),
      m_Digests(list.m_MD5NUMBER, kDigestBytes),
      m_Times(list.m_FDate, kInt32Bytes),
      m_Sizes(list.m_FSize, kInt32Bytes),
      m_ReadTimes(list.m_MKDate, kInt32Bytes),
      m_FirstCodePages(list.m_ACode, kInt32Bytes),
      m_SecondCodePages(list.m_BCode, kInt32Bytes) {}

void CHitFileRecords::Path(int32_t fileNumber, std::u16string& path) {
  if (fileNumber < m_FirstPath || fileNumber >= m_FirstPath + static_cast<int32_t>(m_Paths.size())) {
    m_FirstPath = fileNumber - fileNumber % kBlockRecords;
    // A negative number, or a block read that stops short of fileNumber, empties m_Paths so the
    // next call reads again, and asks for the one name instead.
    if (fileNumber < 0 || m_List.GetNames(m_FirstPath, kBlockRecords, m_Paths) <= fileNumber - m_FirstPath) {
      m_Paths.clear();
      m_List.GetName(fileNumber, path);
      return;
    }
  }
  path = m_Paths[static_cast<size_t>(fileNumber - m_FirstPath)];
}

CKnownContent CHitFileRecords::KnownContent(int32_t fileNumber) {
  CKnownContent known;
  if (const uint8_t* digest = m_Digests.Record(fileNumber)) {
    std::memcpy(known.m_Digest.data(), digest, kDigestBytes);
  } else {
    m_List.GetMD5(fileNumber, known.m_Digest.data());
  }
  known.m_StoredTime = m_Times.Int32(fileNumber);
  known.m_StoredSize = m_Sizes.Int32(fileNumber);
  known.m_ReadTime = m_ReadTimes.Int32(fileNumber);
  known.m_CodePages = {m_FirstCodePages.Int32(fileNumber), m_SecondCodePages.Int32(fileNumber)};
  return known;
}
