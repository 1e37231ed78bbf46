// The heat maps of the main window under Xvfb, on an index of dated texts
// built in the test's program folder: opening a map from the 表示 menu, the
// cells it paints against a count of the corpus, a click on a cell that
// lists its lines, the axis choices and the close; and the cell painter
// drawing into a memory DC.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/status_texts.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/heat_map_panel.h"
#include "mainwindow/hit_grid.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/model/heat_map_layout.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::test::CSearchWindow;

const wxColour kInsideColour(0xFD, 0xFD, 0xFD);

wxColour PixelAt(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

wxColour CellColour(const wxImage& image, const CHitGridGeometry& geometry, int32_t column, int32_t row) {
  const CHitCellRect cell = geometry.CellRect(column, row);
  return PixelAt(image, cell.m_Left + cell.m_Width / 2, cell.m_Top + cell.m_Height / 2);
}

// --- The painter ---

// The search's grid with one column's row marked current.
class CCurrentRowSource : public CHeatMapCellSource {
 public:
  CCurrentRowSource(const CHeatMapGrid::CReadLock& cells, int32_t maxCount, int32_t column, int32_t row)
      : CHeatMapCellSource(cells, maxCount), m_Column(column), m_Row(row) {}
  int32_t GetCurrentRow(int32_t column) const override { return column == m_Column ? m_Row : -1; }

 private:
  int32_t m_Column;
  int32_t m_Row;
};

TEST(HeatMapPainter, FullestCellIsPureRed_CurrentCellHalf_CountPastAStaleMaximumStaysRed) {
  CHeatMapGrid cells;
  int32_t entry = 0;
  const auto add = [&](int32_t x, int32_t y, int count) {
    for (int i = 0; i < count; ++i) cells.AddEntry(x, y, entry++);
  };
  add(0, 0, 4);
  add(1, 0, 4);
  add(1, 2, 2);
  // Counted after the search last published its maximum of 4.
  add(2, 3, 6);
  CHitGrid grid;
  CHitGridGeometry& geometry = grid.m_Geometry;
  geometry.m_AreaWidth = 199;
  geometry.m_AreaHeight = 120;
  geometry.m_ColumnCount = 4;
  geometry.m_RowCount = 4;
  SetHeatMapMargins(geometry);
  geometry.ComputeCellSize();
  wxBitmap bitmap(200, 120);
  int painted = 0;
  {
    wxMemoryDC dc(bitmap);
    const CHeatMapGrid::CReadLock lock(cells);
    painted = grid.PaintNew(dc, CCurrentRowSource(lock, 4, 1, 0));
  }
  EXPECT_EQ(painted, CHitGrid::PAINTED_FRAME | CHitGrid::PAINTED_CELLS);
  const wxImage image = bitmap.ConvertToImage();
  EXPECT_EQ(CellColour(image, geometry, 0, 0), wxColour(255, 0, 0));
  EXPECT_EQ(CellColour(image, geometry, 1, 0), wxColour(255 / 2, 0, 0));
  EXPECT_EQ(CellColour(image, geometry, 1, 2), wxColour(2 * 255 / 4, 0, 0));
  EXPECT_EQ(CellColour(image, geometry, 2, 3), wxColour(255, 0, 0));
  EXPECT_EQ(CellColour(image, geometry, 3, 1), kInsideColour);
  EXPECT_EQ(PixelAt(image, 0, 0), wxColour(0x9B, 0x9B, 0x9B));
}

// --- The heat map in the window ---

// Dated lines; the words before the dates are what a search narrows to.
lv::test::CCorpus DatedCorpus() {
  return {
      {"docs/a.txt", "alpha meeting 2015/1/4\nbeta party 2016/3/8\nalpha trip 2015/1/20 and 2016/2/2\n"},
      {"docs/b.txt", "alpha 2014/5/4\nnothing dated\nalpha again 2015/1/9\n"},
      {"docs/c.md", "beta 2015/1/4\ngamma alpha 2020/12/31\n"},
  };
}

// Per (month - 1, year - 2000) the lines, "name:line", of the dates found
// in the lines that hold `word` (every dated line when it is empty).
using CCellLines = std::map<std::pair<int32_t, int32_t>, std::multiset<std::string>>;

CCellLines CountDates(const lv::test::CCorpus& corpus, const std::string& word) {
  const std::regex date(R"((\d{4})/(\d{1,2})/(\d{1,2}))");
  CCellLines cells;
  for (const auto& [path, text] : corpus) {
    const std::string name = path.substr(path.rfind('/') + 1);
    size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
      const size_t end = text.find('\n', start);
      const std::string content = text.substr(start, end - start);
      start = end + 1;
      if (!word.empty() && content.find(word) == std::string::npos) continue;
      for (std::sregex_iterator match(content.begin(), content.end(), date), last; match != last; ++match) {
        const int32_t year = std::stoi((*match)[1]);
        const int32_t month = std::stoi((*match)[2]);
        cells[{month - 1, year - 2000}].insert(name + ":" + std::to_string(line));
      }
    }
  }
  return cells;
}

class HeatMapWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Corpus = DatedCorpus();
    CSettings settings;
    settings.m_TimeIndexFLG = 1;
    settings.m_TimeIndexFLG2 = 1;
    lv::test::BuildCorpusIndex(m_Docs.Path(), m_Corpus, settings);
    m_State.m_TimeIndexFLG = 1;
    m_State.m_TimeIndexFLG2 = 1;
    m_State.m_MainWindowRect = {0, 0, 1100, 800};
    m_State.m_MainWindowShowCmd = 1;
  }

  static void Command(CLumenvale_searchDlg* window, int id) {
    wxCommandEvent event(wxEVT_MENU, WxCommandId(id));
    event.SetEventObject(window);
    window->ProcessWindowEvent(event);
  }

  static bool CloseItemEnabled(CLumenvale_searchDlg* window) {
    return window->GetMenuBar()->IsEnabled(WxCommandId(ID_VIEW_CLOSE_HEATMAP));
  }

  // The refresh has painted the map that the last search left.
  bool WaitForPaintedMap(CSearchWindow& window) {
    if (!window.WaitForSearch()) return false;
    const bool painted =
        lv::test::PumpUntil([this] { return m_State.m_HeatMap.m_Painted.load() == 1; }, "the map to be painted");
    lv::test::PumpFor(150ms);
    return painted;
  }

  // Every cell of the panel shaded as `expected` counts it: the fullest pure
  // red, the others in proportion, the empty ones unpainted.
  void ExpectCells(CHeatMapPanel* panel, const CCellLines& expected) {
    size_t maxCount = 0;
    for (const auto& [cell, lines] : expected) maxCount = std::max(maxCount, lines.size());
    const wxImage image = panel->GetBitmap().ConvertToImage();
    const CHitGridGeometry& geometry = panel->GetGeometry();
    for (int32_t column = 0; column < geometry.m_ColumnCount; ++column) {
      for (int32_t row = 0; row < geometry.m_RowCount; ++row) {
        const auto found = expected.find({column, row});
        const wxColour colour = found == expected.end()
                                    ? kInsideColour
                                    : wxColour(static_cast<unsigned char>(found->second.size() * 255 / maxCount), 0, 0);
        EXPECT_EQ(CellColour(image, geometry, column, row), colour) << "cell " << column << "," << row;
      }
    }
  }

  // "name:line" of every row of the line list.
  std::multiset<std::string> ListedLines(CLumenvale_searchDlg* window) {
    std::multiset<std::string> lines;
    for (long item = 0; item < window->m_LineList->GetItemCount(); ++item) {
      CListingRow row;
      if (!m_State.m_ListingResults.RowAt(window->LineListItemToRow(item), row)) continue;
      std::u16string path;
      m_State.m_fileNameDB.GetName(row.m_FileNo, path);
      const std::string name = lv::Utf16ToUtf8(path.substr(path.rfind(u'/') + 1));
      lines.insert(name + ":" + std::to_string(row.m_LineNo));
    }
    return lines;
  }

  lv::test::CTempProgramFolder m_Docs;
  lv::test::CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
  lv::test::CCorpus m_Corpus;
  CProgramState m_State;
};

