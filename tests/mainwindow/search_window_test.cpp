// Searching in a real main window under Xvfb, on an index of a small corpus
// built in the test's program folder: typing, the hit files, lines and grid
// counts against a scan of the corpus, a burst of keys while a worker is
// busy, the filter modes, the search history, the search tabs and the
// clicks on the extension grid.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/settings.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/activity_codes.h"
#include "foundation/priority_lock.h"
#include "foundation/reader_states.h"
#include "foundation/status_texts.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/model/column_setup.h"
#include "search/grid_classification.h"
#include "search/search_history.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;

class SearchWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    PlaceRoomyWindow(m_State);
    Open();
  }

  // Per corpus file holding `word`: its lines that hold it, "line:text".
  std::map<std::string, std::vector<std::string>> ScanFor(const std::string& word) const {
    std::map<std::string, std::vector<std::string>> hits;
    for (const auto& [path, text] : m_Corpus) {
      size_t start = 0;
      for (int line = 1; start < text.size(); ++line) {
        const size_t end = text.find('\n', start);
        const std::string content = text.substr(start, end - start);
        if (content.find(word) != std::string::npos) hits[path].push_back(std::to_string(line) + ":" + content);
        start = end + 1;
      }
    }
    return hits;
  }

  std::u16string FullPath(const std::string& relative) const { return m_Root + lv::Utf8ToUtf16(relative); }

  std::vector<std::u16string> Sorted(std::vector<std::u16string> lines) const {
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The file list's paths expected for the corpus files `relative`.
  std::vector<std::u16string> PathsOf(const std::vector<std::string>& relative) const {
    std::vector<std::u16string> paths;
    for (const std::string& path : relative) paths.push_back(FullPath(path));
    return Sorted(paths);
  }

  // "name:line:text" of every row of the line list, sorted.
  static std::vector<std::string> LineRows(CLumenvale_searchDlg* window) {
    std::vector<std::string> rows = lv::test::LineListRows(window);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // Extension of each grid row and the text of its cell in column 1.
  static std::map<std::string, std::string> GridCounts(CLumenvale_searchDlg* window) {
    std::map<std::string, std::string> counts;
    CExtensionGrid* grid = window->m_ExtensionGrid;
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      counts[lv::Utf16ToUtf8(FromWx(grid->GetCellValue(row, kGridCaptionColumn)))] =
          lv::Utf16ToUtf8(FromWx(grid->GetCellValue(row, kGridAnyPathColumn)));
    }
    return counts;
  }

  static int GridRowOf(CLumenvale_searchDlg* window, const std::u16string& extension) {
    CExtensionGrid* grid = window->m_ExtensionGrid;
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      if (FromWx(grid->GetCellValue(row, kGridCaptionColumn)) == extension) return row;
    }
    ADD_FAILURE() << "no grid row " << lv::Utf16ToUtf8(extension);
    return -1;
  }

  lv::test::CRecordingMessageBox m_Boxes;
};

TEST_F(SearchWindowTest, TypingAJapaneseWord_ShowsTheHitFilesLinesAndGridCountsThatAScanOfTheCorpusFinds) {
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  lv::test::PumpFor(150ms);

  const std::map<std::string, std::vector<std::string>> scan = ScanFor("東京");
  std::vector<std::string> files;
  std::vector<std::string> rows;
  std::map<std::string, int> filesPerExtension;
  for (const auto& [path, lines] : scan) {
    files.push_back(path);
    const std::string name = path.substr(path.rfind('/') + 1);
    for (const std::string& line : lines) rows.push_back(name + ":" + line);
    std::string extension = name.substr(name.rfind('.') + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), ::toupper);
    ++filesPerExtension[extension];
  }
  std::sort(rows.begin(), rows.end());
  ASSERT_EQ(files.size(), 3u);  // the decoy holds 東 and 京 apart

  EXPECT_EQ(Sorted(m_Window->FileListLines()), PathsOf(files));
  // Each path line stands where its file was listed.
  std::vector<std::u16string> listedOrder;
  for (int32_t i = 0; i < m_State.m_ListedFiles.GetIntCount(); ++i) {
    std::u16string path;
    m_State.m_fileNameDB.GetName(m_State.m_ListedFiles.GetInt(i), path);
    listedOrder.push_back(path);
  }
  EXPECT_EQ(m_Window->FileListLines(), listedOrder);
  EXPECT_EQ(LineRows(m_Dlg), rows);
  std::map<std::string, std::string> expectedCounts = {{"*", "0/0"}};
  for (const auto& [extension, count] : filesPerExtension)
    expectedCounts[extension] = std::to_string(count) + "/" + std::to_string(count);
  EXPECT_EQ(GridCounts(m_Dlg), expectedCounts);
  EXPECT_EQ(FromWx(m_Dlg->m_FileCountLabel->GetLabel()), u"ファイル数  HIT:3(file)");
  EXPECT_EQ(FromWx(m_Dlg->m_LineCountLabel->GetLabel()),
            lv::FormatText(u"ライン数  HIT:%d(line)", static_cast<int>(rows.size())));
  EXPECT_EQ(FromWx(m_Dlg->m_SearchCaption->GetValue()), u"検索文字列（東京）");
  EXPECT_TRUE(m_Boxes.Shown().empty());
  lv::test::SaveScreenshot(m_Dlg, "search_window_tokyo");
}

