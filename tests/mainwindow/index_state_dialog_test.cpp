// The index state browser and the copy-column chooser under Xvfb over a
// small index: the filter rows (a column taken from another row moves that
// row; "*.txt" and "txt" on 種類), sorting 徹夜度 twice, closing during a
// sort by 閉じる, Esc and the close box (the sort thread joined, the next
// showing starting over), Ctrl+C with and without a selection, the chooser's
// defaults in both modes and on the line list, the drag (copy only), the
// open, the refusals of the menu commands and the index-view worker's job;
// at its first size in both modes no control covers another, the filter
// frame shows its texts whole and 番号 its five-digit numbers.
#include "mainwindow/index_state_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "indexer/doc_text.h"
#include "mainwindow/clipboard_text.h"
#include "mainwindow/copy_item_dialog.h"
#include "mainwindow/file_drag.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cache_clear.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/index_browser.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"
#include "tests/mainwindow/model/model_test_support.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/ui/ui_test.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;

constexpr int kTypeColumn = 4;       // 種類
constexpr int kNameColumn = 3;       // ファイル名
constexpr int kNightOwlColumn = 11;  // 徹夜度

// Runs each dialog's steps once it is shown, by its kind; a dialog the
// steps leave open is ended, so a wrong expectation fails instead of hanging.
class CDialogSteps {
 public:
  std::function<void(CLumenvaleIndex1&)> m_Browser;
  std::function<void(LumenvaleSelectCopyItem&)> m_Chooser = [](LumenvaleSelectCopyItem& chooser) {
    chooser.EndModal(wxID_OK);
  };
  int m_BrowsersShown = 0;
  int m_ChoosersShown = 0;

  CDialogSteps() {
    SetModalDialogHook([this](wxDialog& dialog) {
      if (auto* browser = dynamic_cast<CLumenvaleIndex1*>(&dialog)) {
        ++m_BrowsersShown;
        if (m_Browser) m_Browser(*browser);
      } else if (auto* chooser = dynamic_cast<LumenvaleSelectCopyItem*>(&dialog)) {
        ++m_ChoosersShown;
        m_Chooser(*chooser);
      }
      if (dialog.IsModal()) {
        ADD_FAILURE() << "the steps left the dialog open";
        dialog.EndModal(wxID_CANCEL);
      }
    });
  }
  ~CDialogSteps() { SetModalDialogHook({}); }
};

std::u16string Cell(CLumenvaleIndex1& browser, long item, long column) {
  return FromWx(browser.m_List->GetItemText(item, column));
}

void ClickColumn(CLumenvaleIndex1& browser, int column) {
  wxListEvent click(wxEVT_LIST_COL_CLICK, IDC_INDEXLIST_LIST);
  click.SetEventObject(browser.m_List);
  click.m_col = column;
  browser.m_List->ProcessWindowEvent(click);
}

void ChooseFilterColumn(CLumenvaleIndex1& browser, size_t row, int column) {
  wxChoice* combo = browser.m_pFilterCombo[row];
  combo->SetSelection(column);
  wxCommandEvent event(wxEVT_CHOICE, combo->GetId());
  event.SetEventObject(combo);
  event.SetInt(column);
  combo->ProcessWindowEvent(event);
}

// Typing the whole text replaces the edit's text; each change requeries.
void TypeFilter(CLumenvaleIndex1& browser, size_t row, const wxString& text) {
  browser.m_FilterEdit[row]->SetValue(text);
  lv::test::PumpUntil([&] { return browser.m_Model.GetFilterState() != CVListModel::FILTER_RUNNING; },
                      "the filter ran");
}

// Waits until a sort has ended and its notification has been handled.
void WaitForSort(CLumenvaleIndex1& browser) {
  lv::test::PumpUntil([&] { return browser.m_Model.IsSortRunning() == 0; }, "the sort ended");
  lv::test::PumpFor(50ms);
}

