// The result lists of a real main window under Xvfb, on an index of a small
// corpus: the line list sorted by clicks on its column headers, the tool tip
// of the hovered cell, the column widths kept across runs, and the
// drill-down into a file of the file list (by a click and by the stop
// button, during a listing, without matches, below the last path).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "indexer/converter_run.h"
#include "indexer/file_types.h"
#include "mainwindow/build_request.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/model/column_setup.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "search/grid_classification.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;
using lv::test::kFileNameView;
using lv::test::kLineNumberView;
using lv::test::kLineTextView;
using lv::test::LineListColumn;
using lv::test::LineListColumnOf;
using lv::test::LineListRows;

class LineListWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    PlaceRoomyWindow(m_State);
    IndexCorpus();
  }

  static std::vector<std::string> Sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // A click on a column header of the line list, as the list reports it.
  static void ClickColumn(CLumenvale_searchDlg* window, int32_t view) {
    CLineListCtrl* list = window->m_LineList;
    wxListEvent click(wxEVT_LIST_COL_CLICK, list->GetId());
    click.SetEventObject(list);
    click.SetColumn(static_cast<int>(LineListColumnOf(view)));
    list->GetEventHandler()->ProcessEvent(click);
  }

  // ClickColumn and the wait for the sort it starts to end.
  void ClickColumnAndWaitForTheSort(CLumenvale_searchDlg* window, int32_t view) {
    int sorted = 0;
    const auto count = [&sorted](wxCommandEvent& event) {
      ++sorted;
      event.Skip();
    };
    window->Bind(wxEVT_MENU, count, WxCommandId(IDC_LINELIST_SORTED));
    ClickColumn(window, view);
    EXPECT_TRUE(lv::test::PumpUntil([&sorted] { return sorted > 0; }, "the sort to end"));
    window->Unbind(wxEVT_MENU, count, WxCommandId(IDC_LINELIST_SORTED));
  }

  // The line of the file list that shows the corpus file `relative`.
  long FileListLineOf(CSearchWindow& window, const std::string& relative) const {
    const std::vector<std::u16string> lines = window.FileListLines();
    const auto found = std::find(lines.begin(), lines.end(), m_Root + lv::Utf8ToUtf16(relative));
    EXPECT_NE(found, lines.end()) << relative;
    return static_cast<long>(found - lines.begin());
  }

  // A click with the mouse on line `line` of the file list (-1: the empty
  // line below the last path).
  static void ClickFileList(CLumenvale_searchDlg* window, long line) {
    wxTextCtrl* files = window->m_FileList;
    const long position = line < 0 ? files->GetLastPosition() : files->XYToPosition(0, line);
    // Scrolled into view first, as the user would.
    files->ShowPosition(position);
    lv::test::PumpFor(50ms);
    const wxPoint at = files->PositionToCoords(position) + wxPoint(4, files->GetCharHeight() / 2);
    wxUIActionSimulator mouse;
    mouse.MouseMove(files->ClientToScreen(at));
    mouse.MouseClick();
  }

  static std::u16string LineCountLabel(CLumenvale_searchDlg* window) {
    return FromWx(window->m_LineCountLabel->GetLabel());
  }

  // The path line selected in the file list: a click selects the line it
  // lists (with its CR).
  static std::u16string SelectedFile(CLumenvale_searchDlg* window) {
    std::u16string selected = FromWx(window->m_FileList->GetStringSelection());
    while (!selected.empty() && (selected.back() == u'\r' || selected.back() == u'\n')) selected.pop_back();
    return selected;
  }

  // A grid click starts the listing again while the search seems to go on:
  // the listing shows its rows and `lineCount`, then waits for more hits.
  void WaitForAListingThatWaits(const std::u16string& lineCount) {
    const size_t files = m_Window->FileListLines().size();
    m_State.m_SearchDone.store(0);
    CSearchWindow::ClickGridHeader(m_Dlg, kGridAnyPathColumn);
    ASSERT_TRUE(lv::test::PumpUntil(
        [&] {
          return m_State.m_DisplayBusy.load() == 0 && m_Window->FileListLines().size() == files &&
                 LineCountLabel(m_Dlg) == lineCount;
        },
        "the listing to wait"));
    ASSERT_NE(m_State.m_DisplayCtl.m_Request.load(), 0);
  }

  lv::test::CRecordingMessageBox m_Boxes;
};

