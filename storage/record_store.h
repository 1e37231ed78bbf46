// CBaseDB, the record store: a numbered sequence of records (byte strings, or
// values of one fixed size) kept in a folder of four files below the program
// folder, with an optional key order (storage/key_order.h). The word
// database, the file list's columns, the build's runs and the column views'
// stored orders are record stores; the same class also runs in memory on
// arrays for the result tables of the main window.
//
// Files of a store folder, all little-endian:
//   CBaseDB0.cdb  the header, kHeaderSize bytes (CBaseDBHeader)
//   CBaseDB1.cdb  variable-size stores: int64 start offset of each record in CBaseDB2.cdb
//   CBaseDB2.cdb  the record bytes back to back (fixed size n: record i at i * n)
//   CBaseDB3.cdb  the sort index: int32 record number at each sorted position
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file64.h"
#include "storage/key_order.h"

class CGrowBuffer;
class CPriorityCriticalSection;

// The header of a store, as kept in memory. Encode/Decode give the exact
// 4,272 bytes of CBaseDB0.cdb; the layout constants below are the offsets.
struct CBaseDBHeader {
  static constexpr size_t kSize = 4272;
  static constexpr size_t kVersionOffset = 0;  // int32, always 3
  static constexpr size_t kNameOffset = 4;     // char16_t[64], 0-terminated
  static constexpr size_t kNameUnits = 64;
  static constexpr size_t kTimeOffset = 132;         // int32 time() of the last write or sort
  static constexpr size_t kReserved1Offset = 136;    // 8 bytes zero
  static constexpr size_t kDataSizeOffset = 144;     // int64 length of CBaseDB2.cdb
  static constexpr size_t kRecordCountOffset = 152;  // int32
  static constexpr size_t kSortedCountOffset = 156;  // int32 valid entries of the sort index
  static constexpr size_t kSortKindOffset = 160;     // int32 0 = sort index, 1 = stored in key order
  static constexpr size_t kCompareModeOffset = 164;  // int32 CKeyComparer mode
  static constexpr size_t kFixedSizeOffset = 168;    // int32 0 = variable size
  static constexpr size_t kUserAreaOffset = 172;     // 4,092 bytes kept by users
  static constexpr size_t kUserAreaSize = 4092;
  static constexpr size_t kOrderStampOffset = 4264;  // int32 kept by the column views
  static constexpr size_t kReserved2Offset = 4268;   // 4 bytes zero
  static constexpr int32_t kVersion = 3;

  static_assert(kNameOffset + 2 * kNameUnits == kTimeOffset);
  static_assert(kUserAreaOffset + kUserAreaSize == kOrderStampOffset);
  static_assert(kReserved2Offset + 4 == kSize);

  // All zero, version 3.
  void Reset();
  // The store name held in m_Name (up to the first 0 unit).
  std::u16string GetName() const;
  // Stores `name` 0-terminated; false (and nothing changed) when it has more
  // than 63 units.
  bool SetName(std::u16string_view name);
  void Encode(uint8_t* out) const;  // kSize bytes
  void Decode(const uint8_t* in);   // kSize bytes

  int32_t m_Version = kVersion;
  char16_t m_Name[kNameUnits] = {};
  int32_t m_Time = 0;
  int64_t m_DataSize = 0;
  int32_t m_RecordCount = 0;
  int32_t m_SortedCount = 0;
  int32_t m_SortKind = 0;
  int32_t m_CompareMode = 0;
  int32_t m_FixedSize = 0;
  uint8_t m_UserArea[kUserAreaSize] = {};
  int32_t m_OrderStamp = 0;
};

class CBaseDB {
 public:
  // Results of Open.
  enum EOpenResult : int {
    OPEN_OK = 0,
    OPEN_FAILED = 1,   // folder missing (read-only) or a file could not be opened
    OPEN_DAMAGED = 2,  // the header does not match the files: never used, rebuild
  };
  enum EStorageMode : int32_t { STORAGE_MEMORY = 0, STORAGE_FILES = 1 };
  enum ESortKind : int32_t { SORT_BY_INDEX = 0, SORT_STORED_IN_ORDER = 1 };
  static constexpr char16_t kHeaderFileName[] = u"CBaseDB0.cdb";
  static constexpr char16_t kOffsetFileName[] = u"CBaseDB1.cdb";
  static constexpr char16_t kDataFileName[] = u"CBaseDB2.cdb";
  static constexpr char16_t kSortFileName[] = u"CBaseDB3.cdb";

  CBaseDB();
  // Saves the header and closes the files; never throws.
  ~CBaseDB();
  CBaseDB(const CBaseDB&) = delete;
  CBaseDB& operator=(const CBaseDB&) = delete;

  // --- Opening and closing (file mode) ---

