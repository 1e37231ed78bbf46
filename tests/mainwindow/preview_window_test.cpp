// The preview of a real main window under Xvfb, on an index of a small
// corpus built in the test's program folder: a clicked hit line shows its
// file with the hit selected, marked and counted in the strip; the rows of
// the heat maps and of keywords, the row past the last, the focus offset,
// the tab switch, a converter that sleeps while a newer click wins, the
// file list's offset spin, the highlight rows, stepping and the keys, the
// scroller, the gutter and the double-click.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "indexer/converter_run.h"
#include "indexer/file_name_db.h"
#include "mainwindow/arrow_spin.h"
#include "mainwindow/build_request.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/progress_line_window.h"
#include "search/grid_classification.h"
#include "search/keyword_search.h"
#include "tests/mainwindow/search_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;
using lv::test::PumpFor;
using lv::test::PumpUntil;

// A text of `count` lines "line N", with `hit` as line `hitLine` (1-based).
std::string LinesWithHit(int count, int hitLine, const std::string& hit) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += (line == hitLine ? hit : "line " + std::to_string(line)) + "\n";
  return text;
}

lv::test::CCorpus PreviewCorpus() {
  return {
      {"docs/tokyo.txt", "東京都の天気は晴れです。\n大阪は雨です。\n東京タワーに行きました。\n"},
      {"docs/notes.md", "会議のメモ\n東京支社との打ち合わせ\n"},
      {"docs/sub/report.log", "報告：東京と京都\n"},
      {"docs/long.txt", LinesWithHit(80, 40, "zebra crossing here")},
  };
}

// The view text of a corpus file as the pane shows it: every line ended by
// CR LF.
std::u16string ViewText(const std::string& text) {
  // Each '\n'-ended line is converted on its own and given CR LF, so "a\nb\n" (4 bytes) becomes
  // u"a\r\nb\r\n" (6 units). Every offset the tests compare against the pane is counted in these
  // units.
  std::u16string view;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    view += lv::Utf8ToUtf16(text.substr(start, end - start)) + u"\r\n";
    start = end + 1;
  }
  return view;
}

// The fixture keeps the corpus in m_Corpus and the index root in m_Root, and reads the pane, rows
// and strip through m_Dlg and m_State.
class PreviewWindowTest : public lv::test::CSearchWindowTest {
 protected:
  // Both values are set before any test opens the window.
  void SetUp() override {
    m_State.m_ItemPos1_y = 60;
    m_State.m_ItemPos2_y = 60;
  }

  void Open(const lv::test::CCorpus& corpus = PreviewCorpus()) { CSearchWindowTest::Open(corpus); }

  // The line-list item of the hit in `relative` on line `line`.
  long ItemOf(const std::string& relative, int32_t line) { return m_Window->ItemOfHit(FullPath(relative), line); }

  // A left click on a row of the line list, as the mouse makes it.
  void ClickRow(long item) { m_Window->ClickRow(item); }

  // The pane of the current tab shows `relative` and the load has ended.
  bool WaitForFile(const std::string& relative) {
    // Comparing only the text would pass at once when the same file is clicked again. The loading
    // check makes the wait last until the new load has ended.
    const std::u16string view = ViewText(m_Corpus.at(relative));
    return PumpUntil([&] { return !m_Dlg->IsPreviewLoading() && Pane()->GetPaneText() == view; },
                     "the pane to show " + relative);
  }

  // m_Root is joined with no separator added, so it already ends in one. The offset-spin test
  // relies on m_Root.size() cutting the path down to exactly "docs/tokyo.txt".
  std::u16string FullPath(const std::string& relative) const { return m_Root + lv::Utf8ToUtf16(relative); }

  int32_t OffsetOf(const std::string& relative, const std::u16string& needle) const {
    return static_cast<int32_t>(ViewText(m_Corpus.at(relative)).find(needle));
  }

  std::pair<int32_t, int32_t> Selection() const {
    // -1 marks an end the pane did not write.
    int32_t start = -1;
    int32_t end = -1;
    Pane()->GetTextSelection(&start, &end);
    return {start, end};
  }

  // A click on the grid cell of column 1 in the row of `extension`.
  void ClickGridCellOf(const std::u16string& extension) {
    CExtensionGrid* grid = m_Dlg->m_ExtensionGrid;
    // Rows are matched by the text of their caption column, but the click goes to the middle of
    // the kGridAnyPathColumn cell.
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      if (FromWx(grid->GetCellValue(row, kGridCaptionColumn)) != extension) continue;
      const wxRect cell = grid->CellToRect(row, kGridAnyPathColumn);
      // CellToRect gives unscrolled grid coordinates, so they are moved into the scrolled grid
      // window before clicking.
      CSearchWindow::Click(grid->GetGridWindow(), grid->CalcScrolledPosition(cell.GetPosition()) +
                                                      wxPoint(cell.GetWidth() / 2, cell.GetHeight() / 2));
      return;
    }
    // ADD_FAILURE records the miss and lets the test go on, so the waits that follow fail with
    // their own messages.
    ADD_FAILURE() << "no grid row " << lv::Utf16ToUtf8(extension);
  }

  // A key pressed while `window` has the focus.
  static void PressKey(wxWindow* window, int key, bool shift = false, bool control = false) {
    // Shift and Control are OR-ed into one modifier mask; with neither, the mask is 0.
    CSearchWindow::PressKey(window, key, (shift ? wxMOD_SHIFT : 0) | (control ? wxMOD_CONTROL : 0));
  }

  static void ClickCheckBox(wxCheckBox* box) {
    // wxCheckBox::SetValue sends no event, so the toggle is followed by a hand-built
    // wxEVT_CHECKBOX carrying the new state, as a real click would send.
    box->SetValue(!box->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    event.SetInt(box->GetValue() ? 1 : 0);
    box->ProcessWindowEvent(event);
  }

  std::u16string SelectedText() const {
    const auto [start, end] = Selection();
    // The selection ends are pane units, so this substring is in the same CR LF view text.
    return Pane()->GetPaneText().substr(start, end - start);
  }

  std::u16string StatusText() const { return FromWx(m_Dlg->m_StatusLine->GetLabel()); }
};

