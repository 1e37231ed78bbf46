/*
 * Keeps a numbered list of byte records either in four files inside a folder of the program folder
 * (a header, an offset file of one little-endian int64 start per record, the data file, and a sort
 * file) or in memory lists attached by AttachMemory. The header's counts and data size live in
 * m_Header and decide which file bytes count as records. Writers change the files and those counts
 * together, and Commit makes them durable in order. Readers locate a record (its start and length,
 * or memory) and then read it, flushing the write-behind buffer when bytes written are not yet
 * visible. Each public call takes m_Lock. The private helpers LocateRecord, ReadPlace, ReadOffsets
 * and MemoryRecordCount run with it already held by their callers.
 */
#include "storage/record_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "foundation/grow_buffer.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"

using lv::CFileError;

namespace {

constexpr char16_t kSetDataError[] = u"SetData Error";
// The time a memory store reports when none was recorded.
constexpr int32_t kMemoryStoreTime = 12345;

// The seconds count is cut to its low 32 bits and then read as signed.
int32_t Now() { return static_cast<int32_t>(static_cast<uint32_t>(std::time(nullptr))); }

// Succeeds when the folder was made or already exists as a folder. An existing file of that name
// fails.
bool MakeFolder(const std::u16string& path) {
  const int error = lv::FileSystem().MakeFolder(path);
  return error == 0 || (error == EEXIST && lv::GetPathKind(path) == lv::PATH_FOLDER);
}

// Protected only when the info is read and no write bit (owner, group or other, mask 0222) is set.
// A failed GetInfo counts as writable.
bool IsWriteProtected(const CFile64& file) {
  lv::CFileInfo info;
  return file.GetInfo(&info) && (info.m_Permissions & 0222) == 0;
}

}  // namespace

// --- CBaseDBHeader ---

void CBaseDBHeader::Reset() { *this = CBaseDBHeader(); }

// Stops at the first 0 unit, or after kNameUnits units when the array holds no 0.
std::u16string CBaseDBHeader::GetName() const {
  size_t length = 0;
  while (length < kNameUnits && m_Name[length] != 0) ++length;
  return std::u16string(m_Name, length);
}

// The name must leave at least one 0 unit, so GetName finds its end. A rejected name leaves the
// old one in place. Clearing the whole array first drops the tail of a longer previous name.
bool CBaseDBHeader::SetName(std::u16string_view name) {
  if (name.size() >= kNameUnits) return false;
  std::fill(std::begin(m_Name), std::end(m_Name), u'\0');
  std::copy(name.begin(), name.end(), m_Name);
  return true;
}

// Zeroing all kSize bytes first makes every byte between the fields 0. Each field is written
// little-endian at its fixed offset, whatever the host order.
void CBaseDBHeader::Encode(uint8_t* out) const {
  std::memset(out, 0, kSize);
  lv::PutInt32LE(out + kVersionOffset, m_Version);
  for (size_t i = 0; i < kNameUnits; ++i) lv::PutUInt16LE(out + kNameOffset + 2 * i, m_Name[i]);
  lv::PutInt32LE(out + kTimeOffset, m_Time);
  lv::PutInt64LE(out + kDataSizeOffset, m_DataSize);
  lv::PutInt32LE(out + kRecordCountOffset, m_RecordCount);
  lv::PutInt32LE(out + kSortedCountOffset, m_SortedCount);
  lv::PutInt32LE(out + kSortKindOffset, m_SortKind);
  lv::PutInt32LE(out + kCompareModeOffset, m_CompareMode);
  lv::PutInt32LE(out + kFixedSizeOffset, m_FixedSize);
  std::memcpy(out + kUserAreaOffset, m_UserArea, kUserAreaSize);
  lv::PutInt32LE(out + kOrderStampOffset, m_OrderStamp);
}

// Fields are taken as stored. Version, signs and sizes are checked later by HeaderMatchesFiles.
void CBaseDBHeader::Decode(const uint8_t* in) {
  m_Version = lv::GetInt32LE(in + kVersionOffset);
  for (size_t i = 0; i < kNameUnits; ++i) m_Name[i] = lv::GetUInt16LE(in + kNameOffset + 2 * i);
  m_Time = lv::GetInt32LE(in + kTimeOffset);
  m_DataSize = lv::GetInt64LE(in + kDataSizeOffset);
  m_RecordCount = lv::GetInt32LE(in + kRecordCountOffset);
  m_SortedCount = lv::GetInt32LE(in + kSortedCountOffset);
  m_SortKind = lv::GetInt32LE(in + kSortKindOffset);
  m_CompareMode = lv::GetInt32LE(in + kCompareModeOffset);
  m_FixedSize = lv::GetInt32LE(in + kFixedSizeOffset);
  std::memcpy(m_UserArea, in + kUserAreaOffset, kUserAreaSize);
  m_OrderStamp = lv::GetInt32LE(in + kOrderStampOffset);
}

// --- Store names ---

