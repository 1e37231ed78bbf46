/*
 * Wraps another IFileSystem: each call passes through to it but is counted per kind, optionally
 * recorded, and possibly failed with a chosen errno. Admit numbers the call and checks
 * ordinal-range faults, then path faults; Finish records the outcome. After TrackDurability, the
 * wrapper also models what a crash would leave. Files keep their bytes as of their last counting
 * sync, read lazily just before the first write, truncate, rename or unlink touches them. Folders
 * keep their listing as of their last sync or first change. SimulateCrash rolls the real tree back
 * to that model. Public calls take m_Lock; the helpers expect it to be held.
 */
#include "tests/support/fault_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/utf16.h"

namespace lv::test {

namespace {

// A path that reads the file of an open descriptor, whatever its access.
std::u16string DescriptorPath(int fd) { return u"/proc/self/fd/" + AsciiToUtf16(std::to_string(fd)); }

// Falls back to "/" when getcwd fails, for example when the path exceeds PATH_MAX.
std::u16string CurrentDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? Utf8ToUtf16(buffer) : std::u16string(u"/");
}

// `path` without empty and "." elements, ".." taken lexically.
std::u16string Normalize(std::u16string_view path) {
  // Splits on '/', and the loop also runs once at start == size, so a trailing empty element is
  // read and dropped. "/a/./b//../c" becomes "/a/c". A ".." at the root is dropped, so "/../x"
  // becomes "/x". Every result starts with '/'.
  std::vector<std::u16string_view> elements;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'/', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view element = path.substr(start, end - start);
    if (element == u"..") {
      if (!elements.empty()) elements.pop_back();
    } else if (!element.empty() && element != u".") {
      elements.push_back(element);
    }
    start = end + 1;
  }
  std::u16string normal;
  for (std::u16string_view element : elements) {
    normal += u'/';
    normal += element;
  }
  return normal.empty() ? u"/" : normal;
}

// Avoids a doubled slash under the root: "/" and "x" give "/x".
std::u16string Child(const std::u16string& folder, std::u16string_view name) {
  return folder == u"/" ? u"/" + std::u16string(name) : folder + u"/" + std::u16string(name);
}

}  // namespace

// Keeps a reference only, so base must outlive this object.
CFaultFileSystem::CFaultFileSystem(IFileSystem& base) : m_Base(base) {}

// Reports a test failure for each descriptor opened through this wrapper and not closed through
// it.
CFaultFileSystem::~CFaultFileSystem() {
  for (const auto& [fd, open] : m_Open)
    ADD_FAILURE() << "still open through the stand-in: " << Utf16ToUtf8(open.m_Path);
}

// --- Counting and faults ---

int64_t CFaultFileSystem::GetCallCount(EFileCall kind) const {
  std::lock_guard guard(m_Lock);
  return m_Counts[static_cast<int32_t>(kind)];
}

// Only calls from now on are kept; earlier calls were counted but not recorded.
void CFaultFileSystem::RecordCalls() {
  std::lock_guard guard(m_Lock);
  m_Recording = true;
}

std::vector<CFaultFileSystem::CCall> CFaultFileSystem::GetCalls() const {
  std::lock_guard guard(m_Lock);
  return m_Calls;
}

// Faults are checked in the order they were added, and the first match decides the errno.
void CFaultFileSystem::AddFault(const CFileFault& fault) {
  std::lock_guard guard(m_Lock);
  m_Faults.push_back(fault);
}

// Matched against the normalized absolute path. The fault fails every matching call until
// ClearFaults.
void CFaultFileSystem::FailCallsOn(EFileCall kind, std::u16string path, int error) {
  std::lock_guard guard(m_Lock);
  m_PathFaults.push_back({kind, std::move(path), error});
}

// The hook runs inside Admit with m_Lock held, after the ordinal is counted and before any fault
// is checked.
void CFaultFileSystem::SetCallHook(std::function<void(EFileCall kind, int64_t ordinal)> hook) {
  std::lock_guard guard(m_Lock);
  m_CallHook = std::move(hook);
}

