// The program folder: the folder that holds the executable. Every file the
// program keeps (settings, lock file, index, cache, key files, converters)
// lives below it, and it is the current directory for the whole run.
#pragma once

#include <cstddef>
#include <string>

namespace lv {

// Path kinds, as told by GetPathKind.
enum EPathKind { PATH_MISSING = 0, PATH_FILE = 1, PATH_FOLDER = 2, PATH_DOTS = 3 };

// Sets the program folder from the executable (realpath of /proc/self/exe;
// when that cannot be read, the folder of argv0, or the current directory for
// a bare name) and makes it the current directory. Returns false with a
// message in `error` when the folder cannot be made current.
bool InitProgramFolder(const char* argv0, std::u16string* error);

// The current directory the program was started in, before InitProgramFolder
// changed it (relative folders on the command line resolve against it).
const std::u16string& StartDirectory();

// The program folder without a trailing separator.
const std::u16string& ProgramFolder();

// Copies the program folder with its terminating zero into `buffer` of
// `capacity` units, cut to fit.
void GetProgramFolder(char16_t* buffer, size_t capacity);

// Absolute path of `relative` below the program folder.
std::u16string ProgramPath(std::u16string_view relative);

// What a path names: nothing, a file, a folder (also with a trailing '/'), or
// a "." / ".." entry. Never fails: anything unknown is PATH_MISSING.
EPathKind GetPathKind(std::u16string_view path);

// Points the program folder at `folder` without changing the current
// directory, so that tests running side by side keep separate folders.
void OverrideProgramFolderForTest(const std::u16string& folder);

}  // namespace lv

// The global of the same name, kept for code that reads it directly.
extern std::u16string g_ProgramFolder;