bool CBaseDB::IsStoreName(std::u16string_view name) {
  // Accepts relative paths of '/'-separated elements, none empty, "." or "..", and none holding a
  // 0 unit. Example "a/b": element "a" ends at 1, "b" at 3, then start 4 passes the size and the
  // loop ends. For "a/", start 2 equals the size, so the empty last element is checked and
  // rejected, as is "a//b".
  if (name.empty() || name.size() >= CBaseDBHeader::kNameUnits || name.front() == u'/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t slash = std::min(name.find(u'/', start), name.size());
    const std::u16string_view element = name.substr(start, slash - start);
    if (element.empty() || element == u"." || element == u"..") return false;
    if (element.find(u'\0') != std::u16string_view::npos) return false;
    start = slash + 1;
  }
  return true;
}

// --- Life cycle ---

CBaseDB::CBaseDB() = default;

// The header is written before the files close, because SaveHeader needs the header file open. The
// memory lists are freed only when AttachMemory created them.
CBaseDB::~CBaseDB() {
  try {
    SaveHeader();
  } catch (...) {
    // SaveHeader reports through its result; nothing may leave a destructor.
  }
  CloseFiles();
  if (m_OwnRecords) {
    // The list owns its record buffers.
    m_pRecords->DestroyBufferArray();
    delete m_pRecords;
  }
  if (m_OwnIntRecords) delete m_pIntRecords;
}

// Only STORAGE_FILES opens files; other modes just record the mode and keep their records in lists
// given to AttachMemory. Read-only (no write flag) needs the folder to exist, while a writer
// creates it. The header and sort files follow the caller's flags. The offset and data files are
// opened for shared read and write and, for writers, created when missing. Any failure closes
// everything and resets the header, so no half-open store remains.
int CBaseDB::Open(std::u16string_view name, uint32_t openFlags, int32_t storageMode) {
  std::lock_guard guard(m_Lock);
  m_StorageMode = storageMode;
  if (storageMode != STORAGE_FILES) return OPEN_OK;
  CloseFiles();
  if (!IsStoreName(name)) return OPEN_FAILED;
  m_Header.SetName(name);
  m_FolderPath = lv::ProgramPath(name);
  m_ReadOnly = (openFlags & (CFile64::modeWrite | CFile64::modeReadWrite)) == 0;
  if (m_ReadOnly) {
    if (lv::GetPathKind(m_FolderPath) != lv::PATH_FOLDER) return OPEN_FAILED;
  } else if (!MakeFolder(m_FolderPath)) {
    return OPEN_FAILED;
  }
  m_HeaderPath = m_FolderPath + u"/" + kHeaderFileName;
  m_OffsetPath = m_FolderPath + u"/" + kOffsetFileName;
  m_DataPath = m_FolderPath + u"/" + kDataFileName;
  m_SortPath = m_FolderPath + u"/" + kSortFileName;

  const uint32_t shared = CFile64::fileShareRead | CFile64::fileShareWrite;
  const uint32_t access = m_ReadOnly ? CFile64::genericRead : CFile64::genericRead | CFile64::genericWrite;
  const uint32_t disposition = m_ReadOnly ? CFile64::openExisting : CFile64::openAlways;
  const bool opened = m_HeaderFile.OpenWithFlags(m_HeaderPath, openFlags) &&
                      m_SortFile.OpenWithFlags(m_SortPath, openFlags) &&
                      m_OffsetFile.Open(m_OffsetPath, access, shared, disposition) &&
                      m_DataFile.Open(m_DataPath, access, shared, disposition);
  if (!opened) {
    CloseFiles();
    m_Header.Reset();
    return OPEN_FAILED;
  }
  const int result = ReadHeaderAndCheck(name);
  if (result != OPEN_OK) {
    CloseFiles();
    m_Header.Reset();
  }
  return result;
}

// Returns OPEN_OK or OPEN_DAMAGED, turning file exceptions into OPEN_DAMAGED. The caller closes
// the files on any result other than OPEN_OK.
int CBaseDB::ReadHeaderAndCheck(std::u16string_view name) {
  try {
    const int64_t headerLength = m_HeaderFile.GetLength();
    if (headerLength == 0) {
      // A store whose header was never saved: its counts are 0, whatever the
      // other files hold.
      m_Header.Reset();
    } else {
      uint8_t bytes[CBaseDBHeader::kSize];
      // A header file shorter than kSize was cut off mid-write or is not a header.
      if (headerLength < static_cast<int64_t>(sizeof bytes)) return OPEN_DAMAGED;
      if (m_HeaderFile.ReadAt(0, bytes, sizeof bytes) != sizeof bytes) return OPEN_DAMAGED;
      m_Header.Decode(bytes);
    }
    // The header names the folder it was opened from, never another one.
    m_Header.SetName(name);
    // In stored-in-order stores every record counts as sorted, so the sort file is neither read
    // nor checked.
    if (m_Header.m_SortKind == SORT_STORED_IN_ORDER) m_Header.m_SortedCount = m_Header.m_RecordCount;
    return HeaderMatchesFiles() ? OPEN_OK : OPEN_DAMAGED;
  } catch (const CFileError&) {
    return OPEN_DAMAGED;
  }
}

