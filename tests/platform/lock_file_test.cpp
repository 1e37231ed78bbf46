/*
 * Tests CLockFile: Acquire takes an exclusive lock on the file at the path and fails while another
 * holder has it, in this process or a forked one, until Release. A link at the path is refused.
 */
#include "platform/lock_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

TEST(LockFile, SecondHolderIsRefusedUntilTheFirstReleases) {
  test::CTempProgramFolder folder;
  const std::u16string path = Utf8ToUtf16(folder / "Lumenvale_search.lock");
  CLockFile first;
  ASSERT_TRUE(first.Acquire(path));
  // flock locks belong to the open file description: a second open is refused
  // just like another process would be.
  CLockFile second;
  EXPECT_FALSE(second.Acquire(path));
  const pid_t child = fork();
  if (child == 0) {
    CLockFile other;
    // The child exits 0 when refused and 1 if it got the lock.
    _exit(other.Acquire(path) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  first.Release();
  EXPECT_TRUE(second.Acquire(path));
}

TEST(LockFile, LinkInPlaceOfTheLockFileIsNotFollowed) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "target", "content");
  std::filesystem::create_symlink(folder / "target", folder / "Lumenvale_search.lock");
  CLockFile lock;
  // Acquire fails, and the link's target keeps its content.
  EXPECT_FALSE(lock.Acquire(Utf8ToUtf16(folder / "Lumenvale_search.lock")));
  EXPECT_EQ(test::ReadFile(folder / "target"), "content");
}

}  // namespace
}  // namespace lv
