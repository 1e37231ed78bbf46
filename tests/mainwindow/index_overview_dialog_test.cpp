// The index overview under Xvfb over a small file list and a stand-in word
// store of 12,000,000 keys: the first page holds 10,000,000 keys and a drag
// of the page bar shows the rest from 10000001; a key beyond a count that
// shrank while the dialog is open shows only its place in the queue; a slow
// key cell makes the key list show "-" until its pause ends and the list is
// drawn again; column clicks explain where to sort; the texts of the
// folder, settings, counts and resources; and the menu command refused
// while a build is requested.
#include "mainwindow/index_overview_dialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <memory>

#include "foundation/settings.h"
#include "foundation/worker_control.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/index_overview.h"
#include "mainwindow/model/page_scroll.h"
#include "mainwindow/page_scroll_bar.h"
#include "mainwindow/program_state.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "tests/mainwindow/model/model_test_support.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/ui/ui_test.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;

// A word store of `m_Count` keys "key<n>", each in 3 files of which 2 are
// indexed; reading key `m_SlowKey` takes 4 seconds on the test's clock.
class CFakeKeys : public IOverviewKeys {
 public:
  int64_t GetKeyCount() override { return m_Count; }
  bool ReadKey(int64_t number, COverviewKey& key) override {
    ++m_Reads;
    if (number < 0 || number >= m_Count) return false;
    if (number == m_SlowKey) m_Now += 4s;
    key.m_Word = u"key" + lv::Utf8ToUtf16(std::to_string(number));
    key.m_PostingCount = 3;
    key.m_IndexedFiles = 2;
    return true;
  }

  int64_t m_Count = 12000000;
  int64_t m_SlowKey = -1;
  int m_Reads = 0;
  std::chrono::steady_clock::time_point m_Now{1000h};
};

std::u16string Cell(wxListCtrl* list, long item, long column) { return FromWx(list->GetItemText(item, column)); }

class IndexOverviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lv::test::CFixtureFile file;
    file.m_Size = 1234;
    m_Index.AddFileAt(u"/docs/a.txt", file);
    m_Index.AddFileAt(u"/docs/b.txt", file);
    m_Index.InitViews();
    m_Settings.m_NonIndexDirStr = u"_lv_index;.git";
    m_Settings.m_TimeIndexFLG = 1;
    m_Settings.m_WordMakeTHREADMAX = 6;
    m_Settings.m_PeakWorkingSetSize = 321;
    m_Dialog = new CLumenvaleSetting(nullptr, m_Settings, m_Index.m_Files, m_Index.Columns(), m_Keys,
                                     [this] { return m_Keys.m_Now; });
    m_Dialog->Show();
    lv::test::PumpUntil([&] { return m_Dialog->IsShownOnScreen(); }, "dialog shown");
    lv::test::PumpFor(100ms);
  }
  void TearDown() override {
    m_Dialog->Destroy();
    lv::test::PumpFor(20ms);
  }

  lv::test::CIndexFixture m_Index;
  CSettings m_Settings;
  CFakeKeys m_Keys;
  lv::test::CRecordingMessageBox m_Boxes;
  CLumenvaleSetting* m_Dialog = nullptr;
};

TEST_F(IndexOverviewTest, TwelveMillionKeys_FirstPageHoldsTenMillion_DraggedBarShowsTheRestFrom10000001) {
  EXPECT_EQ(FromWx(m_Dialog->m_KeyCount->GetLabel()), u"登録数：12000000");
  EXPECT_EQ(m_Dialog->m_KeyList->GetItemCount(), 10000000);
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 0, 0), u"1");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 0, 1), u"key0");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 7, 2), u"4");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 7, 3), u"3");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 7, 4), u"2");

  // Hold the thumb and move the cursor into the bottom box, seven bar widths
  // to the left: steps of n x 10^7 reach the last key, and the cursor stays
  // below the thumb there.
  CPageScrollBar* bar = m_Dialog->m_PageScrollBar;
  const int width = bar->GetClientSize().GetWidth();
  const CPageScrollRect thumb = bar->GetModel().Thumb({0, 0, width, bar->GetClientSize().GetHeight()});
  const wxPoint centre((thumb.m_Left + thumb.m_Right) / 2, (thumb.m_Top + thumb.m_Bottom) / 2);
  wxUIActionSimulator simulator;
  const auto moveTo = [&](const wxPoint& point) {
    const wxPoint screen = bar->ClientToScreen(point);
    simulator.MouseMove(screen);
    lv::test::PumpUntil([&] { return wxGetMousePosition() == screen; }, "the cursor moved");
  };
  moveTo(centre);
  simulator.MouseDown();
  ASSERT_TRUE(lv::test::PumpUntil([&] { return bar->IsDragging(); }, "the thumb held"));
  moveTo(wxPoint(centre.x - 7 * width, bar->GetClientSize().GetHeight() - 4));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return bar->GetPageStart() == 10000000; }, "the last page"));
  simulator.MouseUp();
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !bar->IsDragging(); }, "the drag ended"));
  lv::test::SaveScreenshot(m_Dialog, "index_overview_last_page");

  EXPECT_EQ(m_Dialog->m_KeyList->GetItemCount(), 2000000);
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 0, 0), u"10000001");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 0, 1), u"key10000000");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 1999999, 0), u"12000000");
}

TEST_F(IndexOverviewTest, KeysBeyondAShrunkenCount_ShowOnlyTheirPlaceInTheQueue) {
  m_Keys.m_Count = 5;
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 4, 1), u"key4");
  const int readsBefore = m_Keys.m_Reads;
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 5, 0), u"1（処理待ち）");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 7, 0), u"3（処理待ち）");
  for (long column = 1; column < 5; ++column) EXPECT_EQ(Cell(m_Dialog->m_KeyList, 7, column), u"");
  EXPECT_EQ(m_Keys.m_Reads, readsBefore);
}