// Checks only what the header claims against the file lengths and the last offset. Records before
// the last one are checked when they are read (GetRecordBounds).
bool CBaseDB::HeaderMatchesFiles() {
  const CBaseDBHeader& header = m_Header;
  if (header.m_Version != CBaseDBHeader::kVersion || header.m_RecordCount < 0 || header.m_SortedCount < 0 ||
      header.m_DataSize < 0 || header.m_FixedSize < 0) {
    return false;
  }
  const int64_t count = header.m_RecordCount;
  // Files longer than the header says are fine: a writer may be appending.
  if (m_DataFile.GetLength() < header.m_DataSize) return false;
  // The sort file holds one 4-byte entry per sorted record.
  if (header.m_SortKind != SORT_STORED_IN_ORDER && m_SortFile.GetLength() < 4 * int64_t{header.m_SortedCount}) {
    return false;
  }
  // Fixed-size stores find records by arithmetic and keep no offsets to check.
  if (header.m_FixedSize > 0) return true;
  if (m_OffsetFile.GetLength() < 8 * count) return false;
  if (count == 0) return true;
  uint8_t lastStart[8];
  // With 3 records this reads the 8 bytes at 16, the start of record 2, which must lie within the
  // data.
  if (m_OffsetFile.ReadAt(8 * (count - 1), lastStart, 8) != 8) return false;
  const int64_t start = lv::GetInt64LE(lastStart);
  return start >= 0 && start <= header.m_DataSize;
}

// The order goes into the header and the comparer together. It reaches the disk only with the next
// SaveHeader.
void CBaseDB::SetKeyOrder(int32_t sortKind, int32_t compareMode, int32_t fixedSize) {
  std::lock_guard guard(m_Lock);
  m_Header.m_SortKind = sortKind;
  m_Header.m_CompareMode = compareMode;
  m_Header.m_FixedSize = fixedSize;
  m_Comparer.m_Mode = compareMode;
}

// Used on failure paths and in the destructor, where a close error has nowhere to go.
void CBaseDB::CloseFiles() noexcept {
  for (CFile64* file : {&m_HeaderFile, &m_OffsetFile, &m_DataFile, &m_SortFile}) {
    try {
      file->Close();
    } catch (const CFileError&) {
      // The descriptor is released all the same; Close reports failures.
    }
  }
}

// Every file is closed even after one fails. The result is 1 when any close threw, and -1 for
// memory stores.
int CBaseDB::Close() {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES) return -1;
  int result = 0;
  for (CFile64* file : {&m_HeaderFile, &m_OffsetFile, &m_DataFile, &m_SortFile}) {
    try {
      file->Close();
    } catch (const CFileError&) {
      result = 1;
    }
  }
  return result;
}

int CBaseDB::Flush() { return FlushFiles({&m_HeaderFile, &m_OffsetFile, &m_DataFile, &m_SortFile}); }

// Files not open are skipped. A failure does not stop the other flushes but makes the result 1.
int CBaseDB::FlushFiles(std::initializer_list<CFile64*> files) {
  std::lock_guard guard(m_Lock);
  int result = 0;
  for (CFile64* file : files) {
    if (!file->IsOpen()) continue;
    try {
      file->Flush();
    } catch (const CFileError&) {
      result = 1;
    }
  }
  return result;
}

// Memory stores keep the encoded header in m_HeaderBuf. For file stores this is a silent no-op
// (result 0) when the file is closed, read-only or write-protected. It only writes; durability
// comes from Commit.
int CBaseDB::SaveHeader() {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES) {
    m_Header.Encode(m_HeaderBuf);
    return 0;
  }
  if (!m_HeaderFile.IsOpen() || m_ReadOnly || IsWriteProtected(m_HeaderFile)) return 0;
  uint8_t bytes[CBaseDBHeader::kSize];
  m_Header.Encode(bytes);
  try {
    // The header always occupies the first kSize bytes of its file.
    m_HeaderFile.Seek(0);
    m_HeaderFile.Write(bytes, sizeof bytes);
  } catch (const CFileError&) {
    return 1;
  }
  return 0;
}

// Returns 0 only when the data files, the header and the folder were all synced. It is 1 for
// memory stores and for stores whose header cannot be written.
int CBaseDB::Commit() {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES || !m_HeaderFile.IsOpen() || m_ReadOnly || IsWriteProtected(m_HeaderFile)) {
    return 1;
  }
  // The header goes to disk only after the files it describes: a crash at
  // any point leaves a header that describes the old files or the new ones,
  // never counts that reach past what the disk kept.
  if (FlushFiles({&m_OffsetFile, &m_DataFile, &m_SortFile}) != 0) return 1;
  // SaveHeader and FlushFiles lock m_Lock again while Commit holds it.
  if (SaveHeader() != 0 || FlushFiles({&m_HeaderFile}) != 0) return 1;
  return SyncFolder(m_FolderPath) ? 0 : 1;
}

// Syncing the folder makes created and renamed files in it durable.
bool CBaseDB::SyncFolder(std::u16string_view path) { return lv::FileSystem().SyncFolder(path) == 0; }

// The new name is first saved into the header still in the old folder, then the four files are
// moved one by one. On success the old folder is removed and the store stays closed, to be opened
// under its new name. Any failure moves back what moved and restores the old name.
int CBaseDB::Rename(std::u16string_view newName) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES || !m_DataFile.IsOpen() || m_ReadOnly || !IsStoreName(newName)) return 1;
  const std::u16string oldName = m_Header.GetName();
  const std::u16string oldFolder = m_FolderPath;
  const std::u16string newFolder = lv::ProgramPath(newName);
  if (!MakeFolder(newFolder)) return 1;
  m_Header.SetName(newName);
  if (SaveHeader() != 0) {
    m_Header.SetName(oldName);
    return 1;
  }
  const int closed = Close();
  const char16_t* const names[] = {kHeaderFileName, kOffsetFileName, kDataFileName, kSortFileName};
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int moved = 0;
  // When a close failed nothing is moved, and the old name is written back below.
  if (closed == 0) {
    for (; moved < 4; ++moved) {
      if (fileSystem.Rename(oldFolder + u"/" + names[moved], newFolder + u"/" + names[moved]) != 0) break;
    }
  }
  if (moved == 4) {
    fileSystem.RemoveFolder(oldFolder);
    return 0;
  }
  // Put back what moved and restore the old name, so that the store opens
  // again where it was.
  for (int i = moved - 1; i >= 0; --i) fileSystem.Rename(newFolder + u"/" + names[i], oldFolder + u"/" + names[i]);
  m_Header.SetName(oldName);
  // The store's own files were closed by Close, so the header is reopened on its own to write the
  // old name back.
  CFile64 header;
  if (header.Open(oldFolder + u"/" + kHeaderFileName, CFile64::genericRead | CFile64::genericWrite, 0,
                  CFile64::openExisting)) {
    uint8_t bytes[CBaseDBHeader::kSize];
    m_Header.Encode(bytes);
    try {
      header.Write(bytes, sizeof bytes);
      header.Close();
    } catch (const CFileError&) {
      // The old files are back in place; only the name inside lags.
    }
  }
  fileSystem.RemoveFolder(newFolder);
  return 1;
}

// Works from the paths saved by Open, so it needs no open files. Clearing them makes a second call
// unlink nothing.
void CBaseDB::DeleteFiles() {
  std::lock_guard guard(m_Lock);
  CloseFiles();
  lv::IFileSystem& fileSystem = lv::FileSystem();
  // The paths of the last open, also when the store was closed since.
  for (std::u16string* path : {&m_HeaderPath, &m_OffsetPath, &m_DataPath, &m_SortPath}) {
    if (!path->empty()) fileSystem.Unlink(*path);
    path->clear();
  }
  // The header's name is used as a path only as a folder inside the
  // program folder.
  const std::u16string name = m_Header.GetName();
  // The folder is removed only when the stored name passes IsStoreName, so it always lies inside
  // the program folder.
  if (IsStoreName(name)) fileSystem.RemoveFolder(lv::ProgramPath(name));
  m_Header.Reset();
  // Back to the default byte comparison, as after construction.
  m_Comparer.m_Mode = COMPARE_BYTES;
}

void CBaseDB::SetSharedLock(CPriorityCriticalSection*) {}

// --- Memory mode ---

int CBaseDB::AttachMemory(CGrowBuffer* intRecords, CGrowBuffer* records) {
  std::lock_guard guard(m_Lock);
  // Only a memory store that has no lists yet can attach. A second call fails.
  if (m_StorageMode == STORAGE_FILES || m_pRecords || m_pIntRecords) return -1;
  // Lists passed in stay owned by the caller; the destructor frees only lists made here.
  if (intRecords || records) {
    m_pIntRecords = intRecords;
    m_pRecords = records;
    return 0;
  }
  // Without lists passed in, the fixed size chooses: 0 gives a list of byte buffers, 4 gives a
  // list of int32, and any other size fails.
  if (m_Header.m_FixedSize == 0) {
    m_pRecords = new CGrowBuffer;
    m_OwnRecords = true;
    return 0;
  }
  if (m_Header.m_FixedSize == 4) {
    m_pIntRecords = new CGrowBuffer;
    m_OwnIntRecords = true;
    return 0;
  }
  return -1;
}

// The lists are the truth in memory mode, so the header count is refreshed from them before each
// use.
int32_t CBaseDB::MemoryRecordCount() {
  if (m_pRecords) {
    m_Header.m_RecordCount = m_pRecords->GetPtrCount();
  } else if (m_pIntRecords) {
    m_Header.m_RecordCount = m_pIntRecords->GetIntCount();
  }
  return m_Header.m_RecordCount;
}

// --- Writing ---

int32_t CBaseDB::AddRecord(const void* bytes, int32_t length) {
  // The length is checked before the lock. A fixed-size store takes only records of exactly its
  // size.
  if (length < 0 || (m_Header.m_FixedSize > 0 && length != m_Header.m_FixedSize)) return -1;
  if (m_StorageMode != STORAGE_FILES) {
    std::lock_guard guard(m_Lock);
    const int32_t number = MemoryRecordCount();
    m_Header.m_Time = Now();
    if (m_pRecords) {
      CGrowBuffer* record = m_pRecords->GetOrCreateList(number);
      if (!record || record->SetBytes(bytes, length) == nullptr) return -1;
    } else if (m_pIntRecords) {
      int32_t value = 0;
      // An int list stores the first up to 4 bytes in host order, with the rest 0. A 2-byte record
      // fills the low-address half.
      std::memcpy(&value, bytes, std::min<size_t>(length, sizeof value));
      if (m_pIntRecords->AddInt(value) < 0) return -1;
    } else {
      return -1;
    }
    MemoryRecordCount();
    return number;
  }
  const int32_t number = m_Header.m_RecordCount;
  std::lock_guard guard(m_Lock);
  m_Header.m_Time = Now();
  if (m_Header.m_FixedSize > 0) {
    // Fixed size 4, record 10: the bytes go at 40. The data size only grows, because SetRecord may
    // already have written past here.
    const int64_t start = int64_t{number} * m_Header.m_FixedSize;
    m_DataFile.Seek(static_cast<uint64_t>(start));
    m_DataFile.Write(bytes, static_cast<uint32_t>(length));
    m_Header.m_RecordCount = number + 1;
    m_Header.m_DataSize = std::max(m_Header.m_DataSize, start + length);
    return number;
  }
  // New bytes go where the header's data ends: anything behind it was left
  // by a writer that never saved its header and is overwritten.
  const int64_t start = m_Header.m_DataSize;
  uint8_t offset[8];
  lv::PutInt64LE(offset, start);
  // The new record's offset entry is at 8 × its number and holds its start in the data file.
  m_OffsetFile.Seek(8 * static_cast<uint64_t>(number));
  m_OffsetFile.Write(offset, sizeof offset);
  m_DataFile.Seek(static_cast<uint64_t>(start));
  m_DataFile.Write(bytes, static_cast<uint32_t>(length));
  m_Header.m_RecordCount = number + 1;
  // Only the header in memory changes. A crash before Commit leaves the written bytes beyond the
  // saved counts, where the next writer overwrites them.
  m_Header.m_DataSize = start + length;
  return number;
}

// Writes a record of a fixed-size store by number, also past the count. The count then becomes
// record + 1, and skipped records read as zeros (ReadPlace). Memory stores need the int list with
// fixed size 4.
int32_t CBaseDB::SetRecord(const void* bytes, int32_t length, int32_t record) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES) {
    if (!m_pIntRecords || m_Header.m_FixedSize != 4 || length != 4 || record < 0) {
      lv::ShowMessageBox(kSetDataError, lv::MB_OK);
      return -1;
    }
    int32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if (m_pIntRecords->SetInt(record, value) < 0) return -1;
    m_Header.m_Time = Now();
    MemoryRecordCount();
    return 0;
  }
  if (m_Header.m_FixedSize <= 0 || length != m_Header.m_FixedSize || record < 0) {
    lv::ShowMessageBox(kSetDataError, lv::MB_OK);
    return -1;
  }
  m_Header.m_Time = Now();
  const int64_t start = int64_t{record} * m_Header.m_FixedSize;
  m_DataFile.Seek(static_cast<uint64_t>(start));
  m_DataFile.Write(bytes, static_cast<uint32_t>(length));
  m_Header.m_RecordCount = std::max(m_Header.m_RecordCount, record + 1);
  m_Header.m_DataSize = std::max(m_Header.m_DataSize, start + length);
  return 0;
}

// Replaces an existing record in place with bytes of the same length, in fixed-size and
// variable-size stores alike. Any other length is refused with a message box.
int32_t CBaseDB::OverwriteRecord(const void* bytes, int32_t length, int32_t record) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES) {
    if (record < 0 || record >= MemoryRecordCount()) return -1;
    if (m_pRecords) {
      CGrowBuffer* stored = static_cast<CGrowBuffer*>(m_pRecords->GetPtr(record));
      const int32_t storedLength = stored ? stored->GetByteSize() : 0;
      if (storedLength != length) {
        lv::ShowMessageBox(kSetDataError, lv::MB_OK);
        return -1;
      }
      if (length > 0) std::memcpy(stored->GetBytePtr(0), bytes, length);
    } else {
      if (length != 4) {
        lv::ShowMessageBox(kSetDataError, lv::MB_OK);
        return -1;
      }
      int32_t value;
      std::memcpy(&value, bytes, sizeof value);
      m_pIntRecords->SetInt(record, value);
    }
    m_Header.m_Time = Now();
    return 0;
  }
  int64_t start = 0;
  int64_t end = 0;
  // Fails for records out of range or with bad offsets.
  if (!GetRecordBounds(record, &start, &end)) return -1;
  if (end - start != length) {
    lv::ShowMessageBox(kSetDataError, lv::MB_OK);
    return -1;
  }
  m_Header.m_Time = Now();
  m_DataFile.Seek(static_cast<uint64_t>(start));
  m_DataFile.Write(bytes, static_cast<uint32_t>(length));
  return 0;
}

