/*
 * Copies the build's program folder into a test folder, and starts child processes without a shell
 * and waits for them. CopyProgramFolder copies each top-level entry of LV_PROGRAM_BINARY_DIR
 * except the skipped prefixes. StartProgram spawns with posix_spawn and returns the child's id, or
 * -1 when the spawn fails. WaitForExit polls that id until it ends or the time runs out.
 */
#include "tests/support/program_copy.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace lv::test {

void CopyProgramFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path source = LV_PROGRAM_BINARY_DIR;
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    const std::string name = entry.path().filename().string();
    // rfind(prefix, 0) == 0 is a starts-with test; entries whose names begin with either prefix
    // are not copied.
    if (name.rfind("_lv_", 0) == 0 || name.rfind("Lumenvale_search.", 0) == 0) continue;
    // overwrite_existing lets a later copy into the same folder replace files, and copy_symlinks
    // copies links as links rather than what they point at.
    fs::copy(entry.path(), fs::path(folder) / name,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
  }
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t process = -1;
  // posix_spawn does not search PATH, so `program` must be a path; the child inherits this
  // process's environment and open descriptors.
  if (posix_spawn(&process, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return process;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, const std::string& outputPath) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Spawn actions run in order, so standard output is opened (created or emptied) before the next
  // action duplicates it onto standard error; both streams then land in one file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t process = -1;
  // envp is the child's whole environment: an empty `environment` gives it no variables at all.
  const int result = posix_spawn(&process, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? process : -1;
}

int WaitForExit(pid_t process, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs; a negative value ends the wait at
    // once with -1.
    const pid_t done = waitpid(process, &status, WNOHANG);
    if (done == process) return status;
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    // Polls every 10 ms; a timeout of 0 still checks once.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace lv::test
