// The index operations on a real main window under Xvfb: the wizard answered
// through the page hook, the build run by the window's own workers, the
// progress dialog closed through its hook. Each test has a program folder of
// its own.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/priority_lock.h"
#include "foundation/settings_file.h"
#include "foundation/status_texts.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "mainwindow/build_progress_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/index_folder_check.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_state.h"
#include "platform/format.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lv::test::CPageScript;
using lv::test::CTempProgramFolder;

// Bounds every wait that covers a whole index build: the progress dialog hook, WaitForBuild and
// the first-build waits. A build that runs longer fails the waiting assertion instead of hanging
// the test.
constexpr auto kBuildTimeout = std::chrono::seconds(60);

// Writes `count` text files below `folder`; file i holds the word "uq<i>x".
void WriteDocuments(const std::string& folder, int count) {
  // Each file gets a word of its own, so a lookup finds exactly one file per word: with 12 files,
  // f7.txt alone holds uq7x, and the index is looked up with the key in capitals, UQ7X.
  for (int i = 0; i < count; ++i) {
    lv::test::WriteFile(folder + "/f" + std::to_string(i) + ".txt", "hello uq" + std::to_string(i) + "x\n");
  }
}

// Closes every build progress dialog once the build it shows has finished.
class CProgressDialogCloser {
 public:
  // Installs a hook that runs when a build progress dialog is shown. It pumps events until the
  // workers report ACT_BUILD_DONE or the dialog has gone by itself. If the dialog is still shown,
  // it then waits out the last refresh, so the headline it records is the final one, and presses
  // OK. m_Shown counts every dialog, also the ones that closed by themselves.
  explicit CProgressDialogCloser(CFoundationState& workers) {
    SetBuildProgressDialogHook([this, &workers](CLumenvale4Setting& dialog) {
      ++m_Shown;
      lv::test::PumpUntil([&] { return workers.m_Activity.load() == ACT_BUILD_DONE || !dialog.IsShown(); },
                          "the build to finish", kBuildTimeout);
      if (!dialog.IsShown()) return;
      lv::test::PumpUntil([&] { return !dialog.IsRefreshing(); }, "the last refresh");
      m_Headline = lv::FromWx(dialog.m_Headline->GetLabel());
      lv::test::ClickControl(dialog, wxID_OK);
    });
  }
  // The hook captures this object and the workers by reference, so it is cleared here and cannot
  // run after either of them is gone.
  ~CProgressDialogCloser() { SetBuildProgressDialogHook({}); }
  int m_Shown = 0;
  std::u16string m_Headline;
};

// A main window on a program state of its own, started with `arguments`.
class CWindowUnderTest {
 public:
  // The destroy handler sets m_Destroyed only when the event's object is the main window itself.
  // Skip lets the window's own handlers still see the event. OnInitDialog gets the command line
  // arguments, such as "-initC <folder>" or "-ignored", and m_Started keeps its result.
  explicit CWindowUnderTest(const std::vector<std::u16string>& arguments = {}) {
    m_Window = new CLumenvale_searchDlg(m_State);
    m_Window->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
      if (event.GetEventObject() == m_Window) m_Destroyed = true;
      event.Skip();
    });
    m_Window->Show();
    m_Started = m_Window->OnInitDialog(arguments);
  }
  // A window that closed by itself, after a wizard was left or after -initC, is already destroyed,
  // so Close does nothing then.
  ~CWindowUnderTest() { Close(); }

  void Close() {
    if (m_Destroyed) return;
    m_Window->Close();
    WaitUntilClosed();
  }
  // Pumps events for at most 30 seconds until the main window's destroy event has been seen.
  bool WaitUntilClosed() {
    return lv::test::PumpUntil([this] { return m_Destroyed; }, "the main window to close", std::chrono::seconds(30));
  }
  // The operation is stored in the shared state before the command is posted. The posted command
  // is handled on a later pass of the event loop, after the store.
  void Run(int32_t operation) {
    m_State.m_IndexOperation.store(operation);
    m_Window->PostCommand(ID_INDEX_OPERATION);
  }
  // Both conditions are needed: a cleared request alone also holds before a build has started, and
  // BUILD_NOT_RUN is the result of a state where no build has run.
  bool WaitForBuild() {
    return lv::test::PumpUntil(
        [this] { return m_State.m_BuildCtl.m_Request.load() == 0 && m_State.m_BuildResult.load() != BUILD_NOT_RUN; },
        "the build to end", kBuildTimeout);
  }

  CProgramState m_State;
  CLumenvale_searchDlg* m_Window = nullptr;
  bool m_Started = false;
  bool m_Destroyed = false;
};