TEST_F(HeatMapWindowTest, DateMapOfASearch_ShowsTheCellsOfACountOfTheCorpus_AndACellClickListsItsLines) {
  CSearchWindow window(m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  EXPECT_FALSE(CloseItemEnabled(dlg));

  Command(dlg, ID_VIEW_DATE_HEATMAP);
  EXPECT_TRUE(CloseItemEnabled(dlg));
  CHeatMapPanel* panel = dlg->m_HeatMapPanel;
  ASSERT_TRUE(panel->IsShown());
  EXPECT_FALSE(dlg->m_KeyTree->IsShown());
  ASSERT_EQ(dlg->m_HeatAxisX->GetCount(), 9u);
  EXPECT_EQ(FromWx(dlg->m_HeatAxisX->GetStringSelection()), u"X軸：月（1-12）");
  EXPECT_EQ(FromWx(dlg->m_HeatAxisY->GetStringSelection()), u"Y軸：年（2000-2030）");
  EXPECT_EQ(panel->GetColumnLabels().size(), 12u);
  EXPECT_EQ(panel->GetRowLabels().size(), 30u);
  EXPECT_EQ(panel->GetRowLabels().front(), u" 2000年");

  // An empty search string maps every date of the index.
  ASSERT_TRUE(WaitForPaintedMap(window));
  ExpectCells(panel, CountDates(m_Corpus, ""));

  CSearchWindow::Type(dlg->m_SearchEdit, u"alpha");
  ASSERT_TRUE(window.WaitForSearchOf(u"alpha"));
  ASSERT_TRUE(WaitForPaintedMap(window));
  const CCellLines alpha = CountDates(m_Corpus, "alpha");
  ASSERT_EQ(alpha.at({0, 15}).size(), 3u);
  ExpectCells(panel, alpha);
  lv::test::SaveScreenshot(dlg, "heat_map_alpha");

  // January 2015: its three dates, on three lines of two files.
  const CHitCellRect cell = panel->GetGeometry().CellRect(0, 15);
  CSearchWindow::Click(panel, wxPoint(cell.m_Left + cell.m_Width / 2, cell.m_Top + cell.m_Height / 2));
  ASSERT_TRUE(lv::test::PumpUntil(
      [&] {
        const CSearchRequest request = m_State.GetRequest();
        return request.m_SearchTrigger == 1 && request.m_HeatCellCol == 0 && request.m_HeatCellRow == 15;
      },
      "the search of the clicked cell"));
  ASSERT_TRUE(window.WaitForSearch());
  lv::test::PumpFor(150ms);
  EXPECT_EQ(ListedLines(dlg), alpha.at({0, 15}));
  EXPECT_TRUE(m_Boxes.Shown().empty());

  // Weekdays against years: the labels and the cells follow the new axes.
  dlg->m_HeatAxisX->SetSelection(0);
  wxCommandEvent choice(wxEVT_CHOICE, IDC_HEAT_AXIS_X);
  choice.SetEventObject(dlg->m_HeatAxisX);
  choice.SetInt(0);
  dlg->m_HeatAxisX->ProcessWindowEvent(choice);
  EXPECT_EQ(panel->GetColumnLabels(), (std::vector<std::u16string>{u"日", u"月", u"火", u"水", u"木", u"金", u"土"}));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_HeatAxisX == 0; }, "the search on new axes"));
  ASSERT_TRUE(WaitForPaintedMap(window));
  // 2015/1/4 and 2014/5/4 are Sundays, 2015/1/9 a Friday, 2015/1/20 a
  // Tuesday, 2016/2/2 a Tuesday, 2020/12/31 a Thursday.
  ExpectCells(
      panel,
      {{{0, 15}, {"a"}}, {{0, 14}, {"b"}}, {{5, 15}, {"b"}}, {{2, 15}, {"a"}}, {{2, 16}, {"a"}}, {{4, 20}, {"c"}}});

  Command(dlg, ID_VIEW_CLOSE_HEATMAP);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FALSE(dlg->m_HeatAxisX->IsShown());
  EXPECT_FALSE(CloseItemEnabled(dlg));
  EXPECT_EQ(m_State.m_SearchInputs.m_SearchKind, SEARCH_KEYWORD);
}

// ↓ in the search box after a click on a cell is a new search of the key
// it steps to: that key's whole map, with every line of it listed, never
// the old cell again.
TEST_F(HeatMapWindowTest, KeyStepAfterACellClick_MapsAndListsTheSteppedKey) {
  CSearchWindow window(m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  Command(dlg, ID_VIEW_DATE_HEATMAP);
  CHeatMapPanel* panel = dlg->m_HeatMapPanel;
  CSearchWindow::Type(dlg->m_SearchEdit, u"alpha");
  ASSERT_TRUE(window.WaitForSearchOf(u"alpha"));
  ASSERT_TRUE(WaitForPaintedMap(window));
  const CHitCellRect cell = panel->GetGeometry().CellRect(0, 15);
  CSearchWindow::Click(panel, wxPoint(cell.m_Left + cell.m_Width / 2, cell.m_Top + cell.m_Height / 2));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchTrigger == 1; }, "the cell's search"));
  ASSERT_TRUE(window.WaitForSearch());
  lv::test::PumpFor(150ms);
  ASSERT_EQ(ListedLines(dlg), CountDates(m_Corpus, "alpha").at({0, 15}));

  // The index's key after ALPHA is AND, on one line with two dates.
  CSearchWindow::PressKey(dlg->m_SearchEdit, WXK_DOWN);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchText != u"alpha"; }, "the key step"));
  ASSERT_TRUE(WaitForPaintedMap(window));
  ASSERT_EQ(m_State.GetRequest().m_SearchText, u"AND");
  const CCellLines stepped = CountDates(m_Corpus, "and");
  ExpectCells(panel, stepped);
  std::multiset<std::string> lines;
  for (const auto& [position, cellLines] : stepped) lines.insert(cellLines.begin(), cellLines.end());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ListedLines(dlg), lines);
}