  // Opens the store named `name` (relative to the program folder, '/'
  // separated, at most 63 units, no "." or ".." element) with the open flags
  // of CFile64 (e.g. modeCreate | modeNoTruncate | modeReadWrite |
  // shareDenyNone). A storage mode other than STORAGE_FILES only records the
  // mode. Without modeReadWrite/modeWrite nothing is created and nothing is
  // opened for writing. The header's name becomes `name` whatever the file
  // says. Returns an EOpenResult; on failure the files are closed and the
  // header is reset.
  int Open(std::u16string_view name, uint32_t openFlags, int32_t storageMode);
  // Sets sort kind, compare mode and fixed record size (callers call it
  // right after Open).
  void SetKeyOrder(int32_t sortKind, int32_t compareMode, int32_t fixedSize);
  // Closes the four files (file mode): 0, or 1 when a file could not be
  // written out; -1 in memory mode. The header is not saved.
  int Close();
  // Writes the four open files out to disk: 0, or 1 on failure.
  int Flush();
  // Writes the header (file mode: to CBaseDB0.cdb unless the store was
  // opened read-only or the file is write-protected; memory mode: into its
  // image). 0 on success (also when there was nothing to write), 1 when
  // the write failed.
  int SaveHeader();
  // Makes the store on disk describe its files after a crash: writes the
  // offsets, data and sort files out to disk, then the header, then the
  // store's folder. 0, or 1 when any of it failed. A header that SaveHeader would skip
  // (write-protected, or the store opened read-only) counts as a failure
  // here: the header on disk would not describe the files.
  int Commit();
  // Moves the store to the folder `newName`; the store is closed afterwards
  // and must be opened under the new name. 0 on success. On failure (1) the
  // store stays under its old name: still open when nothing had moved yet,
  // else closed with its files back in the old folder.
  int Rename(std::u16string_view newName);
  // Closes the store, deletes its four files (those of the last open, also
  // after Close) and its folder, resets the header.
  void DeleteFiles();
  // Accepted and ignored: the store keeps its own lock.
  void SetSharedLock(CPriorityCriticalSection* lock);

  // --- Writing ---

  // Appends a record; its number, or -1 when a fixed size is set and
  // `length` differs from it.
  int32_t AddRecord(const void* bytes, int32_t length);
  // Stores a record of a fixed-size store at number x size, extending the
  // count to x + 1 when x is at or past it (memory mode: int32 stores only).
  // 0, or -1 ("SetData Error") when the store has no fixed size or the
  // length differs.
  int32_t SetRecord(const void* bytes, int32_t length, int32_t record);
  // Rewrites an existing record in place with the same length. 0, or -1 for
  // a record number out of range or a different length ("SetData Error").
  int32_t OverwriteRecord(const void* bytes, int32_t length, int32_t record);
  void SetRecordCount(int32_t count);
  // Sets the count; an int32 store in memory also gets the value n at
  // element n.
  void SetCountIdentity(int32_t count);
  // Appends every record of `source`, another variable-size store in file
  // mode, after this store's records: its bytes are copied file to file and
  // its offsets moved by this store's data size. 0, or 1 when refused (a
  // store in memory or of fixed size) or when a file could not be read or
  // written; the header then stays as it was, and the files' tails beyond
  // it are ignored.
  int AppendRecordsOf(CBaseDB& source);
  // Appends `count` records (at most kMaxRunRecords) to a variable-size
  // store in file mode with two writes, their offsets and their bytes:
  // record i is bytes[starts[i] - starts[0] .. starts[i + 1] - starts[0])
  // (the layout ReadRecordRun gives). 0, or 1 when refused (a store in
  // memory or of fixed size, starts out of order, more than 4 GiB); a
  // failed write throws lv::CFileError as AddRecord does.
  int AppendRecordRun(const int64_t* starts, int32_t count, const uint8_t* bytes);
  // Memory mode only, and only while nothing is attached: binds the caller's
  // arrays (not owned), or creates and owns one when both are null (a record
  // list for fixed size 0, an int32 array for fixed size 4). 0, or -1 when
  // refused.
  int AttachMemory(CGrowBuffer* intRecords, CGrowBuffer* records);

  // --- Reading (record numbers outside 0..count-1 read nothing) ---

  int32_t GetRecordCount();
  // Replaces the buffer's content with record i; the record length.
  int32_t GetRecord(CGrowBuffer& buffer, int32_t record);
  // Appends record i at the buffer's even byte count; the record length.
  int32_t AppendRecordTo(CGrowBuffer& buffer, int32_t record);
  // Copies record i into `memory` when it fits in `capacity` bytes; returns
  // the record length (0 for an absent record; larger than `capacity` when
  // nothing was copied because it did not fit).
  int32_t ReadRecord(void* memory, int32_t record, size_t capacity);
  // Copies records first..first+count-1 of a fixed-size store in file mode
  // into `memory` (count x fixed size bytes) with one read of the data file,
  // as ReadRecord copies each (a record beyond the written part reads as
  // zeros). The records copied: `count` cut at the record count, 0 when the
  // store is not such a store or the read failed.
  int32_t ReadFixedRecords(void* memory, int32_t first, int32_t count);
  // Copies records first..first+count-1 of a variable-size store in file
  // mode (count cut at the record count and at kMaxRunRecords) with two
  // reads, their offsets and their bytes: record first + i is
  // bytes[starts[i]..starts[i + 1]). The records copied; 0 when the store
  // is not such a store, a read failed, the offsets are not in order within
  // the data, or the records hold more than kMaxRunBytes: the caller then
  // reads them one by one.
  static constexpr int32_t kMaxRunRecords = 0x10000;
  static constexpr int64_t kMaxRunBytes = 0x1000000;
  int32_t ReadRecordRun(int32_t first, int32_t count, std::vector<int64_t>& starts, std::vector<uint8_t>& bytes);
  // Start and end offset of record i in CBaseDB2.cdb; true when they are
  // valid (file mode, record in range, 0 <= start <= end <= data size).
  bool GetRecordBounds(int32_t record, int64_t* start, int64_t* end);
  // File mode: the header's data size; memory mode 0.
  int64_t GetDataSize();
  // The header time; when 0: the modification time of CBaseDB2.cdb (file
  // mode, 0 when unreadable) or 12345 (memory mode).
  int32_t GetTime();

