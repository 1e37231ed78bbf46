// The desktop launcher against a desktop of the test's own: a started
// program runs detached and leaves no zombie, files open with the default
// application of their type (or end in the chooser when there is none), and
// the file manager is asked over a private D-Bus bus, with the folder opened
// when no file manager is there. Opening a file and asking the file manager
// return at once: their ends arrive through this thread's GLib main context,
// and are dropped when the launcher has gone.
#include "platform/launcher.h"

#include <errno.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <vector>

#include "platform/file_uri.h"
#include "platform/utf16.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/test_desktop.h"

namespace lv {
namespace {

using namespace std::chrono_literals;

// Fixture for the launcher tests: it gives each test the test desktop and a temporary folder for
// its files.
class SystemLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    // Before the launcher's first GIO call, so GLib reads this desktop.
    m_pDesktop = &test::TestDesktop();
    // Each test starts with no launch recorded, so what it later sees was started by that test.
    ASSERT_TRUE(m_pDesktop->Application().NothingStarted());
  }

  test::CLaunchRecorder& Application() { return m_pDesktop->Application(); }

  test::CTestDesktop* m_pDesktop = nullptr;
  test::CTempProgramFolder m_Folder;
};

// A system launcher whose chooser is recorded.
class CChooserRecorder : public CSystemLauncher {
 public:
  using CSystemLauncher::CSystemLauncher;
  // Records the path and reports a start, without showing a chooser or starting anything.
  CLaunchResult ChooseApplication(std::u16string_view path) override {
    m_Chosen.emplace_back(path);
    return {ELaunchEnd::Started, {}};
  }
  std::vector<std::u16string> m_Chosen;
};