TEST_F(PreviewWindowTest, ClickOnAHitLine_ShowsTheFileWithTheHitSelectedMarkedAndInTheStrip) {
  Open();
  EXPECT_EQ(m_Dlg->m_ProgressLine->GetPosition(), wxPoint(0, 0));
  Search(u"東京");
  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));

  const int32_t hit = OffsetOf("docs/tokyo.txt", u"東京タワー");
  // 東京 is two UTF-16 units, so the selection is 23..25.
  EXPECT_EQ(Selection(), std::make_pair(hit, hit + 2));
  EXPECT_EQ(m_State.m_PreviewDoc.m_SelStart.load(), hit);
  EXPECT_EQ(FromWx(m_Dlg->m_PathEdit->GetValue()), FullPath("docs/tokyo.txt"));
  EXPECT_EQ(FromWx(m_Dlg->m_SearchTabs->GetPageText(0)), u"tokyo.txt");
  // The first click opened the rows and the strip; 検索キー連動 put the
  // search text into the first row.
  EXPECT_EQ(m_State.m_DistributionVisible, 1);
  EXPECT_TRUE(m_Dlg->m_HitStrip->IsShown());
  EXPECT_EQ(FromWx(m_Dlg->m_DistributionButton->GetLabel()), u"閉じる");
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[0].m_Edit->GetValue()), u"東京");
  // Marking runs after the load has ended, so it is waited for separately. Slot 0 marks both units
  // of the hit and stops at hit + 2.
  ASSERT_TRUE(PumpUntil([&] { return Pane()->GetMarkSlotAt(hit) == 0; }, "the hit to be marked"));
  EXPECT_EQ(Pane()->GetMarkSlotAt(hit + 1), 0);
  EXPECT_EQ(Pane()->GetMarkSlotAt(hit + 2), -1);
  EXPECT_EQ(Pane()->GetMarkSlotAt(0), 0) << "東京 of the first line";
  // The strip counts both, the selected one current.
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_HighlightRows[0].m_Counter->GetLabel()) == u"2/2"; },
                        "the strip to count the hits"));
  // An empty row shows "-/-" and its step buttons stay disabled.
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[1].m_Counter->GetLabel()), u"-/-");
  EXPECT_FALSE(m_Dlg->m_HighlightRows[1].m_Up->IsEnabled());
  EXPECT_EQ(FromWx(m_Dlg->m_ColorButton->GetLabel()), u"色");
  // The pause lets the window paint before the screenshot.
  PumpFor(200ms);
  lv::test::SaveScreenshot(m_Dlg, "preview_hit_shown");
}

// Rewrites the clicked row's info and line number under each search kind and checks what
// ShowSelectedHit selects.
TEST_F(PreviewWindowTest, HeatMapAndKeywordRowsSelectTheirRanges_AndTheRowPastTheLastShowsADash) {
  Open();
  Search(u"東京");
  const long item = ItemOf("docs/tokyo.txt", 1);
  // The item is turned into its row of m_ListingResults, which is the entry rewritten below.
  const int32_t row = m_Dlg->LineListItemToRow(item);
  struct CCase {
    int32_t m_Kind;
    int32_t m_LineNo;
    std::u16string m_Info;
    int32_t m_Start;
    int32_t m_End;
  };
  // "東京都の天気は晴れです。\r\n大阪は雨です。\r\n東京タワーに行きました。\r\n"
  const std::vector<CCase> cases = {
      {SEARCH_DATE_HEATMAP, 1, u"0003/0002", 3, 5},    // の天
      {SEARCH_BODY_HEATMAP, 1, u"0012/0005", 12, 17},  // from the end of the line on
      {SEARCH_KEYWORD, 1, u"       0", 0, 2},          // the first 東京 of the line
      {SEARCH_KEYWORD, 3, u"       0", 23, 25},        // 東京タワー
      {SEARCH_KEYWORD, 2, u"       0", 14, 14},        // the line changed: nothing selected
  };
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_LineNo);
    SCOPED_TRACE(lv::Utf16ToUtf8(sample.m_Info));
    m_State.m_SearchKind = sample.m_Kind;
    {
      // The listing rows are shared behind m_Lock, so they are rewritten under it.
      std::lock_guard<std::mutex> lock(m_State.m_ListingResults.m_Lock);
      m_State.m_ListingResults.m_Rows[row].m_Info = sample.m_Info;
      m_State.m_ListingResults.m_Rows[row].m_LineNo = sample.m_LineNo;
    }
    Pane()->ScrollDisplayLines(10);
    m_Dlg->ShowSelectedHit(item);
    ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));
    EXPECT_EQ(Selection(), std::make_pair(sample.m_Start, sample.m_End));
    EXPECT_EQ(Pane()->GetFirstDisplayLine(), 0) << "the line is scrolled to";
  }
  // The search kind is put back so the check past the last row runs under the keyword kind.
  m_State.m_SearchKind = SEARCH_KEYWORD;

  // GetItemCount() is one past the last item.
  m_Dlg->ShowSelectedHit(m_Dlg->m_LineList->GetItemCount());
  EXPECT_EQ(FromWx(m_Dlg->m_PathEdit->GetValue()), u" ―");
  EXPECT_EQ(Pane()->GetPaneText(), ViewText(m_Corpus.at("docs/tokyo.txt"))) << "the pane keeps its text";
}

