#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "tests/support/program_copy.h"
#include "tests/support/temp_program_folder.h"

namespace {

TEST(ProgramStart, CopiedProgramRunsFromItsOwnFolderUntilTerminated) {
  lv::test::CTempProgramFolder folder;
  lv::test::CopyProgramFolder(folder.Path());
  const pid_t program = lv::test::StartProgram(folder / "lumenvale_search", {});
  ASSERT_GT(program, 0);
  // Still running after start-up: the window opened instead of the program failing.
  EXPECT_EQ(lv::test::WaitForExit(program, 1500), -1);
  kill(program, SIGTERM);
  const int status = lv::test::WaitForExit(program, 10000);
  ASSERT_NE(status, -1);
}

}  // namespace