// File numbers of a word in the open index.
std::vector<int32_t> FilesWithWord(CIndexerState& index, std::u16string_view word) {
  // Collects the file numbers that the open index records for the key, so the size of the result
  // is the count of files holding the word.
  std::vector<int32_t> files;
  LookupKeyFiles(index, word, files);
  return files;
}

// Builds the index of `docs` in the current program folder as the headless
// engine would, so that a window starts on an existing index.
void BuildIndexOf(const std::string& docs) {
  // The index is opened read-write in the current program folder, which is the test's temporary
  // one, and the build runs to its end on this thread. The ASSERT macros return only from this
  // helper, so a failure here ends the helper, not the calling test.
  auto index = std::make_unique<CIndexerState>();
  auto workers = std::make_unique<CFoundationState>();
  ASSERT_EQ(OpenIndex(*workers, *index, kIndexOpenReadWrite), INDEX_OPEN_OK);
  index->m_IndexFolder = lv::Utf8ToUtf16(docs);
  workers->m_BuildCtl.m_Stop = 0;
  ASSERT_EQ(RunIndexBuild(*workers, *index, CSettings()), BUILD_DONE);
  workers.reset();
}

// Keeps the message texts in the order the boxes were shown, so a test can compare the whole
// sequence at once.
std::vector<std::u16string> BoxTexts(const lv::test::CRecordingMessageBox& boxes) {
  std::vector<std::u16string> texts;
  for (const auto& box : boxes.Shown()) texts.push_back(box.m_Text);
  return texts;
}

class IndexOperationTest : public ::testing::Test {
 protected:
  // Every test starts and ends with NoteSettingsFileAtStart(true). The first-run tests call it
  // with false at their start.
  void SetUp() override { NoteSettingsFileAtStart(true); }
  void TearDown() override { NoteSettingsFileAtStart(true); }

  CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
};

// The wizard steps through welcome, location, converters and folder. The folder page gets the
// document folder with a leading blank and a trailing slash.
TEST_F(IndexOperationTest, FirstRunLeadsThroughTheWizardBuildsTheChosenFolderAndOpensTheIndex) {
  NoteSettingsFileAtStart(false);
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 12);
  CPageScript wizard({
      CPageScript::Click(wxID_OK),                     // welcome: 次へ
      CPageScript::Click(wxID_OK),                     // location: 次へ
      CPageScript::Click(IDC_WIZARD_CONVERTERS_NEXT),  // converters: 次へ
      [&docs](CWizardPage& page, int32_t) {
        auto& folderPage = dynamic_cast<CLumenvale3Setting&>(page);
        // The test expects m_IndexFolder to be the bare folder. The blank and the trailing slash
        // typed here must not reach the recorded folder.
        folderPage.m_FolderEdit->SetValue(lv::ToWx(u" " + lv::Utf8ToUtf16(docs) + u"/ "));
        lv::test::ClickControl(page, wxID_OK);  // 開始
      },
  });
  CWindowUnderTest window;
  CProgressDialogCloser progress(window.m_State);
  ASSERT_TRUE(window.m_Started);
  // The build has ended once the one progress dialog has been shown and the build worker's request
  // is cleared again.
  ASSERT_TRUE(lv::test::PumpUntil([&] { return progress.m_Shown == 1 && window.m_State.m_BuildCtl.m_Request == 0; },
                                  "the first build", kBuildTimeout));
  EXPECT_EQ(wizard.Shown(), (std::vector<int32_t>{IDXOP_WELCOME, IDXOP_LOCATION, IDXOP_CONVERTERS, IDXOP_FOLDER}));
  EXPECT_EQ(progress.m_Headline, u"インデックスファイルの更新が完了しました。");
  CProgramState& state = window.m_State;
  EXPECT_EQ(state.m_BuildResult.load(), BUILD_DONE);
  EXPECT_EQ(state.m_IndexOpenMode.load(), static_cast<int32_t>(kIndexOpenReadWrite));
  EXPECT_EQ(state.m_IndexFolder, lv::Utf8ToUtf16(docs));
  EXPECT_EQ(state.m_fileNameDB.GetIndexFolder(), lv::Utf8ToUtf16(docs));
  // f7.txt is the only one of the 12 files that holds uq7x.
  EXPECT_EQ(FilesWithWord(state, u"UQ7X").size(), 1u);
  // The build started: closing keeps the index.
  EXPECT_EQ(state.m_DeleteIndexOnExit.load(), 0);
  EXPECT_TRUE(m_Boxes.Shown().empty()) << lv::Utf16ToUtf8(BoxTexts(m_Boxes).front());
  window.Close();
  // The index stays in the program folder after the close, because a build was started.
  EXPECT_TRUE(fs::is_directory(m_Folder / "_lv_index"));
}