TEST_F(LineListWindowTest, LineNumberClickedTwiceSortsUpThenDown_AnotherColumnKeepsTheDirection) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  const std::vector<std::string> listed = Sorted(LineListRows(m_Dlg));

  ClickColumnAndWaitForTheSort(m_Dlg, kLineNumberView);
  EXPECT_EQ(LineListColumn(m_Dlg, kLineNumberView), (std::vector<std::string>{"1", "1", "2", "3"}));
  EXPECT_EQ(Sorted(LineListRows(m_Dlg)), listed);

  ClickColumnAndWaitForTheSort(m_Dlg, kLineNumberView);
  EXPECT_EQ(LineListColumn(m_Dlg, kLineNumberView), (std::vector<std::string>{"3", "2", "1", "1"}));
  EXPECT_EQ(Sorted(LineListRows(m_Dlg)), listed);

  ClickColumnAndWaitForTheSort(m_Dlg, kFileNameView);
  EXPECT_EQ(LineListColumn(m_Dlg, kFileNameView),
            (std::vector<std::string>{"tokyo.txt", "tokyo.txt", "report.log", "notes.md"}));
  EXPECT_EQ(Sorted(LineListRows(m_Dlg)), listed);
  // The preview and the clipboard reach the row an item shows.
  const std::vector<CListingRow> published = m_State.m_ListingResults.RowsCopy();
  for (long item = 0; item < m_Dlg->m_LineList->GetItemCount(); ++item) {
    const int32_t row = m_Dlg->LineListItemToRow(item);
    ASSERT_GE(row, 0);
    ASSERT_LT(static_cast<size_t>(row), published.size());
    EXPECT_EQ(lv::Utf16ToUtf8(published[row].m_Text), LineListColumn(m_Dlg, kLineTextView)[item]);
  }
  lv::test::PumpFor(300ms);
  lv::test::SaveScreenshot(m_Dlg, "line_list_sorted_by_name");

  // A new search starts in the natural order again.
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"都");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京都"));
  lv::test::PumpFor(150ms);
  EXPECT_EQ(m_Dlg->m_LineListModel.GetSortColumn(), 0);
  EXPECT_EQ(m_Dlg->m_LineListModel.GetDescending(), 0);
  EXPECT_EQ(LineListRows(m_Dlg), (std::vector<std::string>{"tokyo.txt:1:東京都の天気は晴れです。"}));
}

// The sort that a click started has still to end on the UI thread when a
// new listing (the drill-down into a file) replaces the rows: that sort
// changes nothing, and a click on the new rows sorts them.
TEST_F(LineListWindowTest, HeaderClickAfterANewListing_SortsItsRowsThoughTheLastListingsSortHadNotEnded) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  const CListingResults& results = m_State.m_ListingResults;
  const uint32_t rowsGeneration = results.m_RowsGeneration.load();
  // No events run from here until the new rows are shown: the sort's end
  // waits for them.
  ClickColumn(m_Dlg, kLineNumberView);
  m_Dlg->m_FileList->SetInsertionPoint(m_Dlg->m_FileList->XYToPosition(0, FileListLineOf(*m_Window, "docs/tokyo.txt")));
  CSearchWindow::PressButton(m_Dlg->m_StopButton);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (results.m_RowsGeneration.load() == rowsGeneration || results.m_ListedLines.load() != 2 ||
         m_State.m_DisplayCtl.m_Request.load() != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the drill-down's listing";
    std::this_thread::sleep_for(1ms);
  }
  m_Dlg->OnRefreshTick();
  ASSERT_EQ(LineListRows(m_Dlg).size(), 2u);
  ASSERT_TRUE(m_Dlg->m_LineListModel.IsSortRunning()) << "the first sort ended before the new listing";

  ClickColumnAndWaitForTheSort(m_Dlg, kLineTextView);
  EXPECT_EQ(m_Dlg->m_LineListModel.GetSortColumn(), LineListColumnOf(kLineTextView));
  EXPECT_EQ(LineListColumn(m_Dlg, kLineTextView),
            (std::vector<std::string>{"東京タワーに行きました。", "東京都の天気は晴れです。"}));
}

