// "-initC FOLDER" without a display: the real program, copied into a program
// folder of the test's own, started with DISPLAY and WAYLAND_DISPLAY taken
// out of its environment (or pointing at a display that does not exist).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "search/search_state.h"
#include "tests/support/program_copy.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using lv::test::CTempProgramFolder;

constexpr int kExitWaitMs = 120000;

// This process's environment without the variables that name a display,
// plus `extra` entries.
std::vector<std::string> EnvironmentWithoutDisplay(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("DISPLAY=", 0) == 0 || text.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
    environment.push_back(text);
  }
  environment.insert(environment.end(), extra.begin(), extra.end());
  return environment;
}

struct CRunResult {
  int m_Status = -1;  // waitpid status, -1 while still running
  std::string m_Output;
  bool Exited() const { return m_Status != -1 && WIFEXITED(m_Status); }
  int ExitCode() const { return Exited() ? WEXITSTATUS(m_Status) : -1; }
};

// The copied program of a temporary program folder, run headless.
class CHeadlessProgram {
 public:
  CHeadlessProgram() { lv::test::CopyProgramFolder(m_Folder.Path()); }

  pid_t Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    return lv::test::StartProgram(m_Folder / "lumenvale_search", arguments, environment, OutputPath());
  }
  CRunResult Run(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment = EnvironmentWithoutDisplay()) {
    return Finish(Start(arguments, environment));
  }
  CRunResult Finish(pid_t process) {
    CRunResult result;
    EXPECT_GT(process, 0);
    if (process <= 0) return result;
    result.m_Status = lv::test::WaitForExit(process, kExitWaitMs);
    if (result.m_Status == -1) {
      kill(process, SIGKILL);
      lv::test::WaitForExit(process, kExitWaitMs);
    }
    result.m_Output = Output();
    return result;
  }
  std::string Output() const { return lv::test::ReadFile(OutputPath()); }
  std::string OutputPath() const { return m_Folder / "program_output.txt"; }
  const CTempProgramFolder& Folder() const { return m_Folder; }

 private:
  CTempProgramFolder m_Folder;
};

