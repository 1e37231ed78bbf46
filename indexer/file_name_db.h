// CFileNameDB, the file list of the index: every file a scan of the indexed
// folder has found gets a file number (a record number, never reused), and
// eight parallel record stores hold its path, date, size, status word, last
// indexing time, two code pages and content digest. The index build scans
// with it and turns the status marks into results; the search, the panes and
// the index dialogs read paths, digests and status words through it. The walk
// of the folder (WalkFolder and its helpers) lives in indexer/folder_walk.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/grow_buffer.h"
#include "indexer/folder_walk.h"
#include "storage/record_store.h"

class CFileTypeTable;
class CPriorityCriticalSection;
class CTree;

// The status word: the result in the low four bits, at most one scan mark in
// the bits 0x10 to 0x200.
enum : int32_t {
  FSTAT_WAITING = 0,     // result: not read yet (or read, but its words not yet committed)
  FSTAT_INDEXED = 1,     // result: its words are in the index
  FSTAT_BINARY = 2,      // result: the reader found a binary file
  FSTAT_NOT_FOUND = 3,   // result: path or file information gone when it was read
  FSTAT_READ_ERROR = 4,  // result: the reader's load failed
  FSTAT_FAILED = 5,      // result: the reader ended failed (too large, out of memory)
  FSTAT_RETIRED = 6,     // result of an old record replaced by a newer one (only as 0x206)
  FSTAT_DELETED = 7,     // result: the file is gone
  FSTAT_EXCLUDED = 8,    // result the index dialogs show for an excluded file; never stored

  FSTAT_PENDING = 0x10,     // mark: known file not yet met by the running scan
  FSTAT_UPDATED = 0x20,     // mark: new record of a file whose date or size changed
  FSTAT_MISSING = 0x40,     // mark: not found by the last scan (stored as 0x47)
  FSTAT_NEW = 0x80,         // mark: file seen for the first time
  FSTAT_UNCHANGED = 0x100,  // mark: met again with the same date and size
  FSTAT_DEAD = 0x200,       // mark: record out of use (missing twice, retired or deleted)
};
inline constexpr int32_t kStatusResultMask = 0xF;
inline constexpr int32_t kStatusMarkMask = ~kStatusResultMask;

class CFileNameDB {
 public:
  // Results of ScanFolder.
  enum EScanResult : int {
    SCAN_DONE = 0,              // also when the cancel flag ended it early
    SCAN_ROOT_UNREACHABLE = 1,  // the folder could not be read: nothing was changed
    SCAN_WRITE_FAILED = 2,      // a column could not be written
    SCAN_ROOT_EMPTY = 3,        // the folder holds nothing while files are indexed: nothing was changed
  };
  // Column suffixes, in the order of the members (and of Open and DeleteFiles).
  static constexpr int kColumnCount = 8;
  static constexpr const char16_t* kColumnSuffixes[kColumnCount] = {u"_FName",  u"_FDate", u"_FSize", u"_FStatus",
                                                                    u"_MKDate", u"_ACode", u"_BCode", u"_MD5NUMBER"};
  // GetMD5 gives sixteen of these for a file without a digest record.
  static constexpr uint8_t kNoDigestByte = 0x01;
  // Entries of m_StatusCount: one per possible status word.
  static constexpr int32_t kStatusCountEntries = 2048;
  // The covered folder is kept 0-terminated (UTF-16LE) in the user area of
  // the "_FName" header, which starts at byte 172 of the header.
  static constexpr size_t kFolderTextOffset = CBaseDBHeader::kUserAreaOffset;
  static_assert(kFolderTextOffset == 172);
  static constexpr size_t kFolderTextMaxUnits = CBaseDBHeader::kUserAreaSize / 2 - 1;
  // Shown (through the message-box service) when the folder to scan cannot
  // be read; followed by a line with the folder.
  static constexpr char16_t kRootUnreachableMessage[] =
      u"インデックス対象のフォルダを読み込めません。ドライブが外されたか、フォルダが削除された可能性があります。\n"
      u"インデックスは変更せずに更新を中止しました。";
  static constexpr char16_t kWriteFailedMessage[] = u"ファイルリストを書き込めません。更新を中止しました。";
  // Shown when the folder to scan is empty while the list holds indexed
  // files (a disk that is not mounted leaves its mount point empty);
  // followed by a line with the folder.
  static constexpr char16_t kRootEmptyMessage[] =
      u"インデックス対象のフォルダが空です。ドライブがマウントされていない可能性があります。\n"
      u"インデックスは変更せずに更新を中止しました。";