TEST_F(SearchWindowTest, BurstOfKeysWhileAWorkerIsBusy_IsOneRetryChainAndSearchesTheLastText) {
  lv::test::PumpFor(100ms);
  int runSearchCommands = 0;
  m_Dlg->Bind(
      wxEVT_MENU,
      [&runSearchCommands](wxCommandEvent& event) {
        ++runSearchCommands;
        event.Skip();
      },
      WxCommandId(IDC_RUN_SEARCH));
  const std::u16string word = u"internationalization";
  ASSERT_EQ(word.size(), 20u);
  {
    // A listing that cannot start yet keeps the listing worker busy.
    CPriorityLock busy(&m_State.m_DisplayCtl.m_Lock);
    m_State.m_DisplayCtl.m_Request.store(1);
    CSearchWindow::Type(m_Dlg->m_SearchEdit, word, false);
    m_Dlg->GetEventHandler()->ProcessPendingEvents();
    EXPECT_EQ(runSearchCommands, 1);
    // The one chain keeps coming back, and nothing is requested meanwhile.
    EXPECT_TRUE(lv::test::PumpUntil([&runSearchCommands] { return runSearchCommands > 1; }, "the chain to come back"));
    EXPECT_EQ(m_State.m_SearchCtl.m_Request.load(), 0);
  }
  ASSERT_TRUE(m_Window->WaitForSearchOf(word));
  EXPECT_EQ(Sorted(m_Window->FileListLines()), PathsOf({"docs/plain.txt", "docs/sub/report.log"}));
}

TEST_F(SearchWindowTest, InputsWhileAWorkerIsBusy_ReachOnlyTheNextSearch) {
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  {
    CPriorityLock busy(&m_State.m_DisplayCtl.m_Lock);
    m_State.m_DisplayCtl.m_Request.store(1);
    // The label changes the mode at once, without waiting for the worker.
    CSearchWindow::Click(m_Dlg->m_FolderLabel);
    EXPECT_EQ(m_State.m_FilterDirReverse, FILTER_EXCLUDE);
    m_Dlg->m_FileNameFilter->SetValue(ToWx(u"*.md"));
    lv::test::PumpFor(100ms);
    const CSearchRequest running = m_State.GetRequest();
    EXPECT_EQ(running.m_FilterDirReverse, FILTER_INCLUDE);
    EXPECT_EQ(running.m_NameFilterText, u"*;");
    EXPECT_EQ(m_State.m_NameFilter.Text(), u"*;");
  }
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_NameFilterText == u"*.md"; }, "the next search"));
  ASSERT_TRUE(m_Window->WaitForSearch());
  EXPECT_EQ(m_State.GetRequest().m_FilterDirReverse, FILTER_EXCLUDE);
  EXPECT_EQ(m_State.m_NameFilter.Text(), u"*.md");
}

