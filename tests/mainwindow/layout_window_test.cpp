// The layout of a real main window under Xvfb: after a search with every
// area filled no control covers another and every caption fits (saved as a
// screenshot); at the built-in size, smaller and with a 14-point font the
// same holds, the search box stays as wide as each filter and the line
// numbers fit their column; asked for 300 × 200 the window stops at its
// least size; the splitter bars dragged with the mouse move their
// settings; the fonts by character height, a missing face falling back,
// Ctrl+wheel stepping within 6 to 72 pixels and the close storing the
// height; the fixed tool tips and the margins of the path line; a stored
// rectangle off the screens or a minimised state starting visible and
// normal, and the close storing the normal rectangle.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/model/font_rules.h"
#include "mainwindow/model/main_layout.h"
#include "mainwindow/splitter_bar.h"
#include "platform/ui/font_face.h"
#include "tests/mainwindow/search_test_support.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CSearchWindow;
using lv::test::DescribeWindow;
using lv::test::DrawnSizeFault;
using lv::test::PumpFor;
using lv::test::PumpUntil;

bool Overlap(const wxRect& a, const wxRect& b) { return a.Intersects(b) && !a.IsEmpty() && !b.IsEmpty(); }

// The faults of the main window's layout as the user sees it: a shown
// control outside the client area, two that cover each other (the side
// panel's box holds its buttons, tree and options), a button, check box or
// caption whose text does not fit (a caption that ends in an ellipsis when
// narrow excepted), or a control that the toolkit draws at another size
// than laid out (one given an empty size keeps its last and shows through).
std::string LayoutFaults(CLumenvale_searchDlg* dlg) {
  std::string faults;
  const wxRect client(wxPoint(0, 0), dlg->m_Panel->GetClientSize());
  std::vector<wxWindow*> shown;
  for (wxWindow* child : dlg->m_Panel->GetChildren())
    if (child->IsShown()) shown.push_back(child);
  for (size_t a = 0; a < shown.size(); ++a) {
    const wxRect ra = shown[a]->GetRect();
    if (!client.Contains(ra)) faults += "\noutside: " + DescribeWindow(shown[a]);
    for (size_t b = a + 1; b < shown.size(); ++b) {
      if (shown[a] == dlg->m_SideGroup || shown[b] == dlg->m_SideGroup) {
        const wxWindow* inner = shown[a] == dlg->m_SideGroup ? shown[b] : shown[a];
        if (dlg->m_SideGroup->GetRect().Contains(inner->GetRect())) continue;
      }
      if (Overlap(ra, shown[b]->GetRect()))
        faults += "\noverlap: " + DescribeWindow(shown[a]) + " and " + DescribeWindow(shown[b]);
    }
    const bool captioned = dynamic_cast<wxButton*>(shown[a]) || dynamic_cast<wxCheckBox*>(shown[a]) ||
                           (dynamic_cast<wxStaticTextBase*>(shown[a]) && !shown[a]->HasFlag(wxST_ELLIPSIZE_END));
    if (captioned && !dynamic_cast<wxStaticBox*>(shown[a])) {
      if (shown[a]->GetTextExtent(shown[a]->GetLabel()).GetWidth() > ra.GetWidth() ||
          shown[a]->GetCharHeight() > ra.GetHeight())
        faults += "\ntext cut: " + DescribeWindow(shown[a]);
    }
    if (const std::string fault = DrawnSizeFault(shown[a]); !fault.empty()) faults += "\n" + fault;
  }
  return faults;
}

class LayoutWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    m_State.m_ItemPos1_x = 154;
    m_State.m_ItemPos1_y = 100;
    m_State.m_ItemPos2_y = 110;
  }

  // A Ctrl+wheel turn over `window`, as the control gets it.
  static void CtrlWheel(wxWindow* window, int rotation) {
    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.SetEventObject(window);
    event.SetControlDown(true);
    event.m_wheelRotation = rotation;
    event.m_wheelDelta = 120;
    event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
    window->GetEventHandler()->ProcessEvent(event);
  }
};

