#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/utf16.h"

extern char** environ;

namespace lv {

namespace {

std::atomic<int64_t> g_DefaultTimeLimitMs{kConverterTimeLimit.count()};

// While waiting, the cancel flag is looked at this often.
constexpr std::chrono::milliseconds kCancelPollInterval{20};

// A descriptor that closes itself: through the file system that opened it,
// or (a process descriptor) through the system.
class CUniqueFd {
 public:
  explicit CUniqueFd(int fd = -1, IFileSystem* pFileSystem = nullptr) : m_Fd(fd), m_pFileSystem(pFileSystem) {}
  ~CUniqueFd() {
    if (m_Fd < 0) return;
    if (m_pFileSystem) {
      m_pFileSystem->Close(m_Fd);
    } else {
      close(m_Fd);
    }
  }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
  IFileSystem* m_pFileSystem;
};

class CSpawnActions {
 public:
  CSpawnActions() { m_Error = posix_spawn_file_actions_init(&m_Actions); }
  ~CSpawnActions() {
    if (m_Error == 0) posix_spawn_file_actions_destroy(&m_Actions);
  }
  CSpawnActions(const CSpawnActions&) = delete;
  CSpawnActions& operator=(const CSpawnActions&) = delete;

  // Standard input from /dev/null, standard output (and error) from
  // `outputFd`, nothing else open in the program.
  int Prepare(int outputFd, bool errorToOutput) {
    if (m_Error != 0) return m_Error;
    int error = posix_spawn_file_actions_addopen(&m_Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_adddup2(&m_Actions, outputFd, STDOUT_FILENO);
    if (error == 0) {
      error = errorToOutput ? posix_spawn_file_actions_adddup2(&m_Actions, outputFd, STDERR_FILENO)
                            : posix_spawn_file_actions_addopen(&m_Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors that other code of this process opened without O_CLOEXEC
    // must not keep files or pipes alive in the child either.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&m_Actions, STDERR_FILENO + 1);
    return error;
  }
  const posix_spawn_file_actions_t* Get() const { return &m_Actions; }

 private:
  posix_spawn_file_actions_t m_Actions;
  int m_Error;
};

class CSpawnAttributes {
 public:
  CSpawnAttributes() { m_Error = posix_spawnattr_init(&m_Attributes); }
  ~CSpawnAttributes() {
    if (m_Error == 0) posix_spawnattr_destroy(&m_Attributes);
  }
  CSpawnAttributes(const CSpawnAttributes&) = delete;
  CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;

  // A group of its own, so the whole tree it starts can be killed at once;
  // every signal at its default and none blocked, whatever this process set.
  int Prepare() {
    if (m_Error != 0) return m_Error;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    int error =
        posix_spawnattr_setflags(&m_Attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (error == 0) error = posix_spawnattr_setpgroup(&m_Attributes, 0);
    if (error == 0) error = posix_spawnattr_setsigdefault(&m_Attributes, &all);
    if (error == 0) error = posix_spawnattr_setsigmask(&m_Attributes, &none);
    return error;
  }
  const posix_spawnattr_t* Get() const { return &m_Attributes; }

 private:
  posix_spawnattr_t m_Attributes;
  int m_Error;
};

bool CancelRaised(const std::atomic<int32_t>* cancel) { return cancel && cancel->load() != 0; }

// True once the child has ended; it stays unreaped (a zombie), so its process
// id, which is also its group id, cannot be reused before the group is killed.
bool HasEnded(pid_t pid) {
  siginfo_t info{};
  while (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;  // ECHILD: someone reaped it already
  }
  return info.si_pid == pid;
}

// Waits until the child ends (true), or until the time limit passes or the
// cancel flag is raised (false, with `end` saying which).
bool WaitForEnd(pid_t pid, const CProcessRequest& request, EProcessEnd* end) {
  const auto deadline = std::chrono::steady_clock::now() + request.m_TimeLimit;
  // A pidfd wakes the wait the moment the child ends; without one (old
  // kernels, some sandboxes) the wait falls back to short sleeps.
  CUniqueFd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  for (;;) {
    if (HasEnded(pid)) return true;
    if (CancelRaised(request.m_pCancel)) {
      *end = EProcessEnd::Cancelled;
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      *end = EProcessEnd::TimedOut;
      return false;
    }
    auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, kCancelPollInterval);
    if (pidFd.Get() >= 0) {
      pollfd entry{pidFd.Get(), POLLIN, 0};
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice).count();
      poll(&entry, 1, static_cast<int>(ms));
    } else {
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(slice, std::chrono::milliseconds(2)));
    }
  }
}

int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::chrono::milliseconds DefaultProcessTimeLimit() { return std::chrono::milliseconds(g_DefaultTimeLimitMs.load()); }

void OverrideDefaultProcessTimeLimitForTest(std::chrono::milliseconds limit) {
  g_DefaultTimeLimitMs.store(limit.count());
}

CProcessResult RunProcess(const CProcessRequest& request) {
  CProcessResult result;
  if (CancelRaised(request.m_pCancel)) {
    result.m_End = EProcessEnd::Cancelled;
    return result;
  }
  if (request.m_Arguments.empty()) {
    result.m_Errno = EINVAL;
    return result;
  }

  // The output file is made through the file-system seam; the child then
  // writes into its own copy of the descriptor, which the seam does not see.
  IFileSystem& fileSystem = FileSystem();
  const int openFlags = O_WRONLY | O_CREAT | (request.m_AppendOutput ? O_APPEND : O_TRUNC);
  int outputFd = -1;
  if (const int error = fileSystem.Open(request.m_OutputPath, openFlags, 0644, &outputFd)) {
    result.m_Errno = error;
    return result;
  }
  CUniqueFd output(outputFd, &fileSystem);

  std::vector<std::string> arguments;
  arguments.reserve(request.m_Arguments.size());
  for (const std::u16string& argument : request.m_Arguments) arguments.push_back(Utf16ToUtf8(argument));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  CSpawnActions actions;
  CSpawnAttributes attributes;
  int error = actions.Prepare(output.Get(), request.m_ErrorToOutput);
  if (error == 0) error = attributes.Prepare();
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ);
  if (error != 0) {
    result.m_Errno = error;
    return result;
  }

  EProcessEnd stoppedBy = EProcessEnd::TimedOut;
  const bool ended = WaitForEnd(pid, request, &stoppedBy);
  // The group id is the child's pid, still held by the unreaped child; this
  // also ends helpers that the program left running after it exited.
  kill(-pid, SIGKILL);
  const int status = Reap(pid);
  if (!ended) {
    result.m_End = stoppedBy;
  } else if (status >= 0 && WIFEXITED(status)) {
    result.m_End = EProcessEnd::Exited;
    result.m_ExitCode = WEXITSTATUS(status);
  } else if (status >= 0 && WIFSIGNALED(status)) {
    result.m_End = EProcessEnd::Signalled;
    result.m_Signal = WTERMSIG(status);
  } else {
    // Reaped by someone else: the status is lost, which is no success.
    result.m_End = EProcessEnd::Signalled;
  }
  return result;
}

}  // namespace lv
