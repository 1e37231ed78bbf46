// CFileNameDB: the eight columns of the file list, the scan that marks every
// file, the registration of one file, and the status cache.
//
// Life of a record's status word: registration gives 0x80 (new) or 0x20
// (changed); the build's commit step sets the result (0x81 ...) once the
// file's words are in the index, and other results (binary, unreadable) when
// the file is read. The next scan makes it r | 0x10, and the walk r | 0x100
// when the file is met unchanged (0x100 alone after a read that failed, so
// that the build reads it again); a changed file's old record becomes 0x206
// and a new record 0x20 is added, and so does a file met with its date and
// size but read within the second of its date (a rewrite in that second
// kept both); a file not met becomes 0x47, and at the scan after that
// 0x207, dead for good.
#include "indexer/file_name_db.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/md5.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/utf16.h"
#include "storage/little_endian.h"
#include "storage/word_tree.h"

namespace {

struct CColumnOrder {
  int32_t m_CompareMode;
  int32_t m_FixedSize;
};
// Key order of each column, in the order of kColumnSuffixes; none is stored
// in key order (CBaseDB::SORT_BY_INDEX), only "_FName" is ever sorted.
constexpr CColumnOrder kColumnOrders[CFileNameDB::kColumnCount] = {
    {COMPARE_TEXT_NOCASE, 0}, {COMPARE_BYTES, 4}, {COMPARE_INT32, 4}, {COMPARE_BYTES, 4},
    {COMPARE_BYTES, 4},       {COMPARE_INT32, 4}, {COMPARE_INT32, 4}, {COMPARE_INT32, 16},
};
constexpr int32_t kMD5Size = 16;
// Int32 records that one read of a column brings in (256 KiB).
constexpr int32_t kRecordsPerRead = 0x10000;
// The duplicate key: the first 20 hexadecimal digits of the path's MD5 name.
constexpr size_t kDuplicateKeyUnits = 20;

std::vector<uint8_t> EncodeUtf16LE(std::u16string_view text) {
  std::vector<uint8_t> bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) lv::PutUInt16LE(&bytes[2 * i], text[i]);
  return bytes;
}

std::u16string DecodeUtf16LE(const uint8_t* bytes, size_t units) {
  std::u16string text(units, u'\0');
  for (size_t i = 0; i < units; ++i) text[i] = lv::GetUInt16LE(bytes + 2 * i);
  return text;
}

// The status word the scan's first pass gives a record.
int32_t PendingStatusOf(int32_t status) {
  const int32_t result = status & kStatusResultMask;
  const int32_t mark = status & kStatusMarkMask;
  if (result == FSTAT_DELETED) return FSTAT_DEAD | FSTAT_DELETED;
  if (mark == FSTAT_DEAD) return status;
  if (mark == FSTAT_MISSING) return FSTAT_DEAD | result;
  return FSTAT_PENDING | result;
}

// The status word of a file met with its date and size: its result stays,
// except a read that failed (the file was gone or could not be read when
// its slot read it), which the build tries again.
int32_t UnchangedStatusOf(int32_t status) {
  int32_t result = status & kStatusResultMask;
  if (result == FSTAT_NOT_FOUND || result == FSTAT_READ_ERROR) result = FSTAT_WAITING;
  return result | FSTAT_UNCHANGED;
}

// The folder as the walk uses it: its canonical path (no links, no "."
// or ".." elements, no trailing '/'); empty when it does not exist.
std::u16string CanonicalFolder(std::u16string_view folder) {
  std::u16string root;
  if (folder.empty() || lv::FileSystem().ResolvePath(folder, &root) != 0) return std::u16string();
  return root;
}

bool IsReadableFolder(const std::u16string& folder) {
  if (folder.empty()) return false;
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int fd = -1;
  if (fileSystem.Open(folder, O_RDONLY | O_DIRECTORY, 0, &fd) != 0) return false;
  fileSystem.Close(fd);
  return true;
}

// True when the folder has no entry at all (its "." and ".." aside).
bool IsEmptyFolder(const std::u16string& folder) {
  std::vector<lv::CFolderEntry> entries;
  return lv::FileSystem().ListFolderAt(folder, &entries) == 0 && entries.empty();
}

}  // namespace

CFileNameDB::CFileNameDB() { m_StatusCount.SetIntCount(kStatusCountEntries); }

CFileNameDB::~CFileNameDB() = default;