// Counts, recorded calls and the durability model are left as they are.
void CFaultFileSystem::ClearFaults() {
  std::lock_guard guard(m_Lock);
  m_Faults.clear();
  m_PathFaults.clear();
}

// Syncs are still counted, can still be failed and still update the model; only the call to base
// is skipped.
void CFaultFileSystem::SkipDiskSyncs() {
  std::lock_guard guard(m_Lock);
  m_SkipDiskSyncs = true;
}

int64_t CFaultFileSystem::GetFailedCallCount() const {
  std::lock_guard guard(m_Lock);
  return m_FailedCalls;
}

// Ordinals start at 1 per kind, and failed calls count too. A fault with first 3 and count 2 fails
// ordinals 3 and 4. m_FailedCalls counts only injected failures.
int CFaultFileSystem::Admit(EFileCall kind, const std::u16string& path, int64_t* ordinal) {
  *ordinal = ++m_Counts[static_cast<int32_t>(kind)];
  if (m_CallHook) m_CallHook(kind, *ordinal);
  for (const CFileFault& fault : m_Faults) {
    if (fault.m_Kind == kind && *ordinal >= fault.m_First && *ordinal - fault.m_First < fault.m_Count) {
      ++m_FailedCalls;
      return fault.m_Errno;
    }
  }
  for (const CPathFault& fault : m_PathFaults) {
    if (fault.m_Kind == kind && fault.m_Path == path) {
      ++m_FailedCalls;
      return fault.m_Errno;
    }
  }
  return 0;
}

// Records only while recording is on, and returns the result unchanged.
int CFaultFileSystem::Finish(EFileCall kind, int64_t ordinal, const std::u16string& path, int result) {
  if (m_Recording) m_Calls.push_back({kind, ordinal, path, result});
  return result;
}

int64_t CFaultFileSystem::GetSyncCount() const {
  std::lock_guard guard(m_Lock);
  return SyncCalls();
}

// File syncs and folder syncs together, read with m_Lock already held.
int64_t CFaultFileSystem::SyncCalls() const {
  return m_Counts[static_cast<int32_t>(EFileCall::Sync)] + m_Counts[static_cast<int32_t>(EFileCall::SyncFolder)];
}

// An absolute path ignores folder. Otherwise the path is joined to the working folder or to the
// path of the folder descriptor, then normalized lexically, with no symlinks resolved.
std::u16string CFaultFileSystem::AbsolutePath(int folder, std::u16string_view path) {
  if (!path.empty() && path.front() == u'/') return Normalize(path);
  const std::u16string base = folder == kCurrentFolder ? CurrentDirectory() : PathOfDescriptor(folder);
  return Normalize(base + u"/" + std::u16string(path));
}

// A descriptor opened here gives the path from its open, kept current by Rename. Others go through
// /proc/self/fd. Failure gives an empty string.
std::u16string CFaultFileSystem::PathOfDescriptor(int fd) {
  const auto open = m_Open.find(fd);
  if (open != m_Open.end()) return open->second.m_Path;
  std::u16string resolved;
  return m_Base.ResolvePath(DescriptorPath(fd), &resolved) == 0 ? resolved : std::u16string();
}

// --- The model's files and folders ---

int32_t CFaultFileSystem::NewFileId(const CFileInfo& info, const std::u16string& path) {
  // The id is the index in m_Files and is reused only after ForgetModel. A new file's durable
  // content is empty and counts as known.
  const int32_t id = static_cast<int32_t>(m_Files.size());
  CModelFile file;
  file.m_Key = {info.m_Device, info.m_Inode};
  file.m_Path = path;
  file.m_ContentKnown = true;
  m_Files.push_back(std::move(file));
  // A new file may reuse the inode of one that is gone: the gone one keeps
  // its model, which durable entries may still name.
  m_FileIds[{info.m_Device, info.m_Inode}] = id;
  return id;
}

