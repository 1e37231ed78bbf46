#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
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
  ~CUniqueFd() { Reset(); }
  CUniqueFd(const CUniqueFd&) = delete;
  CUniqueFd& operator=(const CUniqueFd&) = delete;
  int Get() const { return m_Fd; }
  // Closes the descriptor held and takes `fd` (a process descriptor) instead.
  void Reset(int fd = -1) {
    if (m_Fd >= 0) {
      if (m_pFileSystem) {
        m_pFileSystem->Close(m_Fd);
      } else {
        close(m_Fd);
      }
    }
    m_Fd = fd;
    m_pFileSystem = nullptr;
  }

 private:
  int m_Fd;
  IFileSystem* m_pFileSystem;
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

// Everything the child needs, made before it is forked: it shares this
// thread's memory until it runs the program, and may only make system calls.
struct CChildPlan {
  char* const* m_Argv = nullptr;
  int m_OutputFd = -1;           // above the standard descriptors
  bool m_ErrorToOutput = false;  // else standard error goes to /dev/null
  int m_ReportFd = -1;           // above them too: takes the errno of a failed start
  rlim_t m_DataLimit = RLIM_INFINITY;
};

// Where the report descriptor waits for the exec that closes it.
constexpr int kChildReportFd = STDERR_FILENO + 1;

// `fd`, or a close-on-exec copy of it above the standard descriptors: the
// child moves into 0 to 2, and must not overwrite what it still needs.
int AboveStandard(int fd, CUniqueFd* copy) {
  if (fd > STDERR_FILENO) return fd;
  copy->Reset(fcntl(fd, F_DUPFD_CLOEXEC, kChildReportFd));
  return copy->Get();
}

// The child between the fork and the program. Its calls are system calls
// only: async-signal-safe, no allocation, no lock.
[[noreturn]] void RunChild(const CChildPlan& plan) {
  // This process's handlers are no program's: reset before any signal is let
  // in (the parent forked with all of them blocked). SIGKILL, SIGSTOP and the
  // C library's own refuse, harmlessly.
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaultAction, nullptr);

  bool ready = setpgid(0, 0) == 0;
  if (ready && plan.m_DataLimit != RLIM_INFINITY) {
    const rlimit limit{plan.m_DataLimit, plan.m_DataLimit};
    ready = setrlimit(RLIMIT_DATA, &limit) == 0;
  }
  ready = ready && dup2(plan.m_OutputFd, STDOUT_FILENO) == STDOUT_FILENO;
  if (ready && plan.m_ErrorToOutput) ready = dup2(plan.m_OutputFd, STDERR_FILENO) == STDERR_FILENO;
  // Lands on the lowest free descriptor: 0, 2 or one that closes below.
  const int null = ready ? open("/dev/null", O_RDWR) : -1;
  ready = null >= 0 && dup2(null, STDIN_FILENO) == STDIN_FILENO;
  if (ready && !plan.m_ErrorToOutput) ready = dup2(null, STDERR_FILENO) == STDERR_FILENO;
  int reportFd = plan.m_ReportFd;
  if (ready && reportFd != kChildReportFd) {
    ready = dup2(reportFd, kChildReportFd) == kChildReportFd && fcntl(kChildReportFd, F_SETFD, FD_CLOEXEC) == 0;
    if (ready) reportFd = kChildReportFd;
  }
  if (ready) {
    // Descriptors that other code of this process opened without O_CLOEXEC
    // must not keep files or pipes alive in the program either.
    closefrom(kChildReportFd + 1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(plan.m_Argv[0], plan.m_Argv, environ);
  }
  const int error = errno;
  ssize_t written;
  do {
    written = write(reportFd, &error, sizeof(error));
  } while (written < 0 && errno == EINTR);
  _exit(127);
}

// The RLIMIT_DATA for a request's memory limit: none for 0, and never above
// the hard limit this process has, which the child could not raise.
rlim_t DataLimit(uint64_t memoryLimit) {
  if (memoryLimit == 0) return RLIM_INFINITY;
  rlimit current{};
  if (getrlimit(RLIMIT_DATA, &current) != 0) return memoryLimit;
  return std::min<rlim_t>(memoryLimit, current.rlim_max);
}

// Starts the program of `argv` as RunProcess describes, standard output
// into `outputFd`, with RLIMIT_DATA `dataLimit`: 0 with its process id once
// it runs the program, else the errno of what failed (the child reaped).
// vfork keeps a start as cheap as posix_spawn's, which cannot set a limit;
// the pipe carries the errno also where a sanitizer turns vfork into fork.
int SpawnProgram(char* const* argv, int outputFd, bool errorToOutput, rlim_t dataLimit, pid_t* pid) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  CUniqueFd reportRead(pipeFds[0]);
  CUniqueFd reportWrite(pipeFds[1]);
  CUniqueFd outputCopy, reportCopy;
  CChildPlan plan;
  plan.m_Argv = argv;
  plan.m_OutputFd = AboveStandard(outputFd, &outputCopy);
  plan.m_ErrorToOutput = errorToOutput;
  plan.m_ReportFd = AboveStandard(reportWrite.Get(), &reportCopy);
  plan.m_DataLimit = dataLimit;
  if (plan.m_OutputFd < 0 || plan.m_ReportFd < 0) return errno;

  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  *pid = vfork();
  if (*pid == 0) RunChild(plan);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (*pid < 0) return forkError;

  // Only the child's copy may keep the pipe open: the read ends when its
  // exec closes that copy, or brings the errno of its failure.
  reportWrite.Reset();
  reportCopy.Reset();
  int childError = 0;
  ssize_t got;
  do {
    got = read(reportRead.Get(), &childError, sizeof(childError));
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof(childError))) return 0;
  Reap(*pid);
  return childError;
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

  pid_t pid = -1;
  if (const int error =
          SpawnProgram(argv.data(), output.Get(), request.m_ErrorToOutput, DataLimit(request.m_MemoryLimit), &pid)) {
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