CBaseDB* CFileNameDB::Column(int index) {
  CBaseDB* columns[kColumnCount] = {&m_FName,  &m_FDate, &m_FSize, &m_FStatus,
                                    &m_MKDate, &m_ACode, &m_BCode, &m_MD5NUMBER};
  return columns[index];
}

// ---------------------------------------------------------------------------
// Lifecycle

int CFileNameDB::Open(std::u16string_view baseName, uint32_t openFlags) {
  InvalidateStatusCache();
  int firstFailure = 0;
  for (int i = 0; i < kColumnCount; ++i) {
    std::u16string name(baseName);
    name += kColumnSuffixes[i];
    const int result = Column(i)->Open(name, openFlags, CBaseDB::STORAGE_FILES);
    if (i == 0 && result != 0) return result;
    Column(i)->SetKeyOrder(CBaseDB::SORT_BY_INDEX, kColumnOrders[i].m_CompareMode, kColumnOrders[i].m_FixedSize);
    if (result != 0 && firstFailure == 0) firstFailure = result;
  }
  return firstFailure;
}

int CFileNameDB::DeleteFiles() {
  InvalidateStatusCache();
  for (int i = 0; i < kColumnCount; ++i) Column(i)->DeleteFiles();
  return 0;
}

int CFileNameDB::Commit() {
  int failed = 0;
  for (int i = 0; i < kColumnCount; ++i) failed |= Column(i)->Commit();
  return failed;
}

void CFileNameDB::SetSharedLock(CPriorityCriticalSection* pLock) {
  m_pSharedLock = pLock;
  for (int i = 0; i < kColumnCount; ++i) Column(i)->SetSharedLock(pLock);
}

// ---------------------------------------------------------------------------
// Scanning

bool CFileNameDB::IsCancelled() const { return m_pCancel && m_pCancel->load(std::memory_order_acquire) != 0; }

int CFileNameDB::ScanFolder(std::u16string_view folder, CGrowBuffer* pathBuffer, int32_t followLinks,
                            std::u16string_view folderPatterns, std::u16string_view filePatterns) {
  // Link targets are registered under their canonical paths; walking the
  // canonical root too keeps a file reached both ways one path.
  const std::u16string root = CanonicalFolder(folder);
  // Checked before anything is touched: an unmounted disk or a removed
  // folder must not turn the whole list missing and then dead.
  if (!IsReadableFolder(root)) {
    lv::ShowMessageBox(std::u16string(kRootUnreachableMessage) + u"\n" + std::u16string(folder),
                       lv::MB_OK | lv::MB_ICONWARNING);
    return SCAN_ROOT_UNREACHABLE;
  }
  // The mount point of a disk that is not mounted reads as an empty folder:
  // taken at its word it would make every indexed file missing, and every
  // one of them would be read again under a new number after the remount.
  if (IsEmptyFolder(root) && HoldsIndexedFiles()) {
    lv::ShowMessageBox(std::u16string(kRootEmptyMessage) + u"\n" + std::u16string(folder),
                       lv::MB_OK | lv::MB_ICONWARNING);
    return SCAN_ROOT_EMPTY;
  }
  // The lookups of the registration need every existing record sorted.
  if (m_FName.Sort() != 0) {
    lv::ShowMessageBox(kWriteFailedMessage, lv::MB_OK | lv::MB_ICONWARNING);
    return SCAN_WRITE_FAILED;
  }
  try {
    m_FollowLinks = followLinks;
    m_UnreadableFolders.clear();
    std::u16string_view shownFolder = folder;
    while (shownFolder.size() > 1 && shownFolder.back() == u'/') shownFolder.remove_suffix(1);
    SetIndexFolder(shownFolder);
    const std::vector<int32_t> before = MarkAllPending();
    LoadScanPaths();
    CTree duplicateKeys;
    duplicateKeys.SetCompareMode(COMPARE_BYTES);
    CExclusionPatterns folderList(folderPatterns);
    CExclusionPatterns fileList(filePatterns);
    const std::u16string pattern = (root == u"/" ? std::u16string() : root) + u"/*";
    WalkFolder(pattern, 0, pathBuffer, duplicateKeys, folderList, fileList);
    MarkUnmetMissing(before);
    duplicateKeys.Clear();
    m_ScanPaths = {};
  } catch (const lv::CFileError&) {
    m_ScanPaths = {};
    lv::ShowMessageBox(kWriteFailedMessage, lv::MB_OK | lv::MB_ICONWARNING);
    return SCAN_WRITE_FAILED;
  }
  return SCAN_DONE;
}

