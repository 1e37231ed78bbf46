// The build progress dialog on a program state whose build numbers the test
// sets by hand: what each refresh shows, the end of the refreshes at the
// finished build, the self-close of a -initC build, and that closing the
// dialog leaves the build running.
#include "mainwindow/build_progress_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <ctime>
#include <memory>

#include "foundation/foundation_state.h"
#include "foundation/status_texts.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/ui/ui_test.h"

namespace {

using lv::FromWx;

std::string U8(const std::u16string& text) { return lv::Utf16ToUtf8(text); }

// An open, empty index with a build in its word step: slot 0 reads file 3
// of 0..10, slot 1 is idle.
class BuildProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OpenIndex(m_Workers, *m_State, kIndexOpenReadWrite), INDEX_OPEN_OK);
    m_Workers.m_BuildCtl.m_Stop = 0;
    m_Workers.m_BuildCtl.m_Request = 1;
    const int64_t now = time(nullptr);
    m_State->m_StartTime[ACT_BUILD_LIST_FILES] = now - 20;
    m_State->m_StartTime[ACT_BUILD_WORDS] = now - 5;
    m_Workers.m_Activity = ACT_BUILD_WORDS;
    m_State->m_BuildTotal = 10;
    m_State->m_SlotStart[0] = 0;
    m_State->m_SlotNext[0] = 4;
    m_State->m_SlotDone[0] = 3;
    m_State->m_SlotEnd[0] = 10;
    m_State->m_Doc[0].m_StateCode = DOCSTATE_SPLITTING_WORDS;
    m_State->m_Doc[0].m_Index = 7;
    m_State->m_Doc[0].m_Count = 9;
    m_State->m_Doc[0].SetPath(u"/data/docs/report.txt");
    m_State->SetBuildText(u"/data/docs/report.txt");
    m_State->m_IndexFolder = u"/data/docs";
  }
  void TearDown() override { m_Workers.m_BuildCtl.m_Request = 0; }

  lv::test::CTempProgramFolder m_Folder;
  lv::test::CRecordingMessageBox m_Boxes;
  std::unique_ptr<CIndexerState> m_State = std::make_unique<CIndexerState>();
  CFoundationState m_Workers;
};

TEST_F(BuildProgressDialogTest, RefreshShowsTheStepProgressEachBusySlotAndTheStepTimes) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  dialog->Show();
  // Before the first refresh the lines hold their template texts.
  EXPECT_EQ(FromWx(dialog->m_ProgressLine->GetLabel()), u"読み取り中．．．");
  dialog->OnRefresh();
  EXPECT_EQ(FromWx(dialog->m_FolderLine->GetLabel()), u"/data/docs");
  EXPECT_EQ(
      FromWx(dialog->m_ProgressLine->GetLabel()).rfind(u"【ステップ２／６】単語の抽出...   3 / 10 （ 30.0%）残り:", 0),
      0u)
      << U8(FromWx(dialog->m_ProgressLine->GetLabel()));
  const std::u16string detail = FromWx(dialog->m_Detail->GetValue());
  EXPECT_NE(detail.find(u"(00) FileNo        4/      10 S:00000000 7 / 9 単語に分解中..\n     /data/docs/report.txt\n"),
            std::u16string::npos)
      << U8(detail);
  EXPECT_EQ(detail.find(u"(01)"), std::u16string::npos);
  // The current path as a tree, one folder a line.
  EXPECT_NE(detail.find(u"\n/data/\n docs/\n  report.txt"), std::u16string::npos) << U8(detail);
  EXPECT_EQ(FromWx(dialog->m_StepTimes->GetLabel()).rfind(u"ファイル一覧作成.........", 0), 0u);
  EXPECT_TRUE(dialog->IsRefreshing());
  dialog->Destroy();
}