void SelectRows(CLumenvaleIndex1& browser, std::initializer_list<long> rows) {
  for (long row : rows) browser.m_List->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

std::u16string ClipboardText() {
  std::u16string text = u"<none>";
  ReadClipboardText(text);
  return text;
}

void SeedClipboard(const wxString& text) {
  wxClipboardLocker clipboard;
  wxTheClipboard->SetData(new wxTextDataObject(text));
}

class IndexStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 徹夜度 of the four files: 75%, 0%, 100%, 50% (04:00 is 100%).
    const int hours[] = {7, 16, 4, 10};
    const char16_t* names[] = {u"/docs/a.txt", u"/docs/B.TXT", u"/docs/c.log", u"/docs/d.txt.bak"};
    for (int i = 0; i < 4; ++i) {
      lv::test::CFixtureFile file;
      file.m_Date = 1700006400 + hours[i] * 3600;  // 2023-11-15 00:00 UTC + the hour
      file.m_Size = 100 + i;
      m_Index.AddFileAt(names[i], file);
    }
    m_Index.AddKey(u"alpha", {0, 2});
    m_Index.AddKey(u"beta", {1, 1});
    m_Index.InitViews();
    m_Browser =
        new CLumenvaleIndex1(nullptr, m_Index.m_Files, m_Index.m_Words, m_Matcher, m_ListDoc, m_Index.Columns());
  }
  void TearDown() override {
    m_Browser->Destroy();
    lv::test::PumpFor(20ms);
  }

  std::u16string Path(const char16_t* tail) const { return m_Index.m_Folder.Path16() + tail; }

  lv::test::CScopedTimeZone m_Zone{"UTC0"};
  lv::test::CIndexFixture m_Index;
  CWildMatcher m_Matcher;
  CDocText m_ListDoc;
  lv::test::CRecordingMessageBox m_Boxes;
  CLumenvaleIndex1* m_Browser = nullptr;
  CDialogSteps m_Steps;
};

TEST_F(IndexStateTest, FileModeShowsEveryFileWithItsColumnsAndTexts) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    EXPECT_EQ(FromWx(browser.GetTitle()), u"インデックス（ファイル）の状態");
    EXPECT_EQ(browser.m_List->GetColumnCount(), 14);
    EXPECT_EQ(browser.m_List->GetItemCount(), 4);
    EXPECT_EQ(Cell(browser, 1, kNameColumn), u"B.TXT");
    EXPECT_EQ(Cell(browser, 1, 2), Path(u"/docs"));
    EXPECT_EQ(FromWx(browser.m_pFilterCombo[0]->GetStringSelection()), u"状態");
    EXPECT_EQ(FromWx(browser.m_pFilterCombo[2]->GetStringSelection()), u"ファイル名");
    EXPECT_NE(FromWx(browser.m_Info->GetLabel()).find(u"\n登録数：4"), std::u16string::npos);
    EXPECT_TRUE(browser.m_StatusTimer.IsRunning());
    EXPECT_EQ(browser.m_StatusTimer.GetInterval(), 1000);
    lv::test::SaveScreenshot(&browser, "index_state_files");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
  EXPECT_EQ(m_Steps.m_BrowsersShown, 1);
  EXPECT_FALSE(m_Browser->m_StatusTimer.IsRunning());
}

TEST_F(IndexStateTest, KeyModeShowsEveryKey) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    EXPECT_EQ(FromWx(browser.GetTitle()), u"インデックス（検索キー）の状態");
    EXPECT_EQ(browser.m_List->GetColumnCount(), 6);
    EXPECT_EQ(browser.m_List->GetItemCount(), 2);
    EXPECT_EQ(Cell(browser, 1, 1), u"beta");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_KEYS);
}

