// Helpers of the file-list and folder-walk tests: a file list opened in a
// temporary program folder, files made with given sizes and times, and the
// registered paths and status words read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "indexer/indexer_state.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {

inline constexpr char16_t kFileListName[] = u"_lv_index/m_fileNameDB";
inline constexpr uint32_t kFileListOpenWrite = kIndexOpenReadWrite;
inline constexpr uint32_t kFileListOpenRead = kIndexOpenReadOnly;
inline constexpr std::u16string_view kDefaultFolderPatterns = u"*/_lv_index/*;*/_lv_cache/*;";
inline constexpr std::u16string_view kDefaultFilePatterns = u"*.bin;*.bin<*;";

// Opens the list for writing in the program folder, making the index
// folder first as the index open does.
inline int OpenFileList(CFileNameDB& list, uint32_t flags = kFileListOpenWrite) {
  ::mkdir(Utf16ToUtf8(ProgramPath(u"_lv_index")).c_str(), 0777);
  return list.Open(kFileListName, flags);
}

// Writes a file and sets its modification time (seconds since 1970).
inline void WriteFileAt(const std::string& path, const std::string& bytes, int64_t modificationTime) {
  WriteFile(path, bytes);
  const timespec times[2] = {{static_cast<time_t>(modificationTime), 0}, {static_cast<time_t>(modificationTime), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A sparse file of `size` bytes (no disk space used).
inline void MakeSparseFile(const std::string& path, int64_t size) {
  WriteFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

inline void SetModificationTime(const std::string& path, int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A text that the walk cuts into ten parts.
inline constexpr int64_t kTenAndAHalfMiB = 0xA80000;

// Numbered lines of 16 bytes, `size` bytes in all.
inline std::string MakeLines(int64_t size) {
  std::string text;
  text.reserve(static_cast<size_t>(size));
  char line[32];
  for (int64_t i = 0; static_cast<int64_t>(text.size()) < size; ++i) {
    std::snprintf(line, sizeof line, "line %09lld\n", static_cast<long long>(i));
    text += line;
  }
  text.resize(static_cast<size_t>(size));
  return text;
}

// Every record of the list: path (as UTF-8 bytes) and status word, in file
// number order.
struct CListedFile {
  std::string m_Path;
  int32_t m_Status;
  bool operator==(const CListedFile&) const = default;
};

inline void PrintTo(const CListedFile& file, std::ostream* out) {
  *out << file.m_Path << " 0x" << std::hex << file.m_Status << std::dec;
}

inline std::vector<CListedFile> ListFiles(CFileNameDB& list) {
  std::vector<CListedFile> files;
  std::u16string path;
  for (int32_t n = 0; n < list.GetFileCount(); ++n) {
    list.GetName(n, path);
    files.push_back({Utf16ToUtf8(path), list.GetStatus(n)});
  }
  return files;
}

// The newest record of each path with its status word.
inline std::map<std::string, int32_t> LatestStatusByPath(CFileNameDB& list) {
  std::map<std::string, int32_t> latest;
  for (const CListedFile& file : ListFiles(list)) latest[file.m_Path] = file.m_Status;
  return latest;
}

// Sets every listed file's result to indexed, as the build's commit does.
inline void CommitAll(CFileNameDB& list) {
  std::vector<int32_t> numbers;
  for (int32_t n = 0; n < list.GetFileCount(); ++n) {
    if (CFileNameDB::NeedsReading(list.GetStatus(n))) numbers.push_back(n);
  }
  list.CommitResults(numbers.data(), static_cast<int32_t>(numbers.size()), FSTAT_INDEXED);
}

inline int Scan(CFileNameDB& list, const std::string& folder, int32_t followLinks = 1,
                std::u16string_view folderPatterns = kDefaultFolderPatterns,
                std::u16string_view filePatterns = kDefaultFilePatterns) {
  return list.ScanFolder(Utf8ToUtf16(folder), nullptr, followLinks, folderPatterns, filePatterns);
}

}  // namespace lv::test