TEST_F(PreviewWindowTest, ATextOfMoreThanTenMebiUnits_IsShownWhole_AndItsLastHitIsSelectedAndReached) {
  // Just small enough to be read whole rather than in parts; its view text
  // (CR LF line ends) passes 0xA00000 units.
  std::string large;
  for (int line = 1; large.size() < 0x9F0000; ++line)
    large += line == 1000 ? "zebra near the top\n" : "alpha beta gamma delta " + std::to_string(line % 97) + "\n";
  large += "zebra near the end\n";
  // The newline count, taken right after the end line is added, is that line's 1-based number: k
  // lines before it make it line k + 1.
  const auto lastHitLine = static_cast<int32_t>(std::count(large.begin(), large.end(), '\n'));
  // A hundred lines follow the last hit, so it does not sit at the end of the text.
  for (int line = 0; line < 100; ++line) large += "omega\n";
  // The UTF-8 text stays at most 0xA00000 bytes, while each added CR pushes the view text past
  // that limit, as the assertion after the search checks.
  ASSERT_LE(large.size(), 0xA00000u);
  lv::test::CCorpus corpus = PreviewCorpus();
  corpus["docs/large.txt"] = large;
  Open(corpus);
  const std::u16string view = ViewText(large);
  ASSERT_GT(view.size(), 0xA00000u);
  Search(u"zebra");
  // This is the converted length before the click, to measure how much the load and selection add.
  const int64_t converted = Pane()->GetConvertedLength();
  ClickRow(ItemOf("docs/large.txt", lastHitLine));
  ASSERT_TRUE(PumpUntil([&] { return !m_Dlg->IsPreviewLoading() && Pane()->GetLength() > 0; }, "the large file"));

  // All the text is ASCII, so the pane length is the UTF-8 size plus one CR per line.
  EXPECT_EQ(Pane()->GetLength(), static_cast<int>(view.size())) << "every unit of the text (all ASCII)";
  const int32_t last = static_cast<int32_t>(view.rfind(u"zebra"));
  EXPECT_EQ(Selection(), std::make_pair(last, last + 5));
  // The first shown line sits m_FileFocusOffset display lines above the hit's line.
  EXPECT_EQ(Pane()->GetFirstDisplayLine(), Pane()->GetDisplayLineOf(last) - m_State.m_FileFocusOffset);
  // Both hits are in the strip, and stepping reaches each.
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.IsMarkingDone(); }, "the strip's marking"));
  ASSERT_EQ(m_State.m_HitStripModel.GetHitCount(0), 2);
  EXPECT_LT(Pane()->GetConvertedLength() - converted, 0x100000)
      << "the offsets of the hit and of the lines shown count no text far before them";
  const int32_t top = static_cast<int32_t>(view.find(u"zebra"));
  // Down from the last hit wraps to the first, and Up wraps back.
  CSearchWindow::Click(m_Dlg->m_HighlightRows[0].m_Down);
  EXPECT_EQ(Selection(), std::make_pair(top, top + 5));
  CSearchWindow::Click(m_Dlg->m_HighlightRows[0].m_Up);
  EXPECT_EQ(Selection(), std::make_pair(last, last + 5));
  EXPECT_EQ(Pane()->GetMarkSlotAt(last), 0);
}

TEST_F(PreviewWindowTest, FocusOffsetFour_PutsTheHitOnTheFifthVisibleLine_AndTheSpinMovesItForTheNextHit) {
  Open();
  Search(u"zebra");
  const long item = ItemOf("docs/long.txt", 40);
  ClickRow(item);
  ASSERT_TRUE(WaitForFile("docs/long.txt"));
  EXPECT_EQ(SelectedText(), u"zebra");
  EXPECT_EQ(Pane()->GetDisplayLineOf(Selection().first), 39);
  EXPECT_EQ(Pane()->GetFirstDisplayLine(), 35) << "four lines above the hit";

  // A point near the top-left of the spin is its upper arrow, which raises the offset from 4 to 5.
  CSearchWindow::Click(m_Dlg->m_FocusOffsetSpin, wxPoint(2, 1));  // the upper arrow
  EXPECT_EQ(m_State.m_FileFocusOffset, 5);
  ASSERT_TRUE(PumpUntil([&] { return StatusText().find(u"(オフセット値：5)") != std::u16string::npos; },
                        "the status line to show the offset"));
  // The pane is scrolled away first so the new top of 39 - 5 = 34 can only come from the re-click.
  Pane()->ScrollDisplayLines(-30);
  ClickRow(item);  // the selected row again
  ASSERT_TRUE(PumpUntil([&] { return Pane()->GetFirstDisplayLine() == 34; }, "the hit five lines down"));
}

