/*
 * Turns a part path into a path another program can open. MakePathOpenable asks lv::ParsePartPath
 * whether the path names a part. If it does, CopyPart reads the part through CFileLV in 1 MiB
 * pieces and writes them through IFileSystem::ReplaceFileWith to the path PartCopyPath gives. Each
 * failure leaves a reason string, which is shown in a message box after the part path.
 */
#include "mainwindow/model/part_copy.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "foundation/file64.h"
#include "foundation/md5.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "storage/file_lv.h"
#include "storage/file_part_registry.h"

namespace {

// 1 << 20 = 1048576 bytes: one buffer of this size is allocated per copy and reused for every read
// and write.
constexpr uint32_t kCopyPieceBytes = 1 << 20;
constexpr char16_t kPartUnreadableReason[] = u"分割ファイルを開けません。";

// The system's words for an errno, with the file it concerns.
std::u16string ErrnoReason(int errorNumber, std::u16string_view path) {
  return lv::FormatText(u"%s: %s", lv::Utf8ToUtf16(std::generic_category().message(errorNumber)), path);
}

bool MakeFolder(const std::u16string& folder, std::u16string* reason) {
  const int error = lv::FileSystem().MakeFolder(folder);
  // EEXIST counts as success, so a folder left by an earlier copy is reused as it stands.
  if (error == 0 || error == EEXIST) return true;
  *reason = ErrnoReason(error, folder);
  return false;
}

bool CopyPart(std::u16string_view partPath, const std::u16string& copyPath, std::u16string* reason) {
  CFileLV part;
  if (!part.Open(partPath, CFile64::modeRead | CFile64::shareDenyNone)) {
    *reason = kPartUnreadableReason;
    return false;
  }
  const std::u16string cacheFolder = lv::ProgramPath(lv::kCacheFolderName);
  // PartCopyPath always puts a '/' before the name, so this is the per-file folder inside the
  // cache folder.
  const std::u16string copyFolder = copyPath.substr(0, copyPath.rfind(u'/'));
  // The cache folder is made before the folder inside it; the short-circuit stops at the first
  // failure, whose reason stays in `reason`.
  if (!MakeFolder(cacheFolder, reason) || !MakeFolder(copyFolder, reason)) return false;
  lv::IFileSystem& fileSystem = lv::FileSystem();
  // The file a failure concerns: the copy, or the large file when the part
  // could not be read.
  std::u16string failedPath = copyPath;
  // The lambda's nonzero return is taken as an errno and reported with failedPath; 0 means every
  // piece was written.
  const int result = fileSystem.ReplaceFileWith(copyPath, [&](int fd) {
    std::vector<uint8_t> piece(kCopyPieceBytes);
    int64_t offset = 0;
    try {
      // Reads until Read gives 0 bytes, writing each piece at the running offset: after two full
      // pieces the third goes to byte 2097152.
      for (uint32_t got; (got = part.Read(piece.data(), kCopyPieceBytes)) != 0; offset += got) {
        if (const int error = fileSystem.WriteAt(fd, piece.data(), got, offset)) return error;
      }
    } catch (const lv::CFileError& failure) {
      failedPath = failure.m_Path;
      // A read error without an errno still reports EIO, so a failed read never yields 0 and is
      // never taken for a finished copy.
      return failure.m_Errno != 0 ? failure.m_Errno : EIO;
    }
    return 0;
  });
  if (result != 0) {
    *reason = ErrnoReason(result, failedPath);
    return false;
  }
  return true;
}

}  // namespace

std::u16string PartCopyPath(std::u16string_view filePath, int32_t partNumber) {
  // When there is no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::u16string_view name = filePath.substr(filePath.rfind(u'/') + 1);
  const size_t dot = name.rfind(u'.');
  // "dir/A.txt" gives name "A.txt" and extension ".txt", hence "A.txt_00003_.txt" for part 3;
  // "dir/README" gives an empty extension and a name ending in '_'.
  const std::u16string extension = dot == std::u16string_view::npos ? u"" : u"." + std::u16string(name.substr(dot + 1));
  return lv::FormatText(u"%s/%s/%s_%05d_%s", lv::ProgramPath(lv::kCacheFolderName), lv::MD5NameOfText(filePath, 0),
                        name, partNumber, extension);
}

bool MakePathOpenable(std::u16string_view path, std::u16string* openable) {
  std::u16string filePath;
  int32_t partNumber = 0;
  // Not a part path: the caller opens it unchanged.
  if (!lv::ParsePartPath(path, &filePath, &partNumber)) {
    *openable = path;
    return true;
  }
  const std::u16string copyPath = PartCopyPath(filePath, partNumber);
  std::u16string reason;
  if (!CopyPart(path, copyPath, &reason)) {
    lv::ShowMessageBox(lv::FormatText(kPartCopyFailedMessage, path, reason), lv::MB_OK | lv::MB_ICONWARNING);
    return false;
  }
  *openable = copyPath;
  return true;
}
