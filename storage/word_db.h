// CWordDB, the inverted index: two record stores opened side by side under
// one base name. The key store (base name + "_Word") holds one key per record
// in key order (UTF-16, no-case order); the posting store (base name +
// "_FileNumber") holds at record i the postings of key i. The index of a
// folder is the pair "_lv_index/m_WordDB"; the index build writes its
// temporary runs as such pairs too.
//
// Posting records are little-endian int32 sequences:
//   ordinary keys:     pairs {file number, count}, one per file holding the key
//   date-context keys: groups of five {kind * 1,000,000,000 + value, file
//                      number, line, start, length}, one per date hit
// The first int32 tells them apart: below kDateGroupBase the record is pairs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/record_store.h"

class CGrowBuffer;
class CPriorityCriticalSection;

class CWordDB {
 public:
  static constexpr char16_t kWordSuffix[] = u"_Word";
  static constexpr char16_t kPostingSuffix[] = u"_FileNumber";
  static constexpr int32_t kPairInts = 2;
  static constexpr int32_t kPairBytes = 8;
  static constexpr int32_t kDateGroupInts = 5;
  // A first int32 at or above this marks a record of date groups.
  static constexpr int32_t kDateGroupBase = 1000000000;

  CWordDB() = default;
  CWordDB(const CWordDB&) = delete;
  CWordDB& operator=(const CWordDB&) = delete;

  // Opens both stores with the CFile64 open flags given and sets their key
  // orders. 0 on success; else the failing store's result (the posting store
  // is not opened when the key store fails). Two stores whose record counts
  // differ are damaged: both are closed and CBaseDB::OPEN_DAMAGED returned.
  int Open(std::u16string_view baseName, uint32_t openFlags);
  // Appends a key (keys must arrive in no-case key order) and its postings,
  // one record in each store. Returns the key's number, or -1 when the two
  // stores did not take the same record number (the database is then out of
  // step and must be rebuilt).
  int32_t AddRecord(const void* key, int32_t keyBytes, const CGrowBuffer& postings);
  // Overwrites the postings of key i in place; the length must equal the
  // stored one. 0, or -1 when refused.
  int32_t SetPostings(int32_t i, const CGrowBuffer& postings);
  // Reads key i and its postings; false when the key is empty or absent
  // (the postings buffer is then not touched).
  bool GetRecord(int32_t i, CGrowBuffer& key, CGrowBuffer& postings);
  // Reads key i and, when it is not empty, replaces `fileNumbers` with the
  // first int32 of every pair of its postings; false for an empty or absent
  // key and for a date-context key (its postings are date groups, not
  // pairs), and `fileNumbers` is then not touched.
  bool GetFileNumbers(int32_t i, CGrowBuffer& key, CGrowBuffer& fileNumbers);
  // Key i; false when it is empty or absent.
  bool GetWord(int32_t i, CGrowBuffer& word);
  // The record number of the key (no-case, same length), or -1 when absent
  // or when `count` is 0.
  int32_t Find(const char16_t* key, int32_t count);
  // Where the binary search for the key ended: its own record when present,
  // else a neighbouring position (the key count when it sorts after every
  // key); -1 for a count of 0.
  int32_t FindNearest(const char16_t* key, int32_t count);
  int32_t GetCount();
  const std::u16string& GetName() const { return m_Name; }
  // Renames both stores to the new base name; both are closed afterwards.
  // 0, or 1 when a store could not be moved.
  int Rename(std::u16string_view newBaseName);
  // Saves both headers, then closes both stores.
  void Close();
  // Writes both stores out to disk with their headers (CBaseDB::Commit): 0,
  // or 1 when either could not be.
  int Commit();
  // Deletes the files and folders of both stores.
  void DeleteFiles();
  // Stored and handed to both stores (which ignore it); the pair takes no
  // lock of its own.
  void SetSharedLock(CPriorityCriticalSection* lock);

  CPriorityCriticalSection* m_pSharedLock = nullptr;
  std::u16string m_Name;
  CBaseDB m_WordStore;
  CBaseDB m_PostingStore;
};