// With -initC and a folder, the window builds without the wizard and closes itself. The test only
// checks that the close comes after the build has ended.
TEST_F(IndexOperationTest, InitCBuildsAndClosesTheProgramOnlyOnceTheBuildHasEnded) {
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 5);
  CWindowUnderTest window({u"-initC", lv::Utf8ToUtf16(docs)});
  int dialogs = 0;
  // The user closes the progress dialog while the build runs: the program
  // still waits for the build before it closes.
  SetBuildProgressDialogHook([&dialogs](CLumenvale4Setting& dialog) {
    ++dialogs;
    lv::test::ClickControl(dialog, wxID_OK);
  });
  ASSERT_TRUE(window.m_Started);
  EXPECT_TRUE(window.WaitUntilClosed());
  SetBuildProgressDialogHook({});
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(window.m_State.m_BuildResult.load(), BUILD_DONE);
  EXPECT_TRUE(m_Boxes.Shown().empty());
  auto index = std::make_unique<CIndexerState>();
  CFoundationState workers;
  // The window is gone by now, so the index is opened again read-only to check what the build
  // wrote.
  ASSERT_EQ(OpenIndex(workers, *index, kIndexOpenReadOnly), INDEX_OPEN_OK);
  EXPECT_EQ(FilesWithWord(*index, u"UQ3X").size(), 1u);
}

// Each case gives the page the operation starts on, the script of answers and the pages expected
// in order. In "back and forth", Escape on the location page leaves the wizard after six pages.
TEST_F(IndexOperationTest, WizardPagesFollowTheirResultsUntilTheWizardIsLeft) {
  struct CCase {
    const char* m_Name;
    int32_t m_Start;
    std::vector<CPageScript::CStep> m_Steps;
    std::vector<int32_t> m_Shown;
  };
  std::vector<CCase> cases;
  cases.push_back({"back and forth",
                   IDXOP_WELCOME,
                   {CPageScript::Click(wxID_OK), CPageScript::Click(wxID_OK),
                    CPageScript::Click(IDC_WIZARD_CONVERTERS_NEXT), CPageScript::Click(IDC_WIZARD_FOLDER_BACK),
                    CPageScript::Click(IDC_WIZARD_CONVERTERS_BACK), CPageScript::Escape()},
                   {IDXOP_WELCOME, IDXOP_LOCATION, IDXOP_CONVERTERS, IDXOP_FOLDER, IDXOP_CONVERTERS, IDXOP_LOCATION}});
  cases.push_back({"other settings and back to the folder",
                   IDXOP_FOLDER,
                   {CPageScript::Click(IDC_WIZARD_OTHER_SETTINGS), CPageScript::Click(IDC_WIZARD_OTHER_CANCEL),
                    CPageScript::Click(IDC_WIZARD_OTHER_SETTINGS), CPageScript::Escape()},
                   {IDXOP_FOLDER, IDXOP_OTHER_SETTINGS, IDXOP_FOLDER, IDXOP_OTHER_SETTINGS}});
  cases.push_back(
      {"quit from the location page", IDXOP_LOCATION, {CPageScript::Click(IDC_WIZARD_QUIT)}, {IDXOP_LOCATION}});
  for (CCase& test : cases) {
    SCOPED_TRACE(test.m_Name);
    lv::test::CRecordingMessageBox boxes;
    // Each case has a window and a message box recorder of its own, so no page or box carries over
    // into the next case.
    CWindowUnderTest window({u"-ignored"});
    CPageScript wizard(std::move(test.m_Steps));
    window.Run(test.m_Start);
    // Leaving the wizard closes the program.
    EXPECT_TRUE(window.WaitUntilClosed());
    EXPECT_EQ(wizard.Shown(), test.m_Shown);
    // Done checks that every scripted step was used, so a page that was missing from the run fails
    // the case.
    EXPECT_TRUE(wizard.Done());
  }
}