TEST_F(IndexStateTest, ColumnTakenFromAnotherRow_MovesThatRowToTheLastFreeColumn) {
  m_Index.Columns()[22].m_FilterText = u"md5*";  // MD5(登録時), the last column
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    // Starting over cleared every filter; set one behind the rows' backs.
    browser.m_Model.GetColumn(13)->m_FilterText = u"md5*";
    browser.m_Model.GetColumn(1)->m_FilterText = u"登録*";
    ChooseFilterColumn(browser, 1, 1);  // row 2 takes row 1's 状態
    EXPECT_EQ(browser.m_pFilterCombo[0]->GetSelection(), 13);
    EXPECT_EQ(browser.m_pFilterCombo[1]->GetSelection(), 1);
    EXPECT_EQ(browser.m_pFilterCombo[2]->GetSelection(), 3);
    EXPECT_EQ(FromWx(browser.m_FilterEdit[0]->GetValue()), u"md5*");
    EXPECT_EQ(FromWx(browser.m_FilterEdit[1]->GetValue()), u"登録*");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

TEST_F(IndexStateTest, KindFilter_StarDotTxtMatchesNothing_TxtMatchesTxtInAnyCase) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    ChooseFilterColumn(browser, 0, kTypeColumn);
    TypeFilter(browser, 0, wxT("*.txt"));
    EXPECT_EQ(browser.m_List->GetItemCount(), 0);
    TypeFilter(browser, 0, wxT("txt"));
    ASSERT_EQ(browser.m_List->GetItemCount(), 2);
    EXPECT_EQ(Cell(browser, 0, kNameColumn), u"a.txt");
    EXPECT_EQ(Cell(browser, 1, kNameColumn), u"B.TXT");
    // フィルタのクリア shows every row again.
    wxCommandEvent clear(wxEVT_BUTTON, IDC_INDEXLIST_CLEAR_FILTER);
    browser.ProcessWindowEvent(clear);
    lv::test::PumpUntil([&] { return browser.m_List->GetItemCount() == 4; }, "every row");
    EXPECT_EQ(FromWx(browser.m_FilterEdit[0]->GetValue()), u"");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

TEST_F(IndexStateTest, NightOwlClickedTwice_SortsDescendingTheSecondTime) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    ClickColumn(browser, kNightOwlColumn);
    WaitForSort(browser);
    EXPECT_EQ(Cell(browser, 0, kNightOwlColumn), u"0.0％");
    EXPECT_EQ(Cell(browser, 3, kNightOwlColumn), u"100.0％");
    ClickColumn(browser, kNightOwlColumn);
    WaitForSort(browser);
    EXPECT_EQ(Cell(browser, 0, kNightOwlColumn), u"100.0％");
    EXPECT_EQ(Cell(browser, 0, kNameColumn), u"c.log");
    EXPECT_EQ(Cell(browser, 3, kNightOwlColumn), u"0.0％");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

// A sort refused because another list of the program is sorting leaves the
// rows and their column as they were: the next click sorts ascending.
TEST_F(IndexStateTest, HeaderClickRefusedWhileAnotherListSorts_LeavesTheSortColumnAndDirection) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    const int32_t sortColumn = browser.m_Model.GetSortColumn();
    const int32_t descending = browser.m_Model.GetDescending();
    {
      const CColumnSortGuard otherSort;
      ASSERT_TRUE(otherSort.IsHeld());
      ClickColumn(browser, kNightOwlColumn);
      WaitForSort(browser);
    }
    EXPECT_EQ(browser.m_Model.GetSortColumn(), sortColumn);
    EXPECT_EQ(browser.m_Model.GetDescending(), descending);
    EXPECT_EQ(Cell(browser, 0, kNameColumn), u"a.txt");
    ClickColumn(browser, kNightOwlColumn);
    WaitForSort(browser);
    EXPECT_EQ(browser.m_Model.GetSortColumn(), kNightOwlColumn);
    EXPECT_EQ(Cell(browser, 0, kNightOwlColumn), u"0.0％");
    EXPECT_EQ(Cell(browser, 3, kNightOwlColumn), u"100.0％");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

// With a filter set, whatever comes while a sort runs (a click on another
// header, an edit of the filter) the rows come back filtered and sorted by
// the header clicked last, and the filtering ends.
TEST_F(IndexStateTest, FilteredList_ClickOrFilterEditDuringASort_RowsComeBackSortedByTheLastClick) {
  struct CCase {
    const char* m_What;
    int m_FirstClick;
    std::function<void(CLumenvaleIndex1&)> m_DuringTheSort;
  };
  const CCase cases[] = {
      {"a second header", kNameColumn, [](CLumenvaleIndex1& browser) { ClickColumn(browser, kNightOwlColumn); }},
      {"a filter edit", kNightOwlColumn,
       [](CLumenvaleIndex1& browser) { browser.m_FilterEdit[0]->SetValue(wxT("*T*")); }},
  };
  // By 徹夜度: 0%, 50%, 75% (c.log is filtered out).
  const std::vector<std::u16string> sortedByNightOwl = {u"B.TXT", u"d.txt.bak", u"a.txt"};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
      ChooseFilterColumn(browser, 0, kNameColumn);
      TypeFilter(browser, 0, wxT("*t*"));
      ASSERT_EQ(browser.m_List->GetItemCount(), 3);
      // The sort ends on the UI thread: whatever its thread has done by
      // now, it still runs when the second step comes.
      ClickColumn(browser, c.m_FirstClick);
      ASSERT_TRUE(browser.m_Model.IsSortRunning());
      c.m_DuringTheSort(browser);
      lv::test::PumpUntil(
          [&] {
            return !browser.m_Model.IsSortRunning() && browser.m_Model.GetFilterState() == CVListModel::FILTER_DONE;
          },
          "the sort and the filter ended");
      std::vector<std::u16string> names;
      for (long item = 0; item < browser.m_List->GetItemCount(); ++item)
        names.push_back(Cell(browser, item, kNameColumn));
      EXPECT_EQ(names, sortedByNightOwl);
      wxTimerEvent tick(browser.m_StatusTimer);
      browser.ProcessWindowEvent(tick);
      EXPECT_EQ(FromWx(browser.m_Status->GetLabel()).find(u"フィルター処理中"), std::u16string::npos);
      browser.Close();
    };
    m_Browser->ShowMode(INDEX_BROWSER_FILES);
  }
}

