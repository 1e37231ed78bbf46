/*
 * Tests RunProcess. It takes a CProcessRequest (arguments, output file, append and standard-error
 * choices, time limit, cancel flag and memory limit), runs the program directly to its end, and
 * returns a CProcessResult telling how it ended. The tests check that arguments bypass any shell
 * and that the program starts clean. They also check that time limits, cancelling and leftover
 * helpers end the whole process group.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

std::vector<std::u16string> Arguments(std::initializer_list<std::string> utf8) {
  std::vector<std::u16string> arguments;
  for (const std::string& argument : utf8) arguments.push_back(Utf8ToUtf16(argument));
  return arguments;
}

// Fills a request with the arguments and the output path; the time limit is 60 s and there is no
// cancel flag unless given.
CProcessResult Spawn(std::vector<std::u16string> arguments, const std::string& output,
                     std::chrono::milliseconds limit = 60s, const std::atomic<int32_t>* cancel = nullptr) {
  CProcessRequest request;
  request.m_Arguments = std::move(arguments);
  request.m_OutputPath = Utf8ToUtf16(output);
  request.m_TimeLimit = limit;
  request.m_pCancel = cancel;
  return RunProcess(request);
}

// Waits (bounded) until the file holds a line; a script writes it once started.
std::string AwaitLine(const std::string& path) {
  // Up to 3000 tries 10 ms apart, about 30 s. A line counts only once its '\n' is there, so a line
  // still being written is not taken, and '' means it never came.
  for (int attempt = 0; attempt < 3000; ++attempt) {
    const std::string text = test::ReadFile(path);
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    std::this_thread::sleep_for(10ms);
  }
  return "";
}

// True when the process no longer runs: gone, or a zombie waiting for
// whichever process adopted it. SIGKILL is delivered asynchronously, so the
// check waits a bounded while for it to land.
bool ProcessEnds(const std::string& pid) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string stat = test::ReadFile("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    // An empty read means /proc has no entry; otherwise the state is the character two places
    // after the last ')', and Z marks a zombie.
    if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z")) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RunProcess, ExitCodeOfTheProgramIsReported) {
  test::CTempProgramFolder folder;
  for (int code : {0, 1, 7, 255}) {
    // Each exit code, 255 included, comes back as Exited with that code.
    const CProcessResult result = Spawn(Arguments({"/bin/sh", "-c", "exit " + std::to_string(code)}), folder / "out");
    EXPECT_EQ(result.m_End, EProcessEnd::Exited);
    EXPECT_EQ(result.m_ExitCode, code);
  }
}

TEST(RunProcess, ArgumentsWithShellCharacters_ReachTheProgramUnchangedAndRunNoCommand) {
  test::CTempProgramFolder folder;
  const std::string marker = folder / "marker";
  const std::vector<std::string> tricky = {
      "two words",
      "\"double\"",
      "'single'",
      "$HOME",
      "$(touch " + marker + ")",
      "`touch " + marker + "`",
      "; touch " + marker,
      "a\nb\n",
      "| touch " + marker,
      "&& touch " + marker,
      "*",
      "-n",
      "\\",
      "",
      "\xff\xfe raw bytes",
  };
  // printf repeats its format for every argument, so each one is written followed by a NUL and the
  // output shows exact argument boundaries.
  std::vector<std::u16string> arguments = Arguments({"/usr/bin/printf", "%s\\0"});
  for (const std::string& argument : tricky) arguments.push_back(Utf8ToUtf16(argument));

  const CProcessResult result = Spawn(arguments, folder / "out");
  ASSERT_TRUE(result.ExitedWith(0));
  std::string expected;
  for (const std::string& argument : tricky) expected += argument + '\0';
  // Every argument, the empty one and the raw bytes 0xFF 0xFE included, must come out unchanged
  // after passing through UTF-16.
  EXPECT_EQ(test::ReadFile(folder / "out"), expected);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(RunProcess, StandardInputIsDevNull) {
  test::CTempProgramFolder folder;
  ASSERT_TRUE(Spawn(Arguments({"/usr/bin/readlink", "/proc/self/fd/0"}), folder / "out").ExitedWith(0));
  EXPECT_EQ(test::ReadFile(folder / "out"), "/dev/null\n");
}

TEST(RunProcess, InheritableDescriptorOfThisProcess_DoesNotReachTheProgram) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "held", "x");
  const int held = open((folder / "held").c_str(), O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(held, 0);
  // The copy, numbered 200 or above, is not close-on-exec either.
  const int high = fcntl(held, F_DUPFD, 200);
  ASSERT_GE(high, 200);
  const CProcessResult result =
      Spawn(Arguments({"/usr/bin/readlink", "/proc/self/fd/" + std::to_string(high)}), folder / "out");
  close(high);
  close(held);
  // readlink exits with 1 and writes nothing to the output file, showing the descriptor was closed
  // in the program.
  EXPECT_TRUE(result.ExitedWith(1));
  EXPECT_EQ(test::ReadFile(folder / "out"), "");
}

TEST(RunProcess, OutputFileIsEmptiedOrAppendedAndStandardErrorGoesWhereAsked) {
  test::CTempProgramFolder folder;
  struct {
    bool m_Append;
    bool m_ErrorToOutput;
    std::string m_Expected;
  } const cases[] = {
      {false, false, "out\n"},
      {false, true, "out\nerr\n"},
      {true, false, "old\nout\n"},
      {true, true, "old\nout\nerr\n"},
  };
  // Without append the old line is dropped; with m_ErrorToOutput the 'err' line follows 'out' in
  // the same file.
  for (const auto& item : cases) {
    test::WriteFile(folder / "out", "old\n");
    CProcessRequest request;
    request.m_Arguments = Arguments({"/bin/sh", "-c", "echo out; echo err >&2"});
    request.m_OutputPath = Utf8ToUtf16(folder / "out");
    request.m_AppendOutput = item.m_Append;
    request.m_ErrorToOutput = item.m_ErrorToOutput;
    EXPECT_TRUE(RunProcess(request).ExitedWith(0));
    EXPECT_EQ(test::ReadFile(folder / "out"), item.m_Expected) << item.m_Append << item.m_ErrorToOutput;
  }
}

TEST(RunProcess, ProgramStartsWithEverySignalAtItsDefaultAndNoneBlocked) {
  test::CTempProgramFolder folder;
  struct sigaction ignore {
  }, previousAction{};
  ignore.sa_handler = SIG_IGN;
  // This thread ignores SIGUSR1 and blocks SIGUSR2 while the program starts; both are put back
  // before any assertion.
  sigaction(SIGUSR1, &ignore, &previousAction);
  sigset_t blocked, previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
  const CProcessResult result =
      Spawn(Arguments({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}), folder / "out");
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  sigaction(SIGUSR1, &previousAction, nullptr);
  ASSERT_TRUE(result.ExitedWith(0));
  // All-zero SigBlk and SigIgn masks show the program blocks and ignores nothing, despite this
  // thread's settings.
  EXPECT_EQ(test::ReadFile(folder / "out"), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(RunProcess, ProgramLeadsAProcessGroupOfItsOwn) {
  test::CTempProgramFolder folder;
  ASSERT_TRUE(Spawn(Arguments({"/bin/cat", "/proc/self/stat"}), folder / "out").ExitedWith(0));
  const std::string stat = test::ReadFile(folder / "out");
  const size_t close = stat.rfind(')');
  ASSERT_NE(close, std::string::npos);
  const std::string pid = stat.substr(0, stat.find(' '));
  std::istringstream rest(stat.substr(close + 2));
  std::string state, parent, group;
  rest >> state >> parent >> group;
  // A group id equal to the pid means the program leads its own group, apart from this test's
  // group.
  EXPECT_EQ(group, pid);
  EXPECT_NE(group, std::to_string(getpgrp()));
}

TEST(RunProcess, PastTheTimeLimit_ProgramIsKilledWithItsChildrenAndReaped) {
  test::CTempProgramFolder folder;
  const std::string pids = folder / "pids";
  // The shell starts a background sleep, writes its own pid and that sleep's pid, then sleeps
  // itself; 'sh' becomes $0 and the pids file $1.
  const std::string script = "sleep 1000 & echo \"$$ $!\" > \"$1\"; sleep 1000";
  const CProcessResult result = Spawn(Arguments({"/bin/sh", "-c", script, "sh", pids}), folder / "out", 1500ms);
  EXPECT_EQ(result.m_End, EProcessEnd::TimedOut);

  std::istringstream line(AwaitLine(pids));
  std::string leader, child;
  line >> leader >> child;
  ASSERT_FALSE(child.empty()) << "the script did not start within the limit";
  // The background sleep shares the shell's group, so killing the group ends it too.
  EXPECT_TRUE(ProcessEnds(child));
  // waitpid on the shell fails with ECHILD because RunProcess has already reaped it.
  EXPECT_EQ(waitpid(std::stoi(leader), nullptr, WNOHANG), -1);  // already reaped
  EXPECT_EQ(errno, ECHILD);
}

TEST(RunProcess, CancelFlagRaisedWhileWaiting_KillsTheGroup) {
  test::CTempProgramFolder folder;
  const std::string pids = folder / "pids";
  std::atomic<int32_t> cancel{0};
  std::string child;
  // Once the script has written its child's pid, the thread raises the flag; the 600 s limit
  // leaves only the flag to end the run.
  std::thread canceller([&] {
    std::istringstream line(AwaitLine(pids));
    line >> child;
    cancel = 1;
  });
  const std::string script = "sleep 1000 & echo \"$!\" > \"$1\"; sleep 1000";
  const CProcessResult result = Spawn(Arguments({"/bin/sh", "-c", script, "sh", pids}), folder / "out", 600s, &cancel);
  canceller.join();
  EXPECT_EQ(result.m_End, EProcessEnd::Cancelled);
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(ProcessEnds(child));
}

TEST(RunProcess, CancelFlagAlreadyRaised_StartsNothing) {
  test::CTempProgramFolder folder;
  std::atomic<int32_t> cancel{1};
  const CProcessResult result = Spawn(Arguments({"/usr/bin/touch", folder / "marker"}), folder / "out", 60s, &cancel);
  EXPECT_EQ(result.m_End, EProcessEnd::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(folder / "marker"));
}

TEST(RunProcess, HelperLeftRunningAfterTheProgramExits_IsKilled) {
  test::CTempProgramFolder folder;
  const std::string script = "sleep 1000 & echo \"$!\" > \"$1\"; exit 0";
  const CProcessResult result = Spawn(Arguments({"/bin/sh", "-c", script, "sh", folder / "pids"}), folder / "out");
  EXPECT_TRUE(result.ExitedWith(0));
  const std::string child = AwaitLine(folder / "pids");
  ASSERT_FALSE(child.empty());
  // Although the shell exited with 0, the sleep it left behind is ended as well.
  EXPECT_TRUE(ProcessEnds(child));
}

TEST(RunProcess, ProgramEndedBySignal_IsToldApartFromAnExit) {
  test::CTempProgramFolder folder;
  // The shell kills itself with SIGTERM, which is reported as Signalled with the signal number
  // rather than as an exit code.
  const CProcessResult result = Spawn(Arguments({"/bin/sh", "-c", "kill -TERM $$"}), folder / "out");
  EXPECT_EQ(result.m_End, EProcessEnd::Signalled);
  EXPECT_EQ(result.m_Signal, SIGTERM);
}

TEST(RunProcess, ProgramOrOutputThatCannotBeOpened_FailsToStart) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "not_executable", "#!/bin/sh\nexit 0\n");
  struct {
    std::vector<std::u16string> m_Arguments;
    std::string m_Output;
    int m_Errno;
  } const cases[] = {
      {Arguments({folder / "missing"}), folder / "out", ENOENT},
      {Arguments({folder / "not_executable"}), folder / "out", EACCES},
      {Arguments({"/bin/true"}), folder / "no_folder/out", ENOENT},
      {{}, folder / "out", EINVAL},
  };
  // A missing program gives ENOENT, a file without execute permission EACCES, an output in a
  // missing folder ENOENT, and an empty argument list EINVAL, each as StartFailed.
  for (const auto& item : cases) {
    const CProcessResult result = Spawn(item.m_Arguments, item.m_Output);
    EXPECT_EQ(result.m_End, EProcessEnd::StartFailed) << item.m_Output;
    EXPECT_EQ(result.m_Errno, item.m_Errno) << item.m_Output;
  }
}

TEST(RunProcess, ConcurrentRuns_KeepTheirOutputsApart) {
  test::CTempProgramFolder folder;
  // Eight threads run five rounds each, every thread writing its own output file. Any run that
  // fails, or whose file does not hold exactly its text, is counted.
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      for (int round = 0; round < 5; ++round) {
        const std::string text = std::to_string(index) + "/" + std::to_string(round);
        const std::string output = folder / ("out" + std::to_string(index));
        if (!Spawn(Arguments({"/usr/bin/printf", "%s", text}), output).ExitedWith(0)) ++failures;
        if (test::ReadFile(output) != text) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(RunProcess, MemoryLimit_IsInPlaceWhenTheProgramStartsAndCannotBeRaised) {
  test::CTempProgramFolder folder;
  CProcessRequest request;
  // dash reports the data limit in KiB; raising it past the hard limit fails.
  request.m_Arguments = Arguments({"/bin/sh", "-c", "ulimit -d; ulimit -H -d; ulimit -d 131072 || echo refused"});
  request.m_OutputPath = Utf8ToUtf16(folder / "out");
  request.m_ErrorToOutput = true;
  // 64 << 20 bytes is 67108864, which ulimit reports as 65536 KiB for both the soft and the hard
  // limit.
  request.m_MemoryLimit = 64 << 20;
  RunProcess(request);
  const std::string output = test::ReadFile(folder / "out");
  EXPECT_TRUE(output.starts_with("65536\n65536\n")) << output;
  // The attempt to raise it to 131072 KiB fails, so 'refused' ends the output.
  EXPECT_TRUE(output.ends_with("refused\n")) << output;
}

TEST(RunProcess, ProgramAllocatingBeyondItsMemoryLimit_FailsWhileOneWithinItRuns) {
  test::CTempProgramFolder folder;
  // Perl builds a string of as many 'a' as its first argument says and prints its length.
  const std::string allocate = "$x = 'a' x $ARGV[0]; print length $x";
  const struct {
    std::vector<std::u16string> m_Arguments;
    bool m_Succeeds;
    std::string m_Output;
  } cases[] = {
      {Arguments({"/usr/bin/perl", "-e", allocate, std::to_string(256 << 20)}), false, ""},
      // The limit holds in the programs it starts, too.
      {Arguments({"/bin/sh", "-c", "/usr/bin/perl -e \"$1\" 268435456 || echo failed", "sh", allocate}), true,
       "failed\n"},
      {Arguments({"/usr/bin/perl", "-e", allocate, std::to_string(1 << 20)}), true, "1048576"},
  };
  // 256 << 20 = 268435456 bytes is four times the 64 MiB limit, so perl fails with empty output.
  // The shell case shows the same limit in a grandchild, with the shell printing 'failed' and
  // exiting 0. 1 << 20 = 1048576 fits and is printed.
  for (const auto& item : cases) {
    CProcessRequest request;
    request.m_Arguments = item.m_Arguments;
    request.m_OutputPath = Utf8ToUtf16(folder / "out");
    request.m_MemoryLimit = 64 << 20;
    const CProcessResult result = RunProcess(request);
    EXPECT_EQ(result.ExitedWith(0), item.m_Succeeds) << Utf16ToUtf8(item.m_Arguments.back());
    EXPECT_EQ(test::ReadFile(folder / "out"), item.m_Output) << Utf16ToUtf8(item.m_Arguments.back());
  }
}

TEST(DefaultProcessTimeLimit, IsTheConverterLimitUntilATestSetsAnother) {
  EXPECT_EQ(DefaultProcessTimeLimit(), kConverterTimeLimit);
  // A new CProcessRequest takes the default limit when constructed, so the override shows in
  // m_TimeLimit.
  OverrideDefaultProcessTimeLimitForTest(250ms);
  EXPECT_EQ(CProcessRequest().m_TimeLimit, 250ms);
  // Putting the converter limit back keeps later tests at the usual default.
  OverrideDefaultProcessTimeLimitForTest(kConverterTimeLimit);
  EXPECT_EQ(CProcessRequest().m_TimeLimit, kConverterTimeLimit);
}

}  // namespace
}  // namespace lv
