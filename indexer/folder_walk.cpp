// The folder walk: CFileFindLV over readdir and lstat, the exclusion lists,
// GetPathStat, and CFileNameDB's walk, which keeps its levels on an explicit
// stack so that deep trees cannot exhaust the C++ stack.
#include "indexer/folder_walk.h"

#include <linux/magic.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <set>
#include <sstream>

#include "indexer/file_name_db.h"
#include "indexer/file_types.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

namespace {

constexpr std::u16string_view kEnumerateSuffix = u"/*";
// Part kinds of IsExcluded.
constexpr int32_t kPartKindName = 0;
constexpr int32_t kPartKindFolder = 2;

bool EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

CFileFindLV::EItemKind ItemKindOf(lv::EFileKind kind) {
  switch (kind) {
    case lv::EFileKind::File:
      return CFileFindLV::ITEM_FILE;
    case lv::EFileKind::Folder:
      return CFileFindLV::ITEM_FOLDER;
    case lv::EFileKind::Link:
      return CFileFindLV::ITEM_LINK;
    case lv::EFileKind::Other:
      break;
  }
  return CFileFindLV::ITEM_OTHER;
}

// Archives are registered whole, never cut into parts.
const CExtList& ArchiveExtensions() {
  static const CExtList list(lv::kArchiveExtensions);
  return list;
}

// The folder part of a path without its trailing '/'; empty for a path
// directly below the root.
std::u16string_view ParentOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

std::u16string_view NameOf(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// CExclusionPatterns

void CExclusionPatterns::SetText(std::u16string_view text) {
  m_Text.assign(text);
  m_Matchers.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string_view::npos) end = text.size();
    auto matcher = std::make_unique<CWildMatcher>();
    matcher->SetPattern(text.substr(start, end - start));
    m_Matchers.push_back(std::move(matcher));
    start = end + 1;
  }
}