TEST_F(IndexStateTest, CtrlC_NothingSelectedKeepsTheClipboard_SelectedRowsCopyFolderAndName_CtrlASelectsAll) {
  SeedClipboard(wxT("seed"));
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    wxUIActionSimulator simulator;
    // A click below the rows gives the list the focus and selects nothing.
    const wxRect rect = browser.m_List->GetClientRect();
    const wxPoint empty = browser.m_List->ClientToScreen(wxPoint(rect.GetWidth() / 2, rect.GetHeight() - 10));
    simulator.MouseMove(empty);
    lv::test::PumpUntil([&] { return wxGetMousePosition() == empty; }, "the cursor moved");
    simulator.MouseClick();
    lv::test::PumpUntil([&] { return wxWindow::FindFocus() == browser.m_List; }, "the list has the focus");
    ASSERT_EQ(browser.m_List->GetSelectedItemCount(), 0);
    simulator.Char('c', wxMOD_CONTROL);
    lv::test::PumpUntil([&] { return m_Steps.m_ChoosersShown == 1; }, "the chooser");
    lv::test::PumpFor(50ms);
    EXPECT_EQ(ClipboardText(), u"seed");

    SelectRows(browser, {0, 2});
    simulator.Char('c', wxMOD_CONTROL);
    lv::test::PumpUntil([&] { return m_Steps.m_ChoosersShown == 2; }, "the chooser again");
    lv::test::PumpFor(50ms);
    EXPECT_EQ(ClipboardText(), Path(u"/docs/a.txt\n") + Path(u"/docs/c.log\n"));

    // Ctrl+A selects every row; the status timer counts them.
    simulator.Char('a', wxMOD_CONTROL);
    lv::test::PumpUntil([&] { return browser.m_List->GetSelectedItemCount() == 4; }, "every row selected");
    wxTimerEvent tick(browser.m_StatusTimer);
    browser.ProcessWindowEvent(tick);
    EXPECT_EQ(FromWx(browser.m_Count->GetLabel()), u"4/4(選択数/表示数)");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

TEST_F(IndexStateTest, DragOffersCopyOnlyOfTheSelectedFiles) {
  std::string uriList;
  int flags = 0;
  SetFileDragHook([&](const std::string& uris, int dragFlags) {
    uriList = uris;
    flags = dragFlags;
  });
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    SelectRows(browser, {0, 2});
    wxListEvent drag(wxEVT_LIST_BEGIN_DRAG, IDC_INDEXLIST_LIST);
    drag.SetEventObject(browser.m_List);
    drag.m_itemIndex = 0;
    browser.m_List->ProcessWindowEvent(drag);
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
  SetFileDragHook({});
  EXPECT_EQ(flags, wxDrag_CopyOnly);
  EXPECT_EQ(uriList, "file://" + m_Index.m_Folder.Path() + "/docs/a.txt\r\nfile://" + m_Index.m_Folder.Path() +
                         "/docs/c.log\r\n");
}

TEST_F(IndexStateTest, ActivatedFileOpensWithItsApplication_OrTheChooserWhenThereIsNone) {
  lv::test::CRecordingLauncher launcher;
  launcher.ScriptResult(lv::test::CRecordingLauncher::ERequest::OpenFile, {lv::ELaunchEnd::NoApplication, u""});
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    wxListEvent open(wxEVT_LIST_ITEM_ACTIVATED, IDC_INDEXLIST_LIST);
    open.SetEventObject(browser.m_List);
    open.m_itemIndex = 1;
    browser.m_List->ProcessWindowEvent(open);
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
  using ERequest = lv::test::CRecordingLauncher::ERequest;
  const std::u16string path = Path(u"/docs/B.TXT");
  EXPECT_EQ(launcher.Requests(), (std::vector<lv::test::CRecordingLauncher::CRequest>{
                                     {ERequest::OpenFile, {path}}, {ERequest::ChooseApplication, {path}}}));
}

TEST_F(IndexStateTest, MenuCommandsRefuseReadOnlyInstancesAndRunningBuilds) {
  ShowIndexState(*m_Browser, INDEX_BROWSER_FILES, false, false);
  ShowIndexState(*m_Browser, INDEX_BROWSER_KEYS, true, true);
  EXPECT_EQ(m_Steps.m_BrowsersShown, 0);
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].m_Text, kReadOnlyInstanceMessage);
  EXPECT_EQ(shown[1].m_Text, u"インデックス作成中は表示できません。");
  EXPECT_EQ(shown[1].m_Style, lv::MB_OK | lv::MB_ICONINFORMATION);

  m_Steps.m_Browser = [](CLumenvaleIndex1& browser) { browser.Close(); };
  ShowIndexState(*m_Browser, INDEX_BROWSER_KEYS, true, false);
  EXPECT_EQ(m_Steps.m_BrowsersShown, 1);
  EXPECT_EQ(m_Browser->GetMode(), INDEX_BROWSER_KEYS);
}