  CFileNameDB();
  // Saves each column's header and closes it.
  ~CFileNameDB();
  CFileNameDB(const CFileNameDB&) = delete;
  CFileNameDB& operator=(const CFileNameDB&) = delete;

  // --- Lifecycle ---

  // Opens the eight columns "<base name><suffix>" (CBaseDB::Open in file
  // mode with the given CFile64 flags) and sets their key orders. A failure
  // of "_FName" is returned at once, the others left closed; otherwise the
  // first failure of another column is returned after all are opened (a
  // damaged column must not be used silently), or 0.
  int Open(std::u16string_view baseName, uint32_t openFlags);
  // Deletes the files of all eight columns; 0.
  int DeleteFiles();
  // Writes the eight columns out to disk with their headers
  // (CBaseDB::Commit): 0, or 1 when any could not be.
  int Commit();
  // Stored and handed to each column.
  void SetSharedLock(CPriorityCriticalSection* pLock);

  // --- Scanning (the index build calls these on its own thread) ---

  // Walks `folder` and marks every file of the list new, changed, unchanged
  // or missing (see the status life cycle in file_name_db.cpp). Paths are
  // registered below the folder's canonical path (links resolved), and
  // `folder` itself is kept as the covered folder. `pathBuffer`
  // (may be null) receives the path being registered, written under its
  // lock; `followLinks` non-zero follows symbolic links; the two texts are
  // ';'-terminated wildcard lists for folders ("*/name/*;") and file names.
  // A folder that cannot be read leaves the list untouched and shows
  // kRootUnreachableMessage, and so does a folder that holds nothing at all
  // while the list holds indexed files (kRootEmptyMessage); a subfolder that
  // cannot be read leaves the records below it as they were.
  int ScanFolder(std::u16string_view folder, CGrowBuffer* pathBuffer, int32_t followLinks,
                 std::u16string_view folderPatterns, std::u16string_view filePatterns);
  // Registers the walk's current item (a regular file or a part): 0 when it
  // was registered (new, changed or unchanged), -1 when this scan has
  // already registered the same path (the key is kept in `duplicateKeys`).
  int RegisterFile(CFileFindLV& item, CGrowBuffer* pathBuffer, CTree& duplicateKeys);

  // The walk (indexer/folder_walk.cpp). `pattern` is "folder/*", a large
  // file's "file/*" or a single path; subfolders, parts and link targets are
  // walked on an explicit stack at depth + 1. Returns 0.
  int WalkFolder(std::u16string_view pattern, int32_t depth, CGrowBuffer* pathBuffer, CTree& duplicateKeys,
                 CExclusionPatterns& folderPatterns, CExclusionPatterns& filePatterns);
  // True when `text` is excluded by the wildcard list: part kind
  // kPartKindName (0) tests the name (after the last '/'), kPartKindFolder
  // (2) the folder with its trailing '/' (up to and including the last '/').
  bool IsExcluded(std::u16string_view text, CExclusionPatterns& patterns, int32_t partKind);
  // The folders this scan has entered, by device and inode, so that links
  // never walk a folder twice: true when the folder at `path` was already
  // entered, else it is added (false). An empty path empties the list; a
  // path that cannot be read is never marked (false).
  bool MarkFolderVisited(std::u16string_view path);
  bool MarkFolderVisited(uint64_t device, uint64_t inode);

  // --- Per-file access (n below GetFileCount; every call is thread-safe) ---

  // Records of "_FName": the file numbers in use.
  int32_t GetFileCount();
  // The path of n into `path`; the record length in bytes (0 without record n).
  int32_t GetName(int32_t n, std::u16string& path);
  // The paths of first..first+count-1 (cut at the count of "_FName") into
  // `paths`, as GetName gives each, with two reads in all; the paths read,
  // 0 when they must be read one by one (CBaseDB::ReadRecordRun).
  int32_t GetNames(int32_t first, int32_t count, std::vector<std::u16string>& paths);
  int32_t GetStatus(int32_t n);
  // The status word through the in-memory copy of "_FStatus" that every
  // status write keeps current; 0 for n beyond it.
  int32_t GetCachedStatus(int32_t n);
  // The content digest of n; sixteen kNoDigestByte when n has none.
  void GetMD5(int32_t n, uint8_t digest[16]);
  void SetStatus(int32_t n, int32_t status);
  void SetMKDate(int32_t n, int32_t time);
  void SetACode(int32_t n, int32_t codePage);
  void SetBCode(int32_t n, int32_t codePage);
  void SetMD5(int32_t n, const uint8_t digest[16]);
  // The path of n into `path` and its current file information: when found,
  // "_FDate" and "_FSize" are rewritten (StoredFileTime, StoredFileSize) and
  // true returned; otherwise nothing is written and false returned.
  bool RefreshFileInfo(int32_t n, std::u16string& path);

