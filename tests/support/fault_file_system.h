// A stand-in for the file system (platform/file_system.h) that passes every
// call on to the real one and can, on request, make chosen calls fail or
// discard everything that was not synced, as a crash would. Install it with
// lv::CScopedFileSystem before the code under test opens its files.
//
// Counting and faults. Calls are counted by kind (lv::EFileCall) from 1, from
// the stand-in's construction on; a fault fails the calls of one kind with the
// given ordinals with a chosen errno, and a path fault every call of one kind
// on one path. A failed call changes nothing, except a failed Close, which has
// released the descriptor (as close(2) does). With RecordCalls the kind,
// ordinal, path and result of each call are kept, so that a sweep can run an
// operation once, read which calls it made, and then fail each of them in
// turn in a fresh run.
//
// The crash model, from TrackDurability on (which takes the disk as it is
// then as durable):
// - A file's bytes are durable as of its last Sync (fsync or fdatasync of a
//   descriptor of it); a file that existed when tracking began and was not
//   synced since keeps the bytes it held then; a file created since and
//   never synced holds nothing durable (its name may still be durable: it
//   then comes back empty).
// - A folder's entries (which name stands for which file or folder) are
//   durable as of its last SyncFolder, or as when tracking began. Creating,
//   renaming over, unlinking, mkdir and rmdir change only the live entries;
//   a rename is durable once both folders are synced.
// - CrashAfterSync(n) cuts the power right after the n-th sync call (Sync or
//   SyncFolder, counted from construction; 0 before the first): the code
//   runs on and sees its writes, but no later sync makes anything durable.
// - SimulateCrash puts the disk back to the durable image: every folder in
//   which a name changed gets back its durable entries (names not in them
//   go, with a folder's whole tree; names in them come back), and every file
//   reachable under a durable name gets its durable bytes. Files and folders
//   that no call through the stand-in touched keep what they hold. The
//   model then starts again from the disk as it is.
// Not modelled, so tests must not rely on them: a write partly kept (before
// a sync every write is lost, after it every write is kept; real disks may
// keep any part), renamed folders, a folder removed and made again under
// its name (folders are known by path: it keeps the first one's entries),
// hard links, symbolic links as entries (left as they are), times and
// permissions. Writes made outside the stand-in count as durable.
// Descriptors must be closed before SimulateCrash. The stand-in's own
// reads and writes for the model go to the file system it wraps,
// uncounted.
//
// Deterministic for a single thread. Every call takes one lock, and with
// tracking on, a sync reads the whole file back: meant for small fixtures.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace lv::test {

inline constexpr int64_t kEveryLaterCall = std::numeric_limits<int64_t>::max();

// Calls m_First .. m_First + m_Count - 1 of kind m_Kind fail with m_Errno.
struct CFileFault {
  EFileCall m_Kind = EFileCall::Write;
  int64_t m_First = 1;
  int64_t m_Count = 1;  // kEveryLaterCall: every call from m_First on (a disk that stays full)
  int m_Errno = EIO;
};

class CFaultFileSystem final : public IFileSystem {
 public:
  struct CCall {
    EFileCall m_Kind;
    int64_t m_Ordinal;      // among the calls of its kind, from 1
    std::u16string m_Path;  // the path, or the path its descriptor was opened with
    int m_Result;           // 0 or the errno returned
  };

  explicit CFaultFileSystem(IFileSystem& base = RealFileSystem());
  // Fails the test when a descriptor it opened is still open: whatever
  // holds it would close it through a stand-in that is gone.
  ~CFaultFileSystem() override;
  CFaultFileSystem(const CFaultFileSystem&) = delete;
  CFaultFileSystem& operator=(const CFaultFileSystem&) = delete;

  // --- Counting ---
  int64_t GetCallCount(EFileCall kind) const;
  // Keeps every later call in the log that GetCalls returns.
  void RecordCalls();
  std::vector<CCall> GetCalls() const;

  // --- Faults ---
  void AddFault(const CFileFault& fault);
  // Fails every later call of `kind` on `path` (absolute, as the call log
  // names it) with `error`: a file that cannot be opened or read.
  void FailCallsOn(EFileCall kind, std::u16string path, int error);
  // Runs `hook` with the kind and ordinal of each call as it is counted,
  // before a fault or the real file system answers it, so that a test can
  // act at a chosen call (raise a stop flag, wait for another thread). It
  // runs under the stand-in's lock: it must not call the file system.
  void SetCallHook(std::function<void(EFileCall kind, int64_t ordinal)> hook);
  void ClearFaults();
  // Calls made to fail so far.
  int64_t GetFailedCallCount() const;

  // Lets every sync succeed without waiting for the disk (the model still
  // takes it as made): tests never lose power, and a sweep of hundreds of
  // builds would otherwise spend its time in fsync.
  void SkipDiskSyncs();

  // --- Crash model ---
  void TrackDurability();
  void CrashAfterSync(int64_t syncCount);
  // Sync and SyncFolder calls so far.
  int64_t GetSyncCount() const;
  void SimulateCrash();

