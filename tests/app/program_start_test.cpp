#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/lock_file.h"
#include "platform/utf16.h"
#include "tests/support/program_copy.h"
#include "tests/support/temp_program_folder.h"

namespace {

// Whether process `pid` holds a flock on the file at `path`, as /proc/locks
// lists it ("1: FLOCK  ADVISORY  WRITE pid major:minor:inode 0 EOF").
bool HoldsFlock(pid_t pid, const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, device;
    pid_t owner = 0;
    if (!(fields >> number >> kind >> mode >> access >> owner >> device) || kind != "FLOCK" || owner != pid) continue;
    if (device.substr(device.rfind(':') + 1) == std::to_string(file.st_ino)) return true;
  }
  return false;
}

TEST(ProgramStart, CopiedProgramRunsFromItsOwnFolderUntilTerminated) {
  lv::test::CTempProgramFolder folder;
  lv::test::CopyProgramFolder(folder.Path());
  const pid_t program = lv::test::StartProgram(folder / "lumenvale_search", {});
  ASSERT_GT(program, 0);
  // The window has started once the program holds its lock file; a start
  // that fails ends the program instead.
  const std::string lockFile = folder / lv::Utf16ToUtf8(lv::kLockFileName);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int exited = -1;
  bool locked = false;
  while (!(locked = HoldsFlock(program, lockFile)) && std::chrono::steady_clock::now() < deadline) {
    exited = lv::test::WaitForExit(program, 10);
    if (exited != -1) break;
  }
  ASSERT_EQ(exited, -1) << "the program ended at its start";
  EXPECT_TRUE(locked) << "timed out waiting for the program to take its lock file";
  EXPECT_EQ(lv::test::WaitForExit(program, 1500), -1) << "still running after its start";
  kill(program, SIGTERM);
  const int status = lv::test::WaitForExit(program, 10000);
  ASSERT_NE(status, -1);
}

}  // namespace
