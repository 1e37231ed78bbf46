// The one way the engine reaches the file system. Every open, read, write,
// sync, rename, deletion, listing and status query of the stores, the walk,
// the settings and the program's own folders goes through IFileSystem, so
// that a test can put a stand-in in its place and make any call fail (a full
// disk, an I/O error, a failed rename or sync) or drop everything not yet
// synced (a crash), as LevelDB's Env and SQLite's VFS allow.
//
// The interface is shaped after POSIX: descriptors, open(2) flags, paths
// relative to an open folder (the *at calls). Paths are UTF-16 and become
// UTF-8 only inside the real implementation. Every call returns 0 on
// success or the errno that says why it failed; none sets errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// Kinds of call, for counting and for injected faults.
enum class EFileCall : int32_t {
  Open,
  Close,
  Read,
  Write,
  Sync,        // a file's data (fsync, fdatasync)
  SyncFolder,  // a folder's entries
  Truncate,
  Stat,
  ListFolder,
  Rename,
  Unlink,
  MakeFolder,
  RemoveFolder,
  FileSystemType,
  ResolvePath,
};
inline constexpr int32_t kFileCallKinds = static_cast<int32_t>(EFileCall::ResolvePath) + 1;

// The name of a kind, for messages.
const char* FileCallName(EFileCall kind);

enum class EFileKind : int32_t { File, Folder, Link, Other };

// What a status query tells: times in seconds since 1970 (the creation time
// is the birth time where the file system keeps one, else 0).
struct CFileInfo {
  EFileKind m_Kind = EFileKind::Other;
  uint32_t m_Permissions = 0;  // the mode's permission bits (0777)
  int64_t m_Size = 0;
  int64_t m_ModificationTime = 0;
  int32_t m_ModificationNanoseconds = 0;  // the fraction of a second of the modification time
  int64_t m_AccessTime = 0;
  int64_t m_CreationTime = 0;
  uint64_t m_Device = 0;
  uint64_t m_Inode = 0;
};

// One entry of a listing ("." and ".." are never listed), with what lstat
// says of it: a link is reported as a link.
struct CFolderEntry {
  std::u16string m_Name;
  CFileInfo m_Info;
};

// The folder of relative paths: the current directory (AT_FDCWD).
inline constexpr int kCurrentFolder = -100;