// A folder of `count` text files; file i holds the word "uq<i>x", then
// `moreLines` lines of other words.
std::string MakeFixtureFolder(const CTempProgramFolder& folder, int count, int moreLines = 0) {
  const std::string docs = folder / "docs";
  for (int i = 0; i < count; ++i) {
    std::string text = "hello uq" + std::to_string(i) + "x 検索の世界\n";
    for (int line = 0; line < moreLines; ++line) {
      text += "line" + std::to_string(line) + " 東京都の会議資料 " + std::to_string(i * moreLines + line) + "\n";
    }
    lv::test::WriteFile(docs + "/sub" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", text);
  }
  return docs;
}

// The hit files of a keyword search in the program folder's index, opened
// read-only as a second instance would.
std::set<std::string> SearchIndex(const std::string& key) {
  auto index = std::make_unique<CIndexerState>();
  auto search = std::make_unique<CSearchState>();
  auto workers = std::make_unique<CFoundationState>();
  std::set<std::string> paths;
  if (OpenIndex(*workers, *index, kIndexOpenReadOnly, nullptr, &search->m_KeyParser) != INDEX_OPEN_OK) return paths;
  CSearchRequest request;
  request.m_SearchText = lv::Utf8ToUtf16(key);
  PrepareSearchRequest(*search, request);
  RequestSearch(*workers, *search);
  SearchWorkerJob(*workers, *index, *search);
  std::u16string path;
  for (int32_t i = 0; i < search->m_HitFiles.GetIntCount(); ++i) {
    index->m_fileNameDB.GetName(search->m_HitFiles.GetInt(i), path);
    paths.insert(lv::Utf16ToUtf8(path));
  }
  workers.reset();
  return paths;
}

bool LockFileIsFree() {
  lv::CLockFile lock;
  return lock.Acquire(lv::ProgramPath(lv::kLockFileName));
}

TEST(HeadlessInitC, FixtureFolderWithoutDisplayBuildsASearchableIndexAndExitsZero) {
  CHeadlessProgram program;
  const std::string docs = MakeFixtureFolder(program.Folder(), 40);
  const CRunResult run = program.Run({"-initC", docs});
  ASSERT_TRUE(run.Exited()) << run.m_Output;
  EXPECT_EQ(run.ExitCode(), 0) << run.m_Output;
  // The status texts of the build, then its summary.
  EXPECT_NE(run.m_Output.find("インデックスファイルの更新が完了しました。"), std::string::npos) << run.m_Output;
  EXPECT_NE(run.m_Output.find("■■■■■ファイル情報■■■■■"), std::string::npos) << run.m_Output;
  EXPECT_EQ(SearchIndex("uq7x"), std::set<std::string>{docs + "/sub0/f7.txt"});
  EXPECT_EQ(SearchIndex("検索").size(), 40u);
  EXPECT_TRUE(fs::is_regular_file(program.Folder() / "Lumenvale_search.ini"));
  EXPECT_TRUE(LockFileIsFree());
}

TEST(HeadlessInitC, DisplayThatCannotBeOpenedFallsBackToTheHeadlessBuild) {
  CHeadlessProgram program;
  const std::string docs = MakeFixtureFolder(program.Folder(), 3);
  // A relative folder resolves against the directory the program started in.
  const std::string startDirectory = fs::current_path().string();
  fs::current_path(program.Folder().Path());
  const CRunResult run = program.Run({"-initC", "docs"}, EnvironmentWithoutDisplay({"DISPLAY=:7391"}));
  fs::current_path(startDirectory);
  ASSERT_TRUE(run.Exited()) << run.m_Output;
  EXPECT_EQ(run.ExitCode(), 0) << run.m_Output;
  EXPECT_EQ(SearchIndex("uq2x"), std::set<std::string>{docs + "/sub2/f2.txt"});
}

TEST(HeadlessInitC, FolderThatCannotBeIndexedExitsNonZeroWithAMessageAndNoIndex) {
  // Eleven levels of 200 units: beyond the 2,045 units the file list records.
  std::string longFolder = "long";
  for (int level = 0; level < 11; ++level) longFolder += "/" + std::string(200, 'd');
  struct CCase {
    const char* m_Name;
    std::string m_Folder;  // relative to the program folder; empty: no folder argument
    const char* m_Message;
  };
  const std::vector<CCase> cases = {
      {"missing folder", "no_such_folder", "インデックスを作成するフォルダが見つかりません。"},
      {"no folder argument", "", "インデックスを作成するフォルダが見つかりません。"},
      {"the program's key-file folder", "_lv_greplist", "はインデックスの対象にできません。"},
      {"a folder inside the program's cache", "_lv_cache/sub", "はインデックスの対象にできません。"},
      {"a folder longer than the file list records", longFolder, "フォルダのパスが長過ぎる為"},
  };
  for (const CCase& test : cases) {
    SCOPED_TRACE(test.m_Name);
    CHeadlessProgram program;
    fs::create_directories(program.Folder() / "_lv_greplist");
    fs::create_directories(program.Folder() / "_lv_cache/sub");
    fs::create_directories(program.Folder() / longFolder);
    std::vector<std::string> arguments = {"-initC"};
    if (!test.m_Folder.empty()) arguments.push_back(program.Folder() / test.m_Folder);
    const CRunResult run = program.Run(arguments);
    ASSERT_TRUE(run.Exited()) << run.m_Output;
    EXPECT_NE(run.ExitCode(), 0);
    EXPECT_NE(run.m_Output.find(test.m_Message), std::string::npos) << run.m_Output;
    EXPECT_FALSE(fs::exists(program.Folder() / "_lv_index"));
    // No wizard, no window: nothing was written.
    EXPECT_FALSE(fs::exists(program.Folder() / "Lumenvale_search.ini"));
  }
}

TEST(HeadlessInitC, LockHeldByAnotherInstanceExitsNonZeroAndLeavesTheIndexAlone) {
  CHeadlessProgram program;
  const std::string docs = MakeFixtureFolder(program.Folder(), 3);
  lv::test::WriteFile(program.Folder() / "_lv_index/other_instance_file", "kept");
  lv::CLockFile otherInstance;
  ASSERT_TRUE(otherInstance.Acquire(lv::ProgramPath(lv::kLockFileName)));
  const CRunResult run = program.Run({"-initC", docs});
  ASSERT_TRUE(run.Exited()) << run.m_Output;
  EXPECT_NE(run.ExitCode(), 0);
  EXPECT_NE(run.m_Output.find("ファイルがロックされています。"), std::string::npos) << run.m_Output;
  EXPECT_TRUE(fs::exists(program.Folder() / "_lv_index/other_instance_file"));
}

TEST(HeadlessInitC, InterruptDuringTheBuildEndsTheProgramWithAConsistentIndexAndTheLockReleased) {
  CHeadlessProgram program;
  // Files long enough for the build to show a step before it ends.
  const std::string docs = MakeFixtureFolder(program.Folder(), 3000, 100);
  const pid_t process = program.Start({"-initC", docs}, EnvironmentWithoutDisplay());
  ASSERT_GT(process, 0);
  // Interrupt once the build has shown its first step. A build that ended
  // before that has its exit status taken here already.
  CRunResult run;
  for (int i = 0; i < 6000 && program.Output().find("【ステップ") == std::string::npos; ++i) {
    run.m_Status = lv::test::WaitForExit(process, 10);
    if (run.m_Status != -1) break;
  }
  if (run.m_Status == -1) {
    kill(process, SIGINT);
    run = program.Finish(process);
  } else {
    run.m_Output = program.Output();
  }
  ASSERT_TRUE(run.Exited()) << "the program must end by itself after SIGINT\n" << run.m_Output;
  if (run.ExitCode() != 0) {
    EXPECT_NE(run.m_Output.find("インデックスの作成を中止しました。"), std::string::npos) << run.m_Output;
  }
  EXPECT_TRUE(LockFileIsFree());
  // Whatever the build had reached, the index opens undamaged.
  lv::test::CRecordingMessageBox boxes;
  auto index = std::make_unique<CIndexerState>();
  auto workers = std::make_unique<CFoundationState>();
  EXPECT_EQ(OpenIndex(*workers, *index, kIndexOpenReadWrite), INDEX_OPEN_OK) << run.m_Output;
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace
