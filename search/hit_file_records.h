// What the listing reads of a hit file in the file list: its path and what
// the build recorded of its content (CKnownContent). The hits of a search
// come in the order of their file numbers and a listing thread takes every
// few of them, so each column is read a block of records at a time: one
// read serves the thread's next hits, where a read of each record took
// eight reads, each under a record store's lock, per hit. One
// object per thread and listing: the records of hit files do not change
// while a listing runs (the build rewrites only the records of files it
// reads, which are no hits until its end, and takes the listing's lock for
// its final step).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "indexer/doc_text.h"

class CBaseDB;
class CFileNameDB;

class CHitFileRecords {
 public:
  // Records a column read brings in.
  static constexpr int32_t kBlockRecords = 256;

  explicit CHitFileRecords(CFileNameDB& list);

  // The path of file `fileNumber`, as CFileNameDB::GetName gives it.
  void Path(int32_t fileNumber, std::u16string& path);
  // The content digest ("_MD5NUMBER"), time, size, time read ("_MKDate")
  // and code pages of file `fileNumber`, as CFileNameDB's getters give them.
  CKnownContent KnownContent(int32_t fileNumber);

 private:
  // The block of one fixed-size column that holds the last record asked for.
  class CColumnBlock {
   public:
    CColumnBlock(CBaseDB& column, int32_t recordBytes) : m_Column(column), m_RecordBytes(recordBytes) {}
    // Record n, or null when the block cannot hold it (no such record, or a
    // column that is not read in blocks).
    const uint8_t* Record(int32_t n);
    // Record n as an int32, read alone when the block cannot hold it; 0
    // without one.
    int32_t Int32(int32_t n);

   private:
    CBaseDB& m_Column;
    const int32_t m_RecordBytes;
    int32_t m_First = 0;
    int32_t m_Count = 0;
    std::vector<uint8_t> m_Bytes;
  };

  CFileNameDB& m_List;
  // The paths of files m_FirstPath.. of the last block read.
  int32_t m_FirstPath = 0;
  std::vector<std::u16string> m_Paths;
  CColumnBlock m_Digests;
  CColumnBlock m_Times;
  CColumnBlock m_Sizes;
  CColumnBlock m_ReadTimes;
  CColumnBlock m_FirstCodePages;
  CColumnBlock m_SecondCodePages;
};
