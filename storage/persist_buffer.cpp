#include "storage/persist_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits>

#include "foundation/file64.h"
#include "foundation/md5.h"
#include "platform/format.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

namespace {

constexpr char16_t kIndexFolder[] = u"_lv_index";
constexpr char16_t kCacheFolder[] = u"_lv_cache";

void DeletePersistBuffer(void* pPersistBuffer) { delete static_cast<CPersistBuffer*>(pPersistBuffer); }

// A temporary name beside `path` that no other writer, in this process or
// another, uses at the same time.
std::u16string TemporaryPath(const std::u16string& path) {
  static std::atomic<uint32_t> counter{0};
  return lv::FormatText(u"%s.%d.%u.tmp", path, static_cast<int32_t>(getpid()), counter.fetch_add(1));
}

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
    if (length <= static_cast<int64_t>(sizeof(CPersistBuffer::kTrailer)) ||
        contentLength > std::numeric_limits<int32_t>::max() - 16) {
      return false;
    }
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
  const std::u16string name = lv::MD5NameOfText(key, a + b);
  std::copy(name.begin(), name.end(), m_HashName);
  return name;
}

bool CPersistBuffer::Load(std::u16string_view key, int64_t a, int32_t b, int32_t folder) {
  const std::u16string name = MakeFileName(key, a, b);
  const std::u16string folderPath =
      lv::FormatText(u"%s/%s", lv::ProgramFolder(), folder == FOLDER_INDEX ? kIndexFolder : kCacheFolder);
  mkdir(lv::Utf16ToUtf8(folderPath).c_str(), 0777);
  m_Path = folderPath + u"/" + name;
  m_Dirty = 0;
  CPriorityLock lock(m_Data.m_pLock);
  m_Data.Clear();
  return ReadBufferFile(m_Path, m_Data);
}

int CPersistBuffer::Save() {
  if (m_Dirty != 1) return 0;
  if (m_Path.empty()) return -1;
  const std::u16string temporary = TemporaryPath(m_Path);
  try {
    CFile64 file;
    lv::CFileError error(lv::CFileError::none, 0, temporary);
    if (!file.Open(temporary, CFile64::genericWrite, 0, CFile64::createAlways, &error)) return -1;
    {
      CPriorityLock lock(m_Data.m_pLock);
      const int32_t size = m_Data.GetByteSize();
      if (size > 0) file.Write(m_Data.GetBytePtr(0), static_cast<uint32_t>(size));
    }
    file.Write(kTrailer, sizeof(kTrailer));
    file.Close();
  } catch (const lv::CFileError&) {
    unlink(lv::Utf16ToUtf8(temporary).c_str());
    return -1;
  }
  if (rename(lv::Utf16ToUtf8(temporary).c_str(), lv::Utf16ToUtf8(m_Path).c_str()) != 0) {
    unlink(lv::Utf16ToUtf8(temporary).c_str());
    return -1;
  }
  m_Dirty = 0;
  return 0;
}