// A known file gets its path moved to the latest one seen. An unknown file gets content marked
// unknown, so LearnContent reads its bytes before the first change.
int32_t CFaultFileSystem::FileIdFor(const CFileInfo& info, const std::u16string& path) {
  const auto known = m_FileIds.find({info.m_Device, info.m_Inode});
  if (known != m_FileIds.end()) {
    m_Files[known->second].m_Path = path;
    return known->second;
  }
  const int32_t id = NewFileId(info, path);
  m_Files[id].m_ContentKnown = false;
  return id;
}

// LinkStat does not follow a symlink at the path. The result is -1 when nothing is there or the
// entry is not a regular file.
int32_t CFaultFileSystem::FileIdAt(const std::u16string& path) {
  CFileInfo info;
  if (m_Base.LinkStat(path, &info) != 0 || info.m_Kind != EFileKind::File) return -1;
  return FileIdFor(info, path);
}

// Caches the id in the open record, so later calls on the same descriptor skip the stat.
int32_t CFaultFileSystem::FileIdOf(int fd) {
  const auto open = m_Open.find(fd);
  if (open != m_Open.end() && open->second.m_FileId >= 0) return open->second.m_FileId;
  CFileInfo info;
  if (m_Base.StatOpen(fd, &info) != 0 || info.m_Kind != EFileKind::File) return -1;
  const int32_t id = FileIdFor(info, PathOfDescriptor(fd));
  if (open != m_Open.end()) open->second.m_FileId = id;
  return id;
}

// Read errors are not reported; the result holds whatever was read, possibly nothing.
std::string CFaultFileSystem::ReadContent(const std::u16string& readablePath) {
  std::string content;
  m_Base.ReadWholeFile(readablePath, &content);
  return content;
}

// Only the first call counts, so the durable bytes are those from before the first change. Id -1
// is ignored.
void CFaultFileSystem::LearnContent(int32_t id, const std::u16string& readablePath) {
  if (id < 0 || m_Files[id].m_ContentKnown) return;
  m_Files[id].m_Durable = ReadContent(readablePath);
  m_Files[id].m_ContentKnown = true;
}

// Lists names and kinds. File entries also get model ids, created with unknown content when new.
CFaultFileSystem::CFolderImage CFaultFileSystem::ImageOfFolder(const std::u16string& path) {
  CFolderImage image;
  std::vector<CFolderEntry> entries;
  m_Base.ListFolderAt(path, &entries);
  for (const CFolderEntry& entry : entries) {
    CDurableEntry durable;
    durable.m_Kind = entry.m_Info.m_Kind;
    if (durable.m_Kind == EFileKind::File) durable.m_FileId = FileIdFor(entry.m_Info, Child(path, entry.m_Name));
    image[entry.m_Name] = durable;
  }
  return image;
}

void CFaultFileSystem::TrackFolder(const std::u16string& path) {
  // Snapshots only on the first change since tracking began or the folder was forgotten, so the
  // image is the listing before that change.
  if (m_Folders.count(path) == 0) m_Folders[path] = ImageOfFolder(path);
}

// Drops any earlier model and starts tracking afresh from the tree as it is now.
void CFaultFileSystem::TrackDurability() {
  std::lock_guard guard(m_Lock);
  ForgetModel();
  m_Tracking = true;
}

// Stored for SyncMakesDurable; SimulateCrash resets it to the largest int64_t.
void CFaultFileSystem::CrashAfterSync(int64_t syncCount) {
  std::lock_guard guard(m_Lock);
  m_LastDurableSync = syncCount;
}

// m_Open survives, but each cached id is reset to -1, since the ids index m_Files, which is
// cleared here.
void CFaultFileSystem::ForgetModel() {
  m_FileIds.clear();
  m_Files.clear();
  m_Folders.clear();
  for (auto& [fd, open] : m_Open) open.m_FileId = -1;
}

// --- The crash ---