enum class ESync : int32_t {
  All,       // data and every attribute (fsync)
  DataOnly,  // data and what reading it back needs, such as the size (fdatasync)
};

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;

  // --- Descriptors ---

  // open(2) of `path` relative to the open folder `folder` (or
  // kCurrentFolder) with open(2)'s `flags`; O_CLOEXEC is always added.
  virtual int OpenAt(int folder, std::u16string_view path, int flags, int mode, int* fd) = 0;
  // Releases the descriptor also when it reports an error (as close(2)).
  virtual int Close(int fd) = 0;
  // Reads up to `count` bytes at `offset`; *done is short only at the end
  // of the file.
  virtual int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) = 0;
  // Writes all `count` bytes at `offset`, or fails (a write that stops
  // making progress fails with ENOSPC). After a failure part of the bytes
  // may be written.
  virtual int WriteAt(int fd, const void* buffer, size_t count, int64_t offset) = 0;
  // Makes what was written through any descriptor of the file durable. Not
  // its name: that takes SyncFolder of the folder holding it.
  virtual int Sync(int fd, ESync scope) = 0;
  virtual int Truncate(int fd, int64_t length) = 0;
  // Copies `length` bytes of `from` at `fromOffset` to `to` at `toOffset`;
  // EIO when `from` ends before them. This one reads and writes through
  // ReadAt and WriteAt; the real file system copies inside the kernel where
  // it can.
  virtual int CopyRange(int from, int64_t fromOffset, int to, int64_t toOffset, int64_t length);
  virtual int StatOpen(int fd, CFileInfo* info) = 0;
  // Lists the open folder `fd` from its start.
  virtual int ListFolder(int fd, std::vector<CFolderEntry>* entries) = 0;

  // --- Paths ---

  // stat (`followLinks`) or lstat of `path` relative to `folder`.
  virtual int StatAt(int folder, std::u16string_view path, bool followLinks, CFileInfo* info) = 0;
  virtual int UnlinkAt(int folder, std::u16string_view path) = 0;
  virtual int MakeFolderAt(int folder, std::u16string_view path, int mode) = 0;
  virtual int RemoveFolderAt(int folder, std::u16string_view path) = 0;
  // rename(2): replaces `to` when it exists. Durable once both folders are
  // synced.
  virtual int Rename(std::u16string_view from, std::u16string_view to) = 0;
  // Makes the entries of the folder durable: names created, renamed or
  // removed in it.
  virtual int SyncFolder(std::u16string_view path) = 0;
  // The statfs type of the file system holding `path`.
  virtual int GetFileSystemType(std::u16string_view path, int64_t* type) = 0;
  // realpath(3): the absolute path without links, "." or "..".
  virtual int ResolvePath(std::u16string_view path, std::u16string* resolved) = 0;

  // --- Shorthands over the calls above ---

  int Open(std::u16string_view path, int flags, int mode, int* fd) {
    return OpenAt(kCurrentFolder, path, flags, mode, fd);
  }
  int Stat(std::u16string_view path, CFileInfo* info) { return StatAt(kCurrentFolder, path, true, info); }
  int LinkStat(std::u16string_view path, CFileInfo* info) { return StatAt(kCurrentFolder, path, false, info); }
  int Unlink(std::u16string_view path) { return UnlinkAt(kCurrentFolder, path); }
  int MakeFolder(std::u16string_view path) { return MakeFolderAt(kCurrentFolder, path, 0777); }
  int RemoveFolder(std::u16string_view path) { return RemoveFolderAt(kCurrentFolder, path); }
  // Lists the folder at `path` (links followed); its own status goes into
  // `folderInfo` when given.
  int ListFolderAt(std::u16string_view path, std::vector<CFolderEntry>* entries, CFileInfo* folderInfo = nullptr);
  // Reads a regular file (also one whose size the system does not know, as
  // under /proc) whole into `bytes`; EISDIR or EINVAL for anything else.
  int ReadWholeFile(std::u16string_view path, std::string* bytes);
  // Replaces the file at `path` with `pieces` written one after the other:
  // written under a fresh temporary name beside it, synced, renamed over it,
  // and the folder synced. A failure before the rename leaves the old file
  // as it was and no temporary file behind; a failure of the folder sync
  // (reported too) leaves the new file in place, not yet durable.
  int ReplaceFile(std::u16string_view path, std::initializer_list<std::string_view> pieces);
  // ReplaceFile with content too large to hold at once: `write` gets the
  // descriptor of the new file, writes it from offset 0 through WriteAt and
  // returns 0 or the errno that stopped it.
  int ReplaceFileWith(std::u16string_view path, const std::function<int(int fd)>& write);
  // Removes the file or link at `path`, or the folder there with everything
  // below it; a link is removed, never followed. ENOENT when nothing is
  // there, else the first failure met (what could go is gone).
  int RemoveTree(std::u16string_view path);
  // A name beside `path` that no other writer of this or another process
  // uses at the same time (created with O_EXCL all the same).
  static std::u16string TemporaryPathBeside(std::u16string_view path);
};

// The file system of the machine.
IFileSystem& RealFileSystem();
// The file system the engine uses now: the real one unless a test put a
// stand-in in its place. Objects that hold a descriptor keep the file system
// that opened it.
IFileSystem& FileSystem();

// Puts `replacement` in place of the current file system for its lifetime.
// Set it up before the threads that use it start, and keep `replacement`
// alive while anything it opened is still open.
class CScopedFileSystem {
 public:
  explicit CScopedFileSystem(IFileSystem& replacement);
  ~CScopedFileSystem();
  CScopedFileSystem(const CScopedFileSystem&) = delete;
  CScopedFileSystem& operator=(const CScopedFileSystem&) = delete;

 private:
  IFileSystem* m_pPrevious;
};

// The folder part of `path` without its trailing '/' ("/" for a path right
// below the root, "." for a bare name).
std::u16string ParentFolder(std::u16string_view path);

}  // namespace lv