TEST_F(HeatMapWindowTest, BodyMeasurementMapOpensWithBustAgainstWaist) {
  CSearchWindow window(m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  Command(dlg, ID_VIEW_BWH_HEATMAP);
  ASSERT_EQ(dlg->m_HeatAxisX->GetCount(), 6u);
  EXPECT_EQ(FromWx(dlg->m_HeatAxisX->GetStringSelection()), u"X軸：B(50-110)");
  EXPECT_EQ(FromWx(dlg->m_HeatAxisY->GetStringSelection()), u"Y軸：W(30-90)");
  EXPECT_EQ(dlg->m_HeatMapPanel->GetColumnLabels().size(), 60u);
  EXPECT_EQ(dlg->m_HeatMapPanel->GetColumnLabels().front(), u"B 50");
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchKind == SEARCH_BODY_HEATMAP; },
                                  "the body-measurement search"));
  ASSERT_TRUE(window.WaitForSearch());
}

// A map that the index cannot serve (built without dates) names the index
// it needs and closes; the window shows the search it showed before, with
// the ready status and the stop button off.
TEST_F(HeatMapWindowTest, MapRefusedForWantOfItsIndex_NamesThatIndex_AndTheWindowShowsTheSearchBefore) {
  m_State.m_TimeIndexFLG = 0;
  CSearchWindow window(m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  CSearchWindow::Type(dlg->m_SearchEdit, u"alpha");
  ASSERT_TRUE(window.WaitForSearchOf(u"alpha"));
  ASSERT_TRUE(lv::test::PumpUntil(
      [&] { return dlg->m_LineList->GetItemCount() == m_State.m_ListingResults.m_ListedLines.load(); },
      "the line list to show the listing"));
  const std::multiset<std::string> lines = ListedLines(dlg);
  const std::vector<std::u16string> files = window.FileListLines();
  const std::u16string fileCount = FromWx(dlg->m_FileCountLabel->GetLabel());
  ASSERT_EQ(lines.size(), 5u);
  struct CCase {
    int m_Command;
    std::u16string_view m_Message;
  };
  for (const CCase& c :
       {CCase{ID_VIEW_DATE_HEATMAP, kNoDateIndexMessage}, CCase{ID_VIEW_BWH_HEATMAP, kNoBodyIndexMessage}}) {
    SCOPED_TRACE(c.m_Command);
    const size_t shown = m_Boxes.Shown().size();
    Command(dlg, c.m_Command);
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Boxes.Shown().size() == shown + 1; }, "the message"));
    EXPECT_EQ(m_Boxes.Shown().back().m_Text, c.m_Message);
    ASSERT_TRUE(lv::test::PumpUntil(
        [&] {
          return m_State.m_SidePanelMode == SIDE_PANEL_CLOSED && m_State.GetRequest().m_SearchKind == SEARCH_KEYWORD;
        },
        "the map to close and the search to run again"));
    EXPECT_FALSE(CloseItemEnabled(dlg));
    ASSERT_TRUE(window.WaitForSearch());
    EXPECT_TRUE(lv::test::PumpUntil([&] { return ListedLines(dlg) == lines && window.FileListLines() == files; },
                                    "the lists of the search before"));
    EXPECT_EQ(FromWx(dlg->m_FileCountLabel->GetLabel()), fileCount);
    const std::u16string ready(FormatStatusText(ACT_READY));
    EXPECT_TRUE(
        lv::test::PumpUntil([&] { return FromWx(dlg->m_StatusLine->GetLabel()).find(ready) != std::u16string::npos; },
                            "the status line to read ready"));
    EXPECT_TRUE(lv::test::PumpUntil([&] { return !dlg->m_StopButton->IsEnabled(); }, "the stop button to go off"));
  }
}

// An index without the finer date groups serves no search string: the box
// is emptied and the map of every date follows.
TEST_F(HeatMapWindowTest, SearchStringWithoutFinerDates_ShowsItsMessageAndMapsEveryDate) {
  m_State.m_TimeIndexFLG2 = 0;
  CSearchWindow window(m_State);
  ASSERT_TRUE(window.m_Started);
  CLumenvale_searchDlg* dlg = window.m_Window;
  Command(dlg, ID_VIEW_DATE_HEATMAP);
  CSearchWindow::Type(dlg->m_SearchEdit, u"alpha", false);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !m_Boxes.Shown().empty(); }, "the message"));
  EXPECT_EQ(m_Boxes.Shown().front().m_Text, kNoDetailedDateIndexMessage);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return dlg->m_SearchEdit->IsEmpty(); }, "the emptied search box"));
  ASSERT_TRUE(lv::test::PumpUntil(
      [&] { return m_State.GetRequest().m_SearchText.empty() && m_State.m_HeatMapReady.load() == 1; },
      "the map of every date"));
  ASSERT_TRUE(WaitForPaintedMap(window));
  ExpectCells(dlg->m_HeatMapPanel, CountDates(m_Corpus, ""));
}

}  // namespace