TEST_F(LineListWindowTest, MouseRestingOnACell_ShowsItsTextAsTheListsToolTip) {
  ASSERT_TRUE(OpenWindow());
  // The pointer starts away from the list, wherever an earlier test left it,
  // so that the list fills with no cell under it.
  wxUIActionSimulator mouse;
  mouse.MouseMove(m_Dlg->m_SearchEdit->GetScreenPosition() + wxPoint(4, 4));
  lv::test::PumpFor(std::chrono::milliseconds(50));
  SearchTokyo(*m_Window);
  CLineListCtrl* list = m_Dlg->m_LineList;
  EXPECT_EQ(list->GetToolTipText(), ToWx(u"TEST"));
  const long column = LineListColumnOf(kLineTextView);
  wxRect cell;
  ASSERT_TRUE(list->GetSubItemRect(2, column, cell));
  mouse.MouseMove(list->ClientToScreen(cell.GetPosition() + wxPoint(5, cell.GetHeight() / 2)));
  const wxString expected = list->GetItemText(2, column);
  EXPECT_TRUE(lv::test::PumpUntil([&] { return list->GetToolTipText() == expected; }, "the cell's tool tip"));
}

TEST_F(LineListWindowTest, SavedColumnWidths_OneKeepsTheBuiltInWidth_TheCloseStoresWhatTheListShows) {
  m_State.m_ListWidthYume.fill(1);
  m_State.m_ListWidthYume[3] = 250;  // 行数
  ASSERT_TRUE(OpenWindow());
  CLineListCtrl* list = m_Dlg->m_LineList;
  ASSERT_EQ(list->GetColumnCount(), 8);
  EXPECT_EQ(list->GetColumnWidth(LineListColumnOf(kFileNameView)), 100);
  EXPECT_EQ(list->GetColumnWidth(LineListColumnOf(kLineNumberView)), 250);
  EXPECT_EQ(list->GetColumnWidth(LineListColumnOf(kLineTextView)), 290);
  // The user widens the text column.
  list->SetColumnWidth(LineListColumnOf(kLineTextView), 333);
  m_Window->Close();
  EXPECT_EQ(m_State.m_ListWidthYume[LineListColumnOf(kFileNameView)], 100);
  EXPECT_EQ(m_State.m_ListWidthYume[LineListColumnOf(kLineNumberView)], 250);
  EXPECT_EQ(m_State.m_ListWidthYume[LineListColumnOf(kLineTextView)], 333);
  // The two entries beyond the list's eight columns keep their values.
  EXPECT_EQ(m_State.m_ListWidthYume[8], 1);
  EXPECT_EQ(m_State.m_ListWidthYume[9], 1);
}

// A listing of a six-digit line number widens the line number column to
// show it whole, as the list's own sizing to its texts finds, with no font
// change.
using LineNumberColumnWindowTest = lv::test::CSearchWindowTest;

TEST_F(LineNumberColumnWindowTest, ListingOfASixDigitLineNumber_WidensTheColumnToShowIt) {
  PlaceRoomyWindow(m_State);
  lv::test::CCorpus corpus = lv::test::SearchCorpus();
  corpus["docs/long.txt"] = std::string(123455, '\n') + "東京の地図\n";
  Open(corpus);
  CLineListCtrl* list = m_Dlg->m_LineList;
  const long lineNumbers = LineListColumnOf(kLineNumberView);
  const int before = list->GetColumnWidth(lineNumbers);
  Search(u"東京");
  const std::vector<std::string> numbers = LineListColumn(m_Dlg, kLineNumberView);
  ASSERT_NE(std::find(numbers.begin(), numbers.end(), "123456"), numbers.end());
  ASSERT_TRUE(lv::test::PumpUntil([&] { return list->GetColumnWidth(lineNumbers) > before; }, "a wider column"));
  const int width = list->GetColumnWidth(lineNumbers);
  list->SetColumnWidth(lineNumbers, wxLIST_AUTOSIZE);
  EXPECT_GE(width, list->GetColumnWidth(lineNumbers)) << "the line numbers are cut";
}

// The file and key views keep their sorted orders in folders inside the
// index's stores; only the instance that holds the lock file may make them.
TEST_F(LineListWindowTest, StoredOrdersAreMadeOnlyByTheInstanceThatHoldsTheLockFile) {
  const auto orderFolders = [] {
    int folders = 0;
    for (const auto& entry : fs::recursive_directory_iterator(lv::Utf16ToUtf8(lv::ProgramPath(lv::kIndexFolderName)))) {
      if (entry.path().filename().string().rfind("CVList", 0) == 0) ++folders;
    }
    return folders;
  };
  for (const bool holdsLockFile : {false, true}) {
    SCOPED_TRACE(holdsLockFile ? "writing instance" : "read-only instance");
    lv::CLockFile otherInstance;
    if (!holdsLockFile) {
      ASSERT_TRUE(otherInstance.Acquire(lv::ProgramPath(lv::kLockFileName)));
    }
    const auto state = std::make_unique<CProgramState>();
    PlaceRoomyWindow(*state);
    CSearchWindow window(*state);
    ASSERT_TRUE(window.m_Started);
    ASSERT_EQ(window.m_Window->HoldsLockFile(), holdsLockFile);
    ASSERT_EQ(window.m_Window->m_LineList->GetColumnCount(), 8);
    window.Close();
    EXPECT_EQ(orderFolders() > 0, holdsLockFile);
  }
}

