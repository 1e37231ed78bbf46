/*
 * Records the start directory and the executable's folder, then makes that folder current; the
 * other functions build on it. Until InitProgramFolder runs, the folder is empty, so ProgramPath
 * yields "/" plus the relative path.
 */
#include "platform/program_folder.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "platform/file_system.h"
#include "platform/utf16.h"

std::u16string g_ProgramFolder;

namespace lv {

namespace {

std::u16string g_StartDirectory;

std::u16string CurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  // getcwd fails with ERANGE only when the buffer is too short, so the buffer doubles; any other
  // error falls back to ".".
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return u".";
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the zero padding left after the path.
  buffer.resize(std::strlen(buffer.c_str()));
  return Utf8ToUtf16(buffer);
}

std::u16string ExecutableFolder(const char* argv0) {
  std::u16string executable;
  if (FileSystem().ResolvePath(u"/proc/self/exe", &executable) == 0) return ParentFolder(executable);
  std::string path = argv0 ? argv0 : "";
  const size_t slash = path.rfind('/');
  // A bare name such as "lv" means the current directory; "bin/lv" gives "bin", and "/lv" gives
  // "/".
  if (slash == std::string::npos) return CurrentDirectory();
  return Utf8ToUtf16(slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool InitProgramFolder(const char* argv0, std::u16string* error) {
  // Must be read before the chdir below changes it.
  g_StartDirectory = CurrentDirectory();
  g_ProgramFolder = ExecutableFolder(argv0);
  if (chdir(Utf16ToUtf8(g_ProgramFolder).c_str()) != 0) {
    if (error)
      *error = u"Cannot change to the program folder " + g_ProgramFolder + u": " + Utf8ToUtf16(std::strerror(errno));
    return false;
  }
  return true;
}

const std::u16string& StartDirectory() { return g_StartDirectory; }

const std::u16string& ProgramFolder() { return g_ProgramFolder; }

void GetProgramFolder(char16_t* buffer, size_t capacity) {
  if (capacity == 0) return;
  // Keeps one unit for the zero. With capacity 5 and "/opt/app", it copies "/opt" and terminates
  // it.
  const size_t count = std::min(capacity - 1, g_ProgramFolder.size());
  std::copy_n(g_ProgramFolder.data(), count, buffer);
  buffer[count] = 0;
}

std::u16string ProgramPath(std::u16string_view relative) {
  std::u16string path = g_ProgramFolder;
  // Avoids a doubled separator when the folder is "/".
  if (path.empty() || path.back() != u'/') path.push_back(u'/');
  path.append(relative);
  return path;
}

EPathKind GetPathKind(std::u16string_view path) {
  if (path.empty()) return PATH_MISSING;
  const size_t slash = path.find_last_of(u'/');
  const std::u16string_view last = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // Judged by name before any stat, since "." and ".." would otherwise stat as folders.
  if (last == u"." || last == u"..") return PATH_DOTS;
  CFileInfo info;
  if (FileSystem().Stat(path, &info) != 0) return PATH_MISSING;
  return info.m_Kind == EFileKind::Folder ? PATH_FOLDER : PATH_FILE;
}

void OverrideProgramFolderForTest(const std::u16string& folder) { g_ProgramFolder = folder; }

}  // namespace lv
