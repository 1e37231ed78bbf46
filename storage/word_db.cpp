/*
 * Keeps a word index in two record stores opened side by side: the keys in the word store, held in
 * case-insensitive text order, and the postings in the posting store. Record i of one belongs with
 * record i of the other, so appends go to both, and lookups search the word store and then read
 * the posting record with the same number.
 */
#include "storage/word_db.h"

#include "foundation/grow_buffer.h"

namespace {

// Reads four bytes as a little-endian int32 whatever the machine's order; bytes 01 02 00 00 give
// 513.
int32_t DecodeInt32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

// The word store is opened and given its key order first; a failure there returns before the
// posting store is touched.
int CWordDB::Open(std::u16string_view baseName, uint32_t openFlags) {
  m_Name.assign(baseName);
  const int wordResult = m_WordStore.Open(m_Name + kWordSuffix, openFlags, CBaseDB::STORAGE_FILES);
  if (wordResult != CBaseDB::OPEN_OK) return wordResult;
  m_WordStore.SetKeyOrder(CBaseDB::SORT_STORED_IN_ORDER, COMPARE_TEXT_NOCASE, 0);
  const int postingResult = m_PostingStore.Open(m_Name + kPostingSuffix, openFlags, CBaseDB::STORAGE_FILES);
  if (postingResult != CBaseDB::OPEN_OK) return postingResult;
  m_PostingStore.SetKeyOrder(CBaseDB::SORT_BY_INDEX, COMPARE_BYTES, 0);
  // Record numbers pair keys with postings: stores out of step (a write
  // interrupted between the two) would pair every later key with the wrong
  // files.
  if (m_WordStore.GetRecordCount() != m_PostingStore.GetRecordCount()) {
    m_WordStore.Close();
    m_PostingStore.Close();
    return CBaseDB::OPEN_DAMAGED;
  }
  return CBaseDB::OPEN_OK;
}

// Both appends always happen; -1 when the numbers differ, the two stores then being out of step.
int32_t CWordDB::AddRecord(const void* key, int32_t keyBytes, const CGrowBuffer& postings) {
  const int32_t keyNumber = m_WordStore.AddRecord(key, keyBytes);
  CGrowBuffer& bytes = const_cast<CGrowBuffer&>(postings);
  const int32_t postingNumber = m_PostingStore.AddRecord(bytes.GetBytePtr(0), bytes.GetByteSize());
  return keyNumber == postingNumber ? keyNumber : -1;
}

// The new postings must keep the old record's byte length, else -1 and nothing is written.
int32_t CWordDB::SetPostings(int32_t i, const CGrowBuffer& postings) {
  CGrowBuffer& bytes = const_cast<CGrowBuffer&>(postings);
  return m_PostingStore.OverwriteRecord(bytes.GetBytePtr(0), bytes.GetByteSize(), i);
}

bool CWordDB::GetRecord(int32_t i, CGrowBuffer& key, CGrowBuffer& postings) {
  if (m_WordStore.GetRecord(key, i) <= 0) return false;
  m_PostingStore.GetRecord(postings, i);
  return true;
}

bool CWordDB::GetFileNumbers(int32_t i, CGrowBuffer& key, CGrowBuffer& fileNumbers) {
  if (m_WordStore.GetRecord(key, i) <= 0) return false;
  CGrowBuffer postings;
  postings.DeleteLock();
  m_PostingStore.GetRecord(postings, i);
  // Postings whose first int32 is at least kDateGroupBase are in another form and give false;
  // otherwise each kPairBytes pair gives its leading int32, and a trailing partial pair is dropped
  // by the division.
  if (postings.GetByteSize() >= 4 && DecodeInt32(postings.GetBytePtr(0)) >= kDateGroupBase) return false;
  const int32_t pairs = postings.GetByteSize() / kPairBytes;
  CPriorityLock lock(fileNumbers.m_pLock);
  if (fileNumbers.SetIntCount(pairs) != 0) return true;
  const uint8_t* bytes = postings.GetBytePtr(0);
  for (int32_t p = 0; p < pairs; ++p) fileNumbers.SetInt(p, DecodeInt32(bytes + p * kPairBytes));
  return true;
}

bool CWordDB::GetWord(int32_t i, CGrowBuffer& word) { return m_WordStore.GetRecord(word, i) > 0; }

int32_t CWordDB::Find(const char16_t* key, int32_t count) {
  if (count <= 0) return -1;
  int32_t record = -1;
  int32_t position = -1;
  // count is in UTF-16 units while the store compares byte lengths, hence count * 2.
  if (!m_WordStore.Find(key, count * 2, &record, &position)) return -1;
  return record;
}

// Returns the last probed sorted position even when the word is absent; -1 for an empty key.
int32_t CWordDB::FindNearest(const char16_t* key, int32_t count) {
  if (count <= 0) return -1;
  int32_t record = -1;
  int32_t position = -1;
  m_WordStore.Find(key, count * 2, &record, &position);
  return position;
}

int32_t CWordDB::GetCount() { return m_WordStore.GetRecordCount(); }

// Both stores are renamed even if the first fails; on success both end up closed and must be
// reopened.
int CWordDB::Rename(std::u16string_view newBaseName) {
  const std::u16string base(newBaseName);
  const int wordResult = m_WordStore.Rename(base + kWordSuffix);
  const int postingResult = m_PostingStore.Rename(base + kPostingSuffix);
  return wordResult == 0 && postingResult == 0 ? 0 : 1;
}

void CWordDB::Close() {
  // Headers are saved first because CBaseDB::Close does not save them.
  m_WordStore.SaveHeader();
  m_PostingStore.SaveHeader();
  m_WordStore.Close();
  m_PostingStore.Close();
}

int CWordDB::Commit() {
  const int word = m_WordStore.Commit();
  const int posting = m_PostingStore.Commit();
  return word == 0 && posting == 0 ? 0 : 1;
}

void CWordDB::DeleteFiles() {
  m_WordStore.DeleteFiles();
  m_PostingStore.DeleteFiles();
}

void CWordDB::SetSharedLock(CPriorityCriticalSection* lock) {
  m_pSharedLock = lock;
  m_WordStore.SetSharedLock(lock);
  m_PostingStore.SetSharedLock(lock);
}