// Where the caret stands when the left button is released over the file
// list, or when the stop button is pressed.
TEST_F(LineListWindowTest, FileListClickOrStopButton_ListsTheLinesOfTheFileUnderTheCaret) {
  struct CCase {
    const char* m_Name;
    const char* m_File;  // null: the empty line below the last path
    bool m_StopButton;
    const char16_t* m_Label;
    std::vector<std::string> m_Rows;
  };
  const std::vector<CCase> cases = {
      {"a click on a file",
       "docs/tokyo.txt",
       false,
       u"ライン数 HIT:2(line) ",
       {"tokyo.txt:1:東京都の天気は晴れです。", "tokyo.txt:3:東京タワーに行きました。"}},
      {"the stop button", "docs/sub/report.log", true, u"ライン数 HIT:1(line) ", {"report.log:1:報告：東京と京都"}},
      {"below the last path", nullptr, false, u"―", {}},
      // Last: the file keeps its new text.
      {"a file that lost its lines since the search", "docs/notes.md", false, u"ライン数 HIT:0(line) ", {}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    // Workers start once per state: a window of its own for each case.
    const auto state = std::make_unique<CProgramState>();
    PlaceRoomyWindow(*state);
    CSearchWindow window(*state);
    SearchTokyo(window);
    CLumenvale_searchDlg* dlg = window.m_Window;
    const std::vector<std::u16string> files = window.FileListLines();
    const std::vector<std::string> listed = LineListRows(dlg);
    const long line = c.m_File ? FileListLineOf(window, c.m_File) : -1;
    if (c.m_Rows.empty() && c.m_File) lv::test::WriteFile(lv::Utf16ToUtf8(m_Root) + c.m_File, "会議のメモ\n");
    if (c.m_StopButton) {
      dlg->m_FileList->SetInsertionPoint(dlg->m_FileList->XYToPosition(0, line));
      CSearchWindow::PressButton(dlg->m_StopButton);
    } else {
      ClickFileList(dlg, line);
    }
    EXPECT_TRUE(lv::test::PumpUntil([&] { return LineCountLabel(dlg) == c.m_Label; }, "the line count"));
    lv::test::PumpFor(150ms);
    EXPECT_EQ(LineCountLabel(dlg), c.m_Label);
    EXPECT_EQ(Sorted(LineListRows(dlg)), c.m_File ? c.m_Rows : listed);
    // The file list and its count stay for the next drill-down.
    EXPECT_EQ(window.FileListLines(), files);
    EXPECT_EQ(FromWx(dlg->m_FileCountLabel->GetLabel()), u"ファイル数  HIT:3(file)");
    EXPECT_TRUE(m_Boxes.Shown().empty());
  }
}

// The listing still waits for hits of a search that goes on: the clicks
// stop it, the newest one is listed once the worker is idle, and the count
// caption never stays "読み込み中...".
TEST_F(LineListWindowTest, DrillDownDuringAListing_TheNewestClickCompletes) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  WaitForAListingThatWaits(u"ライン数 HIT:4(line) ");
  const std::vector<std::u16string> files = m_Window->FileListLines();

  ClickFileList(m_Dlg, FileListLineOf(*m_Window, "docs/notes.md"));
  // What the click leaves behind, whereas its caption may last a moment only.
  EXPECT_TRUE(lv::test::PumpUntil([&] { return SelectedFile(m_Dlg) == m_Root + u"docs/notes.md"; }, "the first click"));
  ClickFileList(m_Dlg, FileListLineOf(*m_Window, "docs/tokyo.txt"));
  const std::vector<std::string> tokyo = {"tokyo.txt:1:東京都の天気は晴れです。",
                                          "tokyo.txt:3:東京タワーに行きました。"};
  EXPECT_TRUE(lv::test::PumpUntil(
      [&] { return LineCountLabel(m_Dlg) == u"ライン数 HIT:2(line) " && Sorted(LineListRows(m_Dlg)) == tokyo; },
      "the drill-down"));
  lv::test::PumpFor(150ms);
  EXPECT_EQ(LineCountLabel(m_Dlg), u"ライン数 HIT:2(line) ");
  EXPECT_EQ(Sorted(LineListRows(m_Dlg)), tokyo);
  EXPECT_EQ(SelectedFile(m_Dlg), m_Root + u"docs/tokyo.txt");
  EXPECT_EQ(m_Window->FileListLines(), files);
  lv::test::SaveScreenshot(m_Dlg, "line_list_drill_down");
}

