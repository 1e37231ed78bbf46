/*
 * Runs a tool with its standard output and error each captured in an anonymous memory file, then
 * reads both back whole once the child has ended. CCapture owns one descriptor and closes it when
 * it leaves scope. RunTool hands both descriptors to the child as its output and error streams,
 * waits for it, and only then reads them, so both captures must outlive the wait. A failed read of
 * either stream fails the whole run.
 */
#include "converters/readers/outside_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace lv::convert {

namespace {

// An anonymous file that receives one stream of the tool: no pipe to drain
// while waiting, and no name in the file system.
class CCapture {
 public:
  // memfd_create gives -1 on failure, which RunTool checks before spawning; close-on-exec keeps
  // these descriptors out of the child, while the dup2 copies onto its standard streams do not
  // carry the flag.
  explicit CCapture(const char* name) : m_Descriptor(memfd_create(name, MFD_CLOEXEC)) {}
  ~CCapture() {
    if (m_Descriptor >= 0) close(m_Descriptor);
  }
  CCapture(const CCapture&) = delete;
  CCapture& operator=(const CCapture&) = delete;

  int Descriptor() const { return m_Descriptor; }

  // The child's writes moved the shared file offset, so the end gives the size; pread reads from
  // the start and retries on EINTR, and a zero read short of the end counts as failure.
  std::optional<std::string> Read() const {
    const off_t size = lseek(m_Descriptor, 0, SEEK_END);
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t read = pread(m_Descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) return std::nullopt;
      done += static_cast<size_t>(read);
    }
    return bytes;
  }

 private:
  int m_Descriptor;
};

}  // namespace

std::optional<CToolRun> RunTool(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  const CCapture output("output"), errors("errors");
  if (output.Descriptor() < 0 || errors.Descriptor() < 0) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.Descriptor(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.Descriptor(), STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  char locale[] = "LC_ALL=C.UTF-8";
  char path[] = "PATH=/usr/bin:/bin";
  char* environment[] = {locale, path, nullptr};
  pid_t child = -1;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;

  int status = 0;
  // Retried when a signal interrupts the wait; any other error leaves the outcome unknown.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  CToolRun run;
  run.m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::optional<std::string> written = output.Read();
  std::optional<std::string> reported = errors.Read();
  if (!written || !reported) return std::nullopt;
  run.m_Output = std::move(*written);
  run.m_Errors = std::move(*reported);
  return run;
}

}  // namespace lv::convert
