// The file work that every converter program does alike: the type of a path
// from its extension, reading an input whole, writing the result to
// standard output and saying on standard error why there is none.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace lv::convert {

// The text after the last '.' of the file name, lower case; empty without.
std::string LowerExtension(std::string_view path);

// The bytes of the regular file at `path`; nothing when it is no readable
// regular file.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Whether the file at `path` can be read and begins with `prefix`.
bool FileBeginsWith(const std::string& path, std::string_view prefix);

// The size of the regular file at `path` when it can be opened for reading.
std::optional<unsigned long long> ReadableFileSize(const std::string& path);

// Writes all of `bytes`; false on a write error.
bool WriteToStandardOutput(std::string_view bytes);

// Writes "PROGRAM: `report`" on standard error as one line: control
// characters, which a member or file name may hold, are shown as '?'.
void SayOnStandardError(std::string_view report);

// Runs `conversion` and gives its exit code. The runner limits the memory of
// every converter: a conversion that runs out of it ends with
// `failedExitCode` and one line that says so, instead of an abort.
template <typename Conversion>
int RunWithinMemory(Conversion&& conversion, int failedExitCode) {
  try {
    return conversion();
  } catch (const std::bad_alloc&) {
    // What the conversion held is freed by now, so the line can be written.
    SayOnStandardError("out of memory");
    return failedExitCode;
  }
}

}  // namespace lv::convert