// Below the last path line a click finds no file; the listing it stopped
// ends with its final count, and the caption still says that no file was hit.
TEST_F(LineListWindowTest, ClickBelowTheLastPathDuringAListing_TheDashOutlastsTheStoppedListing) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  WaitForAListingThatWaits(u"ライン数 HIT:4(line) ");
  const std::vector<std::string> rows = LineListRows(m_Dlg);

  ClickFileList(m_Dlg, -1);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.m_DisplayCtl.m_Request.load() == 0; }, "the listing to end"));
  // Everything the stopped listing wrote is published now.
  m_Dlg->OnRefreshTick();
  EXPECT_EQ(LineCountLabel(m_Dlg), u"―");
  EXPECT_EQ(LineListRows(m_Dlg), rows);
}

// A file of the list that a converter reads, which the test holds back.
class LineListConverterWindowTest : public LineListWindowTest {
 protected:
  void SetUp() override {
    PlaceRoomyWindow(m_State);
    // Every load runs the converter, as for a type whose texts are not kept.
    m_State.m_ConverterCacheFlag[TYPE_GLYPHSIFT] = 0;
    ApplyConverterSettings(m_State, m_State.m_FileTypes);
    SetConverter("printf 'zebra in the tool\\n'\n");
    IndexCorpus({{"docs/zebra.txt", "zebra one\nno hit\nzebra two\n"}, {"docs/tool.exe", "zebra in the tool\n"}});
  }

  void SetConverter(const std::string& script) {
    const std::string converter = m_Program / lv::Utf16ToUtf8(lv::kGlyphsiftProgram);
    lv::test::WriteFile(converter, "#!/bin/sh\n" + script);
    chmod(converter.c_str(), 0755);
  }
};

// The click stops the listing, whose end writes its final count; the
// caption the click wrote stays while the clicked file loads (as long as a
// converter takes), and the count of the stopped listing never shows.
TEST_F(LineListConverterWindowTest, DrillDownStoppingAListing_TheCaptionNeverShowsTheStoppedListingsCount) {
  ASSERT_TRUE(OpenWindow());
  Search(u"zebra");
  WaitForAListingThatWaits(u"ライン数 HIT:3(line) ");
  const std::string started = m_Program / "started";
  const std::string release = m_Program / "release";
  SetConverter("touch '" + started + "'\nwhile [ ! -e '" + release +
               "' ]; do sleep 0.01; done\nprintf 'zebra in the tool\\n'\n");

  ClickFileList(m_Dlg, FileListLineOf(*m_Window, "docs/tool.exe"));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return SelectedFile(m_Dlg) == m_Root + u"docs/tool.exe"; }, "the click"));
  std::vector<std::u16string> captions;
  const auto sample = [&] {
    const std::u16string caption = LineCountLabel(m_Dlg);
    if (captions.empty() || captions.back() != caption) captions.push_back(caption);
  };
  // The worker loads the file once the listing has ended: every count the
  // listing wrote is published, and refreshes show what they are given.
  ASSERT_TRUE(lv::test::PumpUntil(
      [&] {
        sample();
        return fs::exists(started);
      },
      "the converter to start"));
  for (int refresh = 0; refresh < 3; ++refresh) {
    m_Dlg->OnRefreshTick();
    sample();
    lv::test::PumpFor(20ms);
  }
  lv::test::WriteFile(release, "");
  EXPECT_TRUE(lv::test::PumpUntil(
      [&] {
        sample();
        return LineCountLabel(m_Dlg) == u"ライン数 HIT:1(line) " &&
               LineListRows(m_Dlg) == std::vector<std::string>{"tool.exe:1:zebra in the tool"};
      },
      "the drill-down"));
  // The loading caption, then the drill-down's own counts.
  const std::vector<std::u16string> allowed = {u"読み込み中...", u"ライン数 HIT:1(line)", u"ライン数 HIT:1(line) "};
  std::string seen;
  for (const std::u16string& caption : captions) seen += " [" + lv::Utf16ToUtf8(caption) + "]";
  EXPECT_EQ(captions.front(), u"読み込み中...") << seen;
  for (const std::u16string& caption : captions) {
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), caption), allowed.end())
        << "[" << lv::Utf16ToUtf8(caption) << "] among the captions seen:" << seen;
  }
}

}  // namespace