TEST_F(IndexStateTest, IndexViewJob_SortsAndRequeriesAnOpenBrowser_IsDroppedByAClosedOne) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    browser.m_Model.SetSortColumn(kNameColumn);
    browser.m_Model.SetDescending(1);
    std::thread([&] { browser.RefreshList(); }).join();
    lv::test::PumpUntil([&] { return Cell(browser, 0, kNameColumn) == u"d.txt.bak"; }, "the sorted rows");
    WaitForSort(browser);
    EXPECT_EQ(Cell(browser, 3, kNameColumn), u"a.txt");
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
  std::thread([&] { m_Browser->RefreshList(); }).join();
  lv::test::PumpFor(50ms);
  EXPECT_FALSE(m_Browser->m_Model.IsSortRunning());
  EXPECT_FALSE(m_Browser->IsOpen());
}

TEST_F(IndexStateTest, SmallDialogGivesNoNegativeSizes) {
  m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
    browser.SetClientSize(120, 90);
    browser.LayoutControls();
    for (wxWindow* child : browser.GetChildren()) {
      EXPECT_GE(child->GetSize().GetWidth(), 0);
      EXPECT_GE(child->GetSize().GetHeight(), 0);
    }
    browser.Close();
  };
  m_Browser->ShowMode(INDEX_BROWSER_FILES);
}