// A small window, a large font or the highlight rows leave the pane a few
// lines: the clicked hit is in view in a pane of every height from 1 to 10
// lines, four lines below the top where that fits, else in the middle.
TEST_F(PreviewWindowTest, PaneOfOneToTenLines_ShowsTheClickedHitWhole) {
  Open();
  Search(u"zebra");
  const long item = ItemOf("docs/long.txt", 40);
  ClickRow(item);
  ASSERT_TRUE(WaitForFile("docs/long.txt"));
  CColorCEdit* pane = Pane();
  const int32_t hitLine = pane->GetDisplayLineOf(Selection().first);
  ASSERT_EQ(hitLine, 39);
  const int lineHeight = pane->TextHeight(0);
  const int width = pane->GetClientSize().GetWidth();
  for (int lines = 1; lines <= 10; ++lines) {
    SCOPED_TRACE(testing::Message() << lines << " lines");
    // Half a spare line is added so exactly `lines` whole lines fit.
    pane->SetClientSize(width, lines * lineHeight + lineHeight / 2);
    ASSERT_EQ(pane->LinesOnScreen(), lines);
    pane->ScrollDisplayLines(-pane->GetFirstDisplayLine());
    ClickRow(item);  // the selected row again
    // With more than 4 lines the hit is 4 below the top. With fewer it sits at (lines - 1) / 2: 3
    // lines give top 38, so hit 39 is the middle line, and 1 line gives top 39.
    const int32_t top = hitLine - (lines > 4 ? 4 : (lines - 1) / 2);
    ASSERT_TRUE(PumpUntil([&] { return pane->GetFirstDisplayLine() == top; }, "the pane to scroll to the hit"));
    // The hit's top edge must be at or below 0, and its bottom edge inside the client height.
    const int y = pane->PointFromPosition(pane->GetSelectionStart()).y;
    EXPECT_GE(y, 0);
    EXPECT_LE(y + lineHeight, pane->GetClientSize().GetHeight()) << "the hit line shown whole";
  }
}

TEST_F(PreviewWindowTest, TabsZeroOneZero_RestoreTheTextTheHighlightRowsAndTheirOptions) {
  Open();
  Search(u"東京");
  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));
  // Row 2 gets 天気, and row 3 is set to regex and given 晴れ|雨, so tab 0 holds rows in three
  // different states.
  CSearchWindow::Type(m_Dlg->m_HighlightRows[1].m_Edit, u"天気");
  ClickCheckBox(m_Dlg->m_HighlightRows[2].m_Regex);
  m_Dlg->m_HighlightRows[2].m_Edit->SetValue(ToWx(u"晴れ|雨"));
  const int32_t weather = OffsetOf("docs/tokyo.txt", u"天気");
  const int32_t rain = OffsetOf("docs/tokyo.txt", u"雨");
  // Mark slots are 0-based, so rows 2 and 3 mark with slots 1 and 2.
  ASSERT_TRUE(PumpUntil([&] { return Pane()->GetMarkSlotAt(weather) == 1 && Pane()->GetMarkSlotAt(rain) == 2; },
                        "rows 2 and 3 to mark the pane"));

  wxNotebook* tabs = m_Dlg->m_SearchTabs;
  // Tab 1 shows its own pane and its own empty rows with regex off.
  tabs->SetSelection(1);
  PumpFor(50ms);
  ASSERT_EQ(m_State.m_CurSearchTab, 1);
  EXPECT_TRUE(m_Dlg->m_ViewEdit[1]->IsShown());
  EXPECT_FALSE(m_Dlg->m_ViewEdit[0]->IsShown());
  EXPECT_EQ(m_State.m_CurViewID, IDC_PANE_FIRST + 1);
  for (const auto& row : m_Dlg->m_HighlightRows) EXPECT_EQ(FromWx(row.m_Edit->GetValue()), u"");
  EXPECT_FALSE(m_Dlg->m_HighlightRows[2].m_Regex->GetValue());
  // Typing into tab 1's first row shows, on the way back, that tab 0's rows were not overwritten.
  CSearchWindow::Type(m_Dlg->m_HighlightRows[0].m_Edit, u"other");

  tabs->SetSelection(0);
  PumpFor(50ms);
  ASSERT_EQ(m_State.m_CurSearchTab, 0);
  EXPECT_TRUE(m_Dlg->m_ViewEdit[0]->IsShown());
  EXPECT_EQ(Pane()->GetPaneText(), ViewText(m_Corpus.at("docs/tokyo.txt")));
  EXPECT_EQ(FromWx(m_Dlg->m_PathEdit->GetValue()), FullPath("docs/tokyo.txt"));
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[0].m_Edit->GetValue()), u"東京");
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[1].m_Edit->GetValue()), u"天気");
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[2].m_Edit->GetValue()), u"晴れ|雨");
  EXPECT_TRUE(m_Dlg->m_HighlightRows[2].m_Regex->GetValue());
  // While regex is checked, 単語単位 of that row is disabled.
  EXPECT_FALSE(m_Dlg->m_HighlightRows[2].m_WholeWord->IsEnabled());
  EXPECT_FALSE(m_Dlg->m_HighlightRows[0].m_WholeWord->GetValue());
  EXPECT_EQ(Pane()->GetSlots()[2].m_UseRegex, 1);
  EXPECT_EQ(Pane()->GetSlots()[1].m_Pattern, u"天気");
  ASSERT_TRUE(PumpUntil([&] { return Pane()->GetMarkSlotAt(weather) == 1 && Pane()->GetMarkSlotAt(rain) == 2; },
                        "the restored rows to mark the pane"));
  // The strip marks tab 0's text again.
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.GetHitCount(2) == 2; }, "the strip to mark row 3"));
}