// Appends every record of another variable-size file store. The data bytes are copied in one piece
// after this store's data. The source's offsets are shifted by the old data size: base 1000 and
// source starts 0, 30 give 1000, 1030.
int CBaseDB::AppendRecordsOf(CBaseDB& source) {
  // Taking both locks at once cannot deadlock with another call taking them in the other order.
  std::scoped_lock guard(m_Lock, source.m_Lock);
  if (m_StorageMode != STORAGE_FILES || source.m_StorageMode != STORAGE_FILES || m_Header.m_FixedSize != 0 ||
      source.m_Header.m_FixedSize != 0 || !IsOpen() || !source.IsOpen()) {
    return 1;
  }
  const int32_t count = source.m_Header.m_RecordCount;
  const int64_t base = m_Header.m_DataSize;
  if (count < 0 || m_Header.m_RecordCount > INT32_MAX - count) return 1;
  try {
    // The source's pending offsets are written out so that ReadAt sees all of them.
    source.m_OffsetFile.FlushWriteBuffer();
    m_DataFile.Seek(static_cast<uint64_t>(base));
    m_DataFile.CopyFrom(source.m_DataFile, 0, source.m_Header.m_DataSize);
    constexpr int32_t kOffsetsPerBlock = 0x10000;
    // Offsets go through a buffer of 65536 entries (512 KiB) per read and write.
    std::vector<uint8_t> offsets(8 * static_cast<size_t>(kOffsetsPerBlock));
    m_OffsetFile.Seek(8 * static_cast<uint64_t>(m_Header.m_RecordCount));
    for (int32_t done = 0; done < count;) {
      const int32_t block = std::min(count - done, kOffsetsPerBlock);
      const uint32_t bytes = 8 * static_cast<uint32_t>(block);
      if (source.m_OffsetFile.ReadAt(8 * static_cast<int64_t>(done), offsets.data(), bytes) != bytes) {
        throw lv::CFileError(lv::CFileError::endOfFile, 0, source.m_OffsetPath);
      }
      for (int32_t i = 0; i < block; ++i) {
        lv::PutInt64LE(&offsets[8 * i], lv::GetInt64LE(&offsets[8 * i]) + base);
      }
      m_OffsetFile.Write(offsets.data(), bytes);
      done += block;
    }
  } catch (const lv::CFileError&) {
    return 1;
  }
  // The counts change only after every write succeeded. After a failure the copied bytes lie
  // beyond the data size and are overwritten by later appends.
  m_Header.m_RecordCount += count;
  m_Header.m_DataSize = base + source.m_Header.m_DataSize;
  m_Header.m_Time = Now();
  return 0;
}

// Appends `count` records whose bytes lie back to back in `bytes`. `starts` holds count + 1
// non-decreasing positions, and record i is starts[i] to starts[i + 1], counted from starts[0].
// Returns 0 on success and 1 when refused; file writes may throw.
int CBaseDB::AppendRecordRun(const int64_t* starts, int32_t count, const uint8_t* bytes) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES || m_Header.m_FixedSize != 0 || !IsOpen() || count < 0 || count > kMaxRunRecords ||
      m_Header.m_RecordCount > INT32_MAX - count) {
    return 1;
  }
  if (count == 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    if (starts[i + 1] < starts[i]) return 1;
  }
  const int64_t length = starts[count] - starts[0];
  // Write takes a uint32 length.
  if (length > UINT32_MAX) return 1;
  // As AddRecord: the bytes go where the header's data ends.
  const int64_t base = m_Header.m_DataSize;
  m_Header.m_Time = Now();
  m_OffsetFile.Seek(8 * static_cast<uint64_t>(m_Header.m_RecordCount));
  // The offsets are encoded a piece at a time.
  constexpr int32_t kOffsetsPerWrite = 0x1000;
  // 4096 offsets per piece keep the buffer on the stack at 32 KiB.
  uint8_t offsets[8 * kOffsetsPerWrite];
  for (int32_t done = 0; done < count;) {
    const int32_t piece = std::min(count - done, kOffsetsPerWrite);
    // Base 500 and starts {100, 110, 130}: offsets 500 and 510 are written, 30 data bytes go at
    // 500, and the data size becomes 530.
    for (int32_t i = 0; i < piece; ++i) lv::PutInt64LE(offsets + 8 * i, base + starts[done + i] - starts[0]);
    m_OffsetFile.Write(offsets, 8 * static_cast<uint32_t>(piece));
    done += piece;
  }
  m_DataFile.Seek(static_cast<uint64_t>(base));
  m_DataFile.Write(bytes, static_cast<uint32_t>(length));
  m_Header.m_RecordCount += count;
  m_Header.m_DataSize = base + length;
  return 0;
}

// In file mode only the header count changes, and the data size stays. Records added after
// shrinking are written after the old data.
void CBaseDB::SetRecordCount(int32_t count) {
  std::lock_guard guard(m_Lock);
  if (count < 0) count = 0;
  if (m_StorageMode != STORAGE_FILES) {
    if (m_pRecords) m_pRecords->SetBufferCount(count);
    if (m_pIntRecords) m_pIntRecords->SetIntCount(count);
  }
  m_Header.m_RecordCount = count;
}

// Sets the count. In memory mode the int at index `count` of the int list is set to `count` as
// well.
void CBaseDB::SetCountIdentity(int32_t count) {
  std::lock_guard guard(m_Lock);
  if (count < 0) return;
  m_Header.m_RecordCount = count;
  if (m_StorageMode != STORAGE_FILES && m_pIntRecords) m_pIntRecords->SetInt(count, count);
}

// --- Reading ---

int32_t CBaseDB::GetRecordCount() {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES) return MemoryRecordCount();
  return m_Header.m_RecordCount;
}

