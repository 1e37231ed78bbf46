#include "mainwindow/model/part_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "foundation/file64.h"
#include "foundation/md5.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "storage/file_lv.h"
#include "storage/file_part_registry.h"

namespace {

constexpr uint32_t kCopyPieceBytes = 1 << 20;
constexpr char16_t kPartUnreadableReason[] = u"分割ファイルを開けません。";

// The system's words for an errno, with the file it concerns.
std::u16string ErrnoReason(int errorNumber, std::u16string_view path) {
  return lv::FormatText(u"%s: %s", lv::Utf8ToUtf16(std::generic_category().message(errorNumber)), path);
}

bool MakeFolder(const std::u16string& folder, std::u16string* reason) {
  if (mkdir(lv::Utf16ToUtf8(folder).c_str(), 0777) == 0 || errno == EEXIST) return true;
  *reason = ErrnoReason(errno, folder);
  return false;
}

// Writes the part's bytes into `temporary`.
bool WritePart(CFileLV& part, const std::u16string& temporary, std::u16string* reason) {
  CFile64 copy;
  lv::CFileError error(lv::CFileError::none, 0, temporary);
  try {
    if (!copy.Open(temporary, CFile64::genericWrite, 0, CFile64::createAlways, &error)) throw error;
    std::vector<uint8_t> piece(kCopyPieceBytes);
    for (uint32_t got; (got = part.Read(piece.data(), kCopyPieceBytes)) != 0;) copy.Write(piece.data(), got);
    copy.Close();
  } catch (const lv::CFileError& failure) {
    *reason = ErrnoReason(failure.m_Errno, failure.m_Path);
    return false;
  }
  return true;
}

bool CopyPart(std::u16string_view partPath, const std::u16string& copyPath, std::u16string* reason) {
  CFileLV part;
  if (!part.Open(partPath, CFile64::modeRead | CFile64::shareDenyNone)) {
    *reason = kPartUnreadableReason;
    return false;
  }
  const std::u16string cacheFolder = lv::ProgramPath(lv::kCacheFolderName);
  const std::u16string copyFolder = copyPath.substr(0, copyPath.rfind(u'/'));
  if (!MakeFolder(cacheFolder, reason) || !MakeFolder(copyFolder, reason)) return false;
  const std::u16string temporary = lv::FormatText(u"%s.%x.tmp", copyPath, static_cast<uint32_t>(gettid()));
  const std::string temporary8 = lv::Utf16ToUtf8(temporary);
  if (!WritePart(part, temporary, reason)) {
    (void)unlink(temporary8.c_str());
    return false;
  }
  if (rename(temporary8.c_str(), lv::Utf16ToUtf8(copyPath).c_str()) != 0) {
    *reason = ErrnoReason(errno, copyPath);
    (void)unlink(temporary8.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::u16string PartCopyPath(std::u16string_view filePath, int32_t partNumber) {
  const std::u16string_view name = filePath.substr(filePath.rfind(u'/') + 1);
  const size_t dot = name.rfind(u'.');
  const std::u16string extension = dot == std::u16string_view::npos ? u"" : u"." + std::u16string(name.substr(dot + 1));
  return lv::FormatText(u"%s/%s/%s_%05d_%s", lv::ProgramPath(lv::kCacheFolderName), lv::MD5NameOfText(filePath, 0),
                        name, partNumber, extension);
}

bool MakePathOpenable(std::u16string_view path, std::u16string* openable) {
  std::u16string filePath;
  int32_t partNumber = 0;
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
