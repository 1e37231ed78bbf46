// The folder walk's view of the file system. CFileFindLV enumerates one
// folder (its entries sorted by name), one path, or the parts of a large text
// file, which the walk treats as a folder of about 1 MiB parts; GetPathStat
// gives the times and size of a path or of a part path; CExclusionPatterns
// holds the walk's ';'-separated wildcard exclusion lists. The scan of the
// file list (indexer/file_name_db.h) walks with them, and the column views
// read file times through GetPathStat.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/wild_matcher.h"
#include "storage/file_part_registry.h"

class CFileTypeTable;

// The file information of GetPathStat: times in seconds since 1970 (0 when
// unknown; the creation time is the birth time where the file system keeps
// one) and the size in bytes (-1 when unknown).
struct CPathStat {
  int64_t m_CreationTime = 0;
  int64_t m_ModificationTime = 0;
  int64_t m_AccessTime = 0;
  int64_t m_Size = -1;
};

// True when `path` names a regular file, a folder or a part of a large file
// (a part: the times of the large file and the part's length); otherwise
// the times are 0 and the size -1 (a part whose file cannot be read: the
// part's length). Symbolic links are followed.
bool GetPathStat(std::u16string_view path, CPathStat* result);

// True when `path` lies on a file system that describes the running system
// instead of holding documents (proc, sysfs, devtmpfs, devpts, debugfs,
// tracefs, cgroup and the like), told by the file-system type of the path.
// The walk never enters one: its files are endless, change while read, or
// reach into the whole machine.
bool IsPseudoFileSystem(std::u16string_view path);

// A list of wildcard patterns, each ended by ';' (a last piece without it
// counts too), matched against whole texts with ASCII letters compared
// without case. Each pattern is parsed once, when the text is set. Used by
// one thread at a time.
class CExclusionPatterns {
 public:
  CExclusionPatterns() = default;
  explicit CExclusionPatterns(std::u16string_view text) { SetText(text); }
  CExclusionPatterns(const CExclusionPatterns&) = delete;
  CExclusionPatterns& operator=(const CExclusionPatterns&) = delete;

  void SetText(std::u16string_view text);
  const std::u16string& GetText() const { return m_Text; }
  // True when one of the patterns matches the whole text.
  bool Matches(std::u16string_view text);

 private:
  std::u16string m_Text;
  std::vector<std::unique_ptr<CWildMatcher>> m_Matchers;
};

// Enumerates one level of the walk. Entries are taken with lstat: only
// regular files, folders and symbolic links are told apart, everything else
// (FIFOs, sockets, devices) is ITEM_OTHER and never registered. Paths are
// UTF-16 made from the names' bytes with lv::Utf8ToUtf16, so names that are
// not UTF-8 come back unchanged when the path is given to the OS again.
class CFileFindLV {
 public:
  enum EItemKind : int32_t { ITEM_NONE = 0, ITEM_FILE, ITEM_FOLDER, ITEM_LINK, ITEM_OTHER };
  // Descend decision: a file above this size is always walked as parts
  // (archives excepted) ...
  static constexpr int64_t kPartAlwaysSize = 0x7D00000;
  // ... and above this size when no converter is in use for its type.
  static constexpr int64_t kPartUnconvertedSize = 0xA00000;
  // An item whose path ends so is always descended into.
  static constexpr std::u16string_view kArchiveListSuffix = u"lumenvale_search_archive";

  explicit CFileFindLV(CFileTypeTable* pFileTypes = nullptr);
  // Closes an open part.
  ~CFileFindLV();
  CFileFindLV(const CFileFindLV&) = delete;
  CFileFindLV& operator=(const CFileFindLV&) = delete;

  // Starts an enumeration: "folder/*" lists the folder's entries, "file/*"
  // of a large file its parts (container mode), any other path that one
  // path (followed if it is a link). True when it started (an empty folder
  // too); false when there is nothing to enumerate: GetFindError tells an
  // unreadable folder or file (non-zero errno) from an empty container (0).
  bool FindFile(std::u16string_view pattern);
  // Steps to the next item; false when there is none (the first call
  // reaches the first item).
  bool FindNextFile();
  // Ends the enumeration and releases an open part.
  void CloseFind();

  // The current item: its name, its path (root + '/' + name) and its root
  // (the folder, or the large file in container mode, without a trailing
  // '/'; empty for the file system's root).
  std::u16string GetItemName() const;
  std::u16string GetItemPath() const;
  const std::u16string& GetItemRoot() const { return m_Root; }
  EItemKind GetItemKind() const;
  // True when the walk descends into the item: a folder, an item whose path
  // ends with kArchiveListSuffix, or a large file that is not an archive.
  bool IsFolderItem();
  // The item's length in bytes, -1 when unknown. A part's length; the part
  // is then selected in the open container (its kind, code page, bounds).
  int64_t GetItemLength();
  // The item's modification time (a part: the large file's when the
  // container was opened); false with *seconds 0 when unknown.
  bool GetLastWriteTime(int64_t* seconds) const;

  bool IsContainerMode() const { return m_pPart != nullptr; }
  int GetFindError() const { return m_FindError; }
  // For a folder enumeration: the folder's identity, for loop detection.
  bool IsFolderEnumeration() const { return m_FolderEnumeration; }
  uint64_t GetFolderDevice() const { return m_FolderDevice; }
  uint64_t GetFolderInode() const { return m_FolderInode; }

 private:
  struct CEntry {
    std::string m_Name;  // the name's bytes as the OS gives them
    EItemKind m_Kind = ITEM_NONE;
    int64_t m_Size = -1;
    int64_t m_ModificationTime = 0;
  };

  bool ReadFolder(std::u16string_view folder);
  bool ReadSinglePath(std::u16string_view path);
  bool OpenContainer(std::u16string_view pattern, std::u16string_view filePath);
  const CEntry* CurrentEntry() const;

  CFileTypeTable* m_pFileTypes;
  // Container mode: the large file's open container (the registry's table
  // gives the parts) and its number of parts.
  std::unique_ptr<CFilePart> m_pPart;
  int32_t m_PartCount = 0;
  std::u16string m_Root;
  std::vector<CEntry> m_Entries;
  // The current item: an entry index, or a part index in container mode.
  int32_t m_Index = -1;
  int m_FindError = 0;
  bool m_FolderEnumeration = false;
  uint64_t m_FolderDevice = 0;
  uint64_t m_FolderInode = 0;
};