TEST_F(IndexOverviewTest, SlowKeyCell_DashUntilThePauseEnds_ThenTheListIsDrawnAgain) {
  m_Keys.m_SlowKey = 3;
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 3, 1), u"key3");
  ASSERT_TRUE(m_Dialog->m_PauseTimer.IsRunning());
  EXPECT_EQ(m_Dialog->m_PauseTimer.GetInterval(), 30000);
  m_Keys.m_SlowKey = -1;
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 4, 1), u"-");
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 4, 0), u"-");
  // The file list keeps its cells.
  EXPECT_NE(Cell(m_Dialog->m_FileList, 0, 2), u"-");

  // The timer fires when the 30 seconds are over.
  m_Keys.m_Now += 30s;
  wxTimerEvent fired(m_Dialog->m_PauseTimer);
  m_Dialog->ProcessWindowEvent(fired);
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 4, 1), u"key4");
}

TEST_F(IndexOverviewTest, ColumnClicksExplainWhereToSort) {
  for (wxListCtrl* list : {m_Dialog->m_FileList, m_Dialog->m_KeyList}) {
    wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
    click.SetEventObject(list);
    click.m_col = 1;
    list->ProcessWindowEvent(click);
  }
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].m_Text,
            u"この画面ではソートできません。\r\nソートを行う場合は、インデックス（ファイル）状態にて行ってください。");
  EXPECT_EQ(shown[1].m_Text,
            u"この画面ではソートできません。\r\nソートを行う場合は、インデックス（検索キー）状態にて行ってください。");
  for (const auto& box : shown) {
    EXPECT_EQ(box.m_Caption, u"lumenvale_search");
    EXPECT_EQ(box.m_Style, lv::MB_OK | lv::MB_ICONWARNING);
  }
  // Nothing was sorted: the rows keep their order.
  EXPECT_EQ(Cell(m_Dialog->m_KeyList, 0, 0), u"1");
}

// A build deletes and reopens the word database under the key list: the
// menu command is refused while one is requested, with the browser's
// message, and shows the overview otherwise.
TEST(IndexOverviewMenu, RefusedWhileABuildIsRequested) {
  lv::test::CTempProgramFolder folder;
  lv::test::CRecordingMessageBox boxes;
  auto state = std::make_unique<CProgramState>();
  int shown = 0;
  SetModalDialogHook([&](wxDialog& dialog) {
    ++shown;
    dialog.EndModal(wxID_OK);
  });
  struct CHookReset {
    ~CHookReset() { SetModalDialogHook({}); }
  } hookReset;
  state->m_BuildCtl.m_JobKind = BUILD_JOB_INDEX;
  state->m_BuildCtl.m_Request = 1;
  ShowIndexOverview(nullptr, *state, state->m_Column);
  EXPECT_EQ(shown, 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"インデックス作成中は表示できません。");
  EXPECT_EQ(boxes.Shown()[0].m_Style, lv::MB_OK | lv::MB_ICONINFORMATION);

  state->m_BuildCtl.m_Request = 0;
  ShowIndexOverview(nullptr, *state, state->m_Column);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

TEST_F(IndexOverviewTest, FilesSettingsCountsAndResources) {
  EXPECT_EQ(FromWx(m_Dialog->GetTitle()), u"インデックス概要");
  EXPECT_EQ(FromWx(m_Dialog->m_FileCount->GetLabel()), u"登録数：2");
  EXPECT_EQ(m_Dialog->m_FileList->GetItemCount(), 2);
  EXPECT_EQ(m_Dialog->m_FileList->GetColumnCount(), 8);
  EXPECT_EQ(m_Dialog->m_KeyList->GetColumnCount(), 5);
  wxListItem caption;
  caption.SetMask(wxLIST_MASK_TEXT);
  m_Dialog->m_FileList->GetColumn(2, caption);
  EXPECT_EQ(FromWx(caption.GetText()), u"ファイルパス");
  EXPECT_EQ(Cell(m_Dialog->m_FileList, 1, 0), u"2");
  EXPECT_EQ(Cell(m_Dialog->m_FileList, 1, 2), m_Index.m_Folder.Path16() + u"/docs/b.txt");
  EXPECT_EQ(Cell(m_Dialog->m_FileList, 1, 4), u"1234");
  EXPECT_EQ(FromWx(m_Dialog->m_ExcludedFolders->GetValue()), u"_lv_index;.git");
  EXPECT_TRUE(m_Dialog->m_Dates->GetValue());
  EXPECT_FALSE(m_Dialog->m_Dates->IsEnabled());
  EXPECT_FALSE(m_Dialog->m_FinerDates->GetValue());
  const std::u16string resources = FromWx(m_Dialog->m_Resources->GetValue());
  EXPECT_EQ(resources.rfind(u"■時間\nファイル一覧作成.............", 0), 0u) << lv::Utf16ToUtf8(resources);
  EXPECT_NE(resources.find(u"ピーク ワーキング セット.......     321MB"), std::u16string::npos);
  EXPECT_NE(resources.find(u"単語を分解する際に使用したスレッド数...06"), std::u16string::npos);
  EXPECT_NE(resources.find(u"\n\n■I/O\nI/O 読み取りバイト数..........."), std::u16string::npos);
  lv::test::SaveScreenshot(m_Dialog, "index_overview");
}

}  // namespace