// A folder is already recorded, and the folder page is expected only after the queued call has
// run. The window's event loop keeps turning while the operation waits for the page.
TEST_F(IndexOperationTest, FolderPageWithAFolderChosenWaitsWithoutBlockingTheWindow) {
  CWindowUnderTest window({u"-ignored"});
  window.m_State.m_IndexFolder = m_Folder.Path16();
  CPageScript wizard({CPageScript::Escape()});
  window.Run(IDXOP_FOLDER);
  // The window keeps handling its events while it waits for the page.
  bool handled = false;
  window.m_Window->CallAfter([&handled] { handled = true; });
  ASSERT_TRUE(lv::test::PumpUntil([&] { return handled; }, "a queued call during the pause"));
  EXPECT_TRUE(wizard.Shown().empty());
  EXPECT_TRUE(window.WaitUntilClosed());
  EXPECT_EQ(wizard.Shown(), std::vector<int32_t>{IDXOP_FOLDER});
}

// On a true first run the settings file was saved with a history entry. Leaving the wizard removes
// the file and empties that entry in memory.
TEST_F(IndexOperationTest, LeavingTheWizardOnATrueFirstRunDeletesTheSettingsFile) {
  NoteSettingsFileAtStart(false);
  const CSettingsFile settingsFile;
  CSettings written;
  written.m_KeyHistory[0] = u"kept?";
  ASSERT_TRUE(settingsFile.Save(written));
  CWindowUnderTest window({u"-ignored"});
  window.m_State.m_KeyHistory[0] = u"kept?";
  CPageScript wizard({CPageScript::Escape()});
  window.Run(IDXOP_WELCOME);
  EXPECT_TRUE(window.WaitUntilClosed());
  EXPECT_FALSE(fs::exists(lv::Utf16ToUtf8(settingsFile.Path())));
  EXPECT_EQ(window.m_State.m_KeyHistory[0], u"");
}

// After 新規 is answered yes and the welcome page is left, the settings on disk and in memory keep
// the user's history entry.
TEST_F(IndexOperationTest, LeavingTheWizardAfterNewKeepsTheSettingsFile) {
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 3);
  BuildIndexOf(docs);
  const CSettingsFile settingsFile;
  CSettings written;
  written.m_KeyHistory[0] = u"history entry";
  ASSERT_TRUE(settingsFile.Save(written));

  CWindowUnderTest window;
  ASSERT_TRUE(window.m_Started);
  window.m_State.m_KeyHistory[0] = u"history entry";
  CPageScript wizard({CPageScript::Escape()});
  m_Boxes.ScriptAnswer(lv::IDYES);
  window.m_Window->PostCommand(ID_FILE_NEW);
  EXPECT_TRUE(window.WaitUntilClosed());
  EXPECT_EQ(wizard.Shown(), std::vector<int32_t>{IDXOP_WELCOME});
  EXPECT_EQ(BoxTexts(m_Boxes), std::vector<std::u16string>{kNewIndexQuestion});
  // The settings file and the settings in memory are the user's still.
  EXPECT_TRUE(fs::exists(lv::Utf16ToUtf8(settingsFile.Path())));
  EXPECT_EQ(window.m_State.m_KeyHistory[0], u"history entry");
  CSettings reloaded;
  settingsFile.Load(reloaded, SETTINGS_LOAD_FULL);
  EXPECT_EQ(reloaded.m_KeyHistory[0], u"history entry");
  // 新規 deleted the old index; nothing was built, so the close removed it.
  EXPECT_FALSE(fs::exists(m_Folder / "_lv_index"));
}

