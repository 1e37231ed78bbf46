/*
 * Implements IFileSystem over Linux calls. Each UTF-16 path becomes UTF-8 only here, and failures
 * come back as a returned errno. Retry repeats calls that a signal interrupted, and StatxInto
 * fills CFileInfo from statx. The shared IFileSystem helpers are built only from the virtual
 * calls, so a replacement file system sees each step they take. FileSystem() returns the
 * replacement that a CScopedFileSystem stored in an atomic pointer, or else the static real one.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/format.h"
#include "platform/utf16.h"

namespace lv {

// kCurrentFolder is passed straight to the *at calls as their folder argument, so it must equal
// AT_FDCWD.
static_assert(kCurrentFolder == AT_FDCWD);

namespace {

// Retries a call that a signal interrupted; the call's result, or -1 with
// errno set.
template <typename Call>
auto Retry(Call call) {
  // Only EINTR repeats the call. A success, including a result of 0, or any other failure is
  // returned at once.
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

// Sockets, pipes and devices all count as Other.
EFileKind KindOfMode(uint32_t mode) {
  if (S_ISREG(mode)) return EFileKind::File;
  if (S_ISDIR(mode)) return EFileKind::Folder;
  if (S_ISLNK(mode)) return EFileKind::Link;
  return EFileKind::Other;
}

// Returns 0 or the errno. An empty path with AT_EMPTY_PATH stats the descriptor itself, as
// StatOpen does. The birth time is used only when stx_mask says the file system supplied it. 07777
// keeps the permission bits together with setuid, setgid and sticky.
int StatxInto(int folder, const char* path, int flags, CFileInfo* info) {
  struct statx status {};
  if (statx(folder, path, flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) return errno;
  info->m_Kind = KindOfMode(status.stx_mode);
  info->m_Permissions = status.stx_mode & 07777;
  info->m_Size = static_cast<int64_t>(status.stx_size);
  info->m_ModificationTime = status.stx_mtime.tv_sec;
  info->m_ModificationNanoseconds = static_cast<int32_t>(status.stx_mtime.tv_nsec);
  info->m_AccessTime = status.stx_atime.tv_sec;
  info->m_CreationTime = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : 0;
  info->m_Device = makedev(status.stx_dev_major, status.stx_dev_minor);
  info->m_Inode = status.stx_ino;
  return 0;
}

class CRealFileSystem final : public IFileSystem {
 public:
  int OpenAt(int folder, std::u16string_view path, int flags, int mode, int* fd) override {
    const std::string path8 = Utf16ToUtf8(path);
    // O_CLOEXEC is added to every open, so descriptors are not inherited by programs started
    // through exec.
    const int opened = Retry([&] { return ::openat(folder, path8.c_str(), flags | O_CLOEXEC, mode); });
    if (opened < 0) return errno;
    *fd = opened;
    return 0;
  }

  int Close(int fd) override {
    // Linux releases the descriptor even when close reports EINTR: never
    // close it a second time.
    if (::close(fd) == 0 || errno == EINTR) return 0;
    return errno;
  }

  int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) override {
    *done = 0;
    // Loops because pread may return fewer bytes than asked. A zero return is the end of the file,
    // e.g. count 64 with 10 bytes left gives *done 10 and result 0.
    while (*done < count) {
      const ssize_t got =
          Retry([&] { return ::pread(fd, static_cast<char*>(buffer) + *done, count - *done, offset + *done); });
      if (got < 0) return errno;
      if (got == 0) break;
      *done += static_cast<size_t>(got);
    }
    return 0;
  }

  int WriteAt(int fd, const void* buffer, size_t count, int64_t offset) override {
    size_t done = 0;
    while (done < count) {
      const ssize_t put =
          Retry([&] { return ::pwrite(fd, static_cast<const char*>(buffer) + done, count - done, offset + done); });
      if (put < 0) return errno;
      // A pwrite that returns 0 for a nonzero count would loop forever, so it is reported as
      // ENOSPC.
      if (put == 0) return ENOSPC;
      done += static_cast<size_t>(put);
    }
    return 0;
  }

  // copy_file_range advances fromAt and toAt itself, so after a partial copy the fallback resumes
  // at the updated offsets with only the remaining length.
  int CopyRange(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t length) override {
    loff_t fromAt = fromOffset;
    loff_t toAt = toOffset;
    while (length > 0) {
      const ssize_t copied =
          Retry([&] { return ::copy_file_range(from, &fromAt, to, &toAt, static_cast<size_t>(length), 0); });
      // A file system that does not copy itself, or a source that ends
      // early: the generic copy says which.
      if (copied <= 0) return IFileSystem::CopyRange(from, fromAt, to, toAt, length);
      length -= copied;
    }
    return 0;
  }

  int Sync(int fd, ESync scope) override {
    // fdatasync skips metadata that reading the data back does not need.
    const int result = scope == ESync::DataOnly ? ::fdatasync(fd) : ::fsync(fd);
    return result == 0 ? 0 : errno;
  }

  int Truncate(int fd, int64_t length) override {
    return Retry([&] { return ::ftruncate(fd, length); }) == 0 ? 0 : errno;
  }

  int StatOpen(int fd, CFileInfo* info) override { return StatxInto(fd, "", AT_EMPTY_PATH, info); }

  int ListFolder(int fd, std::vector<CFolderEntry>* entries) override {
    entries->clear();
    // The listing reads through a descriptor of its own, so that closing it
    // leaves `fd` open.
    const int listFd = ::dup(fd);
    if (listFd < 0) return errno;
    DIR* listing = ::fdopendir(listFd);
    if (listing == nullptr) {
      const int error = errno;
      ::close(listFd);
      return error;
    }
    // The duplicate shares the folder's position with `fd`.
    ::rewinddir(listing);
    // readdir returns null both at the end and on error, so errno is cleared before each call.
    // Only a nonzero errno afterwards marks an error.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") {
        CFolderEntry listed;
        // An entry that vanished since readdir named it is not listed.
        if (StatxInto(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, &listed.m_Info) == 0) {
          listed.m_Name = Utf8ToUtf16(name);
          entries->push_back(std::move(listed));
        }
      }
      errno = 0;
    }
    // This is 0 at a clean end, else the readdir error. The entries gathered before the error stay
    // in the vector.
    const int error = errno;
    ::closedir(listing);
    return error;
  }

  int StatAt(int folder, std::u16string_view path, bool followLinks, CFileInfo* info) override {
    const std::string path8 = Utf16ToUtf8(path);
    // An empty path is reported as ENOENT, like a missing file, instead of reaching statx.
    if (path8.empty()) return ENOENT;
    return StatxInto(folder, path8.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, info);
  }

  int UnlinkAt(int folder, std::u16string_view path) override {
    return ::unlinkat(folder, Utf16ToUtf8(path).c_str(), 0) == 0 ? 0 : errno;
  }

  int MakeFolderAt(int folder, std::u16string_view path, int mode) override {
    return ::mkdirat(folder, Utf16ToUtf8(path).c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  }

  int RemoveFolderAt(int folder, std::u16string_view path) override {
    return ::unlinkat(folder, Utf16ToUtf8(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
  }

  int Rename(std::u16string_view from, std::u16string_view to) override {
    return ::rename(Utf16ToUtf8(from).c_str(), Utf16ToUtf8(to).c_str()) == 0 ? 0 : errno;
  }

  int SyncFolder(std::u16string_view path) override {
    // Opens the folder read-only only to fsync it, which makes its entries durable. The fsync
    // result is returned and close's is ignored.
    const int fd = Retry([&] { return ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
  }

  int GetFileSystemType(std::u16string_view path, int64_t* type) override {
    struct statfs fileSystem {};
    if (::statfs(Utf16ToUtf8(path).c_str(), &fileSystem) != 0) return errno;
    *type = static_cast<int64_t>(fileSystem.f_type);
    return 0;
  }

  int ResolvePath(std::u16string_view path, std::u16string* resolved) override {
    // realpath with a null buffer allocates the result, so it is freed with std::free after the
    // conversion.
    char* absolute = ::realpath(Utf16ToUtf8(path).c_str(), nullptr);
    if (absolute == nullptr) return errno;
    *resolved = Utf8ToUtf16(absolute);
    std::free(absolute);
    return 0;
  }
};

std::atomic<IFileSystem*> g_pCurrentFileSystem{nullptr};

}  // namespace

const char* FileCallName(EFileCall kind) {
  // The order must follow EFileCall, one name per kind, kFileCallKinds in all. Any out-of-range
  // kind gives "?".
  static const char* const names[kFileCallKinds] = {
      "open",        "close",  "read",   "write", "sync",  "sync folder",      "truncate",     "stat",
      "list folder", "rename", "unlink", "mkdir", "rmdir", "file-system type", "resolve path",
  };
  const int32_t index = static_cast<int32_t>(kind);
  return index >= 0 && index < kFileCallKinds ? names[index] : "?";
}

// O_DIRECTORY makes a non-folder fail with ENOTDIR. Stating the open descriptor, not the path,
// makes the status and the listing describe the same folder. The descriptor is always closed, and
// on any failure the list is emptied, so callers never see a partial listing.
int IFileSystem::ListFolderAt(std::u16string_view path, std::vector<CFolderEntry>* entries, CFileInfo* folderInfo) {
  entries->clear();
  int fd = -1;
  int result = Open(path, O_RDONLY | O_DIRECTORY, 0, &fd);
  if (result != 0) return result;
  if (folderInfo) result = StatOpen(fd, folderInfo);
  if (result == 0) result = ListFolder(fd, entries);
  Close(fd);
  if (result != 0) entries->clear();
  return result;
}

int IFileSystem::ReadWholeFile(std::u16string_view path, std::string* bytes) {
  bytes->clear();
  int fd = -1;
  int result = Open(path, O_RDONLY, 0, &fd);
  if (result != 0) return result;
  CFileInfo info;
  result = StatOpen(fd, &info);
  // A folder gives EISDIR and any other non-regular kind gives EINVAL; either one skips the read
  // loop.
  if (result == 0 && info.m_Kind != EFileKind::File) result = info.m_Kind == EFileKind::Folder ? EISDIR : EINVAL;
  // Files under /proc report the size 0 and are read until they end.
  constexpr size_t kBlock = 65536;
  // Reads 64 KiB blocks until one comes back short. A 100000-byte file takes reads of 65536 and
  // 34464. A file of exactly 65536 bytes takes a third read that returns 0.
  while (result == 0) {
    const size_t offset = bytes->size();
    bytes->resize(offset + kBlock);
    size_t done = 0;
    result = ReadAt(fd, bytes->data() + offset, kBlock, static_cast<int64_t>(offset), &done);
    bytes->resize(offset + done);
    if (done < kBlock) break;
  }
  Close(fd);
  if (result != 0) bytes->clear();
  return result;
}

std::u16string IFileSystem::TemporaryPathBeside(std::u16string_view path) {
  // The pid separates processes and the atomic counter separates calls within one process, e.g.
  // "a.txt.1234.0.tmp" and then "a.txt.1234.1.tmp".
  static std::atomic<uint32_t> counter{0};
  return FormatText(u"%s.%d.%u.tmp", std::u16string(path), static_cast<int32_t>(::getpid()), counter.fetch_add(1));
}

int IFileSystem::ReplaceFile(std::u16string_view path, std::initializer_list<std::string_view> pieces) {
  // Pieces are written back to back: each lands at the sum of the sizes before it, so "ab" and
  // "cde" go to offsets 0 and 2.
  return ReplaceFileWith(path, [&](int fd) {
    int64_t offset = 0;
    for (std::string_view piece : pieces) {
      if (const int error = WriteAt(fd, piece.data(), piece.size(), offset)) return error;
      offset += static_cast<int64_t>(piece.size());
    }
    return 0;
  });
}

int IFileSystem::ReplaceFileWith(std::u16string_view path, const std::function<int(int fd)>& write) {
  // A name left behind by a process that ended in the middle is taken over
  // by none: O_EXCL refuses it and the next name is tried.
  constexpr int kAttempts = 100;
  std::u16string temporary;
  int fd = -1;
  int result = EEXIST;
  // Only EEXIST retries with a fresh name, and any other open error ends the loop. After 100
  // clashes, EEXIST itself is returned.
  for (int attempt = 0; attempt < kAttempts && result == EEXIST; ++attempt) {
    temporary = TemporaryPathBeside(path);
    result = Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, &fd);
  }
  if (result != 0) return result;
  // Each step runs only if all earlier ones succeeded. The data is synced before the rename, so
  // the final name never points at unsynced content. Close's error counts only when nothing failed
  // before it.
  result = write(fd);
  if (result == 0) result = Sync(fd, ESync::All);
  const int closed = Close(fd);
  if (result == 0) result = closed;
  if (result == 0) result = Rename(temporary, path);
  if (result != 0) {
    // On any failure up to and including the rename, the temporary is removed and the file at path
    // is left untouched.
    Unlink(temporary);
    return result;
  }
  // By now the new file is in place. A folder sync error is still returned.
  return SyncFolder(ParentFolder(path));
}

int IFileSystem::RemoveTree(std::u16string_view path) {
  CFileInfo info;
  // LinkStat means a link, even one to a folder, is unlinked rather than descended into.
  int result = LinkStat(path, &info);
  if (result != 0) return result;
  if (info.m_Kind != EFileKind::Folder) return Unlink(path);
  int fd = -1;
  std::vector<CFolderEntry> entries;
  // O_NOFOLLOW makes the open fail when a link now sits at path, so a folder swapped for a link
  // after the stat is not listed.
  result = Open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, &fd);
  if (result == 0) {
    result = ListFolder(fd, &entries);
    Close(fd);
  }
  // Each child is removed recursively. ENOENT from a child that vanished meanwhile is ignored, and
  // the first other failure is kept while removal goes on.
  for (const CFolderEntry& entry : entries) {
    const int removed = RemoveTree(std::u16string(path) + u"/" + entry.m_Name);
    if (result == 0 && removed != ENOENT) result = removed;
  }
  // If any child remains, this removal fails too. An earlier failure is returned in its place.
  const int removed = RemoveFolder(path);
  return result != 0 ? result : removed;
}

int IFileSystem::CopyRange(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t length) {
  constexpr size_t kBlock = 0x100000;
  // The buffer holds the smaller of length and 1 MiB. A zero length allocates nothing and returns
  // 0.
  std::vector<char> block(static_cast<size_t>(std::min<int64_t>(length, kBlock)));
  while (length > 0) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(length, kBlock));
    size_t done = 0;
    if (const int error = ReadAt(from, block.data(), count, fromOffset, &done)) return error;
    // A short read means the source ended before length bytes, reported as EIO. For example, 3 MiB
    // from a 2.5 MiB file fails on the third block.
    if (done < count) return EIO;
    if (const int error = WriteAt(to, block.data(), count, toOffset)) return error;
    fromOffset += static_cast<int64_t>(count);
    toOffset += static_cast<int64_t>(count);
    length -= static_cast<int64_t>(count);
  }
  return 0;
}

IFileSystem& RealFileSystem() {
  static CRealFileSystem real;
  return real;
}

IFileSystem& FileSystem() {
  // The acquire load pairs with the release store and exchange of CScopedFileSystem.
  IFileSystem* current = g_pCurrentFileSystem.load(std::memory_order_acquire);
  return current ? *current : RealFileSystem();
}

CScopedFileSystem::CScopedFileSystem(IFileSystem& replacement)
    : m_pPrevious(g_pCurrentFileSystem.exchange(&replacement, std::memory_order_acq_rel)) {}

CScopedFileSystem::~CScopedFileSystem() { g_pCurrentFileSystem.store(m_pPrevious, std::memory_order_release); }

// "/a/b" gives "/a", "/a" gives "/", "a" gives ".", and "a/" gives "a", since only the last slash
// is looked at.
std::u16string ParentFolder(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  if (slash == std::u16string_view::npos) return u".";
  if (slash == 0) return u"/";
  return std::u16string(path.substr(0, slash));
}

}  // namespace lv
