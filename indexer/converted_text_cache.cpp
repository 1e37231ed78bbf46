/*
 * Builds cache paths below the program folder and moves cache files in and out. A file is opened
 * for reading only when its length is even and within the caller's bound; it is then read in
 * pieces straight into the text buffer, and stored through the file system's replace call.
 */
#include "indexer/converted_text_cache.h"

#include <algorithm>

#include "foundation/file64.h"
#include "platform/file_system.h"
#include "platform/program_folder.h"

namespace {

constexpr std::u16string_view kCacheFolderName = u"_lv_cache";

}  // namespace

std::u16string CConvertedTextCache::Folder() { return lv::ProgramPath(kCacheFolderName); }

void CConvertedTextCache::EnsureFolder() { lv::FileSystem().MakeFolder(Folder()); }

std::u16string CConvertedTextCache::FileFor(const lv::CMD5Digest& digest, int converterType) {
  return Folder() + u"/" + lv::MD5NameOfText(lv::MD5DigestToName(digest), converterType);
}

bool CConvertedTextCache::OpenForReading(std::u16string_view cacheFile, int64_t maxBytes, CFile64& file,
                                         int64_t* length) {
  if (!file.OpenWithFlags(cacheFile, CFile64::modeRead | CFile64::shareDenyNone)) return false;
  *length = file.GetLength();
  return *length % 2 == 0 && *length <= maxBytes;
}

void CConvertedTextCache::ReadInto(CFile64& file, int64_t length, int32_t pieceBytes, CGrowBuffer& text) {
  // Reserves room for the whole length first, so each piece below is read into space that already
  // exists. A non-zero result from Reserve returns with nothing appended.
  if (text.Reserve(static_cast<int32_t>(text.GetByteSize() + length)) != 0) return;
  for (int64_t done = 0; done < length;) {
    // Straight into the text's room; AppendBytes then only counts it in.
    uint8_t* room = text.GetBytePtr(text.GetByteSize());
    const auto got =
        static_cast<int32_t>(file.Read(room, static_cast<uint32_t>(std::min<int64_t>(length - done, pieceBytes))));
    // A read that gives 0 bytes ends the loop, so a file cut short leaves the text with what it
    // gave.
    if (got == 0) break;
    text.AppendBytes(room, got);
    done += got;
  }
  // Drops an odd trailing byte that a short read can leave, so the text keeps whole UTF-16 units:
  // 7 bytes become 6.
  text.SetByteSize(text.GetByteSize() & ~1);
}

int CConvertedTextCache::Write(std::u16string_view cacheFile, std::string_view bytes) {
  return lv::FileSystem().ReplaceFile(cacheFile, {bytes}) == 0 ? 0 : 1;
}