// A file list of 20,000 files: large enough that a sort is still running
// when the browser closes right after the click, and with row numbers of
// five digits.
class IndexStateLargeListTest : public IndexStateTest {
 protected:
  void SetUp() override {
    for (int i = 20000; i > 0; --i) m_Index.AddFileAt(lv::FormatText(u"/docs/f%05d.txt", i));
    m_Index.InitViews();
    m_Browser =
        new CLumenvaleIndex1(nullptr, m_Index.m_Files, m_Index.m_Words, m_Matcher, m_ListDoc, m_Index.Columns());
  }
};

TEST_F(IndexStateLargeListTest, ClosingDuringASort_JoinsItsThread_NextShowingStartsOver) {
  const std::vector<std::pair<const char*, std::function<void(CLumenvaleIndex1&)>>> closings = {
      {"閉じる",
       [](CLumenvaleIndex1& browser) {
         wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
         click.SetEventObject(browser.FindWindow(wxID_OK));
         browser.FindWindow(wxID_OK)->ProcessWindowEvent(click);
       }},
      {"Esc",
       [](CLumenvaleIndex1& browser) {
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_ESCAPE;
         key.SetEventObject(&browser);
         browser.ProcessWindowEvent(key);
       }},
      {"close box", [](CLumenvaleIndex1& browser) { browser.Close(); }},
  };
  for (const auto& [way, close] : closings) {
    SCOPED_TRACE(way);
    m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
      ClickColumn(browser, kNameColumn);
      EXPECT_TRUE(browser.m_Model.IsSortRunning());
      close(browser);
    };
    m_Browser->ShowMode(INDEX_BROWSER_FILES);
    EXPECT_FALSE(m_Browser->IsOpen());
    EXPECT_FALSE(m_Browser->m_Model.IsSortRunning());
    EXPECT_EQ(m_Browser->m_Model.m_Abort.load(), 1);
    EXPECT_FALSE(m_Browser->m_StatusTimer.IsRunning());
    // Whatever the sort thread left queued finds the browser closed.
    lv::test::PumpFor(100ms);
    EXPECT_FALSE(m_Browser->IsOpen());

    m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
      EXPECT_EQ(browser.m_Model.m_Abort.load(), 0);
      EXPECT_EQ(browser.m_Model.GetSortColumn(), 0);
      EXPECT_EQ(browser.m_Model.GetDescending(), 0);
      EXPECT_EQ(browser.m_List->GetItemCount(), 20000);
      EXPECT_EQ(Cell(browser, 0, kNameColumn), u"f20000.txt");
      browser.Close();
    };
    m_Browser->ShowMode(INDEX_BROWSER_FILES);
  }
}

// The chooser on its own: the rows it starts with and the copy columns it
// flags while none is flagged, in the browser's two modes and on the line
// list; a tick changes a flag at once, a column taken from another row moves
// that row, and Ctrl+C closes it.
class CopyItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Index.AddFileAt(u"/docs/a.txt");
    m_Index.InitViews();
  }

  // Runs the chooser on `model` with `steps`.
  void Choose(CVListModel& model, const std::function<void(LumenvaleSelectCopyItem&)>& steps) {
    m_Steps.m_Chooser = [&](LumenvaleSelectCopyItem& chooser) {
      steps(chooser);
      if (chooser.IsModal()) chooser.EndModal(wxID_OK);
    };
    ChooseCopyColumns(nullptr, model);
  }

  static std::vector<std::u16string> RowCaptions(LumenvaleSelectCopyItem& chooser) {
    std::vector<std::u16string> captions;
    for (wxChoice* combo : chooser.m_pColumnCombo) captions.push_back(FromWx(combo->GetStringSelection()));
    return captions;
  }
  static std::vector<bool> RowChecks(LumenvaleSelectCopyItem& chooser) {
    std::vector<bool> checks;
    for (wxCheckBox* check : chooser.m_CopyCheck) checks.push_back(check->GetValue());
    return checks;
  }

  lv::test::CIndexFixture m_Index;
  CDialogSteps m_Steps;
};