  // The build's commit step: sets the result of each listed file to
  // `result`, keeping its mark. Called once the words of those files are in
  // the word database, so that a file counts as indexed only from then on.
  void CommitResults(const int32_t* fileNumbers, int32_t count, int32_t result);
  // True when the build must read the file of this status word: a new,
  // changed or unchanged file whose words are not in the index yet (a build
  // stopped before its commit leaves them so, and the next build reads them
  // whatever its scan made of the mark).
  static bool NeedsReading(int32_t status);
  // True for the status word of a record out of use for good: a file
  // replaced by a newer record or gone from the folder. No search counts
  // its words, and no scan brings the record back.
  static bool IsGone(int32_t status);
  // IsGone of every record, by file number.
  std::vector<bool> GoneFiles();
  // True when some file of the list is indexed and still in use (result
  // FSTAT_INDEXED, not dead).
  bool HoldsIndexedFiles();
  // True when a file whose date is `storedTime` (as kept in "_FDate") was
  // read at `readTime` ("_MKDate", 0 for never) in a later second: a
  // rewrite after the read then changes the date. A file read within the
  // second of its date, or before it, may have been rewritten since with
  // the same date and size.
  static bool ReadAfterItsDate(int32_t storedTime, int32_t readTime);

  // The folder the last scan covered (from the "_FName" header).
  std::u16string GetIndexFolder();

  // How a file's time and size are kept in "_FDate" and "_FSize", the same
  // at registration, at the refresh and in the comparison of a scan: the low
  // 32 bits of the time, and the size clipped to 0x7FFFFFFF (-1 unknown).
  static int32_t StoredFileTime(int64_t seconds);
  static int32_t StoredFileSize(int64_t bytes);

  // Histogram of the running build: element s counts files whose status
  // word became s (kStatusCountEntries elements, zeroed by the build).
  CGrowBuffer m_StatusCount;
  CBaseDB m_FName;
  CBaseDB m_FDate;
  CBaseDB m_FSize;
  CBaseDB m_FStatus;
  CBaseDB m_MKDate;
  CBaseDB m_ACode;
  CBaseDB m_BCode;
  CBaseDB m_MD5NUMBER;
  CPriorityCriticalSection* m_pSharedLock = nullptr;
  int32_t m_FollowLinks = 0;
  // The walk's cancel flag (the build's stop flag); null = never cancelled.
  const std::atomic<int32_t>* m_pCancel = nullptr;
  // The program's file type table, for the walk's descend decision; not owned.
  CFileTypeTable* m_pFileTypes = nullptr;

 private:
  CBaseDB* Column(int index);
  bool IsCancelled() const;
  int32_t ReadInt32Column(CBaseDB& column, int32_t n);
  // Records 0..count-1 of an int32 column, a piece of many at a time (one
  // read of the column for each instead of one for each record).
  std::vector<int32_t> ReadInt32Records(CBaseDB& column, int32_t count);
  void WriteInt32Column(CBaseDB& column, int32_t n, int32_t value);
  // The scan's lookups: every path the list holds when the scan begins,
  // with the newest record whose path equals it exactly (one read of each
  // record, instead of a binary search over the sorted names for every file
  // the walk meets).
  void LoadScanPaths();
  // The record LoadScanPaths found for `path`; -1 when there is none.
  int32_t FindPathRecord(const std::u16string& path) const;
  void SetIndexFolder(std::u16string_view folder);
  // Scan steps.
  std::vector<int32_t> MarkAllPending();
  void MarkUnmetMissing(const std::vector<int32_t>& before);
  bool IsBelowUnreadableFolder(std::u16string_view path) const;
  // The walk's steps (indexer/folder_walk.cpp).
  std::unique_ptr<CFileFindLV> OpenWalkLevel(std::u16string_view pattern, int32_t depth,
                                             CExclusionPatterns& folderPatterns);
  std::u16string ResolveLinkTarget(const CFileFindLV& item);
  void InvalidateStatusCache();

  std::unordered_map<std::u16string, int32_t> m_ScanPaths;

  // Status cache: a copy of "_FStatus", rebuilt after an open and kept
  // current by every status write under the same exclusive lock.
  std::shared_mutex m_StatusCacheLock;
  std::vector<int32_t> m_StatusCache;
  bool m_StatusCacheValid = false;

  // Folders entered by the running scan, as (device, inode).
  std::mutex m_VisitedLock;
  std::set<std::pair<uint64_t, uint64_t>> m_VisitedFolders;
  // Folders (and large files) the running scan could not read.
  std::vector<std::u16string> m_UnreadableFolders;
};