// The update runs over the recorded folder, which now holds docs/more too. uq1x then lies in both
// docs/f1.txt and docs/more/f1.txt, so UQ1X counts 2 files.
TEST_F(IndexOperationTest, UpdateRebuildsTheRecordedFolderAndRefusesWhenItIsGone) {
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 3);
  BuildIndexOf(docs);
  CWindowUnderTest window;
  ASSERT_TRUE(window.m_Started);
  CProgressDialogCloser progress(window.m_State);
  WriteDocuments(docs + "/more", 2);
  // 更新 from the menu asks with the recorded folder, then builds it.
  m_Boxes.ScriptAnswer(lv::IDYES);
  window.m_Window->PostCommand(ID_FILE_UPDATE);
  ASSERT_TRUE(
      lv::test::PumpUntil([&] { return progress.m_Shown == 1; }, "the update's progress dialog", kBuildTimeout));
  ASSERT_TRUE(window.WaitForBuild());
  EXPECT_EQ(BoxTexts(m_Boxes), std::vector<std::u16string>{lv::FormatText(kUpdateQuestion, lv::Utf8ToUtf16(docs))});
  EXPECT_EQ(FilesWithWord(window.m_State, u"UQ1X").size(), 2u);

  // The folder is gone: neither the menu nor -renew's operation walks anything.
  fs::remove_all(docs);
  const std::u16string refusal = lv::FormatText(kUpdateFolderMissingMessage, lv::Utf8ToUtf16(docs));
  const int32_t buildsBefore = progress.m_Shown;
  window.m_Window->PostCommand(ID_FILE_UPDATE);
  window.Run(IDXOP_UPDATE);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Boxes.Shown().size() == 3; }, "both refusals"));
  // The extra pause lets a late progress dialog show up, which the check on m_Shown would then
  // catch.
  lv::test::PumpFor(150ms);
  EXPECT_EQ(BoxTexts(m_Boxes)[1], refusal);
  EXPECT_EQ(BoxTexts(m_Boxes)[2], refusal);
  EXPECT_EQ(progress.m_Shown, buildsBefore);
  EXPECT_EQ(window.m_State.m_BuildCtl.m_Request.load(), 0);
}

// The overview and the index state browser read the index while they are
// open: an update that waited for a busy worker comes due again and again
// inside their modal loop, and runs only once the view has closed.
TEST_F(IndexOperationTest, OperationDueWhileAnIndexViewIsOpen_RunsOnlyOnceTheViewHasClosed) {
  // Each of the three index views is opened while an update waits. int{...} gives the list one
  // element type.
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 3);
  BuildIndexOf(docs);
  CWindowUnderTest window;
  ASSERT_TRUE(window.m_Started);
  CProgressDialogCloser progress(window.m_State);
  CProgramState& state = window.m_State;
  for (const int view : {int{ID_VIEW_INDEX_OVERVIEW}, int{ID_VIEW_INDEX_FILES}, int{ID_VIEW_INDEX_KEYS}}) {
    SCOPED_TRACE(view);
    const int buildsBefore = progress.m_Shown;
    // A listing that cannot start yet keeps the update waiting.
    std::optional<CPriorityLock> busyListing(std::in_place, &state.m_DisplayCtl.m_Lock);
    state.m_DisplayCtl.m_Request.store(1);
    window.Run(IDXOP_UPDATE);
    lv::test::PumpFor(150ms);
    bool viewClosed = false;
    // Inside the view's modal loop the lock is released, the listing finishes, and 400 ms pass.
    // Through all of this the update must stay due and unstarted until the view is closed.
    lv::test::CDialogScript script([&](wxDialog& dialog) {
      busyListing.reset();
      EXPECT_TRUE(lv::test::PumpUntil([&] { return state.m_DisplayCtl.m_Request.load() == 0; }, "the listing"));
      lv::test::PumpFor(400ms);
      EXPECT_EQ(state.m_IndexOperation.load(), IDXOP_UPDATE);
      EXPECT_EQ(state.m_BuildCtl.m_Request.load(), 0);
      EXPECT_EQ(progress.m_Shown, buildsBefore);
      dialog.Close();
      viewClosed = true;
    });
    window.m_Window->PostCommand(view);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return viewClosed; }, "the view"));
    EXPECT_EQ(script.m_Shown.size(), 1u);
    // One more progress dialog means the update ran once the view was closed.
    ASSERT_TRUE(lv::test::PumpUntil([&] { return progress.m_Shown == buildsBefore + 1; },
                                    "the update's progress dialog", kBuildTimeout));
    ASSERT_TRUE(window.WaitForBuild());
  }
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