TEST_F(CopyItemTest, DefaultsInBothModesAndOnTheLineList) {
  struct CCase {
    const char* m_What;
    std::vector<int32_t> m_Columns;
    std::vector<std::u16string> m_Captions;
    std::vector<bool> m_Checks;
  };
  std::vector<int32_t> fileColumns(kIndexBrowserFileColumns.begin(), kIndexBrowserFileColumns.end());
  std::vector<int32_t> keyColumns(kIndexBrowserKeyColumns.begin(), kIndexBrowserKeyColumns.end());
  std::vector<int32_t> lineColumns(std::begin(kLineListColumns), std::end(kLineListColumns));
  const CCase cases[] = {
      {"files", fileColumns, {u"状態", u"ファイルパス", u"ファイル名", u"種類"}, {false, true, true, false}},
      {"keys",
       keyColumns,
       {u"キー名称", u"キーの長さ", u"キーの登場回数", u"該当ファイル数"},
       {true, false, false, false}},
      {"line list", lineColumns, {u"ファイル名", u"行数", u"内容", u"サイズ（登録時）"}, {true, true, true, false}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    CVListModel model;
    for (const int32_t column : c.m_Columns) {
      m_Index.Columns()[column].m_CopyFlag = 0;
      model.AdoptColumn(&m_Index.Columns()[column]);
    }
    Choose(model, [&](LumenvaleSelectCopyItem& chooser) {
      EXPECT_EQ(FromWx(chooser.GetTitle()), u"コピーするアイテムを選択");
      EXPECT_EQ(RowCaptions(chooser), c.m_Captions);
      EXPECT_EQ(RowChecks(chooser), c.m_Checks);
    });
  }
}

TEST_F(CopyItemTest, TickChangesTheFlagAtOnce_TakenColumnMovesTheOtherRow_CtrlCCloses) {
  CVListModel model;
  for (const int32_t column : kIndexBrowserFileColumns) {
    m_Index.Columns()[column].m_CopyFlag = 0;
    model.AdoptColumn(&m_Index.Columns()[column]);
  }
  Choose(model, [&](LumenvaleSelectCopyItem& chooser) {
    wxCheckBox* type = chooser.m_CopyCheck[3];  // 種類
    type->SetValue(true);
    wxCommandEvent tick(wxEVT_CHECKBOX, type->GetId());
    tick.SetEventObject(type);
    tick.SetInt(1);
    type->ProcessWindowEvent(tick);
    EXPECT_EQ(model.GetColumn(4)->m_CopyFlag, 1);

    // Row 1 takes row 2's ファイルパス: row 2 moves to the last free column.
    wxChoice* first = chooser.m_pColumnCombo[0];
    first->SetSelection(2);
    wxCommandEvent choose(wxEVT_CHOICE, first->GetId());
    choose.SetEventObject(first);
    first->ProcessWindowEvent(choose);
    EXPECT_EQ(RowCaptions(chooser),
              (std::vector<std::u16string>{u"ファイルパス", u"MD5(登録時)", u"ファイル名", u"種類"}));
    EXPECT_EQ(RowChecks(chooser), (std::vector<bool>{true, false, true, true}));

    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'C';
    key.m_controlDown = true;
    key.SetEventObject(&chooser);
    chooser.ProcessWindowEvent(key);
    EXPECT_FALSE(chooser.IsModal());
  });
  EXPECT_EQ(model.GetColumn(2)->m_CopyFlag, 1);
  EXPECT_EQ(model.GetColumn(3)->m_CopyFlag, 1);
  EXPECT_EQ(model.GetColumn(4)->m_CopyFlag, 1);
}

}  // namespace

