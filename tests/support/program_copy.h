// Tests that start the real program run a copy of the build's program folder
// (the program, Glyphsift and the converter folders) inside a temporary
// program folder, so that its lock file, index and settings are the test's own.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lv::test {

// Copies the build's program folder (bin/) into `folder`, without any index,
// cache or settings the build folder may hold.
void CopyProgramFolder(const std::string& folder);

// Starts `program` with `arguments` (no shell) and returns its process id.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// The same with `environment` ("NAME=value" entries) as the whole environment
// of the program, and its standard output and error written to `outputPath`.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& outputPath);

// Waits up to `timeoutMs` for the process to end; returns its exit status as
// waitpid gives it, or -1 when it is still running.
int WaitForExit(pid_t process, int timeoutMs);

}  // namespace lv::test