TEST_F(PreviewWindowTest, ConverterThatSleeps_TheWindowAnswersAndTheNewerClickWins) {
  // As the application hands the converter settings to the readers.
  m_State.m_ConverterCacheFlag[TYPE_GLYPHSIFT] = 0;
  ApplyConverterSettings(m_State, m_State.m_FileTypes);
  lv::test::CCorpus corpus = PreviewCorpus();
  corpus["docs/tool.exe"] = "zebra in the tool\n";
  const std::string converter = m_Program / lv::Utf16ToUtf8(lv::kGlyphsiftProgram);
  // The first script prints the text at once, so the index and the search find zebra in tool.exe.
  lv::test::WriteFile(converter, "#!/bin/sh\nprintf 'zebra in the tool\\n'\n");
  chmod(converter.c_str(), 0755);
  Open(corpus);
  Search(u"zebra");
  const long tool = ItemOf("docs/tool.exe", 1);
  const long text = ItemOf("docs/long.txt", 40);

  // The script is rewritten after the search. Its marker file shows the load's run of the
  // converter has started, and the sleep keeps that load running.
  const std::string started = m_Program / "started";
  lv::test::WriteFile(converter, "#!/bin/sh\ntouch '" + started + "'\nsleep 600\n");
  chmod(converter.c_str(), 0755);
  ClickRow(tool);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(started); }, "the converter to start"));
  EXPECT_TRUE(m_Dlg->IsPreviewLoading());
  // While loading, the path box shows the loading label and the pane stays empty.
  EXPECT_EQ(FromWx(m_Dlg->m_PathEdit->GetValue()), u" 読み込み中...");
  EXPECT_EQ(Pane()->GetPaneText(), u"");
  // The window answers while the converter sleeps.
  CSearchWindow::Type(m_Dlg->m_HighlightRows[1].m_Edit, u"abc");
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[1].m_Edit->GetValue()), u"abc");

  // The newer click must win over the load still waiting on the converter.
  ClickRow(text);
  ASSERT_TRUE(WaitForFile("docs/long.txt"));
  EXPECT_EQ(FromWx(m_Dlg->m_PathEdit->GetValue()), FullPath("docs/long.txt"));
  EXPECT_EQ(SelectedText(), u"zebra");
  // The 300 ms give the older load time to land if it were going to. The pane must still show
  // long.txt.
  PumpFor(300ms);
  EXPECT_EQ(Pane()->GetPaneText(), ViewText(m_Corpus.at("docs/long.txt"))) << "the older load never lands";
}

TEST_F(PreviewWindowTest, OffsetSpinRewritesTheListedFiles_ThenAFileLineListsThatFileAndAHitSelectsIt) {
  Open();
  Search(u"東京");
  // One file-list line for each of the three files with 東京.
  ASSERT_EQ(m_Window->FileListLines().size(), 3u);
  // Only the text files are listed; the hit list keeps the other two.
  ClickGridCellOf(u"TXT");
  ASSERT_TRUE(m_Window->WaitForListing());
  ASSERT_EQ(m_Window->FileListLines(), std::vector<std::u16string>{FullPath("docs/tokyo.txt")});
  ASSERT_EQ(m_State.m_HitFiles.GetIntCount(), 3);

  // The offset starts one short of the root's length. A click near the spin's bottom edge raises
  // it to the full length, which cuts the root off each listed path.
  m_State.m_FileViewOffset = static_cast<int32_t>(m_Root.size()) - 1;
  CSearchWindow::Click(m_Dlg->m_FileListSpin, wxPoint(2, m_Dlg->m_FileListSpin->GetClientSize().y - 2));
  EXPECT_EQ(m_State.m_FileViewOffset, static_cast<int32_t>(m_Root.size()));
  // The listing results carry their own copy of the offset, and it must follow too.
  EXPECT_EQ(m_State.m_ListingResults.m_FileViewOffset.load(), static_cast<int32_t>(m_Root.size()));
  EXPECT_EQ(m_Window->FileListLines(), std::vector<std::u16string>{u"docs/tokyo.txt"});

  // A click on the file list's line lists the lines of the file it shows.
  m_Dlg->m_FileList->SetInsertionPoint(0);
  CSearchWindow::Click(m_Dlg->m_FileList, wxPoint(5, 5));
  // The drill-down is done when no display request is pending and both the list control and the
  // listing count show two lines.
  ASSERT_TRUE(PumpUntil(
      [&] {
        return m_State.m_DisplayCtl.m_Request.load() == 0 && m_Dlg->m_LineList->GetItemCount() == 2 &&
               m_State.m_ListingResults.m_ListedLines.load() == 2;
      },
      "the drill-down of the clicked file"));
  for (const int32_t line : {1, 3}) ItemOf("docs/tokyo.txt", line);

  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));
  // Clicking a hit also selects its file in the file list.
  EXPECT_EQ(FromWx(m_Dlg->m_FileList->GetStringSelection()), u"docs/tokyo.txt");
}