// The side panel of the batch search, the AND box, the highlight rows and
// a shown hit: every area of the window in use at once.
TEST_F(LayoutWindowTest, AfterASearchWithEveryAreaFilled_NoControlCoversAnother_AndEveryCaptionFits) {
  lv::test::WriteFile(m_Program / "_lv_greplist/keys.txt", "東京\n大阪\n");
  Open();
  m_Dlg->m_AndScope->SetSelection(1);
  wxCommandEvent scope(wxEVT_CHOICE, IDC_AND_SCOPE);
  scope.SetInt(1);
  m_Dlg->ProcessWindowEvent(scope);
  Search(u"東京");
  const std::u16string path = m_Root + u"docs/tokyo.txt";
  m_Window->ClickRow(m_Window->ItemOfHit(path, 3));
  ASSERT_TRUE(PumpUntil([&] { return !m_Dlg->IsPreviewLoading() && FromWx(m_Dlg->m_PathEdit->GetValue()) == path; },
                        "the pane to show the hit"));
  if (m_State.m_DistributionVisible == 0) m_Dlg->OnBnClickedDistribution(false);
  ASSERT_EQ(m_State.m_DistributionVisible, 1);
  m_Dlg->m_HighlightRows[1].m_Edit->SetValue(ToWx(u"タワー"));
  Menu(ID_VIEW_BATCH);
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->m_KeyTree->GetFirstRoot().IsOk(); }, "the key files in the tree"));
  ASSERT_TRUE(PumpUntil([&] { return FromWx(m_Dlg->m_ColorButton->GetLabel()) == u"色"; }, "the strip's marking"));
  // The pointer away from the window: no tool tip over the screenshot.
  wxUIActionSimulator().MouseMove(wxPoint(1270, 1010));
  PumpFor(300ms);

  size_t shown = 0;
  for (wxWindow* child : m_Dlg->m_Panel->GetChildren()) shown += child->IsShown() ? 1 : 0;
  ASSERT_GT(shown, 60u);
  EXPECT_EQ(LayoutFaults(m_Dlg), "");
  EXPECT_TRUE(m_Dlg->m_AndEdit->IsShown());
  EXPECT_TRUE(m_Dlg->m_KeyTree->IsShown());
  EXPECT_TRUE(m_Dlg->m_HitStrip->IsShown());
  lv::test::SaveScreenshot(m_Dlg, "main_window_every_area");
}

// The window as a user resizes it and changes its font: the built-in size
// with its splitters, smaller, a 14-point font, a size below the window's
// least and back. The line list holds a hit on line 1234, whose number the
// line number column must still show after the font change.
TEST_F(LayoutWindowTest, EverySizeAndFont_NoControlCoversAnother_TheSearchBoxIsAtLeastAsWideAsEachFilter) {
  m_State.m_MainWindowRect = {};
  lv::test::CCorpus corpus = lv::test::SearchCorpus();
  corpus["docs/long.txt"] = std::string(1233, '\n') + "東京の地図\n";
  Open(corpus);
  Search(u"東京");
  ASSERT_EQ(m_Dlg->GetSize(), wxSize(kBuiltInWindowWidth, kBuiltInWindowHeight));
  struct CCase {
    const char* m_Name;
    wxSize m_Size;
    int m_Points;  // the font chosen in 設定 → フォント; 0 keeps the font
  };
  const CCase cases[] = {
      {"default", {812, 500}, 0},       {"640x480", {640, 480}, 0},       {"14pt", {812, 500}, 14},
      {"640x480_14pt", {640, 480}, 14}, {"400x300_14pt", {400, 300}, 14}, {"back_14pt", {812, 500}, 14},
  };
  const long lineNumbers = lv::test::LineListColumnOf(lv::test::kLineNumberView);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    if (c.m_Points != 0 && m_Dlg->m_SearchEdit->GetFont().GetPointSize() != c.m_Points) {
      SetFontPickerHook([&c](const wxFont& font) -> std::optional<wxFont> {
        wxFont chosen(font);
        chosen.SetPointSize(c.m_Points);
        return chosen;
      });
      Menu(ID_SETTINGS_FONT);
      SetFontPickerHook({});
      // Every number the column holds fits, as the list's own sizing to
      // its texts finds.
      const int width = m_Dlg->m_LineList->GetColumnWidth(lineNumbers);
      m_Dlg->m_LineList->SetColumnWidth(lineNumbers, wxLIST_AUTOSIZE);
      EXPECT_GE(width, m_Dlg->m_LineList->GetColumnWidth(lineNumbers)) << "the line numbers are cut";
      m_Dlg->m_LineList->SetColumnWidth(lineNumbers, width);
    }
    m_Dlg->SetSize(c.m_Size);
    const wxSize least = m_Dlg->GetMinSize();
    const wxSize expected(std::max(c.m_Size.x, least.x), std::max(c.m_Size.y, least.y));
    ASSERT_TRUE(
        PumpUntil([&] { return m_Dlg->GetSize() == expected && m_Dlg->m_Panel->GetSize() == m_Dlg->GetClientSize(); },
                  "the window's size"));
    // The toolkit draws what was laid out at its next allocation.
    PumpUntil([&] { return LayoutFaults(m_Dlg).empty(); }, "a clean layout", 2s);
    EXPECT_EQ(LayoutFaults(m_Dlg), "");
    const int search = m_Dlg->m_SearchEdit->GetSize().GetWidth();
    EXPECT_GE(search, m_Dlg->m_FolderFilter->GetSize().GetWidth());
    EXPECT_GE(search, m_Dlg->m_FileNameFilter->GetSize().GetWidth());
    EXPECT_GE(search, 8 * m_Dlg->m_SearchEdit->GetCharWidth()) << "the search box holds a word";
    lv::test::SaveScreenshot(m_Dlg, std::string("main_window_") + c.m_Name);
  }
}