// The fields of /proc/PID/stat after the command name: state, ppid, pgrp, session.
std::vector<std::string> StatFields(const std::string& pid) {
  // The command name sits in parentheses and may itself hold blanks or ')', so the fields are
  // found after the last ')'; skipping two characters passes ') '. For '42 (sh) S 1 42 42 ...' the
  // result is S, 1, 42, 42.
  const std::string stat = test::ReadFile("/proc/" + pid + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(stat.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; fields.size() < 4 && rest >> field;) fields.push_back(field);
  return fields;
}

TEST_F(SystemLauncher, StartProgram_ReturnsWhileTheProgramRuns_InASessionOfItsOwn_AndLeavesNoChildBehind) {
  const std::string pidFile = m_Folder / "pid";
  const std::string release = m_Folder / "release";
  const std::string script = m_Folder / "held.sh";
  // The pid goes to a temporary name first and is then moved into place, so the reader never sees
  // half a line. The script then waits up to 1000 times 10 ms for the release file.
  test::WriteFile(script, "#!/bin/sh\necho $$ > " + pidFile + ".tmp\nmv " + pidFile + ".tmp " + pidFile +
                              "\nfor i in $(seq 1000); do [ -e " + release + " ] && exit 0; sleep 0.01; done\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);

  const CLaunchResult result = CSystemLauncher().StartProgram({Utf8ToUtf16(script)});
  ASSERT_TRUE(result.Started()) << Utf16ToUtf8(result.m_Reason);
  std::string pid;
  // Polls up to 1000 times, 10 ms apart, until the script has written its pid.
  for (int attempt = 0; attempt < 1000 && pid.empty(); ++attempt) {
    std::istringstream(test::ReadFile(pidFile)) >> pid;
    if (pid.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(pid.empty());
  const std::vector<std::string> fields = StatFields(pid);
  ASSERT_EQ(fields.size(), 4u);
  // fields[1] is the parent pid and fields[3] the session id; a session id equal to the pid means
  // the program leads a session of its own.
  EXPECT_NE(fields[1], std::to_string(getpid())) << "the program is still a child of this process";
  EXPECT_EQ(fields[3], pid) << "the program shares this process's session";
  // Nothing started by the launcher is left for this process to reap.
  errno = 0;
  // With WNOHANG and pid -1, waitpid fails with ECHILD only when this process has no children at
  // all.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  test::WriteFile(release, "");
}

TEST_F(SystemLauncher, StartProgram_ProgramThatCannotRun_FailsWithAReason) {
  const std::string notExecutable = m_Folder / "plain.txt";
  test::WriteFile(notExecutable, "text");
  // The cases are an empty argument list, an empty program name, a path that does not exist, a
  // file without execute permission and a name found nowhere in PATH.
  const std::vector<std::vector<std::u16string>> cases = {
      {},
      {u""},
      {Utf8ToUtf16(m_Folder / "missing-editor"), u"a.txt"},
      {Utf8ToUtf16(notExecutable)},
      {u"lv-no-such-program-in-path"},
  };
  for (const auto& arguments : cases) {
    const CLaunchResult result = CSystemLauncher().StartProgram(arguments);
    EXPECT_EQ(result.m_End, ELaunchEnd::Failed) << arguments.size();
    EXPECT_FALSE(result.m_Reason.empty());
  }
}

TEST_F(SystemLauncher, StartProgram_ProgramWithoutFolder_IsFoundInPath) {
  const std::string folder = m_Folder / "bin";
  test::CLaunchRecorder editor(folder);
  const std::string oldPath = getenv("PATH");
  // The recorder's folder is put first in PATH, and PATH is restored before any assertion can end
  // the test.
  setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
  const CLaunchResult result = CSystemLauncher().StartProgram({u"record-args", u"+3", u"a b.txt"});
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(result.Started()) << Utf16ToUtf8(result.m_Reason);
  // Arguments after the program name arrive one for one, the blank in 'a b.txt' included.
  EXPECT_EQ(editor.AwaitStart(), (std::vector<std::string>{"+3", "a b.txt"}));
}

TEST_F(SystemLauncher, OpenFile_TextFile_ReturnsAtOnce_ThenStartsTheDefaultApplicationWithThePath) {
  const std::string path = m_Folder / "メモ #1.txt";
  test::WriteFile(path, "hello\n");
  CSystemLauncher launcher;
  EXPECT_EQ(launcher.OpenFile(Utf8ToUtf16(path)).m_End, ELaunchEnd::Pending);
  // OpenFile only returns Pending; the launch happens when this thread's main context runs.
  ASSERT_TRUE(test::RunMainContextUntil([&] { return !Application().NothingStarted(); }));
  EXPECT_EQ(Application().AwaitStart(), std::vector<std::string>{path});
}

TEST_F(SystemLauncher, OpenFile_TypeWithoutApplication_EndsInTheChooser) {
  const std::string path = m_Folder / "blob.lvdata";
  // The explicit length keeps the leading NUL bytes, which would otherwise end the string.
  test::WriteFile(path, std::string("\x00\x01\x02\xff\xfe binary", 13));
  CChooserRecorder launcher;
  EXPECT_EQ(launcher.OpenFile(Utf8ToUtf16(path)).m_End, ELaunchEnd::Pending);
  ASSERT_TRUE(test::RunMainContextUntil([&] { return !launcher.m_Chosen.empty(); }));
  EXPECT_EQ(launcher.m_Chosen, std::vector<std::u16string>{Utf8ToUtf16(path)});
  // The chooser got exactly this path and no application was started.
  EXPECT_TRUE(Application().NothingStarted());
}

TEST_F(SystemLauncher, OpenFile_MissingFile_IsToldWithTheReason) {
  test::CRecordingMessageBox boxes;
  const std::u16string path = Utf8ToUtf16(m_Folder / "gone.txt");
  CSystemLauncher launcher;
  EXPECT_EQ(launcher.OpenFile(path).m_End, ELaunchEnd::Pending);
  ASSERT_TRUE(test::RunMainContextUntil([&] { return !boxes.Shown().empty(); }));
  const std::u16string prefix = u"ファイルを開けませんでした。\r\n" + path + u"\r\n";
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // The text begins with the fixed message line, the path and CR LF, and something follows: the
  // reason given by the system.
  EXPECT_EQ(boxes.Shown()[0].m_Text.compare(0, prefix.size(), prefix), 0) << Utf16ToUtf8(boxes.Shown()[0].m_Text);
  EXPECT_GT(boxes.Shown()[0].m_Text.size(), prefix.size()) << "the system's reason";
}

TEST_F(SystemLauncher, OpenFileAs_TextPlain_OpensAFileOfAnotherTypeInTheTextEditor) {
  const std::string path = m_Folder / "blob.lvdata";
  test::WriteFile(path, std::string("\x00\x01\x02\xff\xfe binary", 13));
  // Unlike OpenFile, OpenFileAs reports Started at once, and the text application is given the
  // path although the content is binary.
  const CLaunchResult result = CSystemLauncher().OpenFileAs(Utf8ToUtf16(path), kTextContentType);
  ASSERT_TRUE(result.Started()) << Utf16ToUtf8(result.m_Reason);
  EXPECT_EQ(Application().AwaitStart(), std::vector<std::string>{path});
}

TEST_F(SystemLauncher, OpenFileAs_TypeWithoutApplication_ReportsNoApplication) {
  const std::string path = m_Folder / "a.txt";
  test::WriteFile(path, "text\n");
  EXPECT_EQ(CSystemLauncher().OpenFileAs(Utf8ToUtf16(path), "application/x-lv-nothing").m_End,
            ELaunchEnd::NoApplication);
}

TEST_F(SystemLauncher, ShowInFileManager_FileManagerOnTheBus_ReceivesTheFilesUri) {
  test::CPrivateBus bus;
  const test::CFakeFileManager fileManager(bus.Address());
  ASSERT_TRUE(fileManager.Serving());
  // The blank, '#' and '%' in the name must be escaped in the URI for GLib to decode it back to
  // this path.
  const std::string path = m_Folder / "資料 #2 100%.txt";
  test::WriteFile(path, "text\n");

  CSystemLauncher launcher(bus.Address());
  EXPECT_EQ(launcher.ShowInFileManager(Utf8ToUtf16(path)).m_End, ELaunchEnd::Pending);
  ASSERT_TRUE(test::RunMainContextUntil([&] { return !fileManager.ShownUris().empty(); }));
  const std::vector<std::string> uris = fileManager.ShownUris();
  ASSERT_EQ(uris.size(), 1u);
  gchar* back = g_filename_from_uri(uris[0].c_str(), nullptr, nullptr);
  ASSERT_NE(back, nullptr) << uris[0];
  EXPECT_EQ(std::string(back), path);
  g_free(back);
  // Running the context a while longer gives any fallback opening a chance to show, so
  // NothingStarted means the folder was not also opened.
  test::RunMainContextAWhile();
  EXPECT_TRUE(Application().NothingStarted());
}

TEST_F(SystemLauncher, ShowInFileManager_NoFileManager_OpensTheFolder) {
  test::CPrivateBus bus;
  const std::string path = m_Folder / "docs/a.txt";
  test::WriteFile(path, "text\n");

  CSystemLauncher launcher(bus.Address());
  EXPECT_EQ(launcher.ShowInFileManager(Utf8ToUtf16(path)).m_End, ELaunchEnd::Pending);
  ASSERT_TRUE(test::RunMainContextUntil([&] { return !Application().NothingStarted(); }));
  // With nothing serving the file manager on the bus, the folder holding the file is opened
  // instead.
  EXPECT_EQ(Application().AwaitStart(), std::vector<std::string>{m_Folder / "docs"});
}

// A file manager that does not answer keeps nobody waiting: the call
// returns at once and its end, once the launcher has gone, touches nothing
// and opens nothing.
TEST_F(SystemLauncher, ShowInFileManager_FileManagerThatDoesNotAnswer_ReturnsAtOnce_AndALateEndIsDropped) {
  test::CPrivateBus bus;
  test::CFakeFileManager fileManager(bus.Address());
  ASSERT_TRUE(fileManager.Serving());
  // The fake file manager takes the call but keeps its answer back until ReleaseAnswers.
  fileManager.HoldAnswers();
  test::CRecordingMessageBox boxes;
  const std::string path = m_Folder / "docs/a.txt";
  test::WriteFile(path, "text\n");
  {
    CChooserRecorder launcher(bus.Address());
    EXPECT_EQ(launcher.ShowInFileManager(Utf8ToUtf16(path)).m_End, ELaunchEnd::Pending);
    // The launcher is destroyed at the end of this block while its call is still held.
    ASSERT_TRUE(test::RunMainContextUntil([&] { return fileManager.HeldCalls() == 1; }));
  }
  fileManager.ReleaseAnswers();
  // Waits until the held answer has been sent, then runs the context more so its arrival is
  // handled.
  ASSERT_TRUE(test::RunMainContextUntil([&] { return fileManager.HeldCalls() == 0; }));
  test::RunMainContextAWhile();
  EXPECT_TRUE(Application().NothingStarted());
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST_F(SystemLauncher, ChooseApplication_WithoutAWindowToolkit_Fails) {
  // Without a window toolkit the chooser cannot be shown, so the call fails and gives a reason.
  const CLaunchResult result = CSystemLauncher().ChooseApplication(Utf8ToUtf16(m_Folder / "a.txt"));
  EXPECT_EQ(result.m_End, ELaunchEnd::Failed);
  EXPECT_FALSE(result.m_Reason.empty());
}

}  // namespace
}  // namespace lv
