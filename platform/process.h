// Running an outside program and waiting for it, the way the document reader
// runs its converters: from an argument vector (never through a shell), with
// standard input from /dev/null and standard output written into a named
// file, in a process group of its own that is killed whole at the time limit
// or on cancel, with a limit on the memory it may take from its first
// instruction on. Used by the converter start of the indexer and by the tests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lv {

// How a run ended.
enum class EProcessEnd {
  Exited,       // the program ended by itself; m_ExitCode holds its status
  Signalled,    // a signal that this side did not send ended it; m_Signal
  TimedOut,     // still running at the time limit: its group was killed
  Cancelled,    // the cancel flag was raised: its group was killed
  StartFailed,  // never ran: output file or program could not be opened, or a limit not set; m_Errno
};

// The limit of one converter run.
inline constexpr std::chrono::milliseconds kConverterTimeLimit{180000};

// The limit a new CProcessRequest starts with: kConverterTimeLimit unless a
// test has set a shorter one (so that a hanging converter ends quickly in
// tests that go through the document reader).
std::chrono::milliseconds DefaultProcessTimeLimit();
void OverrideDefaultProcessTimeLimitForTest(std::chrono::milliseconds limit);

struct CProcessRequest {
  // m_Arguments[0] is the program: an absolute path, or one relative to the
  // current directory (no search of PATH). Each element reaches the program
  // as one argument, byte for byte (UTF-16 converted as by Utf16ToUtf8).
  std::vector<std::u16string> m_Arguments;
  // Receives standard output; created when missing. Emptied first unless
  // m_AppendOutput, which appends to what it holds.
  std::u16string m_OutputPath;
  bool m_AppendOutput = false;
  // Standard error goes into the output file too; otherwise to /dev/null.
  bool m_ErrorToOutput = false;
  std::chrono::milliseconds m_TimeLimit = DefaultProcessTimeLimit();
  // Bytes of data (heap and other private writable memory) that the program,
  // and each program it starts, may hold: its RLIMIT_DATA, set before it
  // runs and never to be raised by it. An allocation beyond it fails, so a
  // runaway program ends with its own out-of-memory error. Address space
  // that is only reserved, and mapped files, do not count. 0: no limit.
  uint64_t m_MemoryLimit = 0;
  // Polled while waiting; non-zero ends the run. Null: never cancelled.
  const std::atomic<int32_t>* m_pCancel = nullptr;
};

struct CProcessResult {
  EProcessEnd m_End = EProcessEnd::StartFailed;
  int m_ExitCode = -1;  // for Exited
  int m_Signal = 0;     // for Signalled
  int m_Errno = 0;      // for StartFailed

  bool ExitedWith(int code) const { return m_End == EProcessEnd::Exited && m_ExitCode == code; }
};

// Starts the program and waits until it ends, the time limit passes or the
// cancel flag is raised. Whatever the end, every process still left in the
// program's group (tools it started and left behind included) is killed, and
// the program itself is reaped before the call returns, so nothing of the run
// writes into the output file afterwards. No descriptor of this process other
// than the three standard ones reaches the program, and it starts with every
// signal at its default and none blocked. A cancel flag already set starts
// nothing. Safe to call from several threads at once.
CProcessResult RunProcess(const CProcessRequest& request);

}  // namespace lv