// Asked for 300 × 200 with the highlight rows and the side panel open, the
// window stops at its least size, where every control still has room and
// the lists keep their least height.
TEST_F(LayoutWindowTest, Window300x200_StopsAtItsLeastSize_WhereNoControlCoversAnother) {
  Open();
  m_Dlg->OnBnClickedDistribution(false);
  Menu(ID_VIEW_BATCH);
  m_Dlg->SetClientSize(300, 200);
  const wxSize least = m_Dlg->GetMinClientSize();
  EXPECT_GT(least.GetWidth(), 300);
  EXPECT_GT(least.GetHeight(), 200);
  ASSERT_TRUE(PumpUntil([&] { return m_Dlg->GetClientSize() == least && m_Dlg->m_Panel->GetSize() == least; },
                        "the least size"));
  PumpUntil([&] { return LayoutFaults(m_Dlg).empty(); }, "a clean layout", 2s);
  EXPECT_EQ(LayoutFaults(m_Dlg), "");
  EXPECT_LE(m_Dlg->m_StatusLine->GetRect().GetBottom(), least.GetHeight());
  EXPECT_GE(m_Dlg->m_LineList->GetSize().GetHeight(), 64) << "the lists keep their least height";
  EXPECT_TRUE(m_Dlg->m_KeyTree->IsShown());
}

TEST_F(LayoutWindowTest, SplitterBarsDraggedWithTheMouse_MoveTheirSettingsAndTheLists) {
  Open();
  struct CCase {
    ESplitterBar m_Bar;
    wxPoint m_Move;
  };
  const CCase cases[] = {
      {SPLITTER_RESULTS, wxPoint(0, 40)},
      {SPLITTER_LINES, wxPoint(-60, 0)},
      {SPLITTER_FILES, wxPoint(0, -30)},
  };
  for (const CCase& c : cases) {
    const int32_t x1 = m_State.m_ItemPos1_x;
    const int32_t y1 = m_State.m_ItemPos1_y;
    const int32_t y2 = m_State.m_ItemPos2_y;
    const int lineListHeight = m_Dlg->m_LineList->GetSize().GetHeight();
    const int fileListWidth = m_Dlg->m_FileList->GetSize().GetWidth();
    const int fileListHeight = m_Dlg->m_FileList->GetSize().GetHeight();
    CSplitterBar* bar = m_Dlg->m_Splitters[c.m_Bar];
    const wxPoint start = bar->ClientToScreen(wxPoint(bar->GetSize().GetWidth() / 2, bar->GetSize().GetHeight() / 2));
    wxUIActionSimulator mouse;
    mouse.MouseMove(start);
    PumpFor(30ms);
    mouse.MouseDown();
    PumpFor(30ms);
    for (int step = 1; step <= 4; ++step) {
      mouse.MouseMove(start + wxPoint(c.m_Move.x * step / 4, c.m_Move.y * step / 4));
      PumpFor(30ms);
    }
    lv::test::CEventCounter released(wxEVT_LEFT_UP);
    mouse.MouseUp();
    released.WaitFor(1, "the button to be released");
    EXPECT_FALSE(bar->IsDragging());
    EXPECT_FALSE(bar->HasCapture());
    switch (c.m_Bar) {
      case SPLITTER_RESULTS:
        EXPECT_EQ(m_State.m_ItemPos1_y, y1 + 40);
        EXPECT_EQ(m_Dlg->m_LineList->GetSize().GetHeight(), lineListHeight + 40);
        break;
      case SPLITTER_LINES:
        EXPECT_EQ(m_State.m_ItemPos1_x, x1 - 60);
        EXPECT_EQ(m_State.m_ItemPos1_y, y1);
        EXPECT_EQ(m_Dlg->m_FileList->GetSize().GetWidth(), fileListWidth - 60);
        break;
      case SPLITTER_FILES:
        EXPECT_EQ(m_State.m_ItemPos2_y, y2 - 30);
        EXPECT_EQ(m_Dlg->m_FileList->GetSize().GetHeight(), fileListHeight - 30);
        break;
      case SPLITTER_SIDE:
        break;
    }
  }
  // Moving over a bar with no button down drags nothing.
  const CSplitterValues before{m_State.m_ItemPos1_x, m_State.m_ItemPos1_y, m_State.m_ItemPos2_y, m_State.m_ItemPos3_x};
  CSplitterBar* bar = m_Dlg->m_Splitters[SPLITTER_RESULTS];
  wxUIActionSimulator mouse;
  mouse.MouseMove(bar->ClientToScreen(wxPoint(20, 3)));
  PumpFor(30ms);
  mouse.MouseMove(bar->ClientToScreen(wxPoint(40, 30)));
  PumpFor(50ms);
  EXPECT_EQ((CSplitterValues{m_State.m_ItemPos1_x, m_State.m_ItemPos1_y, m_State.m_ItemPos2_y, m_State.m_ItemPos3_x}),
            before);
}