// Whatever the dialog's size, the detail box keeps the labels' margin off
// the right edge, 閉じる ends where the box ends and holds its caption, and
// the folder line cut for the width shows itself whole in its tool tip.
TEST_F(BuildProgressDialogTest, AtAnySize_CloseEndsWhereTheDetailBoxEnds_OffTheRightEdge) {
  m_State->m_IndexFolder = u"/data/" + std::u16string(200, u'x');
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  dialog->Show();
  dialog->OnRefresh();
  for (const wxSize size : {wxSize(680, 640), wxSize(640, 480), wxSize(900, 420)}) {
    dialog->SetClientSize(size);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return dialog->GetClientSize() == size; }, "the dialog's size"));
    const wxRect detail = dialog->m_Detail->GetRect();
    const wxRect close = dialog->m_CloseButton->GetRect();
    EXPECT_EQ(close.GetRight(), detail.GetRight()) << size.GetWidth();
    EXPECT_EQ(size.GetWidth() - detail.GetRight() - 1, dialog->m_Headline->GetPosition().x) << size.GetWidth();
    EXPECT_GE(close.GetWidth(), dialog->m_CloseButton->GetBestSize().GetWidth());
    EXPECT_GT(close.GetTop(), detail.GetBottom());
    EXPECT_LE(close.GetBottom(), size.GetHeight());
  }
  EXPECT_EQ(FromWx(dialog->m_FolderLine->GetToolTipText()), m_State->m_IndexFolder);
  dialog->Destroy();
}

TEST_F(BuildProgressDialogTest, FinishedBuildShowsTheSummaryOnceAndStopsRefreshing) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  dialog->Show();
  m_Workers.m_Activity = ACT_BUILD_DONE;
  m_State->m_StartTime[ACT_BUILD_DONE] = time(nullptr);
  dialog->OnRefresh();
  EXPECT_FALSE(dialog->IsRefreshing());
  EXPECT_EQ(FromWx(dialog->m_Headline->GetLabel()), u"インデックスファイルの更新が完了しました。");
  EXPECT_EQ(FromWx(dialog->m_DetailLabel->GetLabel()), u"概要      ：");
  EXPECT_EQ(FromWx(dialog->m_Detail->GetValue()).rfind(u"■■■■■ファイル情報■■■■■\n・追加　\n", 0), 0u);
  EXPECT_TRUE(dialog->IsShown());
  dialog->Destroy();
}

TEST_F(BuildProgressDialogTest, UnknownActivityCodesShowNoProgressText) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  dialog->Show();
  for (int32_t activity : {-7, 0, 2, 23, 26, 28, 30, 32, 1000}) {
    SCOPED_TRACE(activity);
    m_Workers.m_Activity = activity;
    dialog->OnRefresh();
    const std::u16string line = FromWx(dialog->m_ProgressLine->GetLabel());
    if (activity == ACT_BUILD_MERGE1_END) {
      // No text of its own: the line starts with the blank before the levels.
      EXPECT_EQ(line.rfind(u" ", 0), 0u) << U8(line);
    } else {
      EXPECT_EQ(line, u"");
    }
  }
  dialog->Destroy();
}

// Destroy only schedules the deletion: a refresh between the two would read a
// state its owner may already have freed.
TEST_F(BuildProgressDialogTest, DestroyedDialogRefreshesNoMore) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  dialog->Show();
  ASSERT_TRUE(dialog->IsRefreshing());
  dialog->Destroy();
  EXPECT_FALSE(dialog->IsRefreshing());
}

TEST_F(BuildProgressDialogTest, ClosingTheDialogLeavesTheBuildRunning) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, false);
  int result = 0;
  dialog->CallAfter([dialog] {
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(dialog->m_CloseButton);
    dialog->m_CloseButton->ProcessWindowEvent(click);
  });
  result = dialog->ShowModal();
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(m_Workers.m_BuildCtl.m_Stop.load(), 0);
  EXPECT_EQ(m_Workers.m_BuildCtl.m_Request.load(), 1);
  dialog->Destroy();
}

TEST_F(BuildProgressDialogTest, DialogOfAnInitCBuildClosesItselfAfterShowingTheFinishedBuild) {
  auto* dialog = new CLumenvale4Setting(nullptr, m_Workers, *m_State, true);
  // Still building: the refreshes go on and the dialog stays.
  dialog->CallAfter([this, dialog] {
    lv::test::PumpFor(std::chrono::milliseconds(450));
    EXPECT_TRUE(dialog->IsShown());
    m_Workers.m_Activity = ACT_BUILD_DONE;
  });
  // Never wait for ever: a dialog that does not close ends with a code of its own.
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [dialog](wxTimerEvent&) { dialog->EndModal(wxID_ABORT); });
  guard.StartOnce(10000);
  EXPECT_EQ(dialog->ShowModal(), wxID_OK);
  guard.Stop();
  EXPECT_EQ(FromWx(dialog->m_Headline->GetLabel()), u"インデックスファイルの更新が完了しました。");
  dialog->Destroy();
}

}  // namespace