void CFaultFileSystem::SimulateCrash() {
  std::lock_guard guard(m_Lock);
  // Without tracking there is no model to restore, so nothing changes.
  if (!m_Tracking) return;
  std::vector<bool> restored(m_Files.size(), false);
  // The map holds every folder before the folders inside it.
  for (const auto& [path, image] : m_Folders) {
    CFileInfo info;
    // A folder that is gone went with a folder above it whose entry was
    // not durable.
    if (m_Base.LinkStat(path, &info) != 0 || info.m_Kind != EFileKind::Folder) continue;
    RestoreFolder(path, image, restored);
  }
  // Files written in place in folders where no name changed.
  for (size_t id = 0; id < m_Files.size(); ++id) {
    const CModelFile& file = m_Files[id];
    // Skips files already restored through a folder, files in a tracked folder, and files whose
    // content was never learned.
    if (!file.m_ContentKnown || restored[id] || m_Folders.count(ParentFolder(file.m_Path)) != 0) continue;
    CFileInfo info;
    if (m_Base.LinkStat(file.m_Path, &info) != 0 || info.m_Kind != EFileKind::File) continue;
    // The file is rewritten only when the same inode still sits at its path; another file there is
    // left alone.
    if (CFileKey{info.m_Device, info.m_Inode} == file.m_Key) WriteRestored(file.m_Path, file.m_Durable);
  }
  ForgetModel();
  // Tracking stays on with an empty model, and syncs count again without limit.
  m_LastDurableSync = std::numeric_limits<int64_t>::max();
}

void CFaultFileSystem::RestoreFolder(const std::u16string& path, const CFolderImage& image,
                                     std::vector<bool>& restored) {
  std::vector<CFolderEntry> current;
  m_Base.ListFolderAt(path, &current);
  for (const CFolderEntry& entry : current) {
    const auto durable = image.find(entry.m_Name);
    // An entry stays only if the image has the same name with the same kind. An Other in the image
    // matches any current entry that is neither a file nor a folder.
    const bool keep = durable != image.end() &&
                      (durable->second.m_Kind == entry.m_Info.m_Kind ||
                       (durable->second.m_Kind == EFileKind::Other && entry.m_Info.m_Kind != EFileKind::File &&
                        entry.m_Info.m_Kind != EFileKind::Folder));
    if (!keep) m_Base.RemoveTree(Child(path, entry.m_Name));
  }
  for (const auto& [name, durable] : image) {
    const std::u16string child = Child(path, name);
    // A missing folder is made empty here; std::map order restores its contents afterwards from
    // its own image.
    if (durable.m_Kind == EFileKind::Folder) {
      CFileInfo info;
      if (m_Base.LinkStat(child, &info) != 0) m_Base.MakeFolder(child);
    } else if (durable.m_Kind == EFileKind::File && m_Files[durable.m_FileId].m_ContentKnown) {
      // An untouched file is still where it was durable: only a write, a
      // rename or an unlink moves or changes a file, and each of them
      // learns its bytes first.
      WriteRestored(child, m_Files[durable.m_FileId].m_Durable);
      restored[durable.m_FileId] = true;
    }
  }
}

// Writes a sibling ".crash-restore" file, then renames it over the path, so the restored file has
// a new inode. If the open fails, nothing changes.
void CFaultFileSystem::WriteRestored(const std::u16string& path, const std::string& content) {
  const std::u16string temporary = path + u".crash-restore";
  int fd = -1;
  if (m_Base.Open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666, &fd) != 0) return;
  m_Base.WriteAt(fd, content.data(), content.size(), 0);
  m_Base.Close(fd);
  m_Base.Rename(temporary, path);
}

// --- IFileSystem ---