// Fills `place` for ReadPlace; the caller holds m_Lock. A pointer-list record that is missing or
// empty gives length 0 and true. An int record is copied into place->m_Value, and m_Memory points
// at it, so the pointer is valid only in this same place object.
bool CBaseDB::LocateRecord(int32_t record, CRecordPlace* place) {
  place->m_Memory = nullptr;
  place->m_Start = 0;
  place->m_Length = 0;
  if (m_StorageMode != STORAGE_FILES) {
    if (record < 0 || record >= MemoryRecordCount()) return false;
    if (m_pRecords) {
      CGrowBuffer* stored = static_cast<CGrowBuffer*>(m_pRecords->GetPtr(record));
      if (stored && stored->GetByteSize() > 0) {
        place->m_Memory = stored->GetBytePtr(0);
        place->m_Length = stored->GetByteSize();
      }
      return true;
    }
    if (m_pIntRecords) {
      place->m_Value = m_pIntRecords->GetInt(record);
      place->m_Memory = reinterpret_cast<const uint8_t*>(&place->m_Value);
      place->m_Length = sizeof place->m_Value;
      return true;
    }
    return false;
  }
  int64_t start = 0;
  int64_t end = 0;
  // Records longer than an int32 length cannot be described and are not found.
  if (!GetRecordBounds(record, &start, &end) || end - start > INT32_MAX) return false;
  place->m_Start = start;
  place->m_Length = static_cast<int32_t>(end - start);
  return true;
}

// Reads a located record into `out`, which must hold m_Length bytes. A zero length succeeds
// without touching `out`.
bool CBaseDB::ReadPlace(const CRecordPlace& place, uint8_t* out) {
  if (place.m_Length == 0) return true;
  if (place.m_Memory) {
    std::memcpy(out, place.m_Memory, place.m_Length);
    return true;
  }
  const uint32_t length = static_cast<uint32_t>(place.m_Length);
  uint32_t got = m_DataFile.ReadAt(place.m_Start, out, length);
  // A short read while the write-behind buffer holds bytes means the record was written but not
  // flushed. One flush and a second read settle it.
  if (got < length && m_DataFile.m_BufferEnd > m_DataFile.m_BufferStart) {
    // The record's bytes are still in the write-behind buffer.
    m_DataFile.FlushWriteBuffer();
    got = m_DataFile.ReadAt(place.m_Start, out, length);
  }
  if (got == length) return true;
  if (m_Header.m_FixedSize > 0) {
    // A record beyond the written part of a fixed-size store reads as zeros.
    std::memset(out + got, 0, length - got);
    return true;
  }
  return false;
}

// Reads a record into `buffer`, replacing its content or appending to it, and ends it with a 0
// unit outside the size. Returns the record length; 0 means not found, failed or empty. A failed
// read restores the old size.
int32_t CBaseDB::ReadRecordInto(CGrowBuffer& buffer, int32_t record, bool append) {
  std::lock_guard guard(m_Lock);
  CRecordPlace place;
  if (!LocateRecord(record, &place)) return 0;
  // Appending starts at an even offset so a text record starts on a unit boundary: a 7-byte buffer
  // appends at 6, over its last byte.
  const int32_t base = append ? (buffer.GetByteSize() & ~1) : 0;
  const int32_t oldSize = buffer.GetByteSize();
  // The 4 spare bytes keep the size and the terminator from overflowing an int32.
  if (base > INT32_MAX - place.m_Length - 4 || buffer.SetByteSize(base + place.m_Length) < 0) return 0;
  if (!ReadPlace(place, buffer.GetBytePtr(base))) {
    buffer.SetByteSize(oldSize);
    return 0;
  }
  // Text readers expect a 0 unit behind the content (growth leaves room).
  buffer.GetBytePtr(base + place.m_Length)[0] = 0;
  buffer.GetBytePtr(base + place.m_Length)[1] = 0;
  return place.m_Length;
}

int32_t CBaseDB::GetRecord(CGrowBuffer& buffer, int32_t record) { return ReadRecordInto(buffer, record, false); }

int32_t CBaseDB::AppendRecordTo(CGrowBuffer& buffer, int32_t record) { return ReadRecordInto(buffer, record, true); }

// When the record is larger than `capacity`, nothing is read and its length is returned. Callers
// compare the result with `capacity` to tell the cases apart.
int32_t CBaseDB::ReadRecord(void* memory, int32_t record, size_t capacity) {
  std::lock_guard guard(m_Lock);
  CRecordPlace place;
  if (!LocateRecord(record, &place)) return 0;
  if (static_cast<size_t>(place.m_Length) > capacity) return place.m_Length;
  return ReadPlace(place, static_cast<uint8_t*>(memory)) ? place.m_Length : 0;
}

// Reads up to `count` consecutive records of a fixed-size file store in one read and returns how
// many. Fixed size 8, first 5, count 10, 12 records: 7 records, 56 bytes from 40. The INT32_MAX /
// fixedSize limit keeps the byte length within an int32.
int32_t CBaseDB::ReadFixedRecords(void* memory, int32_t first, int32_t count) {
  std::lock_guard guard(m_Lock);
  const int32_t fixedSize = m_Header.m_FixedSize;
  if (m_StorageMode != STORAGE_FILES || !m_DataFile.IsOpen() || fixedSize <= 0 || first < 0 ||
      first >= m_Header.m_RecordCount) {
    return 0;
  }
  count = std::min({count, m_Header.m_RecordCount - first, INT32_MAX / fixedSize});
  if (count <= 0) return 0;
  CRecordPlace place;
  place.m_Start = int64_t{first} * fixedSize;
  place.m_Length = count * fixedSize;
  return ReadPlace(place, static_cast<uint8_t*>(memory)) ? count : 0;
}