  // --- IFileSystem ---
  int OpenAt(int folder, std::u16string_view path, int flags, int mode, int* fd) override;
  int Close(int fd) override;
  int ReadAt(int fd, void* buffer, size_t count, int64_t offset, size_t* done) override;
  int WriteAt(int fd, const void* buffer, size_t count, int64_t offset) override;
  int Sync(int fd, ESync scope) override;
  int Truncate(int fd, int64_t length) override;
  int StatOpen(int fd, CFileInfo* info) override;
  int ListFolder(int fd, std::vector<CFolderEntry>* entries) override;
  int StatAt(int folder, std::u16string_view path, bool followLinks, CFileInfo* info) override;
  int UnlinkAt(int folder, std::u16string_view path) override;
  int MakeFolderAt(int folder, std::u16string_view path, int mode) override;
  int RemoveFolderAt(int folder, std::u16string_view path) override;
  int Rename(std::u16string_view from, std::u16string_view to) override;
  int SyncFolder(std::u16string_view path) override;
  int GetFileSystemType(std::u16string_view path, int64_t* type) override;
  int ResolvePath(std::u16string_view path, std::u16string* resolved) override;

 private:
  using CFileKey = std::pair<uint64_t, uint64_t>;  // device, inode
  // A file as the model knows it.
  struct CModelFile {
    CFileKey m_Key;
    std::u16string m_Path;        // where it was last seen
    bool m_ContentKnown = false;  // false: untouched, its bytes on disk are durable
    std::string m_Durable;
  };
  // A durable entry: a file (which one), a folder, or anything else (kept
  // as it is).
  struct CDurableEntry {
    EFileKind m_Kind = EFileKind::Other;
    int32_t m_FileId = -1;
  };
  using CFolderImage = std::map<std::u16string, CDurableEntry>;
  struct COpenFile {
    std::u16string m_Path;
    int32_t m_FileId = -1;  // -1: a folder, or not known to the model
    bool m_IsFolder = false;
  };

  // Counts the call and tells whether a fault fails it (the errno) or not (0).
  int Admit(EFileCall kind, const std::u16string& path, int64_t* ordinal);
  int Finish(EFileCall kind, int64_t ordinal, const std::u16string& path, int result);
  std::u16string AbsolutePath(int folder, std::u16string_view path);
  std::u16string PathOfDescriptor(int fd);
  int64_t SyncCalls() const;
  // Whether the sync just counted still makes anything durable.
  bool SyncMakesDurable() const { return SyncCalls() <= m_LastDurableSync; }

  int32_t FileIdFor(const CFileInfo& info, const std::u16string& path);
  int32_t NewFileId(const CFileInfo& info, const std::u16string& path);
  int32_t FileIdAt(const std::u16string& path);
  int32_t FileIdOf(int fd);
  void LearnContent(int32_t id, const std::u16string& readablePath);
  std::string ReadContent(const std::u16string& readablePath);
  void TrackFolder(const std::u16string& path);
  CFolderImage ImageOfFolder(const std::u16string& path);

  void RestoreFolder(const std::u16string& path, const CFolderImage& image, std::vector<bool>& restored);
  void WriteRestored(const std::u16string& path, const std::string& content);
  void ForgetModel();

  IFileSystem& m_Base;
  mutable std::mutex m_Lock;
  int64_t m_Counts[kFileCallKinds] = {};
  std::vector<CFileFault> m_Faults;
  struct CPathFault {
    EFileCall m_Kind;
    std::u16string m_Path;
    int m_Errno;
  };
  std::vector<CPathFault> m_PathFaults;
  std::function<void(EFileCall kind, int64_t ordinal)> m_CallHook;
  int64_t m_FailedCalls = 0;
  bool m_Recording = false;
  bool m_SkipDiskSyncs = false;
  std::vector<CCall> m_Calls;
  std::map<int, COpenFile> m_Open;

  bool m_Tracking = false;
  int64_t m_LastDurableSync = std::numeric_limits<int64_t>::max();
  std::map<CFileKey, int32_t> m_FileIds;
  std::vector<CModelFile> m_Files;
  std::map<std::u16string, CFolderImage> m_Folders;
};

// "write #3 fails with ENOSPC", for the messages of a sweep.
std::string DescribeFault(const CFileFault& fault);

// The faults a sweep injects unless it chooses others: ENOSPC on creating
// and on writing, EIO on writing, syncing, closing, truncating and renaming.
const std::map<EFileCall, std::vector<int>>& DiskFaults();
// One fault for each call of `calls` (a log of a clean run) and each errno
// that `errnos` lists for its kind, in the order of the calls.
std::vector<CFileFault> FaultsForEachCall(const std::vector<CFaultFileSystem::CCall>& calls,
                                          const std::map<EFileCall, std::vector<int>>& errnos = DiskFaults());

}  // namespace lv::test