// Rebuilding a folder that does not exist shows the folder refusal. With m_ExitAfterBuild set, the
// program closes without running a build, and the result stays BUILD_NOT_RUN.
TEST_F(IndexOperationTest, RebuildOfAMissingFolderIsRefusedAndAnInitCProgramCloses) {
  CWindowUnderTest window({u"-ignored"});
  window.m_State.m_ExitAfterBuild.store(1);
  window.m_State.m_IndexFolder = m_Folder.Path16() + u"/missing";
  window.Run(IDXOP_REBUILD);
  EXPECT_TRUE(window.WaitUntilClosed());
  EXPECT_EQ(BoxTexts(m_Boxes), std::vector<std::u16string>{IndexFolderRefusal(m_Folder.Path16() + u"/missing")});
  EXPECT_EQ(window.m_State.m_BuildResult.load(), BUILD_NOT_RUN);
}

TEST_F(IndexOperationTest, DeleteFromTheMenuRemovesTheIndexAndClosesTheProgram) {
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 2);
  BuildIndexOf(docs);
  // The cache folder is made here so the test can show that deleting removes it along with the
  // index.
  fs::create_directories(m_Folder / "_lv_cache");
  CWindowUnderTest window;
  ASSERT_TRUE(window.m_Started);
  m_Boxes.ScriptAnswer(lv::IDYES);
  window.m_Window->PostCommand(ID_FILE_DELETE);
  EXPECT_TRUE(window.WaitUntilClosed());
  EXPECT_EQ(BoxTexts(m_Boxes), std::vector<std::u16string>{kDeleteIndexQuestion});
  EXPECT_FALSE(fs::exists(m_Folder / "_lv_index"));
  EXPECT_FALSE(fs::exists(m_Folder / "_lv_cache"));
}

TEST_F(IndexOperationTest, BuildStatusWithoutABuildSaysSo) {
  CWindowUnderTest window({u"-ignored"});
  window.m_Window->PostCommand(ID_VIEW_BUILD_PROGRESS);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !m_Boxes.Shown().empty(); }, "the message"));
  EXPECT_EQ(BoxTexts(m_Boxes), std::vector<std::u16string>{kNoBuildRunningMessage});
}

// Another lock holder owns the lock file, so this window opens the index read-only.
TEST_F(IndexOperationTest, InstanceWithoutTheLockFileRefusesEveryOperationThatWritesOrDeletes) {
  const std::string docs = m_Folder / "docs";
  WriteDocuments(docs, 2);
  BuildIndexOf(docs);
  const CSettingsFile settingsFile;
  CSettings defaults;
  ASSERT_TRUE(settingsFile.Save(defaults));
  lv::CLockFile otherInstance;
  ASSERT_TRUE(otherInstance.Acquire(lv::ProgramPath(lv::kLockFileName)));
  CWindowUnderTest window;
  ASSERT_TRUE(window.m_Started);
  EXPECT_EQ(window.m_State.m_IndexOpenMode.load(), static_cast<int32_t>(kIndexOpenReadOnly));
  // Any page would fail the test: none may be shown.
  CPageScript wizard({});
  // Counts the boxes expected so far, so each wait sees exactly one new refusal for each operation
  // or command.
  size_t expected = 0;
  for (int32_t operation = IDXOP_WELCOME; operation <= IDXOP_DELETE; ++operation) {
    if (operation == IDXOP_END) continue;
    SCOPED_TRACE(operation);
    window.Run(operation);
    ++expected;
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Boxes.Shown().size() == expected; }, "the refusal"));
    EXPECT_EQ(m_Boxes.Shown().back().m_Text, kLockedOperationMessage);
  }
  for (int command : {int{ID_FILE_NEW}, int{ID_FILE_UPDATE}, int{ID_FILE_DELETE}, int{IDC_START_WIZARD}}) {
    SCOPED_TRACE(command);
    window.m_Window->PostCommand(command);
    ++expected;
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Boxes.Shown().size() == expected; }, "the refusal"));
    EXPECT_EQ(m_Boxes.Shown().back().m_Text, kLockedOperationMessage);
  }
  // The pause lets any late effect of the refused operations appear before the window, the wizard
  // and the build request are checked.
  lv::test::PumpFor(300ms);
  EXPECT_FALSE(window.m_Destroyed);
  EXPECT_TRUE(wizard.Shown().empty());
  EXPECT_EQ(window.m_State.m_BuildCtl.m_Request.load(), 0);
  window.Close();
  // The writer's index and settings are untouched, also by the close.
  EXPECT_TRUE(fs::is_directory(m_Folder / "_lv_index/m_WordDB_Word"));
  EXPECT_TRUE(fs::exists(lv::Utf16ToUtf8(settingsFile.Path())));
}