TEST_F(SearchWindowTest, FilterModesCycleByLabelShiftLabelAndButton_AndTheNextSearchUsesThem) {
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  enum EAction { LABEL, SHIFT_LABEL, BUTTON };
  struct CStep {
    EAction m_Action;
    bool m_Folder;
    int32_t m_Mode;
    std::u16string m_Label;
  };
  const CStep steps[] = {
      {LABEL, true, 1, u"■除外ディレクトリ名"},
      {LABEL, true, 2, u"正規表現(対象ディレクトリ名)"},
      {LABEL, true, 0, u"対象ディレクトリ名"},
      {SHIFT_LABEL, true, 2, u"正規表現(対象ディレクトリ名)"},
      {SHIFT_LABEL, true, 2, u"正規表現(対象ディレクトリ名)"},
      {BUTTON, true, 1, u"■除外ディレクトリ名"},
      {BUTTON, true, 0, u"対象ディレクトリ名"},
      {BUTTON, true, 2, u"正規表現(対象ディレクトリ名)"},
      {LABEL, false, 1, u"■除外ファイル名"},
      {SHIFT_LABEL, false, 2, u"正規表現(対象ファイル名)"},
      {BUTTON, false, 1, u"■除外ファイル名"},
  };
  int n = 0;
  for (const CStep& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    wxGenericStaticText* label = step.m_Folder ? m_Dlg->m_FolderLabel : m_Dlg->m_FileNameLabel;
    if (step.m_Action == BUTTON) {
      CSearchWindow::PressButton(step.m_Folder ? m_Dlg->m_FolderModeButton : m_Dlg->m_FileNameModeButton);
    } else {
      CSearchWindow::Click(label, wxPoint(2, 2), step.m_Action == SHIFT_LABEL);
    }
    EXPECT_EQ(FromWx(label->GetLabel()), step.m_Label);
    EXPECT_EQ(step.m_Folder ? m_State.m_FilterDirReverse : m_State.m_FilterNameReverse, step.m_Mode);
    ASSERT_TRUE(lv::test::PumpUntil(
        [&] {
          const CSearchRequest request = m_State.GetRequest();
          return (step.m_Folder ? request.m_FilterDirReverse : request.m_FilterNameReverse) == step.m_Mode;
        },
        "a search with the new mode"));
    ASSERT_TRUE(m_Window->WaitForSearch());
  }
  // "*;" is no valid expression: the status line says so.
  EXPECT_NE(FromWx(m_Dlg->m_StatusLine->GetLabel()).find(u"正規表現不正"), std::u16string::npos);
}

TEST_F(SearchWindowTest, History_LeavingTheBoxAddsTheText_ShiftArrowsSearchItsEntries_AListChoiceFillsTheBox) {
  const auto leaveSearchBox = [this] {
    wxFocusEvent event(wxEVT_KILL_FOCUS, m_Dlg->m_SearchEdit->GetId());
    event.SetEventObject(m_Dlg->m_SearchEdit);
    m_Dlg->m_SearchEdit->GetEventHandler()->ProcessEvent(event);
  };
  const auto pressArrow = [this](int key, bool shift) {
    CSearchWindow::PressKey(m_Dlg->m_SearchEdit, key, shift ? wxMOD_SHIFT : wxMOD_NONE);
  };
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  leaveSearchBox();
  m_Dlg->m_SearchEdit->SetValue(wxEmptyString);
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"internationalization");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"internationalization"));
  leaveSearchBox();
  EXPECT_EQ(StripHistoryStamp(m_State.m_KeyHistory[0]), u"internationalization");
  EXPECT_EQ(StripHistoryStamp(m_State.m_KeyHistory[1]), u"東京");
  ASSERT_EQ(m_Dlg->m_HistoryCombo->GetCount(), 3u);
  EXPECT_EQ(FromWx(m_Dlg->m_HistoryCombo->GetString(0)), kHistorySeparator);

  // Shift+↓ searches the entries from the newest on; the box keeps its text.
  const std::u16string steps[] = {u"internationalization", u"東京", u"東京"};
  for (const std::u16string& expected : steps) {
    pressArrow(WXK_DOWN, true);
    ASSERT_TRUE(m_Window->WaitForSearchOf(expected));
    EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"internationalization");
  }
  EXPECT_EQ(Sorted(m_Window->FileListLines()), PathsOf({"docs/notes.md", "docs/sub/report.log", "docs/tokyo.txt"}));

  // Choosing the separator changes nothing; choosing an entry fills the box.
  const auto choose = [this](int item) {
    wxCommandEvent event(wxEVT_COMBOBOX, IDC_HISTORY_COMBO);
    event.SetInt(item);
    event.SetEventObject(m_Dlg->m_HistoryCombo);
    m_Dlg->m_HistoryCombo->ProcessWindowEvent(event);
  };
  choose(0);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"internationalization");
  choose(2);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"東京");
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchText == u"東京"; }, "the chosen text"));

  // ↓ alone steps through the index's keys from the box's text.
  pressArrow(WXK_DOWN, false);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchText != u"東京"; }, "a key step"));
  ASSERT_TRUE(m_Window->WaitForSearch());
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"東京");
  EXPECT_EQ(FromWx(m_Dlg->m_SearchCaption->GetValue()),
            lv::FormatText(u"検索文字列（%s）", m_State.GetRequest().m_SearchText));
}

