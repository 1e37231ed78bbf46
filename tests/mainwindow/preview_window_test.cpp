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
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/scrolbar.h>
#include <wx/spinbutt.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "indexer/converter_run.h"
#include "indexer/file_name_db.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/hit_line_list.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/progress_line_window.h"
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
  std::u16string view;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    view += lv::Utf8ToUtf16(text.substr(start, end - start)) + u"\r\n";
    start = end + 1;
  }
  return view;
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_State.m_MainWindowRect = {0, 0, 1100, 860};
    m_State.m_MainWindowShowCmd = 1;
    m_State.m_ItemPos1_y = 60;
    m_State.m_ItemPos2_y = 60;
  }

  void Open(const lv::test::CCorpus& corpus = PreviewCorpus()) {
    m_Corpus = corpus;
    lv::test::BuildCorpusIndex(m_Docs.Path(), m_Corpus);
    m_Root = fs::canonical(m_Docs.Path()).string() + "/";
    m_Window = std::make_unique<CSearchWindow>(m_State);
    ASSERT_TRUE(m_Window->m_Started);
    m_Dlg = m_Window->m_Window;
  }

  void Search(const std::u16string& text) {
    CSearchWindow::Type(m_Dlg->m_SearchEdit, text);
    ASSERT_TRUE(m_Window->WaitForSearchOf(text));
    ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_LineList->GetItemCount() == m_State.m_ListingResults.m_ListedLines; },
                          "the line list to show the listing"));
  }

  CColorCEdit* Pane() const { return m_Dlg->m_ViewEdit[m_State.m_CurSearchTab]; }

  // The line-list item of the hit in `relative` on line `line`.
  long ItemOf(const std::string& relative, int32_t line) {
    for (long item = 0; item < m_Dlg->m_LineList->GetItemCount(); ++item) {
      CListingRow row;
      if (!m_State.m_ListingResults.RowAt(m_Dlg->LineListItemToRow(item), row) || row.m_LineNo != line) continue;
      std::u16string path;
      m_State.m_fileNameDB.GetName(row.m_FileNo, path);
      if (path == lv::Utf8ToUtf16(m_Root + relative)) return item;
    }
    ADD_FAILURE() << "no row of " << relative << ":" << line;
    return -1;
  }

  // A left click on a row of the line list, as the mouse makes it.
  void ClickRow(long item) {
    wxListCtrl* list = m_Dlg->m_LineList;
    list->EnsureVisible(item);
    PumpFor(30ms);
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(item, rect));
    wxUIActionSimulator mouse;
    mouse.MouseMove(list->ClientToScreen(wxPoint(rect.GetX() + 60, rect.GetY() + rect.GetHeight() / 2)));
    PumpFor(20ms);
    mouse.MouseClick();
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemState(item, wxLIST_STATE_SELECTED) != 0; }, "the row to select"));
  }

  // The pane of the current tab shows `relative` and the load has ended.
  bool WaitForFile(const std::string& relative) {
    const std::u16string view = ViewText(m_Corpus.at(relative));
    return PumpUntil([&] { return !m_Dlg->IsPreviewLoading() && Pane()->GetPaneText() == view; },
                     "the pane to show " + relative);
  }

  std::u16string FullPath(const std::string& relative) const { return lv::Utf8ToUtf16(m_Root + relative); }

  int32_t OffsetOf(const std::string& relative, const std::u16string& needle) const {
    return static_cast<int32_t>(ViewText(m_Corpus.at(relative)).find(needle));
  }

  std::pair<int32_t, int32_t> Selection() const {
    int32_t start = -1;
    int32_t end = -1;
    Pane()->GetTextSelection(&start, &end);
    return {start, end};
  }

  lv::test::CTempProgramFolder m_Docs;  // made first: the program folder is the later one
  lv::test::CTempProgramFolder m_Program;
  CProgramState m_State;
  lv::test::CCorpus m_Corpus;
  std::string m_Root;
  std::unique_ptr<CSearchWindow> m_Window;
  CLumenvale_searchDlg* m_Dlg = nullptr;
};

TEST_F(PreviewWindowTest, ClickOnAHitLine_ShowsTheFileWithTheHitSelectedMarkedAndInTheStrip) {
  Open();
  EXPECT_EQ(m_Dlg->m_ProgressLine->GetPosition(), wxPoint(0, 0));
  Search(u"東京");
  ClickRow(ItemOf("docs/tokyo.txt", 3));
  ASSERT_TRUE(WaitForFile("docs/tokyo.txt"));

  const int32_t hit = OffsetOf("docs/tokyo.txt", u"東京タワー");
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
  ASSERT_TRUE(PumpUntil([&] { return Pane()->GetMarkSlotAt(hit) == 0; }, "the hit to be marked"));
  EXPECT_EQ(Pane()->GetMarkSlotAt(hit + 1), 0);
  EXPECT_EQ(Pane()->GetMarkSlotAt(hit + 2), -1);
  EXPECT_EQ(Pane()->GetMarkSlotAt(0), 0) << "東京 of the first line";
  // The strip counts both, the selected one current.
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_HighlightRows[0].m_Counter->GetLabel()) == u"2/2"; },
                        "the strip to count the hits"));
  EXPECT_EQ(FromWx(m_Dlg->m_HighlightRows[1].m_Counter->GetLabel()), u"-/-");
  EXPECT_FALSE(m_Dlg->m_HighlightRows[1].m_Up->IsEnabled());
  EXPECT_EQ(FromWx(m_Dlg->m_ColorButton->GetLabel()), u"色");
  PumpFor(200ms);
  lv::test::SaveScreenshot(m_Dlg, "preview_hit_shown");
}

}  // namespace