int CFaultFileSystem::OpenAt(int folder, std::u16string_view path, int flags, int mode, int* fd) {
  std::lock_guard guard(m_Lock);
  const std::u16string absolute = AbsolutePath(folder, path);
  int64_t ordinal = 0;
  // An injected failure returns before base is called or the model is touched.
  if (const int error = Admit(EFileCall::Open, absolute, &ordinal)) {
    return Finish(EFileCall::Open, ordinal, absolute, error);
  }
  CFileInfo before;
  const bool existed = m_Base.Stat(absolute, &before) == 0;
  // Creating a new file changes its parent's listing, so the parent is snapshotted first.
  if (m_Tracking && (flags & O_CREAT) && !existed) TrackFolder(ParentFolder(absolute));
  // Truncating an existing file loses its bytes, so they are learned before the open.
  if (m_Tracking && (flags & O_TRUNC) && existed && before.m_Kind == EFileKind::File) {
    LearnContent(FileIdFor(before, absolute), absolute);
  }
  const int result = m_Base.OpenAt(folder, path, flags, mode, fd);
  if (result == 0) {
    COpenFile open;
    open.m_Path = absolute;
    CFileInfo info;
    if (m_Base.StatOpen(*fd, &info) == 0) {
      open.m_IsFolder = info.m_Kind == EFileKind::Folder;
      if (m_Tracking && info.m_Kind == EFileKind::File) {
        // A file this open created starts with known empty durable content.
        open.m_FileId = existed ? FileIdFor(info, absolute) : NewFileId(info, absolute);
      }
    }
    m_Open[*fd] = open;
  }
  return Finish(EFileCall::Open, ordinal, absolute, result);
}

int CFaultFileSystem::Close(int fd) {
  std::lock_guard guard(m_Lock);
  const std::u16string path = PathOfDescriptor(fd);
  int64_t ordinal = 0;
  const int error = Admit(EFileCall::Close, path, &ordinal);
  // A failed close has released the descriptor all the same.
  const int result = m_Base.Close(fd);
  m_Open.erase(fd);
  return Finish(EFileCall::Close, ordinal, path, error ? error : result);
}