std::vector<int32_t> CFileNameDB::MarkAllPending() {
  const int32_t count = m_FStatus.GetRecordCount();
  std::vector<int32_t> before(std::max(count, 0));
  for (int32_t i = 0; i < count; ++i) {
    before[i] = GetStatus(i);
    const int32_t pending = PendingStatusOf(before[i]);
    if (pending != before[i]) SetStatus(i, pending);
  }
  return before;
}

bool CFileNameDB::IsBelowUnreadableFolder(std::u16string_view path) const {
  for (const std::u16string& folder : m_UnreadableFolders) {
    if (path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == u'/') {
      return true;
    }
  }
  return false;
}

void CFileNameDB::MarkUnmetMissing(const std::vector<int32_t>& before) {
  const int32_t count = static_cast<int32_t>(before.size());
  std::u16string path;
  for (int32_t i = 0; i < count; ++i) {
    if (IsCancelled()) return;
    const int32_t status = GetStatus(i);
    // A record the walk did not meet because its folder could not be read
    // keeps the word it had before this scan.
    if (status != before[i] && status == PendingStatusOf(before[i]) && !m_UnreadableFolders.empty()) {
      GetName(i, path);
      if (IsBelowUnreadableFolder(path)) {
        SetStatus(i, before[i]);
        continue;
      }
    }
    if ((status & kStatusMarkMask) == FSTAT_PENDING) SetStatus(i, FSTAT_MISSING | FSTAT_DELETED);
  }
}

int CFileNameDB::RegisterFile(CFileFindLV& item, CGrowBuffer* pathBuffer, CTree& duplicateKeys) {
  const std::u16string path = item.GetItemPath();
  if (pathBuffer) {
    CPriorityLock lock(pathBuffer->m_pLock);
    pathBuffer->SetCString(path);
  }
  // Paths added by this scan are not in the sort index, so repeats are
  // caught by their keys. The path is taken as it is: "A.txt" and "a.txt"
  // are two files.
  const std::u16string key = lv::MD5NameOfText(path, 0).substr(0, kDuplicateKeyUnits);
  uint8_t record[kDuplicateKeyUnits * 2 + 8];
  const int32_t recordLength = CTree::MakeRecord(record, key.data(), static_cast<int32_t>(key.size()), 0, 1);
  if (duplicateKeys.Insert(record, recordLength) != -1) return -1;

  int64_t time = 0;
  item.GetLastWriteTime(&time);
  const int32_t storedTime = StoredFileTime(time);
  const int32_t storedSize = StoredFileSize(item.GetItemLength());
  int32_t mark = FSTAT_NEW;
  const int32_t known = FindPathRecord(path);
  if (known >= 0) {
    const int32_t status = GetStatus(known);
    if ((status & kStatusMarkMask) != FSTAT_DEAD) {
      const int32_t readTime = ReadInt32Column(m_MKDate, known);
      if (ReadInt32Column(m_FDate, known) == storedTime && ReadInt32Column(m_FSize, known) == storedSize &&
          (readTime == 0 || ReadAfterItsDate(storedTime, readTime))) {
        SetStatus(known, UnchangedStatusOf(status));
        return 0;
      }
      SetStatus(known, FSTAT_DEAD | FSTAT_RETIRED);
      mark = FSTAT_UPDATED;
    }
  }
  const std::vector<uint8_t> bytes = EncodeUtf16LE(path);
  const int32_t number = m_FName.AddRecord(bytes.data(), static_cast<int32_t>(bytes.size()));
  WriteInt32Column(m_FSize, number, storedSize);
  WriteInt32Column(m_FDate, number, storedTime);
  WriteInt32Column(m_ACode, number, 0);
  WriteInt32Column(m_BCode, number, 0);
  SetStatus(number, mark);
  return 0;
}

void CFileNameDB::LoadScanPaths() {
  m_ScanPaths.clear();
  const int32_t count = m_FName.GetRecordCount();
  m_ScanPaths.reserve(static_cast<size_t>(std::max(count, 0)));
  CGrowBuffer record;
  record.DeleteLock();
  // Records of one path keep their order in the sort, so the newest of
  // them is the one with the highest number.
  for (int32_t n = 0; n < count; ++n) {
    const int32_t length = m_FName.GetRecord(record, n);
    if (length % 2 != 0) continue;
    m_ScanPaths[DecodeUtf16LE(record.GetBytePtr(0), static_cast<size_t>(length) / 2)] = n;
  }
}

