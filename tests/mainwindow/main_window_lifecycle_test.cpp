/*
 * Starts the main window on a fresh program state and checks what its start-up and close loop
 * leave behind: the lock file, the wizard pages shown, worker threads, the index folder and the
 * message boxes raised. StartWindow and CloseAndWait wrap the common start and close steps, and
 * PumpUntil runs the event loop until a condition holds or a time limit passes.
 * CRecordingMessageBox records each box and returns scripted answers, so yes/no prompts can be
 * driven without a user.
 */
#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <filesystem>

#include "mainwindow/control_ids.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_state.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/ui/wx_text.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

namespace fs = std::filesystem;

// Opens a main window on `state`, runs its start-up with `arguments`, and
// returns it shown.
CLumenvale_searchDlg* StartWindow(CProgramState& state, const std::vector<std::u16string>& arguments, bool* started) {
  auto* window = new CLumenvale_searchDlg(state);
  window->Show();
  *started = window->OnInitDialog(arguments);
  return window;
}

// Closes the window through its close loop and waits until it is gone.
void CloseAndWait(CLumenvale_searchDlg* window, bool* destroyed) {
  // Binding before Close ensures the destroy event cannot fire before the handler exists.
  window->Bind(wxEVT_DESTROY, [destroyed](wxWindowDestroyEvent&) { *destroyed = true; });
  window->Close();
  lv::test::PumpUntil([&] { return *destroyed; }, "the main window to close", std::chrono::seconds(20));
}

TEST(MainWindowLifecycle, FirstRunWithoutIndexLeavesEverythingAsItWasAndJoinsEveryThread) {
  lv::test::CTempProgramFolder folder;
  lv::test::CRecordingMessageBox boxes;
  // The wizard starts; leaving it at once closes the program.
  lv::test::CPageScript wizard({lv::test::CPageScript::Escape()});
  CProgramState state;
  // Starting from false means the expectation below proves OnInitDialog returned true.
  bool started = false;
  CLumenvale_searchDlg* window = StartWindow(state, {}, &started);
  EXPECT_TRUE(started);
  EXPECT_TRUE(window->HoldsLockFile());
  bool destroyed = false;
  // Close is never called here; the window must close by itself once the wizard is escaped.
  window->Bind(wxEVT_DESTROY, [&destroyed](wxWindowDestroyEvent&) { destroyed = true; });
  lv::test::PumpUntil([&] { return destroyed; }, "the main window to close", std::chrono::seconds(20));
  EXPECT_EQ(wizard.Shown(), std::vector<int32_t>{IDXOP_WELCOME});
  EXPECT_EQ(state.m_IndexOpenMode.load(), -1);
  EXPECT_TRUE(state.HaveAllWorkersEnded());
  EXPECT_FALSE(fs::exists(folder / "_lv_index"));
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(MainWindowLifecycle, SecondInstanceWithOptionsIsRefusedAndCloses) {
  lv::test::CTempProgramFolder folder;
  lv::test::CRecordingMessageBox boxes;
  lv::CLockFile other;
  // Holding the lock from another CLockFile makes this window the second instance, so start-up
  // with -init is refused.
  ASSERT_TRUE(other.Acquire(lv::ProgramPath(lv::kLockFileName)));
  fs::create_directories(folder / "docs");
  CProgramState state;
  // Starting from true means the expectation below proves OnInitDialog returned false.
  bool started = true;
  CLumenvale_searchDlg* window = StartWindow(state, {u"-init", folder.Path16() + u"/docs"}, &started);
  EXPECT_FALSE(started);
  EXPECT_FALSE(window->HoldsLockFile());
  EXPECT_EQ(state.m_IndexOpenMode.load(), -1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"ファイルがロックされています。起動オプション-init/-renewは使用できません。");
  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent&) { destroyed = true; });
  // The refused window closes on its own without a Close call.
  EXPECT_TRUE(lv::test::PumpUntil([&] { return destroyed; }, "the refused window to close"));
}

TEST(MainWindowLifecycle, ClosingDuringABuildAsksAndNoKeepsTheWindowOpen) {
  lv::test::CTempProgramFolder folder;
  lv::test::CRecordingMessageBox boxes;
  CProgramState state;
  // No workers run here, so the build's flags stay as the test sets them: a
  // build is running and not being stopped.
  auto* window = new CLumenvale_searchDlg(state);
  window->Show();
  // Setting both flags after Show, with no workers running, makes the close handler see a build in
  // progress that is not being stopped.
  state.m_BuildCtl.m_Stop.store(0);
  state.m_BuildCtl.m_Request.store(1);
  boxes.ScriptAnswer(lv::IDNO);
  window->Close();
  // A fixed pump gives the close handler time to raise the prompt and act on the scripted no.
  lv::test::PumpFor(std::chrono::milliseconds(100));
  EXPECT_FALSE(window->IsClosing());
  EXPECT_EQ(state.m_DeleteIndexOnExit.load(), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text,
            u"インデックスファイル作成中は中断できません。インデックスを削除して強制終了しますか？");
  // Masking with 0xF keeps only the low four style bits, so other style flags cannot change the
  // comparison.
  EXPECT_EQ(boxes.Shown()[0].m_Style & 0xF, static_cast<unsigned>(lv::MB_YESNO));
  // Yes closes and marks the index for deletion.
  boxes.ScriptAnswer(lv::IDYES);
  bool destroyed = false;
  CloseAndWait(window, &destroyed);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(state.m_DeleteIndexOnExit.load(), 1);
  state.m_BuildCtl.m_Request.store(0);
}

}  // namespace