  // --- Key order, sort and lookup (implemented in storage/key_order.cpp) ---

  // The store's comparer on two keys given by the caller.
  int32_t CompareKeys(const void* a, int32_t la, const void* b, int32_t lb);
  // Builds the sort index of all current records (equal keys keep record
  // order). 0, or 1 when the records could not be read or the index not
  // written.
  int Sort();
  // The record at sorted position `position`, -1 outside 0..sorted count-1.
  int32_t SortedToRecord(int32_t position);
  // Binary search: true when a record equal to the key exists; the outputs
  // describe the last probe (neighbouring position when absent).
  bool Find(const void* key, int32_t keyLength, int32_t* record, int32_t* position);
  // As Find; both outputs -1 when absent.
  bool FindExact(const void* key, int32_t keyLength, int32_t* record, int32_t* position);
  // As Find, then the last sorted position whose record equals the key with
  // the same length (the newest of several equal records).
  bool FindLast(const void* key, int32_t keyLength, int32_t* record, int32_t* position);

  // --- State ---

  // True for a name that stays inside the program folder: relative, '/'
  // separated, at most 63 units, no empty, "." or ".." element.
  static bool IsStoreName(std::u16string_view name);
  // Writes the entries of the folder at `path` out to disk (names created,
  // renamed or removed in it); false when the folder cannot be synced.
  static bool SyncFolder(std::u16string_view path);

  bool IsOpen() const { return m_DataFile.IsOpen(); }
  int32_t GetStorageMode() const { return m_StorageMode; }
  const std::u16string& GetFolderPath() const { return m_FolderPath; }
  CFile64& GetOffsetFile() { return m_OffsetFile; }
  CFile64& GetDataFile() { return m_DataFile; }

  // The header; users keep data in its user area and order stamp.
  CBaseDBHeader m_Header;
  CKeyComparer m_Comparer;

 private:
  // Where a record's bytes are: in memory, or a range of CBaseDB2.cdb.
  struct CRecordPlace {
    const uint8_t* m_Memory = nullptr;
    int64_t m_Start = 0;
    int32_t m_Length = 0;
    int32_t m_Value = 0;  // the record of an int32 store in memory
  };

  void CloseFiles() noexcept;
  // Writes the open ones of `files` out to disk: 0, or 1 on failure.
  int FlushFiles(std::initializer_list<CFile64*> files);
  int ReadHeaderAndCheck(std::u16string_view name);
  bool HeaderMatchesFiles();
  int32_t MemoryRecordCount();
  bool LocateRecord(int32_t record, CRecordPlace* place);
  bool ReadPlace(const CRecordPlace& place, uint8_t* out);
  // The `count` offsets from record `record` on into `out`; under m_Lock.
  bool ReadOffsets(int32_t record, uint8_t* out, int32_t count);
  int32_t ReadRecordInto(CGrowBuffer& buffer, int32_t record, bool append);
  // Record `record` into `out`; false (and `out` empty) when absent.
  bool ReadRecordBytes(int32_t record, std::vector<uint8_t>& out);
  // Every record's key for sorting: record i is keys[starts[i]..ends[i]).
  // False when they cannot be read.
  bool LoadKeysForSort(int32_t count, std::vector<uint8_t>& keys, std::vector<int64_t>& starts,
                       std::vector<int64_t>& ends);
  bool WriteSortIndex(const std::vector<int32_t>& order);

  uint8_t m_HeaderBuf[CBaseDBHeader::kSize] = {};
  CGrowBuffer* m_pRecords = nullptr;
  CGrowBuffer* m_pIntRecords = nullptr;
  std::vector<int32_t> m_SortIndex;
  bool m_OwnRecords = false;
  bool m_OwnIntRecords = false;
  int32_t m_StorageMode = STORAGE_MEMORY;
  bool m_ReadOnly = false;
  std::u16string m_FolderPath;
  std::recursive_mutex m_Lock;
  CFile64 m_HeaderFile;
  CFile64 m_OffsetFile;
  CFile64 m_DataFile;
  CFile64 m_SortFile;
  std::u16string m_HeaderPath;
  std::u16string m_SortPath;
  std::u16string m_OffsetPath;
  std::u16string m_DataPath;
};