int32_t CFileNameDB::FindPathRecord(const std::u16string& path) const {
  const auto found = m_ScanPaths.find(path);
  return found == m_ScanPaths.end() ? -1 : found->second;
}

// ---------------------------------------------------------------------------
// The covered folder

void CFileNameDB::SetIndexFolder(std::u16string_view folder) {
  uint8_t* area = m_FName.m_Header.m_UserArea;
  std::memset(area, 0, CBaseDBHeader::kUserAreaSize);
  // The folder check refuses longer folders before any build; one that gets
  // here all the same is kept cut.
  const size_t units = std::min(folder.size(), kFolderTextMaxUnits);
  for (size_t i = 0; i < units; ++i) lv::PutUInt16LE(area + 2 * i, folder[i]);
}

std::u16string CFileNameDB::GetIndexFolder() {
  const uint8_t* area = m_FName.m_Header.m_UserArea;
  size_t units = 0;
  while (units < kFolderTextMaxUnits && lv::GetUInt16LE(area + 2 * units) != 0) ++units;
  return DecodeUtf16LE(area, units);
}

// ---------------------------------------------------------------------------
// Per-file access

int32_t CFileNameDB::StoredFileTime(int64_t seconds) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

int32_t CFileNameDB::StoredFileSize(int64_t bytes) {
  if (bytes < 0) return -1;
  return static_cast<int32_t>(std::min<int64_t>(bytes, 0x7FFFFFFF));
}

int32_t CFileNameDB::ReadInt32Column(CBaseDB& column, int32_t n) {
  uint8_t bytes[4] = {};
  if (column.ReadRecord(bytes, n, sizeof bytes) != 4) return 0;
  return lv::GetInt32LE(bytes);
}

std::vector<int32_t> CFileNameDB::ReadInt32Records(CBaseDB& column, int32_t count) {
  std::vector<int32_t> values(static_cast<size_t>(std::max(count, 0)), 0);
  std::vector<uint8_t> piece;
  for (int32_t first = 0; first < count;) {
    const int32_t wanted = std::min(count - first, kRecordsPerRead);
    piece.resize(static_cast<size_t>(wanted) * 4);
    const int32_t read = column.ReadFixedRecords(piece.data(), first, wanted);
    for (int32_t i = 0; i < read; ++i) values[first + i] = lv::GetInt32LE(&piece[static_cast<size_t>(i) * 4]);
    // A column that cannot be read in pieces is read record by record.
    for (int32_t i = read; i < wanted; ++i) values[first + i] = ReadInt32Column(column, first + i);
    first += wanted;
  }
  return values;
}

void CFileNameDB::WriteInt32Column(CBaseDB& column, int32_t n, int32_t value) {
  uint8_t bytes[4];
  lv::PutInt32LE(bytes, value);
  column.SetRecord(bytes, 4, n);
}

int32_t CFileNameDB::GetFileCount() { return m_FName.GetRecordCount(); }

int32_t CFileNameDB::GetName(int32_t n, std::u16string& path) {
  CGrowBuffer record;
  record.DeleteLock();
  const int32_t length = m_FName.GetRecord(record, n);
  path = DecodeUtf16LE(record.GetBytePtr(0), static_cast<size_t>(length) / 2);
  return length;
}

int32_t CFileNameDB::GetNames(int32_t first, int32_t count, std::vector<std::u16string>& paths) {
  std::vector<int64_t> starts;
  std::vector<uint8_t> bytes;
  const int32_t read = m_FName.ReadRecordRun(first, count, starts, bytes);
  paths.resize(static_cast<size_t>(read));
  for (int32_t i = 0; i < read; ++i) {
    paths[i] = DecodeUtf16LE(bytes.data() + starts[i], static_cast<size_t>(starts[i + 1] - starts[i]) / 2);
  }
  return read;
}

int32_t CFileNameDB::GetStatus(int32_t n) { return ReadInt32Column(m_FStatus, n); }