bool CExclusionPatterns::Matches(std::u16string_view text) {
  for (auto& matcher : m_Matchers) {
    if (matcher->Match(text, CWildMatcher::MATCH_NOCASE)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Pseudo file systems

namespace {

// statfs types of the file systems the walk never enters. Those without a
// name in <linux/magic.h> are given here.
constexpr int64_t kConfigFsMagic = 0x62656570;
constexpr int64_t kFuseCtlMagic = 0x65735543;
constexpr int64_t kMqueueMagic = 0x19800202;
constexpr int64_t kPseudoFileSystemTypes[] = {
    PROC_SUPER_MAGIC,      SYSFS_MAGIC,    DEVPTS_SUPER_MAGIC, DEBUGFS_MAGIC,      TRACEFS_MAGIC,
    SECURITYFS_MAGIC,      SELINUX_MAGIC,  SMACK_MAGIC,        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    PSTOREFS_MAGIC,        EFIVARFS_MAGIC, BPF_FS_MAGIC,       BINFMTFS_MAGIC,     RDTGROUP_SUPER_MAGIC,
    USBDEVICE_SUPER_MAGIC, NSFS_MAGIC,     kConfigFsMagic,     kFuseCtlMagic,      kMqueueMagic,
};

// devtmpfs reports the type of tmpfs; the mount table tells it apart. The
// devices of its mounts, read once (they never change while the program
// runs).
const std::set<uint64_t>& DevtmpfsDevices() {
  static const std::set<uint64_t> devices = [] {
    std::set<uint64_t> found;
    // Lines as "36 35 0:5 / /dev rw,nosuid - devtmpfs udev rw": the third
    // field is the device, the first after " - " the file-system type.
    // Read once for the whole run, from the real file system: a fault a
    // test injects must not stay in it.
    std::string table;
    lv::RealFileSystem().ReadWholeFile(u"/proc/self/mountinfo", &table);
    std::istringstream mounts(table);
    std::string line;
    while (std::getline(mounts, line)) {
      const size_t separator = line.find(" - ");
      if (separator == std::string::npos) continue;
      std::istringstream after(line.substr(separator + 3));
      std::string type;
      after >> type;
      if (type != "devtmpfs") continue;
      std::istringstream before(line);
      std::string mountId, parentId, device;
      before >> mountId >> parentId >> device;
      unsigned majorNumber = 0;
      unsigned minorNumber = 0;
      if (std::sscanf(device.c_str(), "%u:%u", &majorNumber, &minorNumber) == 2) {
        found.insert(makedev(majorNumber, minorNumber));
      }
    }
    return found;
  }();
  return devices;
}

}  // namespace

bool IsPseudoFileSystem(std::u16string_view path) {
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int64_t type = 0;
  if (fileSystem.GetFileSystemType(path, &type) != 0) return false;
  if (std::find(std::begin(kPseudoFileSystemTypes), std::end(kPseudoFileSystemTypes), type) !=
      std::end(kPseudoFileSystemTypes)) {
    return true;
  }
  if (type != TMPFS_MAGIC && type != RAMFS_MAGIC) return false;
  lv::CFileInfo info;
  return fileSystem.Stat(path, &info) == 0 && DevtmpfsDevices().count(info.m_Device) != 0;
}

// ---------------------------------------------------------------------------
// GetPathStat

namespace {

// The times of a part path are the large file's; its size is the part's.
bool GetPartPathStat(std::u16string_view path, const std::u16string& filePath, CPathStat* result) {
  std::unique_ptr<CFilePart> part = g_FilePartRegistry.OpenPart(path, 0);
  if (!part) return false;
  const int64_t length = EndsWith(path, kEnumerateSuffix) ? part->m_FileSize : part->m_PartLength;
  g_FilePartRegistry.ClosePart(std::move(part));
  const bool found = GetPathStat(filePath, result);
  if (!found) *result = CPathStat();
  result->m_Size = length;
  return found;
}

}  // namespace

bool GetPathStat(std::u16string_view path, CPathStat* result) {
  *result = CPathStat();
  std::u16string filePath;
  int32_t partNumber = 0;
  if (lv::ParseContainerPath(path, &filePath) || lv::ParsePartPath(path, &filePath, &partNumber)) {
    return GetPartPathStat(path, filePath, result);
  }
  lv::CFileInfo info;
  if (lv::FileSystem().Stat(path, &info) != 0) return false;
  if (info.m_Kind != lv::EFileKind::File && info.m_Kind != lv::EFileKind::Folder) return false;
  result->m_CreationTime = info.m_CreationTime;
  result->m_ModificationTime = info.m_ModificationTime;
  result->m_AccessTime = info.m_AccessTime;
  result->m_Size = info.m_Size;
  return true;
}

// ---------------------------------------------------------------------------
// CFileFindLV

CFileFindLV::CFileFindLV(CFileTypeTable* pFileTypes) : m_pFileTypes(pFileTypes) {}

CFileFindLV::~CFileFindLV() { CloseFind(); }

bool CFileFindLV::FindFile(std::u16string_view pattern) {
  CloseFind();
  if (!EndsWith(pattern, kEnumerateSuffix)) return ReadSinglePath(pattern);
  std::u16string filePath;
  if (lv::ParseContainerPath(pattern, &filePath)) return OpenContainer(pattern, filePath);
  return ReadFolder(pattern.substr(0, pattern.size() - kEnumerateSuffix.size()));
}

bool CFileFindLV::OpenContainer(std::u16string_view pattern, std::u16string_view filePath) {
  m_Root.assign(filePath);
  m_pPart = g_FilePartRegistry.OpenPart(pattern, 1);
  if (!m_pPart) {
    // The file is there (ParseContainerPath saw it) but could not be read.
    m_FindError = EIO;
    return false;
  }
  // An empty large file has no parts.
  if (m_pPart->m_FileSize == 0) {
    CloseFind();
    return false;
  }
  m_PartCount = g_FilePartRegistry.GetPartCount(m_pPart.get());
  return true;
}

bool CFileFindLV::ReadFolder(std::u16string_view folder) {
  m_Root.assign(folder);
  std::vector<lv::CFolderEntry> entries;
  lv::CFileInfo folderInfo;
  // A folder that could not be read to its end counts as unreadable: the
  // entries read so far are not enough to call the others gone.
  m_FindError = lv::FileSystem().ListFolderAt(folder.empty() ? u"/" : folder, &entries, &folderInfo);
  if (m_FindError != 0) return false;
  m_FolderEnumeration = true;
  m_FolderDevice = folderInfo.m_Device;
  m_FolderInode = folderInfo.m_Inode;
  m_Entries.reserve(entries.size());
  for (const lv::CFolderEntry& entry : entries) {
    m_Entries.push_back({lv::Utf16ToUtf8(entry.m_Name), ItemKindOf(entry.m_Info.m_Kind), entry.m_Info.m_Size,
                         entry.m_Info.m_ModificationTime});
  }
  // The listing's order is the file system's; the walk numbers files in
  // the order of the names' bytes.
  std::sort(m_Entries.begin(), m_Entries.end(), [](const CEntry& a, const CEntry& b) { return a.m_Name < b.m_Name; });
  return true;
}

bool CFileFindLV::ReadSinglePath(std::u16string_view path) {
  m_Root.assign(ParentOf(path));
  lv::CFileInfo info;
  m_FindError = lv::FileSystem().Stat(path, &info);
  if (m_FindError != 0) return false;
  m_Entries.push_back({lv::Utf16ToUtf8(NameOf(path)), ItemKindOf(info.m_Kind), info.m_Size, info.m_ModificationTime});
  return true;
}

bool CFileFindLV::FindNextFile() {
  const int32_t count = IsContainerMode() ? m_PartCount : static_cast<int32_t>(m_Entries.size());
  if (m_Index + 1 >= count) {
    m_Index = count;
    return false;
  }
  ++m_Index;
  return true;
}

void CFileFindLV::CloseFind() {
  if (m_pPart) g_FilePartRegistry.ClosePart(std::move(m_pPart));
  m_PartCount = 0;
  m_Entries.clear();
  m_Root.clear();
  m_Index = -1;
  m_FindError = 0;
  m_FolderEnumeration = false;
  m_FolderDevice = 0;
  m_FolderInode = 0;
}

const CFileFindLV::CEntry* CFileFindLV::CurrentEntry() const {
  if (IsContainerMode() || m_Index < 0 || m_Index >= static_cast<int32_t>(m_Entries.size())) return nullptr;
  return &m_Entries[m_Index];
}

std::u16string CFileFindLV::GetItemName() const {
  // Part k is named by k itself, the number the registry selects it by.
  if (IsContainerMode()) return lv::MakePartName(NameOf(m_Root), m_Index);
  const CEntry* entry = CurrentEntry();
  return entry ? lv::Utf8ToUtf16(entry->m_Name) : std::u16string();
}

std::u16string CFileFindLV::GetItemPath() const { return m_Root + u'/' + GetItemName(); }

CFileFindLV::EItemKind CFileFindLV::GetItemKind() const {
  if (IsContainerMode()) return m_Index >= 0 && m_Index < m_PartCount ? ITEM_FILE : ITEM_NONE;
  const CEntry* entry = CurrentEntry();
  return entry ? entry->m_Kind : ITEM_NONE;
}

bool CFileFindLV::IsFolderItem() {
  if (IsContainerMode()) return false;
  const EItemKind kind = GetItemKind();
  if (kind != ITEM_FILE && kind != ITEM_FOLDER) return false;
  const std::u16string path = GetItemPath();
  if (EndsWith(path, kArchiveListSuffix)) return true;
  if (ArchiveExtensions().Contains(path)) return kind == ITEM_FOLDER;
  if (kind == ITEM_FOLDER) return true;
  const int64_t length = GetItemLength();
  if (length > kPartAlwaysSize) return true;
  const bool converterInUse = m_pFileTypes && m_pFileTypes->m_UseFlag[m_pFileTypes->GetFileType(path)] != 0;
  return length > kPartUnconvertedSize && !converterInUse;
}

int64_t CFileFindLV::GetItemLength() {
  if (IsContainerMode()) {
    return g_FilePartRegistry.SelectPartNumber(m_pPart.get(), m_Index) ? m_pPart->m_PartLength : -1;
  }
  const CEntry* entry = CurrentEntry();
  return entry ? entry->m_Size : -1;
}

bool CFileFindLV::GetLastWriteTime(int64_t* seconds) const {
  if (IsContainerMode()) {
    *seconds = m_pPart->m_FileTime;
    return m_pPart->m_FileSize >= 0;
  }
  const CEntry* entry = CurrentEntry();
  *seconds = entry ? entry->m_ModificationTime : 0;
  return entry != nullptr;
}

// ---------------------------------------------------------------------------
// The walk

bool CFileNameDB::IsExcluded(std::u16string_view text, CExclusionPatterns& patterns, int32_t partKind) {
  const size_t slash = text.rfind(u'/');
  std::u16string_view tested = text;
  if (partKind == kPartKindName) {
    if (slash != std::u16string_view::npos) tested = text.substr(slash + 1);
  } else if (partKind == kPartKindFolder) {
    if (slash != std::u16string_view::npos) tested = text.substr(0, slash + 1);
  }
  return patterns.Matches(tested);
}

bool CFileNameDB::MarkFolderVisited(std::u16string_view path) {
  if (path.empty()) {
    std::lock_guard guard(m_VisitedLock);
    m_VisitedFolders.clear();
    return false;
  }
  lv::CFileInfo info;
  if (lv::FileSystem().Stat(path, &info) != 0) return false;
  return MarkFolderVisited(info.m_Device, info.m_Inode);
}

bool CFileNameDB::MarkFolderVisited(uint64_t device, uint64_t inode) {
  std::lock_guard guard(m_VisitedLock);
  return !m_VisitedFolders.insert({device, inode}).second;
}

std::u16string CFileNameDB::ResolveLinkTarget(const CFileFindLV& item) {
  // Resolving fails on dangling links and on link cycles: both are skipped.
  std::u16string target;
  if (lv::FileSystem().ResolvePath(item.GetItemPath(), &target) != 0) return std::u16string();
  return target;
}

std::unique_ptr<CFileFindLV> CFileNameDB::OpenWalkLevel(std::u16string_view pattern, int32_t depth,
                                                        CExclusionPatterns& folderPatterns) {
  if (IsCancelled()) return nullptr;
  if (depth == 0) MarkFolderVisited(u"");
  if (IsExcluded(pattern, folderPatterns, kPartKindFolder)) return nullptr;
  auto find = std::make_unique<CFileFindLV>(m_pFileTypes);
  if (!find->FindFile(pattern)) {
    if (find->GetFindError() != 0 && EndsWith(pattern, kEnumerateSuffix)) {
      m_UnreadableFolders.emplace_back(pattern.substr(0, pattern.size() - kEnumerateSuffix.size()));
    }
    return nullptr;
  }
  if (find->IsFolderEnumeration() && MarkFolderVisited(find->GetFolderDevice(), find->GetFolderInode())) {
    return nullptr;
  }
  return find;
}

int CFileNameDB::WalkFolder(std::u16string_view pattern, int32_t depth, CGrowBuffer* pathBuffer, CTree& duplicateKeys,
                            CExclusionPatterns& folderPatterns, CExclusionPatterns& filePatterns) {
  struct CLevel {
    std::unique_ptr<CFileFindLV> m_pFind;
    int32_t m_Depth;
  };
  std::vector<CLevel> levels;
  if (auto first = OpenWalkLevel(pattern, depth, folderPatterns)) levels.push_back({std::move(first), depth});
  while (!levels.empty()) {
    CFileFindLV& find = *levels.back().m_pFind;
    const int32_t childDepth = levels.back().m_Depth + 1;
    if (IsCancelled() || !find.FindNextFile()) {
      levels.pop_back();
      continue;
    }
    std::u16string childPattern;
    if (find.IsFolderItem()) {
      // A mount point below the root (reached from a followed link, or a
      // walk of "/") may hold a pseudo file system.
      if (find.GetItemKind() == CFileFindLV::ITEM_FOLDER && IsPseudoFileSystem(find.GetItemPath())) continue;
      childPattern = find.GetItemPath() + std::u16string(kEnumerateSuffix);
    } else if (find.GetItemKind() == CFileFindLV::ITEM_LINK) {
      if (!m_FollowLinks) continue;
      // The target is walked under its own path: a folder is entered, a
      // file registered; the link itself is not registered. A link never
      // leads into a pseudo file system such as /proc.
      childPattern = ResolveLinkTarget(find);
      if (childPattern.empty() || IsPseudoFileSystem(childPattern)) continue;
    } else if (find.GetItemKind() == CFileFindLV::ITEM_FILE) {
      if (!IsExcluded(find.GetItemName(), filePatterns, kPartKindName)) RegisterFile(find, pathBuffer, duplicateKeys);
      continue;
    } else {
      continue;
    }
    if (auto child = OpenWalkLevel(childPattern, childDepth, folderPatterns)) {
      levels.push_back({std::move(child), childDepth});
    }
  }
  return 0;
}