TEST_F(PreviewWindowTest, StepButtonsAndF3StepThroughTheHits_AndRowsShowTheirState) {
  Open();
  Search(u"東京");
  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.GetHitCount(0) == 2; }, "the strip to mark row 1"));
  const int32_t tower = OffsetOf("docs/tokyo.txt", u"東京タワー");

  CSearchWindow::Click(m_Dlg->m_HighlightRows[0].m_Down);  // from the last hit to the first
  EXPECT_EQ(Selection(), std::make_pair(0, 2));
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_HighlightRows[0].m_Counter->GetLabel()) == u"1/2"; },
                        "the counter to follow"));
  CSearchWindow::Click(m_Dlg->m_HighlightRows[0].m_Up);  // and back to the last
  EXPECT_EQ(Selection(), std::make_pair(tower, tower + 2));
  // Released: the refresh steps no more.
  PumpFor(700ms);
  EXPECT_EQ(Selection(), std::make_pair(tower, tower + 2));

  wxTextCtrl* third = m_Dlg->m_HighlightRows[2].m_Edit;
  // Row 3 gets 単語単位 on before its text, and the strip counts one 晴れ.
  ClickCheckBox(m_Dlg->m_HighlightRows[2].m_WholeWord);
  third->SetValue(ToWx(u"晴れ"));
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.GetHitCount(2) == 1; }, "the strip to mark row 3"));
  third->SetFocus();
  PumpFor(20ms);
  // F3 in a row's edit steps that row forward, so the selection moves to 晴れ at offset 7.
  PressKey(third, WXK_F3);
  EXPECT_EQ(SelectedText(), u"晴れ");
  m_Dlg->m_HighlightRows[0].m_Edit->SetFocus();
  PumpFor(20ms);
  // The selection is at 晴れ (7), so Shift+F3 in row 1 steps back to the 東京 before it, at 0.
  PressKey(m_Dlg->m_HighlightRows[0].m_Edit, WXK_F3, true);
  EXPECT_EQ(Selection(), std::make_pair(0, 2)) << "Shift+F3 in row 1 steps back from the last hit";

  // A slot without hits steps nowhere, whatever its buttons say.
  wxTextCtrl* second = m_Dlg->m_HighlightRows[1].m_Edit;
  second->SetFocus();
  PumpFor(20ms);
  // Row 2 is empty, so F3 there leaves the selection as it was.
  PressKey(second, WXK_F3);
  EXPECT_EQ(Selection(), std::make_pair(0, 2));
  EXPECT_FALSE(m_Dlg->m_HighlightRows[1].m_Down->IsEnabled());

  // With regex checked, 単語単位 and the case option are disabled. An unclosed "(" makes the counter
  // show the invalid-expression label.
  ClickCheckBox(m_Dlg->m_HighlightRows[1].m_Regex);
  EXPECT_FALSE(m_Dlg->m_HighlightRows[1].m_WholeWord->IsEnabled());
  EXPECT_FALSE(m_Dlg->m_HighlightRows[1].m_MatchCase->IsEnabled());
  second->SetValue(ToWx(u"("));
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_HighlightRows[1].m_Counter->GetLabel()) == u"正規表現不正"; },
                        "the invalid expression to show"));
}