// The file list records the covered folder in 2,045 units: a longer one
// would come back cut short, and 更新 or -renew would build another folder.
TEST(IndexFolderCheck, FolderLongerThanTheFileListRecords_IsRefusedWithItsMessage) {
  // Components of "/" and 150 d's are added until the path is within 200 units of the limit. A
  // last component of e's then fills it to exactly the limit. For example, at 1900 units the last
  // part gets 2045 - 1900 - 1 = 144 e's, giving 2045 units.
  CTempProgramFolder program;
  std::u16string folder = program.Path16();
  while (folder.size() < CFileNameDB::kFolderTextMaxUnits - 200) folder += u"/" + std::u16string(150, u'd');
  const std::u16string last = std::u16string(CFileNameDB::kFolderTextMaxUnits - folder.size() - 1, u'e');
  const std::u16string longest = folder + u"/" + last;
  const std::u16string tooLong = longest + u"x";
  ASSERT_EQ(longest.size(), CFileNameDB::kFolderTextMaxUnits);
  fs::create_directories(lv::Utf16ToUtf8(longest));
  fs::create_directories(lv::Utf16ToUtf8(tooLong));
  struct CCase {
    std::u16string m_Folder;
    EIndexFolderCheck m_Check;
  };
  const CCase cases[] = {
      {longest, INDEX_FOLDER_OK},
      {longest + u"/", INDEX_FOLDER_OK},
      {tooLong, INDEX_FOLDER_TOO_LONG},
  };
  for (const CCase& item : cases) EXPECT_EQ(CheckIndexFolder(item.m_Folder), item.m_Check) << item.m_Folder.size();
  // The refusal names the limit, 2045, and the folder. A folder within the limit gets an empty
  // refusal.
  EXPECT_EQ(IndexFolderRefusal(tooLong), lv::FormatText(kIndexFolderTooLongMessage, 2045, tooLong));
  EXPECT_TRUE(IndexFolderRefusal(longest).empty());
}

TEST(IndexWorkers, EveryWorkerWithARequestPendingHoldsTheDispatcherBack) {
  CFoundationState workers;
  // The slot threads are created first, so every slot has a worker whose request can be set.
  for (auto& slot : workers.m_pSlotThread) slot = std::make_unique<CIndexSlotThread>();
  EXPECT_FALSE(AnyIndexWorkerBusy(workers));
  std::vector<CWorkerThread*> held = {&workers.m_SearchCtl, &workers.m_DisplayCtl, &workers.m_BuildCtl,
                                      &workers.m_IndexViewCtl};
  for (auto& slot : workers.m_pSlotThread) held.push_back(slot.get());
  for (CWorkerControl& merge : workers.m_MergeCtl) held.push_back(&merge);
  // Each worker's request is set alone and cleared again, so each check proves that this one
  // worker by itself makes the dispatcher wait.
  for (CWorkerThread* worker : held) {
    worker->m_Request = 1;
    EXPECT_TRUE(AnyIndexWorkerBusy(workers));
    worker->m_Request = 0;
  }
  // The hit-marking and idle workers keep no index work.
  workers.m_MarkCtl.m_Request = 1;
  workers.m_IdleCtl.m_Request = 1;
  EXPECT_FALSE(AnyIndexWorkerBusy(workers));
}

}  // namespace