namespace {

bool IsBox(const wxWindow* window) { return dynamic_cast<const wxStaticBox*>(window) != nullptr; }

// The faults of the browser's layout: a shown control outside the client
// area, two that cover each other (a frame holds what lies inside it), a
// control of the filter frame smaller than its text needs (a text box:
// lower), or a control that the toolkit draws at another size than laid out.
std::string BrowserLayoutFaults(CLumenvaleIndex1& browser) {
  std::string faults;
  const wxRect client(wxPoint(0, 0), browser.GetClientSize());
  const wxRect frame = browser.FindWindow(IDC_INDEXLIST_FILTER_GROUP)->GetRect();
  std::vector<wxWindow*> shown;
  for (wxWindow* child : browser.GetChildren())
    if (child->IsShown()) shown.push_back(child);
  for (size_t a = 0; a < shown.size(); ++a) {
    const wxRect ra = shown[a]->GetRect();
    if (!client.Contains(ra)) faults += "\noutside: " + lv::test::DescribeWindow(shown[a]);
    for (size_t b = a + 1; b < shown.size(); ++b) {
      const wxRect rb = shown[b]->GetRect();
      if ((IsBox(shown[a]) && ra.Contains(rb)) || (IsBox(shown[b]) && rb.Contains(ra))) continue;
      if (ra.Intersects(rb))
        faults += "\noverlap: " + lv::test::DescribeWindow(shown[a]) + " and " + lv::test::DescribeWindow(shown[b]);
    }
    if (!IsBox(shown[a]) && frame.Contains(ra)) {
      const wxSize best = shown[a]->GetBestSize();
      const bool edit = dynamic_cast<wxTextCtrl*>(shown[a]) != nullptr;
      if ((!edit && ra.GetWidth() < best.GetWidth()) || ra.GetHeight() < best.GetHeight())
        faults += "\ntext cut: " + lv::test::DescribeWindow(shown[a]) + " needs " + std::to_string(best.GetWidth()) +
                  "x" + std::to_string(best.GetHeight());
    }
    if (const std::string fault = lv::test::DrawnSizeFault(shown[a]); !fault.empty()) faults += "\n" + fault;
  }
  return faults;
}

}  // namespace

// Both modes at the browser's first size: no control covers another, the
// filter frame shows every text whole, and 番号 shows the five digits of
// the last rows (as the list's own sizing to its visible texts finds).
TEST_F(IndexStateLargeListTest, DefaultSize_NoControlCoversAnother_NoTextInTheFilterFrameIsCut) {
  for (const int32_t mode : {INDEX_BROWSER_FILES, INDEX_BROWSER_KEYS}) {
    SCOPED_TRACE(mode);
    m_Steps.m_Browser = [&](CLumenvaleIndex1& browser) {
      lv::test::PumpUntil([&] { return BrowserLayoutFaults(browser).empty(); }, "a clean layout", 2s);
      EXPECT_EQ(BrowserLayoutFaults(browser), "");
      // Painted once the toolkit has shown the dialog at its new size.
      lv::test::PumpFor(200ms);
      browser.Update();
      lv::test::SaveScreenshot(&browser,
                               mode == INDEX_BROWSER_FILES ? "index_state_files_default" : "index_state_keys_default");
      if (mode == INDEX_BROWSER_FILES) {
        const int width = browser.m_List->GetColumnWidth(0);
        browser.m_List->EnsureVisible(browser.m_List->GetItemCount() - 1);
        browser.m_List->SetColumnWidth(0, wxLIST_AUTOSIZE);
        EXPECT_GE(width, browser.m_List->GetColumnWidth(0)) << "番号 is cut";
      }
      browser.Close();
    };
    m_Browser->ShowMode(mode);
  }
}