TEST_F(PreviewWindowTest, HeldStepButtonDisabledWhileHeld_RepeatsNoMoreAfterAReleaseElsewhere) {
  Open();
  Search(u"東京");
  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.GetHitCount(0) == 2; }, "the strip to mark row 1"));
  wxButton* down = m_Dlg->m_HighlightRows[0].m_Down;
  wxTextCtrl* first = m_Dlg->m_HighlightRows[0].m_Edit;
  // The simulator moves the real pointer, so the press goes through the window's own mouse
  // handling.
  wxUIActionSimulator mouse;
  const auto moveTo = [&](const wxPoint& point) {
    // The simulated move lands later, so each move waits for the pointer to reach the point.
    mouse.MouseMove(point);
    ASSERT_TRUE(PumpUntil([&] { return wxGetMousePosition() == point; }, "the cursor to move"));
  };
  // True when the selection moves within 700 ms, longer than the first step
  // waits: the repetition runs.
  const auto repeats = [&] {
    const std::pair<int32_t, int32_t> before = Selection();
    const auto end = std::chrono::steady_clock::now() + 700ms;
    while (std::chrono::steady_clock::now() < end) {
      PumpFor(10ms);
      if (Selection() != before) return true;
    }
    return false;
  };

  // Pressing Down steps from the hit at 23 to the one at 0.
  moveTo(down->GetScreenRect().GetPosition() + down->GetSize() / 2);
  mouse.MouseDown();
  ASSERT_TRUE(PumpUntil([&] { return Selection() == std::make_pair(0, 2); }, "the press to step"));
  // The slot loses its hits while the button is held, and the refresh
  // disables the button under the cursor.
  first->SetValue(ToWx(u"どこにもない"));
  ASSERT_TRUE(PumpUntil([&] { return !down->IsEnabled(); }, "the button to be disabled"));
  // The release happens over the pane, not over the disabled button.
  moveTo(Pane()->GetScreenRect().GetPosition() + wxPoint(30, 30));
  mouse.MouseUp();
  // The hits come back so the button is enabled again and could step if the press were still in
  // force.
  first->SetValue(ToWx(u"東京"));
  ASSERT_TRUE(PumpUntil([&] { return down->IsEnabled(); }, "the hits to come back"));
  EXPECT_FALSE(repeats()) << "released: no more steps";
  EXPECT_FALSE(m_Dlg->m_Panel->HasCapture());

  // A press whose mouse is taken away (a menu, another program) ends too.
  moveTo(down->GetScreenRect().GetPosition() + down->GetSize() / 2);
  mouse.MouseDown();
  // The panel takes the mouse while the button is held, and the held button repeats.
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_Panel->HasCapture(); }, "the panel to hold the mouse"));
  const std::pair<int32_t, int32_t> pressed = Selection();
  ASSERT_TRUE(PumpUntil([&] { return Selection() != pressed; }, "the held button to step again"));
  wxMouseCaptureLostEvent lost(m_Dlg->m_Panel->GetId());
  lost.SetEventObject(m_Dlg->m_Panel);
  // The capture is released before the hand-made wxMouseCaptureLostEvent is sent, as happens when
  // something else takes the mouse.
  m_Dlg->m_Panel->ReleaseMouse();
  m_Dlg->m_Panel->ProcessWindowEvent(lost);
  EXPECT_FALSE(repeats()) << "the capture lost: no more steps";
  // The real button is let up so the simulator ends in a released state.
  mouse.MouseUp();
  PumpFor(50ms);
  lv::test::SaveScreenshot(m_Dlg, "preview_step_released");
}

TEST_F(PreviewWindowTest, CtrlFOpensTheRows_ASecondOnlyFocusesTheSecondRow_AndTheMenuAndButtonToggle) {
  Open();
  wxCheckBox* secondWord = m_Dlg->m_HighlightRows[1].m_WholeWord;
  // 単語単位 of the second row is checked directly, with no event, so its unchecking can only come
  // from Ctrl+F.
  secondWord->SetValue(true);
  PressKey(Pane(), 'F', false, true);
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_DistributionVisible == 1; }, "Ctrl+F to open the rows"));
  EXPECT_TRUE(m_Dlg->m_HighlightRows[1].m_Edit->IsShown());
  EXPECT_FALSE(secondWord->GetValue()) << "Ctrl unchecks 単語単位 of the second row";
  m_Dlg->m_HighlightRows[0].m_Edit->SetFocus();
  PumpFor(20ms);
  // A second Ctrl+F, from row 1, only moves the focus to row 2; the rows stay open.
  PressKey(m_Dlg->m_HighlightRows[0].m_Edit, 'F', false, true);
  EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == m_Dlg->m_HighlightRows[1].m_Edit; },
                        "the focus on the second row"));
  PumpFor(100ms);
  EXPECT_EQ(m_State.m_DistributionVisible, 1);

  // Typing in row 1 goes straight to mark slot 0's pattern.
  CSearchWindow::Type(m_Dlg->m_HighlightRows[0].m_Edit, u"abc");
  EXPECT_EQ(Pane()->GetSlots()[0].m_Pattern, u"abc");

  // Closed, the rows leave the pane unmarked; opened, they mark it again.
  wxCommandEvent menu(wxEVT_MENU, WxCommandId(ID_VIEW_DISTRIBUTION));
  m_Dlg->ProcessWindowEvent(menu);
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_DistributionVisible == 0; }, "the menu to close the rows"));
  EXPECT_FALSE(m_Dlg->m_HitStrip->IsShown());
  EXPECT_FALSE(m_Dlg->m_HighlightRows[0].m_Edit->IsShown());
  EXPECT_EQ(FromWx(m_Dlg->m_DistributionButton->GetLabel()), u"分布");
  EXPECT_EQ(Pane()->GetSlots()[0].m_Pattern, u"");
  CSearchWindow::PressButton(m_Dlg->m_DistributionButton);
  EXPECT_EQ(m_State.m_DistributionVisible, 1);
  EXPECT_TRUE(m_Dlg->m_HitStrip->IsShown());
  EXPECT_EQ(Pane()->GetSlots()[0].m_Pattern, u"abc");
}