TEST_F(LayoutWindowTest, CtrlWheel_StepsEveryFontByAPixel_StopsAt6And72_AndTheCloseStoresTheHeight) {
  m_State.m_FontName = u"ＭＳ ゴシック";
  m_State.m_FontSize = -12;
  m_State.m_CKeySeparationFontSize = 80;
  Open();
  const auto pixels = [](const wxWindow* window) { return lv::FontPixelHeight(window->GetFont()); };
  // The pane's editor keeps its size in hundredths of a point.
  const auto panePixels = [this] {
    wxFont font = Pane()->StyleGetFont(wxSTC_STYLE_DEFAULT);
    font.SetFractionalPointSize(Pane()->StyleGetSizeFractional(wxSTC_STYLE_DEFAULT) / 100.0);
    return lv::FontPixelHeight(font);
  };
  EXPECT_EQ(pixels(m_Dlg->m_SearchEdit), 12);
  EXPECT_EQ(panePixels(), 12);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetFont().GetFaceName()), u"Noto Sans Mono CJK JP") << "the fallback face";

  CtrlWheel(Pane(), 120);
  CtrlWheel(m_Dlg->m_FileList, 120);
  for (const wxWindow* control : std::initializer_list<const wxWindow*>{m_Dlg->m_SearchEdit, m_Dlg->m_FileList,
                                                                        m_Dlg->m_LineList, m_Dlg->m_PathEdit})
    EXPECT_EQ(pixels(control), 14) << control->GetId();
  EXPECT_EQ(panePixels(), 14);
  EXPECT_NEAR(Pane()->TextHeight(0), m_Dlg->m_SearchEdit->GetCharHeight(), 1)
      << "the pane's lines as high as the boxes'";
  EXPECT_EQ(Pane()->GetZoom(), 0) << "the pane does not zoom on its own";
  EXPECT_EQ(pixels(m_Dlg->m_ColorButton), kSmallButtonFontPixels);
  EXPECT_EQ(pixels(m_Dlg->m_DistributionButton), kSmallButtonFontPixels);
  EXPECT_EQ(lv::FontPixelHeight(m_Dlg->m_ExtensionGrid->GetDefaultCellFont()), 14 * 80 / 100);
  const int rowHeight14 = m_Dlg->m_SearchEdit->GetSize().GetHeight();

  for (int i = 0; i < 100; ++i) CtrlWheel(m_Dlg->m_LineList, -120);
  EXPECT_EQ(pixels(m_Dlg->m_SearchEdit), 6);
  EXPECT_EQ(lv::FontPixelHeight(m_Dlg->m_ExtensionGrid->GetDefaultCellFont()), 6) << "the grid's font stops there too";
  EXPECT_LT(m_Dlg->m_SearchEdit->GetSize().GetHeight(), rowHeight14) << "the layout's rows follow the font";
  for (int i = 0; i < 100; ++i) CtrlWheel(m_Dlg->m_SearchEdit, 120);
  EXPECT_EQ(pixels(m_Dlg->m_SearchEdit), 72);

  // Without Ctrl the wheel only scrolls.
  wxMouseEvent plain(wxEVT_MOUSEWHEEL);
  plain.m_wheelRotation = 120;
  plain.m_wheelDelta = 120;
  m_Dlg->m_FileList->GetEventHandler()->ProcessEvent(plain);
  EXPECT_EQ(pixels(m_Dlg->m_SearchEdit), 72);

  m_Window->Close();
  EXPECT_EQ(m_State.m_FontSize, -72);
  EXPECT_EQ(m_State.m_FontName, u"ＭＳ ゴシック") << "the setting keeps the face the user chose";
}