int CFaultFileSystem::ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) {
  std::lock_guard guard(m_Lock);
  *done = 0;
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  const int error = Admit(EFileCall::Read, path, &ordinal);
  const int result = error ? error : m_Base.ReadAt(fd, buffer, count, offset, done);
  return Finish(EFileCall::Read, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::WriteAt(int fd, const void* buffer, size_t count, int64_t offset) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  const int error = Admit(EFileCall::Write, path, &ordinal);
  // The durable copy is read through /proc/self/fd before the write lands, and only when the write
  // is not failed.
  if (!error && m_Tracking) LearnContent(FileIdOf(fd), DescriptorPath(fd));
  const int result = error ? error : m_Base.WriteAt(fd, buffer, count, offset);
  return Finish(EFileCall::Write, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::Sync(int fd, ESync scope) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  const int error = Admit(EFileCall::Sync, path, &ordinal);
  const int result = error ? error : m_SkipDiskSyncs ? 0 : m_Base.Sync(fd, scope);
  // Only a successful sync that SyncMakesDurable allows updates the model. A folder descriptor
  // re-snapshots its listing; a file descriptor takes its current bytes as durable.
  if (result == 0 && m_Tracking && SyncMakesDurable()) {
    const auto open = m_Open.find(fd);
    if (open != m_Open.end() && open->second.m_IsFolder) {
      m_Folders[open->second.m_Path] = ImageOfFolder(open->second.m_Path);
    } else if (const int32_t id = FileIdOf(fd); id >= 0) {
      m_Files[id].m_Durable = ReadContent(DescriptorPath(fd));
      m_Files[id].m_ContentKnown = true;
    }
  }
  return Finish(EFileCall::Sync, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::Truncate(int fd, int64_t length) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  const int error = Admit(EFileCall::Truncate, path, &ordinal);
  // As in WriteAt, the bytes are learned before the truncation and only when it is not failed.
  if (!error && m_Tracking) LearnContent(FileIdOf(fd), DescriptorPath(fd));
  const int result = error ? error : m_Base.Truncate(fd, length);
  return Finish(EFileCall::Truncate, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::StatOpen(int fd, CFileInfo* info) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  // Stats of open descriptors share the Stat count with StatAt.
  const int error = Admit(EFileCall::Stat, path, &ordinal);
  const int result = error ? error : m_Base.StatOpen(fd, info);
  return Finish(EFileCall::Stat, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::ListFolder(int fd, std::vector<CFolderEntry>* entries) {
  std::lock_guard guard(m_Lock);
  entries->clear();
  int64_t ordinal = 0;
  const std::u16string path = PathOfDescriptor(fd);
  const int error = Admit(EFileCall::ListFolder, path, &ordinal);
  const int result = error ? error : m_Base.ListFolder(fd, entries);
  return Finish(EFileCall::ListFolder, ordinal, m_Recording ? path : std::u16string(), result);
}

int CFaultFileSystem::StatAt(int folder, std::u16string_view path, bool followLinks, CFileInfo* info) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string absolute = AbsolutePath(folder, path);
  const int error = Admit(EFileCall::Stat, absolute, &ordinal);
  const int result = error ? error : m_Base.StatAt(folder, path, followLinks, info);
  return Finish(EFileCall::Stat, ordinal, m_Recording ? absolute : std::u16string(), result);
}

int CFaultFileSystem::UnlinkAt(int folder, std::u16string_view path) {
  std::lock_guard guard(m_Lock);
  const std::u16string absolute = AbsolutePath(folder, path);
  int64_t ordinal = 0;
  if (const int error = Admit(EFileCall::Unlink, absolute, &ordinal))
    return Finish(EFileCall::Unlink, ordinal, absolute, error);
  // The parent listing and the file's bytes are captured before the unlink, so a crash can bring
  // the file back.
  if (m_Tracking) {
    TrackFolder(ParentFolder(absolute));
    LearnContent(FileIdAt(absolute), absolute);
  }
  return Finish(EFileCall::Unlink, ordinal, absolute, m_Base.UnlinkAt(folder, path));
}

int CFaultFileSystem::MakeFolderAt(int folder, std::u16string_view path, int mode) {
  std::lock_guard guard(m_Lock);
  const std::u16string absolute = AbsolutePath(folder, path);
  int64_t ordinal = 0;
  if (const int error = Admit(EFileCall::MakeFolder, absolute, &ordinal)) {
    return Finish(EFileCall::MakeFolder, ordinal, absolute, error);
  }
  if (m_Tracking) TrackFolder(ParentFolder(absolute));
  const int result = m_Base.MakeFolderAt(folder, path, mode);
  // Nothing in a new folder is durable yet. Folders are known by path: one
  // made again in place of a removed one keeps the removed one's image.
  if (result == 0 && m_Tracking && m_Folders.count(absolute) == 0) m_Folders[absolute] = CFolderImage();
  return Finish(EFileCall::MakeFolder, ordinal, absolute, result);
}

int CFaultFileSystem::RemoveFolderAt(int folder, std::u16string_view path) {
  std::lock_guard guard(m_Lock);
  const std::u16string absolute = AbsolutePath(folder, path);
  int64_t ordinal = 0;
  if (const int error = Admit(EFileCall::RemoveFolder, absolute, &ordinal)) {
    return Finish(EFileCall::RemoveFolder, ordinal, absolute, error);
  }
  // Both the parent and the folder itself are snapshotted, so a crash can recreate the folder with
  // its entries.
  if (m_Tracking) {
    TrackFolder(ParentFolder(absolute));
    TrackFolder(absolute);
  }
  return Finish(EFileCall::RemoveFolder, ordinal, absolute, m_Base.RemoveFolderAt(folder, path));
}

int CFaultFileSystem::Rename(std::u16string_view from, std::u16string_view to) {
  std::lock_guard guard(m_Lock);
  const std::u16string absoluteFrom = AbsolutePath(kCurrentFolder, from);
  const std::u16string absoluteTo = AbsolutePath(kCurrentFolder, to);
  int64_t ordinal = 0;
  // Path faults and the recorded path use the source only.
  if (const int error = Admit(EFileCall::Rename, absoluteFrom, &ordinal)) {
    return Finish(EFileCall::Rename, ordinal, absoluteFrom, error);
  }
  int32_t moved = -1;
  if (m_Tracking) {
    TrackFolder(ParentFolder(absoluteFrom));
    TrackFolder(ParentFolder(absoluteTo));
    // Both parents' listings and the bytes of the source and of any target it replaces are learned
    // before the rename.
    moved = FileIdAt(absoluteFrom);
    LearnContent(moved, absoluteFrom);
    LearnContent(FileIdAt(absoluteTo), absoluteTo);
  }
  const int result = m_Base.Rename(from, to);
  if (result == 0) {
    if (moved >= 0) m_Files[moved].m_Path = absoluteTo;
    for (auto& [fd, open] : m_Open) {
      // Only descriptors whose path equals the source exactly take the new path.
      if (open.m_Path == absoluteFrom) open.m_Path = absoluteTo;
    }
  }
  return Finish(EFileCall::Rename, ordinal, absoluteFrom, result);
}

int CFaultFileSystem::SyncFolder(std::u16string_view path) {
  std::lock_guard guard(m_Lock);
  const std::u16string absolute = AbsolutePath(kCurrentFolder, path);
  int64_t ordinal = 0;
  const int error = Admit(EFileCall::SyncFolder, absolute, &ordinal);
  const int result = error ? error : m_SkipDiskSyncs ? 0 : m_Base.SyncFolder(path);
  // A successful counting sync makes the folder's current listing its durable image.
  if (result == 0 && m_Tracking && SyncMakesDurable()) m_Folders[absolute] = ImageOfFolder(absolute);
  return Finish(EFileCall::SyncFolder, ordinal, absolute, result);
}

int CFaultFileSystem::GetFileSystemType(std::u16string_view path, int64_t* type) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  // The path is used as given, not normalized, so path faults must match it exactly.
  const std::u16string named(path);
  const int error = Admit(EFileCall::FileSystemType, named, &ordinal);
  const int result = error ? error : m_Base.GetFileSystemType(path, type);
  return Finish(EFileCall::FileSystemType, ordinal, named, result);
}

int CFaultFileSystem::ResolvePath(std::u16string_view path, std::u16string* resolved) {
  std::lock_guard guard(m_Lock);
  int64_t ordinal = 0;
  const std::u16string named(path);
  const int error = Admit(EFileCall::ResolvePath, named, &ordinal);
  const int result = error ? error : m_Base.ResolvePath(path, resolved);
  return Finish(EFileCall::ResolvePath, ordinal, named, result);
}

std::string DescribeFault(const CFileFault& fault) {
  // For example, kind Write, first 3, count 2, errno ENOSPC gives "Write #3 +1 fails with ENOSPC";
  // kEveryLaterCall gives " on" instead.
  std::string text = std::string(FileCallName(fault.m_Kind)) + " #" + std::to_string(fault.m_First);
  if (fault.m_Count > 1) text += fault.m_Count == kEveryLaterCall ? " on" : " +" + std::to_string(fault.m_Count - 1);
  // strerrorname_np returns null for an unknown errno, and then the number is shown.
  const char* name = strerrorname_np(fault.m_Errno);
  return text + " fails with " + (name ? name : std::to_string(fault.m_Errno));
}

const std::map<EFileCall, std::vector<int>>& DiskFaults() {
  // The errnos that each call kind can meet on a real disk.
  static const std::map<EFileCall, std::vector<int>> faults = {
      {EFileCall::Open, {ENOSPC}},    {EFileCall::Write, {ENOSPC, EIO}}, {EFileCall::Sync, {EIO}},
      {EFileCall::SyncFolder, {EIO}}, {EFileCall::Close, {EIO}},         {EFileCall::Truncate, {EIO}},
      {EFileCall::Rename, {EIO}},
  };
  return faults;
}

std::vector<CFileFault> FaultsForEachCall(const std::vector<CFaultFileSystem::CCall>& calls,
                                          const std::map<EFileCall, std::vector<int>>& errnos) {
  std::vector<CFileFault> faults;
  for (const CFaultFileSystem::CCall& call : calls) {
    const auto chosen = errnos.find(call.m_Kind);
    if (chosen == errnos.end()) continue;
    // Each recorded call gets one single-call fault per errno of its kind. A recorded Write #2
    // gives Write #2 with ENOSPC and again with EIO. Kinds missing from the map are skipped.
    for (int error : chosen->second) faults.push_back({call.m_Kind, call.m_Ordinal, 1, error});
  }
  return faults;
}

}  // namespace lv::test