void CFileNameDB::SetStatus(int32_t n, int32_t status) {
  std::unique_lock lock(m_StatusCacheLock);
  try {
    WriteInt32Column(m_FStatus, n, status);
  } catch (...) {
    m_StatusCacheValid = false;
    throw;
  }
  if (m_StatusCacheValid && n >= 0) {
    if (static_cast<size_t>(n) >= m_StatusCache.size()) m_StatusCache.resize(static_cast<size_t>(n) + 1, 0);
    m_StatusCache[n] = status;
  }
}

int32_t CFileNameDB::GetCachedStatus(int32_t n) {
  {
    std::shared_lock lock(m_StatusCacheLock);
    if (m_StatusCacheValid) {
      return n >= 0 && static_cast<size_t>(n) < m_StatusCache.size() ? m_StatusCache[n] : 0;
    }
  }
  std::unique_lock lock(m_StatusCacheLock);
  if (!m_StatusCacheValid) {
    m_StatusCache = ReadInt32Records(m_FStatus, m_FStatus.GetRecordCount());
    m_StatusCacheValid = true;
  }
  return n >= 0 && static_cast<size_t>(n) < m_StatusCache.size() ? m_StatusCache[n] : 0;
}

void CFileNameDB::InvalidateStatusCache() {
  std::unique_lock lock(m_StatusCacheLock);
  m_StatusCacheValid = false;
  m_StatusCache.clear();
}

void CFileNameDB::GetMD5(int32_t n, uint8_t digest[16]) {
  if (m_MD5NUMBER.ReadRecord(digest, n, kMD5Size) != kMD5Size) std::memset(digest, kNoDigestByte, kMD5Size);
}

void CFileNameDB::SetMKDate(int32_t n, int32_t time) { WriteInt32Column(m_MKDate, n, time); }

void CFileNameDB::SetACode(int32_t n, int32_t codePage) { WriteInt32Column(m_ACode, n, codePage); }

void CFileNameDB::SetBCode(int32_t n, int32_t codePage) { WriteInt32Column(m_BCode, n, codePage); }

void CFileNameDB::SetMD5(int32_t n, const uint8_t digest[16]) { m_MD5NUMBER.SetRecord(digest, kMD5Size, n); }

bool CFileNameDB::RefreshFileInfo(int32_t n, std::u16string& path) {
  GetName(n, path);
  CPathStat info;
  if (path.empty() || !GetPathStat(path, &info)) return false;
  WriteInt32Column(m_FDate, n, StoredFileTime(info.m_ModificationTime));
  WriteInt32Column(m_FSize, n, StoredFileSize(info.m_Size));
  return true;
}

void CFileNameDB::CommitResults(const int32_t* fileNumbers, int32_t count, int32_t result) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = fileNumbers[i];
    SetStatus(n, (GetStatus(n) & kStatusMarkMask) | (result & kStatusResultMask));
  }
}

bool CFileNameDB::IsGone(int32_t status) {
  const int32_t result = status & kStatusResultMask;
  return result == FSTAT_RETIRED || result == FSTAT_DELETED;
}

std::vector<bool> CFileNameDB::GoneFiles() {
  const std::vector<int32_t> statuses = ReadInt32Records(m_FStatus, m_FStatus.GetRecordCount());
  std::vector<bool> gone(statuses.size());
  for (size_t n = 0; n < statuses.size(); ++n) gone[n] = IsGone(statuses[n]);
  return gone;
}

bool CFileNameDB::ReadAfterItsDate(int32_t storedTime, int32_t readTime) {
  // Both are kept modulo 2^32: the seconds from the date to the read.
  const uint32_t secondsBeforeRead = static_cast<uint32_t>(readTime) - static_cast<uint32_t>(storedTime);
  return readTime != 0 && secondsBeforeRead != 0 && secondsBeforeRead <= static_cast<uint32_t>(INT32_MAX);
}

bool CFileNameDB::HoldsIndexedFiles() {
  const int32_t count = m_FStatus.GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t status = GetStatus(i);
    if ((status & kStatusResultMask) == FSTAT_INDEXED && (status & kStatusMarkMask) != FSTAT_DEAD) return true;
  }
  return false;
}

bool CFileNameDB::NeedsReading(int32_t status) {
  const int32_t mark = status & kStatusMarkMask;
  return (status & kStatusResultMask) == FSTAT_WAITING &&
         (mark == FSTAT_NEW || mark == FSTAT_UPDATED || mark == FSTAT_UNCHANGED);
}