bool CBaseDB::ReadRecordBytes(int32_t record, std::vector<uint8_t>& out) {
  std::lock_guard guard(m_Lock);
  CRecordPlace place;
  out.clear();
  if (!LocateRecord(record, &place)) return false;
  out.resize(place.m_Length);
  if (!ReadPlace(place, out.data())) {
    out.clear();
    return false;
  }
  return true;
}

// Works only for file stores. A variable-size record ends where the next one starts, and the last
// one at the data size. With 3 records, record 2 reads one offset and ends at the data size.
// Bounds that run backwards or past the data size fail.
bool CBaseDB::GetRecordBounds(int32_t record, int64_t* start, int64_t* end) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES || !m_DataFile.IsOpen() || record < 0 || record >= m_Header.m_RecordCount) {
    return false;
  }
  const int32_t fixedSize = m_Header.m_FixedSize;
  if (fixedSize > 0) {
    *start = int64_t{record} * fixedSize;
    *end = *start + fixedSize;
    return true;
  }
  uint8_t offsets[16];
  const bool last = record + 1 >= m_Header.m_RecordCount;
  if (!ReadOffsets(record, offsets, last ? 1 : 2)) return false;
  const int64_t first = lv::GetInt64LE(offsets);
  const int64_t second = last ? m_Header.m_DataSize : lv::GetInt64LE(offsets + 8);
  if (first < 0 || second < first || second > m_Header.m_DataSize) return false;
  *start = first;
  *end = second;
  return true;
}

// Reads `count` offset entries from `record` on, retrying after a flush as ReadPlace does.
bool CBaseDB::ReadOffsets(int32_t record, uint8_t* out, int32_t count) {
  const uint32_t wanted = 8 * static_cast<uint32_t>(count);
  uint32_t got = m_OffsetFile.ReadAt(8 * int64_t{record}, out, wanted);
  if (got < wanted && m_OffsetFile.m_BufferEnd > m_OffsetFile.m_BufferStart) {
    // The offsets are still in the write-behind buffer.
    m_OffsetFile.FlushWriteBuffer();
    got = m_OffsetFile.ReadAt(8 * int64_t{record}, out, wanted);
  }
  return got == wanted;
}

// Reads up to `count` records from `first` in one data read and returns how many. `starts` gets
// count + 1 positions counted from the run's first byte. It returns 0 for memory or fixed-size
// stores, bad offsets, or a run over kMaxRunBytes; callers then try fewer records or read one
// alone.
int32_t CBaseDB::ReadRecordRun(int32_t first, int32_t count, std::vector<int64_t>& starts,
                               std::vector<uint8_t>& bytes) {
  std::lock_guard guard(m_Lock);
  if (m_StorageMode != STORAGE_FILES || !m_DataFile.IsOpen() || m_Header.m_FixedSize > 0 || first < 0 ||
      first >= m_Header.m_RecordCount) {
    return 0;
  }
  // First 10, count 3, 12 records: count becomes 2, the run reaches the end, and only 2 offsets
  // are read.
  count = std::min({count, m_Header.m_RecordCount - first, kMaxRunRecords});
  if (count <= 0) return 0;
  // The offsets of the run's records and of the record after it; the data
  // size stands for the one after the last record.
  const bool toEnd = first + count >= m_Header.m_RecordCount;
  // The offsets are read into `starts` and decoded in place, each from its
  // own eight bytes.
  starts.resize(static_cast<size_t>(count) + 1);
  // Decoding entry i writes starts[i] only after reading its own 8 bytes, and later entries lie
  // further on, so decoding in place reads each entry before it is overwritten.
  uint8_t* const offsets = reinterpret_cast<uint8_t*>(starts.data());
  if (!ReadOffsets(first, offsets, toEnd ? count : count + 1)) return 0;
  for (int32_t i = 0; i <= count; ++i) {
    starts[i] = i == count && toEnd ? m_Header.m_DataSize : lv::GetInt64LE(offsets + 8 * static_cast<size_t>(i));
    // Offsets out of order or beyond the data: the records are read one by one.
    if (starts[i] < (i == 0 ? 0 : starts[i - 1])) return 0;
  }
  if (starts[count] > m_Header.m_DataSize || starts[count] - starts[0] > kMaxRunBytes) return 0;
  CRecordPlace place;
  place.m_Start = starts[0];
  place.m_Length = static_cast<int32_t>(starts[count] - starts[0]);
  bytes.resize(static_cast<size_t>(place.m_Length));
  if (!ReadPlace(place, bytes.data())) return 0;
  // Offsets 400 and 420 with data size 450 become starts {0, 20, 50} over 50 bytes.
  for (int64_t& start : starts) start -= place.m_Start;
  return count;
}

// Memory stores report no data size.
int64_t CBaseDB::GetDataSize() {
  std::lock_guard guard(m_Lock);
  return m_StorageMode == STORAGE_FILES ? m_Header.m_DataSize : 0;
}

// The time of the last change made through this store or saved in its header. Without one, memory
// stores give kMemoryStoreTime and file stores the data file's modification time, or 0 when it
// cannot be read.
int32_t CBaseDB::GetTime() {
  std::lock_guard guard(m_Lock);
  if (m_Header.m_Time != 0) return m_Header.m_Time;
  if (m_StorageMode != STORAGE_FILES) return kMemoryStoreTime;
  lv::CFileInfo info;
  if (!m_DataFile.GetInfo(&info)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(info.m_ModificationTime));
}