TEST_F(PreviewWindowTest, ScrollerGutterAndDoubleClick_FollowThePane) {
  lv::test::CCorpus corpus = PreviewCorpus();
  // An 81st line with a Japanese run and a blank is added for the double-click check.
  corpus["docs/long.txt"] = LinesWithHit(80, 40, "zebra crossing here") + "日本語の文章です abc\n";
  Open(corpus);
  Search(u"zebra");
  ClickRow(ItemOf("docs/long.txt", 40));
  ASSERT_TRUE(WaitForFile("docs/long.txt"));
  CColorCEdit* pane = Pane();
  // The gutter numbers lines from 1, so it shows the first display line plus one.
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineGutter->GetFirstNumber() == pane->GetFirstDisplayLine() + 1; },
                        "the gutter to number the first line"));

  // Scroll events are sent to the scroller directly, as its arrows, page areas and thumb would
  // send them.
  const auto scroll = [&](wxEventType type, int position = 0) {
    wxScrollEvent event(type, m_Dlg->m_LineScroll->GetId(), position, wxVERTICAL);
    event.SetEventObject(m_Dlg->m_LineScroll);
    m_Dlg->m_LineScroll->ProcessWindowEvent(event);
  };
  pane->ScrollDisplayLines(5 - pane->GetFirstDisplayLine());
  ASSERT_EQ(pane->GetFirstDisplayLine(), 5);
  PumpFor(120ms);
  scroll(wxEVT_SCROLL_PAGEUP);
  EXPECT_EQ(pane->GetFirstDisplayLine(), 0) << "not -5";
  scroll(wxEVT_SCROLL_PAGEDOWN);
  EXPECT_EQ(pane->GetFirstDisplayLine(), 10);
  scroll(wxEVT_SCROLL_LINEUP);
  EXPECT_EQ(pane->GetFirstDisplayLine(), 9);
  scroll(wxEVT_SCROLL_THUMBTRACK, 20);
  EXPECT_EQ(pane->GetFirstDisplayLine(), 20);
  // The gutter and the scroller's thumb follow the pane asynchronously, so both are waited for.
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineGutter->GetFirstNumber() == 21; }, "the gutter to follow"));
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineScroll->GetThumbPosition() == 20; }, "the scroller to follow"));

  // A double-click in a run of Japanese text selects the run up to the blank.
  const int32_t run = OffsetOf("docs/long.txt", u"日本語");
  // The caret is placed three units into 日本語の文章です.
  pane->SetTextSelection(run + 3, run + 3);
  wxMouseEvent doubleClick(wxEVT_LEFT_DCLICK);
  doubleClick.SetEventObject(pane);
  pane->GetEventHandler()->ProcessEvent(doubleClick);
  EXPECT_EQ(SelectedText(), u"日本語の文章です");
  EXPECT_EQ(m_State.m_PreviewDoc.m_SelStart.load(), run);
  // The double-clicked word is also put into row 3.
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[2].m_Edit->GetValue()), u"日本語の文章です") << "ダブルクリック連動";
  // The search box selects by the same rule, after a character beyond the
  // basic plane.
  wxTextCtrl* box = m_Dlg->m_SearchEdit;
  // 𠮷 lies outside the basic plane. Whether it counts as one position or two, 7 falls inside
  // "zebra_crossing".
  box->ChangeValue(ToWx(u"𠮷 zebra_crossing here"));
  box->SetSelection(7, 7);  // in "zebra_crossing"
  wxMouseEvent boxClick(wxEVT_LEFT_DCLICK);
  boxClick.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(boxClick);
  // The underscore keeps "zebra_crossing" one word, and the selection stops at the blanks.
  EXPECT_EQ(FromWx(box->GetStringSelection()), u"zebra_crossing");

  // A click on the strip's mark of the hit scrolls the pane back to it.
  ASSERT_TRUE(PumpUntil([&] { return m_State.m_HitStripModel.IsMarkingDone(); }, "the strip's marking"));
  // The marks are redrawn before the geometry is read, so the cell rectangle matches what is on
  // screen.
  m_Dlg->m_HitStrip->RefreshMarks();
  const CHitCellRect mark = m_Dlg->m_HitStrip->GetGeometry().CellRect(0, 39);
  CSearchWindow::Click(m_Dlg->m_HitStrip, wxPoint(mark.m_Left + 2, mark.m_Top + 1));
  EXPECT_EQ(pane->GetFirstDisplayLine(), 35);

  // An empty path box leaves the gutter with no first number.
  m_Dlg->m_PathEdit->ChangeValue(wxEmptyString);
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineGutter->GetFirstNumber() == 0; }, "the gutter to go blank"));
}

TEST_F(PreviewWindowTest, ClipboardLinkedRow_TakesEachNewClipboardText) {
  Open();
  // The button opens the rows so row 2's edit exists on screen.
  CSearchWindow::PressButton(m_Dlg->m_DistributionButton);
  wxCheckBox* link = m_Dlg->m_HighlightRows[1].m_Link;
  // The link box is checked with SetValue, which sends no event. The row still takes the clipboard
  // text, so the link is read from the box itself.
  link->SetValue(true);
  const auto copy = [](const std::u16string& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    // wxTheClipboard takes ownership of the data object passed to SetData.
    wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
    wxTheClipboard->Close();
  };
  copy(u"コピーした語");
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_HighlightRows[1].m_Edit->GetValue()) == u"コピーした語"; },
                        "the clipboard text in the second row"));
  EXPECT_EQ(Pane()->GetSlots()[1].m_Pattern, u"コピーした語");
  link->SetValue(false);
  copy(u"later");
  // After unlinking, 500 ms pass and the row must still hold the earlier text.
  PumpFor(500ms);
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[1].m_Edit->GetValue()), u"コピーした語");
}

}  // namespace