TEST_F(SearchWindowTest, SearchTabs_KeepTheirInputs_AndTheEleventhTabIsTheLast) {
  wxNotebook* tabs = m_Dlg->m_SearchTabs;
  ASSERT_EQ(tabs->GetPageCount(), 2u);
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));

  tabs->SetSelection(1);  // "...": a tab "new" of its own, and "..." after it
  lv::test::PumpFor(20ms);
  EXPECT_EQ(m_State.m_CurSearchTab, 1);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"");
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"internationalization");
  tabs->SetSelection(0);
  lv::test::PumpFor(20ms);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  EXPECT_EQ(m_State.GetRequest().m_SearchTrigger, 11);
  tabs->SetSelection(1);
  lv::test::PumpFor(20ms);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"internationalization");

  while (FromWx(tabs->GetPageText(tabs->GetPageCount() - 1)) == u"...") {
    ASSERT_LE(tabs->GetPageCount(), 11u);
    tabs->SetSelection(tabs->GetPageCount() - 1);
    lv::test::PumpFor(5ms);
  }
  ASSERT_EQ(tabs->GetPageCount(), 11u);
  for (size_t page = 0; page < tabs->GetPageCount(); ++page) EXPECT_EQ(FromWx(tabs->GetPageText(page)), u"new");
  EXPECT_EQ(m_State.m_CurSearchTab, 9);
  tabs->SetSelection(10);
  lv::test::PumpFor(5ms);
  EXPECT_EQ(tabs->GetPageCount(), 11u);
  EXPECT_EQ(m_State.m_CurSearchTab, 10);
  EXPECT_TRUE(m_Dlg->m_ViewEdit[10]->IsShown());
}

// With the search box empty since the start no search has run: a click on
// the grid lists nothing, ends, and the status line leaves "ファイル内検索中...".
TEST_F(SearchWindowTest, GridClickBeforeAnySearch_EndsItsListingAtOnce) {
  ASSERT_TRUE(m_Dlg->m_SearchEdit->GetValue().empty());
  // The start's run-search of the empty boxes has ended (it would stop the
  // listing) and searched nothing.
  ASSERT_TRUE(lv::test::PumpUntil([this] { return m_State.m_Activity.load() == ACT_READY; }, "the start to settle"));
  ASSERT_EQ(m_State.m_HitFiles.GetIntCount(), 0);
  const uint32_t generation = m_State.m_ListingResults.m_Generation.load();
  CSearchWindow::ClickGridCell(m_Dlg, 0, kGridAnyPathColumn);
  ASSERT_TRUE(m_Window->WaitForListing());
  EXPECT_NE(m_State.m_ListingResults.m_Generation.load(), generation);
  EXPECT_EQ(m_State.m_ListingResults.m_ListedLines.load(), 0);
  const std::u16string searching(FormatStatusText(ACT_SEARCH_IN_FILES));
  EXPECT_TRUE(lv::test::PumpUntil(
      [this, &searching] { return FromWx(m_Dlg->m_StatusLine->GetLabel()).find(searching) == std::u16string::npos; },
      "the status line to leave the listing's text"));
}

