/*
 * Ties a growable buffer to a file in the program folder's index or cache folder, named from a key
 * and numbers. Load points the buffer at that file and reads the file in. Save writes the content
 * followed by a fixed trailer through ReplaceFile, but only while m_Dirty is 1; the destructor
 * saves once more. A file whose tail is not the trailer counts as torn and reads as missing, so
 * Load returns false and leaves the buffer empty.
 */
#include "storage/persist_buffer.h"

#include <cstring>
#include <limits>

#include "foundation/file64.h"
#include "foundation/md5.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/program_folder.h"

namespace {

constexpr char16_t kIndexFolder[] = u"_lv_index";
constexpr char16_t kCacheFolder[] = u"_lv_cache";

void DeletePersistBuffer(void* pPersistBuffer) { delete static_cast<CPersistBuffer*>(pPersistBuffer); }

// Reads the file at `path` into `data` without its trailer; false (data
// empty) when the file is missing, too short or torn.
bool ReadBufferFile(const std::u16string& path, CGrowBuffer& data) {
  CFile64 file;
  if (!file.Open(path, CFile64::genericRead, CFile64::fileShareRead | CFile64::fileShareWrite, CFile64::openExisting)) {
    return false;
  }
  try {
    const int64_t length = file.GetLength();
    const int64_t contentLength = length - static_cast<int64_t>(sizeof(CPersistBuffer::kTrailer));
    // A file no longer than the trailer holds no content and counts as missing; content larger
    // than the int32 limit minus 16 is rejected too.
    if (length <= static_cast<int64_t>(sizeof(CPersistBuffer::kTrailer)) ||
        contentLength > std::numeric_limits<int32_t>::max() - 16) {
      return false;
    }
    // The whole file is read, trailer included; the trailer is compared next, and only then is the
    // size cut down to the content.
    if (data.SetByteSize(static_cast<int32_t>(length)) != 0) return false;
    const uint32_t read = file.Read(data.GetBytePtr(0), static_cast<uint32_t>(length));
    if (read != static_cast<uint32_t>(length) ||
        std::memcmp(data.GetBytePtr(static_cast<int32_t>(contentLength)), CPersistBuffer::kTrailer,
                    sizeof(CPersistBuffer::kTrailer)) != 0) {
      data.Clear();
      return false;
    }
    data.SetByteSize(static_cast<int32_t>(contentLength));
    return true;
  } catch (const lv::CFileError&) {
    data.Clear();
    return false;
  }
}

}  // namespace

CPersistBuffer::CPersistBuffer() { CGrowBuffer::SetPersistBufferDeleter(&DeletePersistBuffer); }

CPersistBuffer::~CPersistBuffer() {
  try {
    Save();
  } catch (...) {
    // Out of memory while naming the temporary file: the content is lost,
    // the old file stays as it was.
  }
}

std::u16string CPersistBuffer::MakeFileName(std::u16string_view key, int64_t a, int32_t b) {
  // The name depends on a and b only through their sum, so (5, 1) and (4, 2) name the same file.
  const std::u16string name = lv::MD5NameOfText(key, a + b);
  std::copy(name.begin(), name.end(), m_HashName);
  return name;
}

bool CPersistBuffer::Load(std::u16string_view key, int64_t a, int32_t b, int32_t folder) {
  const std::u16string name = MakeFileName(key, a, b);
  const std::u16string folderPath =
      lv::FormatText(u"%s/%s", lv::ProgramFolder(), folder == FOLDER_INDEX ? kIndexFolder : kCacheFolder);
  lv::FileSystem().MakeFolder(folderPath);
  m_Path = folderPath + u"/" + name;
  // Load clears the dirty flag, so unsaved changes made for an earlier key are dropped, not
  // written.
  m_Dirty = 0;
  CPriorityLock lock(m_Data.m_pLock);
  m_Data.Clear();
  return ReadBufferFile(m_Path, m_Data);
}

int CPersistBuffer::Save() {
  if (m_Dirty != 1) return 0;
  if (m_Path.empty()) return -1;
  int result = 0;
  {
    CPriorityLock lock(m_Data.m_pLock);
    const int32_t size = m_Data.GetByteSize();
    // An empty buffer still writes a file that holds only the trailer, which ReadBufferFile then
    // treats as missing.
    const std::string_view content(size > 0 ? reinterpret_cast<const char*>(m_Data.GetBytePtr(0)) : "",
                                   static_cast<size_t>(size));
    const std::string_view trailer(reinterpret_cast<const char*>(kTrailer), sizeof(kTrailer));
    result = lv::FileSystem().ReplaceFile(m_Path, {content, trailer});
  }
  // On failure m_Dirty stays 1, so a later Save, or the destructor, tries again.
  if (result != 0) return -1;
  m_Dirty = 0;
  return 0;
}