TEST_F(LayoutWindowTest, FontHeightZero_IsTheDefaultSize_AndStaysZero) {
  m_State.m_FontSize = 0;
  Open();
  EXPECT_EQ(m_Dlg->m_SearchEdit->GetFont().GetFractionalPointSize(),
            wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFractionalPointSize());
  m_Window->Close();
  EXPECT_EQ(m_State.m_FontSize, 0);
}

TEST_F(LayoutWindowTest, FixedToolTipsAndThePathLinesMargins) {
  Open();
  const std::pair<wxWindow*, std::u16string> tips[] = {
      {m_Dlg->m_FileCountLabel, u"ヒットしたファイル数"},
      {m_Dlg->m_LineCountLabel, u"行単位での検索結果\n　－Ctrl+Cでコピー可\n　－ドラック＆ドロップ可"},
      {m_Dlg->m_AndCaption, u"二次検索に使用する条件"},
      {m_Dlg->m_FolderFilter, u"二次検索に使用する条件（ディレクトリ名）"},
      {m_Dlg->m_FileNameFilter, u"二次検索に使用する条件（ファイル名）"},
      {m_Dlg->m_FolderLabel, u"二次検索に使用する条件（クリック or SHIFTキー+クリックで条件変更可能）"},
      {m_Dlg->m_ExtensionGrid, u"分子はヒットしたファイル数。分母はヒットするかもしれないファイル数"},
  };
  for (const auto& [window, tip] : tips) EXPECT_EQ(FromWx(window->GetToolTipText()), tip) << window->GetId();
  EXPECT_EQ(FromWx(m_Dlg->m_SearchCaption->GetToolTipText()).rfind(u"一次検索に使用する文字列。", 0), 0u);
  EXPECT_EQ(m_Dlg->m_PathEdit->GetMargins(), wxPoint(3, 3));
  EXPECT_TRUE(m_Dlg->GetIcon().IsOk());
}

// Stored rectangles and show states the window must not start with: off
// every screen, partly off, minimised.
TEST_F(LayoutWindowTest, StoredOffScreenOrMinimised_StartsVisibleAndNormal_TheCloseStoresTheNormalRectangle) {
  lv::test::BuildCorpusIndex(m_Docs.Path(), lv::test::SearchCorpus());
  const wxRect screen = wxDisplay(0u).GetClientArea();
  struct CCase {
    CSettingsRect m_Stored;
    int32_t m_ShowCmd;
  };
  const CCase cases[] = {
      {{6000, 5000, 6800, 5600}, 1},
      {{-3000, 100, -2200, 700}, 1},
      {{50, 40, 850, 640}, 2},
      {{50, 40, 850, 640}, 6},
  };
  for (const CCase& c : cases) {
    m_State.m_MainWindowRect = c.m_Stored;
    m_State.m_MainWindowShowCmd = c.m_ShowCmd;
    CSearchWindow window(m_State);
    ASSERT_TRUE(window.m_Started);
    ASSERT_TRUE(PumpUntil([&] { return window.m_Window->IsShownOnScreen(); }, "the window on the screen"));
    const wxRect rect = window.m_Window->GetRect();
    EXPECT_FALSE(window.m_Window->IsIconized()) << c.m_ShowCmd;
    EXPECT_TRUE(screen.Intersects(rect)) << rect.x << "," << rect.y;
    const wxRect visible = wxRect(rect).Intersect(screen);
    EXPECT_GE(visible.GetWidth(), 48) << rect.x;
    EXPECT_GE(visible.GetHeight(), 48) << rect.y;
    EXPECT_EQ(rect.GetSize(), wxSize(800, 600)) << "the stored size is kept";

    window.m_Window->SetSize(120, 90, 900, 650);
    ASSERT_TRUE(PumpUntil([&] { return window.m_Window->GetRect() == wxRect(120, 90, 900, 650); }, "the move"));
    window.Close();
    const CSettingsRect& stored = m_State.m_MainWindowRect;
    EXPECT_EQ(std::vector<int32_t>({stored.left, stored.top, stored.right, stored.bottom}),
              std::vector<int32_t>({120, 90, 1020, 740}));
    EXPECT_EQ(m_State.m_MainWindowShowCmd, SW_SHOWNORMAL);
  }
}

}  // namespace