TEST_F(SearchWindowTest, GridClicks_ListTheChosenCellRowOrColumn_KeepTheHits_AndOutsideOnlyStops) {
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  lv::test::PumpFor(100ms);
  const int32_t hits = m_State.m_HitFiles.GetIntCount();
  ASSERT_EQ(hits, 3);
  const int txt = GridRowOf(m_Dlg, u"TXT");
  const int md = GridRowOf(m_Dlg, u"MD");
  CExtensionGrid* grid = m_Dlg->m_ExtensionGrid;

  CSearchWindow::ClickGridCell(m_Dlg, txt, kGridAnyPathColumn);
  ASSERT_TRUE(m_Window->WaitForListing());
  EXPECT_EQ(m_Window->FileListLines(), std::vector<std::u16string>{FullPath("docs/tokyo.txt")});
  EXPECT_EQ(LineRows(m_Dlg),
            (std::vector<std::string>{"tokyo.txt:1:東京都の天気は晴れです。", "tokyo.txt:3:東京タワーに行きました。"}));
  EXPECT_EQ(grid->CellBackground(txt, 1), wxColour(0xE1, 0xEB, 0xEB));
  EXPECT_NE(grid->CellBackground(md, 1), wxColour(0xE1, 0xEB, 0xEB));

  CSearchWindow::ClickGridCell(m_Dlg, md, kGridCaptionColumn);  // the row's caption: the whole row
  ASSERT_TRUE(m_Window->WaitForListing());
  EXPECT_EQ(m_Window->FileListLines(), std::vector<std::u16string>{FullPath("docs/notes.md")});
  EXPECT_TRUE(m_State.m_SeparationGrid.IsSelected(md, 15));

  CSearchWindow::ClickGridHeader(m_Dlg, kGridAnyPathColumn);  // the column in every row, over the same hits
  ASSERT_TRUE(m_Window->WaitForListing());
  EXPECT_EQ(m_State.m_HitFiles.GetIntCount(), hits);
  EXPECT_EQ(Sorted(m_Window->FileListLines()), PathsOf({"docs/notes.md", "docs/sub/report.log", "docs/tokyo.txt"}));
  lv::test::PumpFor(100ms);
  EXPECT_EQ(FromWx(grid->GetCellValue(txt, 1)), u"1/1");
  // A selected cell without listed files: grey on the tint.
  EXPECT_EQ(grid->CellBackground(0, 1), wxColour(0xE1, 0xEB, 0xEB));
  EXPECT_EQ(grid->CellTextColour(0, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  EXPECT_EQ(grid->CellTextColour(txt, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));

  // Below the last row: the listing is stopped, nothing else changes.
  const uint32_t generation = m_State.m_ListingResults.m_Generation.load();
  const wxRect last = grid->CellToRect(grid->GetNumberRows() - 1, 1);
  ASSERT_GT(grid->GetGridWindow()->GetClientSize().GetHeight(), last.GetBottom() + 10);
  CSearchWindow::Click(grid->GetGridWindow(),
                       grid->CalcScrolledPosition(wxPoint(last.GetX() + 5, last.GetBottom() + 8)));
  lv::test::PumpFor(100ms);
  EXPECT_EQ(m_State.m_DisplayCtl.m_Stop.load(), 1);
  EXPECT_EQ(m_State.m_ListingResults.m_Generation.load(), generation);
  EXPECT_TRUE(m_State.m_SeparationGrid.IsSelected(md, 1));
  EXPECT_FALSE(m_State.m_SeparationGrid.IsSelected(md, 2));
  lv::test::SaveScreenshot(m_Dlg, "search_window_grid");
}

// A click on the grid that waits for the listing worker names a cell of the
// grid it was made on. When a new search starts first, the click is dropped:
// the new search lists every cell of its own grid.
TEST_F(SearchWindowTest, GridClickWaitingWhenANewSearchStarts_IsDropped_AndTheNewSearchListsEveryCell) {
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  lv::test::PumpFor(100ms);
  const int txt = GridRowOf(m_Dlg, u"TXT");
  {
    // A listing that cannot start yet keeps the listing worker busy: the
    // click waits on its retry timer.
    CPriorityLock busy(&m_State.m_DisplayCtl.m_Lock);
    m_State.m_DisplayCtl.m_Request.store(1);
    CSearchWindow::ClickGridCell(m_Dlg, txt, kGridAnyPathColumn);
    EXPECT_TRUE(m_State.m_SeparationGrid.IsSelected(0, kGridAnyPathColumn)) << "the click waits";
  }
  // The worker ends that listing; before the click's timer comes back, the
  // search box changes and its search starts.
  for (int wait = 0; wait < 10000 && m_State.m_DisplayCtl.m_Request.load() != 0; ++wait)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(m_State.m_DisplayCtl.m_Request.load(), 0);
  m_Dlg->m_SearchEdit->SetValue(ToWx(u"internationalization"));
  // The queued events only, the run-search command among them: no timer
  // runs meanwhile.
  wxTheApp->ProcessPendingEvents();
  ASSERT_EQ(m_State.GetRequest().m_SearchText, u"internationalization");

  ASSERT_TRUE(m_Window->WaitForSearch());
  lv::test::PumpFor(100ms);
  ASSERT_TRUE(m_Window->WaitForListing());
  EXPECT_EQ(Sorted(m_Window->FileListLines()), PathsOf({"docs/plain.txt", "docs/sub/report.log"}));
  for (int row = 0; row < m_Dlg->m_ExtensionGrid->GetNumberRows(); ++row) {
    for (int column = kGridAnyPathColumn; column < kGridColumnCount; ++column)
      EXPECT_TRUE(m_State.m_SeparationGrid.IsSelected(row, column)) << row << "," << column;
  }
}

// An invalid expression is noted in the status line beside the preview
// reader's own state, and the note goes with the next search whose
// expressions are valid, whether the expression was mended or the filter
// went back to plain names.
TEST_F(SearchWindowTest, InvalidExpressionNote_StandsBesideTheReaderState_AndGoesWithTheNextValidSearch) {
  Search(u"東京");
  // The preview reader is at work on a file: its own state text.
  m_State.m_PreviewDoc.SetStateCode(DOCSTATE_READ_DONE);
  const std::u16string readerState = m_State.m_PreviewDoc.GetStateText();
  ASSERT_FALSE(readerState.empty());
  const auto status = [this] { return FromWx(m_Dlg->m_StatusLine->GetLabel()); };
  const std::u16string note = u"正規表現不正";
  struct CCase {
    const char* m_What;
    std::function<void()> m_MakeValid;
  };
  const CCase cases[] = {
      {"the expression mended", [this] { m_Dlg->m_FolderFilter->SetValue(ToWx(u"[d]ocs")); }},
      {"plain names again", [this] { CSearchWindow::Click(m_Dlg->m_FolderLabel); }},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    if (m_State.m_FilterDirReverse != FILTER_REGEX) CSearchWindow::Click(m_Dlg->m_FolderLabel, wxPoint(2, 2), true);
    ASSERT_EQ(m_State.m_FilterDirReverse, FILTER_REGEX);
    m_Dlg->m_FolderFilter->SetValue(ToWx(u"[docs"));
    ASSERT_TRUE(m_Window->WaitForSearch());
    EXPECT_TRUE(lv::test::PumpUntil([&] { return status().find(note + u" " + readerState) != std::u16string::npos; },
                                    "the note beside the reader's state"))
        << lv::Utf16ToUtf8(status());

    c.m_MakeValid();
    // The search of the valid expressions runs once its command comes.
    EXPECT_TRUE(lv::test::PumpUntil(
        [&] {
          return status().find(note) == std::u16string::npos && status().find(readerState) != std::u16string::npos;
        },
        "the note to go, the reader's state to stay"))
        << lv::Utf16ToUtf8(status());
    ASSERT_TRUE(m_Window->WaitForSearch());
  }
}

// A screen reader names the search box, the AND box and the filter boxes
// by the labels the screen shows before them; a filter's name follows its
// label when the mode changes.
TEST_F(SearchWindowTest, InputBoxes_CarryTheirLabelsAsAccessibleNames) {
  const auto name = [](wxWindow* control) {
    AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(control->GetHandle()));
    const char* text = accessible ? atk_object_get_name(accessible) : nullptr;
    return std::string(text ? text : "");
  };
  EXPECT_EQ(name(m_Dlg->m_SearchEdit), "検索文字列");
  EXPECT_EQ(name(m_Dlg->m_AndEdit), "AND設定");
  EXPECT_EQ(name(m_Dlg->m_FolderFilter), "対象ディレクトリ名");
  EXPECT_EQ(name(m_Dlg->m_FileNameFilter), "対象ファイル名");
  CSearchWindow::Click(m_Dlg->m_FolderLabel);
  CSearchWindow::Click(m_Dlg->m_FileNameLabel, wxPoint(2, 2), true);
  EXPECT_EQ(name(m_Dlg->m_FolderFilter), "■除外ディレクトリ名");
  EXPECT_EQ(name(m_Dlg->m_FileNameFilter), "正規表現(対象ファイル名)");
}

}  // namespace
