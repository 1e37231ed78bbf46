// The option and index dialogs as a user reaches them in a real main window
// under Xvfb, over an index of a small corpus: every menu command and the 色
// button open their dialog, the option dialog's wrap box and path rewrite
// reach the tabs and the readers, the font chooser the window's fonts, the
// settings reset the window and the settings file (a restart keeps the
// build statistics), the grid's column-0 header the rules and the grid, the
// browser its sort and the index-view worker's refresh, and Ctrl+C of the
// line list the clipboard through the copy-column chooser.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dcscreen.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/settings_file.h"
#include "mainwindow/clipboard_text.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/color_set_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/copy_item_dialog.h"
#include "mainwindow/edit_setting_dialog.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/index_overview_dialog.h"
#include "mainwindow/index_state_dialog.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cache_clear.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/separation_dialog.h"
#include "platform/lock_file.h"
#include "platform/program_folder.h"
#include "platform/ui/font_face.h"
#include "tests/mainwindow/search_test_support.h"
#include "tests/mainwindow/wizard_test_support.h"
#include "tests/support/recording_message_box.h"

namespace {

using namespace std::chrono_literals;
using lv::FromWx;
using lv::ToWx;
using lv::test::CDialogScript;
using lv::test::ClickControl;
using lv::test::ClickSpin;
using lv::test::Control;
using lv::test::CSearchWindow;

// The browser's file-mode column ファイル名.
constexpr int kBrowserNameColumn = 3;
// The line list's display columns ファイル名, 行数 and 内容.
constexpr long kLineListNameColumn = 2;
constexpr long kLineListLineColumn = 3;
constexpr long kLineListTextColumn = 4;

// Sets the selection and then sends the wxEVT_CHOICE event itself, because a programmatic
// SetSelection raises no event. The event carries the choice as its object and the index as its
// int, so the dialog's handler reads it as if the user had picked that item.
void Choose(wxDialog& dialog, int id, int selection) {
  auto* choice = Control<wxChoice>(dialog, id);
  choice->SetSelection(selection);
  wxCommandEvent event(wxEVT_CHOICE, id);
  event.SetEventObject(choice);
  event.SetInt(selection);
  choice->ProcessWindowEvent(event);
}

// The item of 設定 or 表示 as the menu sends it.
void ChooseMenuItem(CLumenvale_searchDlg* window, int command) {
  // The command goes through WxCommandId, as the menu's does. ProcessWindowEvent runs the window's
  // handlers before it returns, so any dialog the command opens has been shown and closed by the
  // time the caller checks its script.
  wxCommandEvent event(wxEVT_MENU, WxCommandId(command));
  event.SetEventObject(window);
  window->ProcessWindowEvent(event);
}

// Collects the captions in page order as UTF-16, so a test compares the whole strip with one
// vector, e.g. {u"new", u"..."}.
std::vector<std::u16string> TabLabels(const wxNotebook* tabs) {
  std::vector<std::u16string> labels;
  for (size_t page = 0; page < tabs->GetPageCount(); ++page) labels.push_back(FromWx(tabs->GetPageText(page)));
  return labels;
}

// Returns the index of the one visible view pane, -1 when none is shown, or -2 as soon as a second
// shown pane turns up. For example, panes hidden, shown, hidden give 1.
int ShownPane(const CLumenvale_searchDlg* window) {
  int shown = -1;
  for (size_t k = 0; k < window->m_ViewEdit.size(); ++k) {
    if (!window->m_ViewEdit[k]->IsShown()) continue;
    if (shown != -1) return -2;  // more than one
    shown = static_cast<int>(k);
  }
  return shown;
}

// The character height of `font` in pixels of this screen.
double Pixels(const wxFont& font) { return font.GetFractionalPointSize() * wxScreenDC().GetPPI().y / 72.0; }

std::u16string ClipboardText() {
  std::u16string text = u"<none>";
  ReadClipboardText(text);
  return text;
}

// The fixture places the window and indexes the small corpus before each test. It does not open
// the window, so a test can change m_State first, as the font and reset tests do.
class SettingsWindowTest : public lv::test::CSearchWindowTest {
 protected:
  void SetUp() override {
    PlaceRoomyWindow(m_State);
    IndexCorpus();
  }

  // Records each message box the window shows and returns answers queued with ScriptAnswer; tests
  // read them back through Shown().
  lv::test::CRecordingMessageBox m_Boxes;
};

TEST_F(SettingsWindowTest, EveryMenuCommandAndTheColourButtonOpenTheirDialog) {
  ASSERT_TRUE(OpenWindow());
  // One row per command: a label for the trace, how to open the dialog, the dialog's expected
  // dynamic type and its expected title.
  struct CCase {
    const char* m_What;
    std::function<void()> m_Open;
    const std::type_info& m_Dialog;
    std::u16string_view m_Title;
  };
  const CCase cases[] = {
      {"各種設定", [&] { ChooseMenuItem(m_Dlg, ID_SETTINGS_OPTIONS); }, typeid(LumenvaleEditSetting), u"ﾀﾞｲｱﾛｸﾞ"},
      {"インデックスの概要", [&] { ChooseMenuItem(m_Dlg, ID_VIEW_INDEX_OVERVIEW); }, typeid(CLumenvaleSetting),
       u"インデックス概要"},
      {"インデックス（ファイル）の状態", [&] { ChooseMenuItem(m_Dlg, ID_VIEW_INDEX_FILES); }, typeid(CLumenvaleIndex1),
       kIndexBrowserFileCaption},
      {"インデックス（検索キー）の状態", [&] { ChooseMenuItem(m_Dlg, ID_VIEW_INDEX_KEYS); }, typeid(CLumenvaleIndex1),
       kIndexBrowserKeyCaption},
      {"色", [&] { CSearchWindow::PressButton(m_Dlg->m_ColorButton); }, typeid(Clumenvale_ColorSetDlg),
       u"色設定ダイアログ"},
  };
  // Each case gets its own script. The script's callback copies the title and closes the dialog,
  // so the modal call returns and the next case starts from a window with no dialog open.
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    std::u16string title;
    CDialogScript script([&](wxDialog& dialog) {
      title = FromWx(dialog.GetTitle());
      dialog.Close();
    });
    c.m_Open();
    // Exactly one dialog per command; a second would mean the command opened something else as
    // well.
    ASSERT_EQ(script.m_Shown.size(), 1u);
    EXPECT_EQ(*script.m_Shown[0], c.m_Dialog);
    EXPECT_EQ(title, c.m_Title);
  }
  // Both browser commands open the same m_IndexStateDlg, and the key command came last, so the
  // browser is left in key mode.
  EXPECT_EQ(m_Dlg->m_IndexStateDlg->GetMode(), INDEX_BROWSER_KEYS);
  // None of the five commands raised a message box on the way.
  EXPECT_TRUE(m_Boxes.Shown().empty());

  // フォント opens the font dialog on the font of the path line 1007.
  std::optional<wxFont> offered;
  // The hook sees the font the chooser would be offered. Returning nullopt answers as a cancelled
  // chooser, so nothing changes.
  SetFontPickerHook([&](const wxFont& font) {
    offered = font;
    return std::nullopt;
  });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_FONT);
  // An empty hook restores the normal chooser for whatever runs next.
  SetFontPickerHook({});
  ASSERT_TRUE(offered.has_value());
  EXPECT_EQ(*offered, m_Dlg->m_PathEdit->GetFont());
}

TEST_F(SettingsWindowTest, ReadOnlyInstance_BrowserRefusedWithItsMessage) {
  lv::CLockFile otherInstance;
  // The lock is taken before the window opens, so this window starts as a second, read-only
  // instance.
  ASSERT_TRUE(otherInstance.Acquire(lv::ProgramPath(lv::kLockFileName)));
  ASSERT_TRUE(OpenWindow());
  // Closes any dialog that does appear; the browser is expected to be refused before one is shown.
  CDialogScript script([](wxDialog& dialog) { dialog.Close(); });
  ChooseMenuItem(m_Dlg, ID_VIEW_INDEX_FILES);
  EXPECT_TRUE(script.m_Shown.empty());
  const auto shown = m_Boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].m_Text, kReadOnlyInstanceMessage);
}

TEST_F(SettingsWindowTest, VariousSettings_WrapBoxCollapsesTheTabs_RewriteReachesBothReaders) {
  ASSERT_TRUE(OpenWindow());
  // A fresh window has one search tab plus the "..." tab that adds tabs.
  ASSERT_EQ(TabLabels(m_Dlg->m_SearchTabs), (std::vector<std::u16string>{u"new", u"..."}));
  // The user works in the second tab.
  m_Dlg->m_SearchTabs->SetSelection(1);
  // The switch is recorded by the window's handler, so the loop pumps until m_CurSearchTab follows
  // the selection.
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_State.m_CurSearchTab == 1; }, "the switch to tab 1"));
  // A filter value and loaded paths set here let the checks below see whether the rebuild kept the
  // boxes and whether the readers dropped their files.
  m_Dlg->m_FileNameFilter->SetValue(wxT("*.md;"));
  m_State.m_ListDoc.SetPath(u"/loaded/before.txt");
  m_State.m_PreviewDoc.SetPath(u"/loaded/before.txt");

  // Ticks the wrap box, points the path rewrite at /moved/docs and accepts.
  CDialogScript wrapAndMove([](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_WRAP);
    Control<wxTextCtrl>(dialog, IDC_EDITSET_REWRITE_TO)->SetValue(wxT("/moved/docs"));
    ClickControl(dialog, wxID_OK);
  });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_OPTIONS);
  EXPECT_EQ(m_State.m_EditScrollChange, 1);
  // With the wrap box ticked, the strip collapses to a single tab.
  EXPECT_EQ(TabLabels(m_Dlg->m_SearchTabs), (std::vector<std::u16string>{u"new"}));
  EXPECT_EQ(m_State.m_CurSearchTab, 11);
  EXPECT_EQ(ShownPane(m_Dlg), 11);
  // Rebuilding the strip switched no tab: the boxes keep what they held.
  EXPECT_EQ(FromWx(m_Dlg->m_FileNameFilter->GetValue()), u"*.md;");
  const std::u16string file = m_Root + u"docs/tokyo.txt";
  // A file at m_Root + "docs/tokyo.txt" loses the indexed root and takes the rewrite target
  // instead, giving /moved/docs/docs/tokyo.txt. Both readers map it the same way.
  EXPECT_EQ(m_State.m_ListDoc.MapPath(file), u"/moved/docs/docs/tokyo.txt");
  EXPECT_EQ(m_State.m_PreviewDoc.MapPath(file), u"/moved/docs/docs/tokyo.txt");
  // Both readers read their files again under the new paths.
  EXPECT_EQ(m_State.m_ListDoc.GetPath(), u"");
  EXPECT_EQ(m_State.m_PreviewDoc.GetPath(), u"");

  // ｷｬﾝｾﾙ keeps the settings; the strip already fits them.
  CDialogScript cancelled([](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_WRAP);
    ClickControl(dialog, wxID_CANCEL);
  });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_OPTIONS);
  EXPECT_EQ(TabLabels(m_Dlg->m_SearchTabs), (std::vector<std::u16string>{u"new"}));

  // Unticked, and the rewrite emptied back to the indexed folder: no rewrite.
  CDialogScript unwrap([&](wxDialog& dialog) {
    ClickControl(dialog, IDC_EDITSET_WRAP);
    // m_Root ends in a separator, so dropping its last character gives the indexed folder itself;
    // a root of /r/ gives /r. A rewrite to the same folder clears m_ChangeSearchPath, and MapPath
    // returns paths unchanged.
    Control<wxTextCtrl>(dialog, IDC_EDITSET_REWRITE_TO)->SetValue(ToWx(m_Root.substr(0, m_Root.size() - 1)));
    ClickControl(dialog, wxID_OK);
  });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_OPTIONS);
  // With the wrap box ticked again, the two-tab strip comes back with tab 0 selected and shown.
  EXPECT_EQ(TabLabels(m_Dlg->m_SearchTabs), (std::vector<std::u16string>{u"new", u"..."}));
  EXPECT_EQ(m_State.m_CurSearchTab, 0);
  EXPECT_EQ(ShownPane(m_Dlg), 0);
  EXPECT_EQ(m_State.m_ChangeSearchPath, u"");
  EXPECT_EQ(m_State.m_ListDoc.MapPath(file), file);
  EXPECT_EQ(FromWx(m_Dlg->m_FileNameFilter->GetValue()), u"*.md;");
  // A click on the second tab is still a tab switch.
  m_Dlg->m_SearchTabs->SetSelection(1);
  EXPECT_TRUE(lv::test::PumpUntil([&] { return m_State.m_CurSearchTab == 1; }, "the switch to tab 1"));
  EXPECT_EQ(TabLabels(m_Dlg->m_SearchTabs), (std::vector<std::u16string>{u"new", u"new", u"..."}));
}

TEST_F(SettingsWindowTest, FontChosen_ReachesTheControlsPanesSmallButtonsAndGrid_CancelKeepsThem) {
  // A 50 % separation font is set before opening, so the grid's font can be checked as half the
  // pane font below.
  m_State.m_CKeySeparationFontSize = 50;
  ASSERT_TRUE(OpenWindow());
  const wxFont before = m_Dlg->m_PathEdit->GetFont();

  // A cancelled chooser leaves both the fonts and the stored size alone. The size is kept as a
  // negative pixel height: -12 here, and -20 after the 20-pixel face below.
  SetFontPickerHook([](const wxFont&) { return std::nullopt; });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_FONT);
  EXPECT_EQ(m_Dlg->m_PathEdit->GetFont(), before);
  EXPECT_EQ(m_State.m_FontSize, -12);

  // A face 20 pixels high, as the font dialog gives it: in points.
  wxFont chosen = before;
  // The chooser answers in points, so 20 pixels become 20 × 72 / PPI points; at 96 PPI that is 15
  // points.
  chosen.SetFractionalPointSize(20 * 72.0 / wxScreenDC().GetPPI().y);
  SetFontPickerHook([&](const wxFont&) { return chosen; });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_FONT);
  SetFontPickerHook({});
  // The path box, the search box and the line list take the chosen font exactly.
  for (wxWindow* control :
       std::initializer_list<wxWindow*>{m_Dlg->m_PathEdit, m_Dlg->m_SearchEdit, m_Dlg->m_LineList}) {
    EXPECT_EQ(control->GetFont(), chosen) << control->GetId();
  }
  // The editor panes hold the face at its pixel height; a 0.5-pixel tolerance absorbs rounding
  // through points.
  for (CColorCEdit* pane : m_Dlg->m_ViewEdit) EXPECT_NEAR(Pixels(pane->StyleGetFont(wxSTC_STYLE_DEFAULT)), 20, 0.5);
  // The small buttons stay at 8 pixels whatever face is chosen.
  EXPECT_NEAR(Pixels(m_Dlg->m_ColorButton->GetFont()), 8, 0.5);
  EXPECT_NEAR(Pixels(m_Dlg->m_DistributionButton->GetFont()), 8, 0.5);
  // The grid follows the 50 % separation size: 20 × 50 / 100 gives 10 pixels.
  EXPECT_NEAR(Pixels(m_Dlg->m_ExtensionGrid->GetDefaultCellFont()), 10, 0.5);
  EXPECT_EQ(m_State.m_FontSize, -20);
  EXPECT_EQ(m_State.m_FontName, FromWx(chosen.GetFaceName()));
}

// The font dialog (GTK's chooser) offers weight and slant but neither
// underline nor strike-out, which keep the values the settings hold. Every
// effect reaches every font of the window, and the settings keep them:
// Ctrl+wheel and the next start make the font again from the settings.
TEST_F(SettingsWindowTest, FontChosen_KeepsTheStoredUnderlineAndStrikeOut_EveryEffectReachesEveryFontAndTheNextStart) {
  // Underline and strike-out are stored before the window opens. The chooser's answer below clears
  // both, so any effect seen afterwards came from the settings.
  m_State.m_FontUnderline = 1;
  m_State.m_FontStrikeOut = 1;
  ASSERT_TRUE(OpenWindow());
  // The chooser's answer: the weight and slant chosen, no other effect.
  wxFont chosen = m_Dlg->m_PathEdit->GetFont();
  chosen.SetNumericWeight(wxFONTWEIGHT_BOLD);
  chosen.SetStyle(wxFONTSTYLE_ITALIC);
  chosen.SetUnderlined(false);
  chosen.SetStrikethrough(false);
  SetFontPickerHook([&](const wxFont&) { return chosen; });
  ChooseMenuItem(m_Dlg, ID_SETTINGS_FONT);
  SetFontPickerHook({});
  // Checks every effect on the plain controls and the colour button. On the grid it checks only
  // weight and slant; on the panes it checks bold, italic and underline through the default style.
  const auto expectEffects = [](CLumenvale_searchDlg* window) {
    for (const wxWindow* control : std::initializer_list<const wxWindow*>{window->m_PathEdit, window->m_SearchEdit,
                                                                          window->m_LineList, window->m_ColorButton}) {
      const wxFont font = control->GetFont();
      EXPECT_EQ(font.GetNumericWeight(), wxFONTWEIGHT_BOLD) << control->GetId();
      EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_ITALIC) << control->GetId();
      EXPECT_TRUE(font.GetUnderlined()) << control->GetId();
      EXPECT_TRUE(font.GetStrikethrough()) << control->GetId();
    }
    const wxFont gridFont = window->m_ExtensionGrid->GetDefaultCellFont();
    EXPECT_EQ(gridFont.GetNumericWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(gridFont.GetStyle(), wxFONTSTYLE_ITALIC);
    for (CColorCEdit* pane : window->m_ViewEdit) {
      EXPECT_TRUE(pane->StyleGetBold(wxSTC_STYLE_DEFAULT));
      EXPECT_TRUE(pane->StyleGetItalic(wxSTC_STYLE_DEFAULT));
      EXPECT_TRUE(pane->StyleGetUnderline(wxSTC_STYLE_DEFAULT));
    }
  };
  {
    SCOPED_TRACE("chosen");
    expectEffects(m_Dlg);
  }
  // The chosen weight and slant are stored, and the stored underline and strike-out survive a
  // chooser answer that has neither.
  EXPECT_EQ(m_State.m_FontWeight, wxFONTWEIGHT_BOLD);
  EXPECT_EQ(m_State.m_FontItalic, 1);
  EXPECT_EQ(m_State.m_FontUnderline, 1);
  EXPECT_EQ(m_State.m_FontStrikeOut, 1);

  // One upward notch, since a rotation of 120 over a delta of 120 is one step, sent straight to
  // the file list's handler with Ctrl held.
  wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
  wheel.SetEventObject(m_Dlg->m_FileList);
  wheel.SetControlDown(true);
  wheel.m_wheelRotation = 120;
  wheel.m_wheelDelta = 120;
  wheel.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
  m_Dlg->m_FileList->GetEventHandler()->ProcessEvent(wheel);
  {
    SCOPED_TRACE("after Ctrl+wheel");
    expectEffects(m_Dlg);
  }

  // Saved explicitly before closing. The new state then loads the layout first and then the full
  // settings, as a restart does, and a second window opens on it.
  ASSERT_TRUE(CSettingsFile().Save(m_State));
  m_Window->Close();
  CProgramState restarted;
  const CSettingsFile settingsFile;
  settingsFile.LoadWindowLayout(restarted);
  settingsFile.Load(restarted, SETTINGS_LOAD_FULL);
  CSearchWindow window(restarted);
  ASSERT_TRUE(window.m_Started);
  {
    SCOPED_TRACE("after a restart");
    expectEffects(window.m_Window);
  }
  window.Close();
}

TEST_F(SettingsWindowTest, Reset_WindowShowsTheDefaults_FileKeepsTheStatisticsForTheNextStart) {
  // Non-default filters, editor, column widths and positions are set, together with build
  // statistics and a thread count. The reset must replace the first group and keep the second.
  m_State.m_FilterNameStr = u"*.md;";
  m_State.m_FilterDirStr = u"docs;";
  m_State.m_FilterDirReverse = 1;
  m_State.m_EditerStr = u"gedit +%L %P";
  m_State.m_CKeySeparationIconViewFlg = 0;
  m_State.m_ListWidthYume.fill(250);
  m_State.m_ItemPos1_x = 20;
  m_State.CSettings::m_LVTotalFileCount = 4321;
  m_State.CSettings::m_StartTime[3] = 1700000000;
  m_State.m_WordMakeTHREADMAX = 7;
  ASSERT_TRUE(OpenWindow());
  // A live search makes the reset clear a running request as well as the boxes.
  CSearchWindow::Type(m_Dlg->m_SearchEdit, u"東京");
  ASSERT_TRUE(m_Window->WaitForSearchOf(u"東京"));
  // The inverted folder filter shows its exclude label before the reset.
  ASSERT_EQ(FromWx(m_Dlg->m_FolderLabel->GetLabel()), u"■除外ディレクトリ名");

  // A "no" answer leaves the window and the settings as they were.
  m_Boxes.ScriptAnswer(lv::IDNO);
  ChooseMenuItem(m_Dlg, ID_SETTINGS_RESET);
  EXPECT_EQ(FromWx(m_Dlg->m_FileNameFilter->GetValue()), u"*.md;");
  EXPECT_EQ(m_State.m_EditerStr, u"gedit +%L %P");

  m_Boxes.ScriptAnswer(lv::IDYES);
  ChooseMenuItem(m_Dlg, ID_SETTINGS_RESET);
  const auto shown = m_Boxes.Shown();
  // Both answers were recorded; the second box is the reset question, with the second button (No)
  // as its default.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].m_Text, kResetSettingsQuestion);
  EXPECT_EQ(shown[1].m_Style, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2);
  EXPECT_EQ(FromWx(m_Dlg->m_SearchEdit->GetValue()), u"");
  EXPECT_EQ(FromWx(m_Dlg->m_FileNameFilter->GetValue()), u"*;");
  EXPECT_EQ(FromWx(m_Dlg->m_FolderFilter->GetValue()), u"*;");
  EXPECT_EQ(FromWx(m_Dlg->m_FolderLabel->GetLabel()), u"対象ディレクトリ名");
  EXPECT_EQ(FromWx(m_Dlg->m_FileNameLabel->GetLabel()), u"対象ファイル名");
  ASSERT_EQ(m_Dlg->m_LineList->GetColumnCount(), 8);
  // 100 pixels each, or wider where the caption needs it.
  std::vector<int> resetWidths;
  // FittedColumnWidth widens a column past 100 pixels only where its caption needs more room. The
  // widths are kept to check the saved layout at the end.
  for (int column = 0; column < 8; ++column) {
    resetWidths.push_back(
        FittedColumnWidth(*m_Dlg->m_LineList, *m_Dlg->m_LineList->GetModel()->GetColumn(column), 100));
    EXPECT_EQ(m_Dlg->m_LineList->GetColumnWidth(column), resetWidths.back()) << column;
  }
  EXPECT_GT(resetWidths[5], 100) << "サイズ（登録時） shows its caption";
  // The reset writes the default pane positions and turns the icon view back on.
  EXPECT_EQ(m_State.m_ItemPos1_x, 154);
  EXPECT_EQ(m_State.m_ItemPos1_y, 154);
  EXPECT_EQ(m_State.m_ItemPos2_y, 150);
  EXPECT_EQ(m_State.m_ItemPos3_x, 300);
  EXPECT_EQ(m_State.m_CKeySeparationIconViewFlg, 1);
  // The pane font of the default settings: the face's stand-in, 12 pixels.
  for (const wxFont& font : {m_Dlg->m_PathEdit->GetFont(), m_Dlg->m_ViewEdit[0]->StyleGetFont(wxSTC_STYLE_DEFAULT)}) {
    // The default face goes through InstalledFontFace, so the expected name is whatever this
    // machine resolves it to.
    EXPECT_EQ(FromWx(font.GetFaceName()), lv::InstalledFontFace(u"ＭＳ ゴシック"));
    EXPECT_NEAR(Pixels(font), 12, 0.5);
  }
  // The emptied search box searches nothing; the filters pass every file again.
  EXPECT_TRUE(lv::test::PumpUntil([&] { return m_State.GetRequest().m_SearchText.empty(); }, "the empty search"));
  EXPECT_TRUE(m_State.m_FilterCache.m_FilterCacheDirKeys.empty());
  m_Window->Close();
  // The next start reads what the reset saved, with no exit save in between.
  const auto restarted = std::make_unique<CProgramState>();
  CProgramState& next = *restarted;
  const CSettingsFile file;
  // The file is read back with no save at exit in between, so it holds what the reset itself
  // wrote.
  file.Load(next, SETTINGS_LOAD_FULL);
  file.LoadWindowLayout(next);
  // The statistics and the thread count come back with their values from before the reset;
  // everything else comes back at its default.
  EXPECT_EQ(next.CSettings::m_LVTotalFileCount.Load(), 4321);
  EXPECT_EQ(next.CSettings::m_StartTime[3].Load(), 1700000000);
  EXPECT_EQ(next.m_WordMakeTHREADMAX, 7);
  EXPECT_EQ(next.m_FilterNameStr, u"*;");
  EXPECT_EQ(next.m_FilterDirReverse, 0);
  EXPECT_EQ(next.m_EditerStr, CSettings().m_EditerStr);
  EXPECT_EQ(next.m_ItemPos1_x, 154);
  EXPECT_EQ(next.m_CKeySeparationIconViewFlg, 1);
  for (int column = 0; column < 8; ++column) EXPECT_EQ(next.m_ListWidthYume[column], resetWidths[column]) << column;
}

TEST_F(SettingsWindowTest, GridCaptionHeader_RulesDialogRebuildsTheColumnsAndTheFont_ThenListsEveryCellAgain) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  const double paneFont = Pixels(m_Dlg->m_PathEdit->GetFont());
  // Takes the list by value and returns it sorted, so later listings compare with the snapshot
  // whatever their order.
  const auto sorted = [](auto lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const std::vector<std::u16string> files = sorted(m_Window->FileListLines());
  const std::vector<std::string> rows = sorted(lv::test::LineListRows(m_Dlg));
  ASSERT_EQ(files.size(), 3u);
  // The lists show the same hits, each file counted in its cell of the
  // rules as they now are.
  const auto expectTheSameHits = [&](int32_t subColumn) {
    ASSERT_TRUE(m_Window->WaitForListing());
    ASSERT_TRUE(lv::test::PumpUntil(
        [&] { return sorted(m_Window->FileListLines()) == files && sorted(lv::test::LineListRows(m_Dlg)) == rows; },
        "the same hits listed again"));
    const CSeparationGrid& cells = m_State.m_SeparationGrid;
    int32_t listed = 0;
    int32_t sub = 0;
    for (int row = 0; row < cells.RowCount(); ++row) {
      for (int column = kGridAnyPathColumn; column < cells.ColumnCount(); ++column) {
        EXPECT_TRUE(cells.IsSelected(row, column)) << row << "," << column;
        listed += cells.Hits(row, column);
      }
      sub += cells.Files(row, subColumn);
    }
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(sub, 1) << "the log below sub/";
  };

  // Gives the third rule a name and a key, then lowers the grid font 30 steps: one percent each,
  // from 80 to 50.
  CDialogScript rules([](wxDialog& dialog) {
    Control<wxTextCtrl>(dialog, IDC_SEPARATION_RULE_NAME_FIRST + 2)->SetValue(wxT("サブ"));
    Control<wxTextCtrl>(dialog, IDC_SEPARATION_RULE_KEY_FIRST + 2)->SetValue(wxT("SUB"));
    // 80 % down to 50 %.
    for (int step = 0; step < 30; ++step) ClickSpin(dialog, IDC_SEPARATION_FONT_SPIN, false);
    ClickControl(dialog, wxID_OK);
  });
  CSearchWindow::ClickGridHeader(m_Dlg, kGridCaptionColumn);
  // The header click opens the rules dialog from the event loop, so the test pumps until the
  // script has seen it.
  ASSERT_TRUE(lv::test::PumpUntil([&] { return rules.m_Shown.size() == 1; }, "the rules dialog"));
  EXPECT_EQ(*rules.m_Shown[0], typeid(CLumenvaleSeparation));
  CExtensionGrid* grid = m_Dlg->m_ExtensionGrid;
  // The new rule adds the third column, captioned with the rule's name.
  ASSERT_EQ(grid->GetNumberCols(), 3);
  EXPECT_EQ(FromWx(grid->GetColLabelValue(2)), u"サブ");
  EXPECT_EQ(m_State.m_CKeySeparationFontSize, 50);
  // At 50 %, the grid's cell font is within a pixel of half the pane font.
  EXPECT_NEAR(Pixels(grid->GetDefaultCellFont()), paneFont / 2, 1);
  expectTheSameHits(2);

  // ｷｬﾝｾﾙ leaves the rules; the columns and font are rebuilt from them and
  // the hits listed again all the same.
  CDialogScript cancelled([](wxDialog& dialog) {
    // An edit of the fourth rule that is then cancelled must not reach m_CKeySeparationColumnView.
    // The grid is still rebuilt and listed again with its three columns.
    Control<wxTextCtrl>(dialog, IDC_SEPARATION_RULE_NAME_FIRST + 3)->SetValue(wxT("無視"));
    ClickControl(dialog, wxID_CANCEL);
  });
  CSearchWindow::ClickGridHeader(m_Dlg, kGridCaptionColumn);
  ASSERT_TRUE(lv::test::PumpUntil([&] { return cancelled.m_Shown.size() == 1; }, "the rules dialog again"));
  EXPECT_EQ(grid->GetNumberCols(), 3);
  EXPECT_EQ(m_State.m_CKeySeparationColumnView[3], u"");
  expectTheSameHits(2);
}

TEST_F(SettingsWindowTest, Colour_OkReachesTheSettingsThePaneAndTheStrip_CancelChangesNothing) {
  ASSERT_TRUE(OpenWindow());
  // The pane of the current tab, whose colour fields must follow the dialog.
  CColorCEdit* pane = m_Dlg->m_ViewEdit[m_State.m_CurSearchTab];
  {
    // Each script lives in its own block, so the first is gone before the second dialog opens.
    CDialogScript cancelled([](wxDialog& dialog) {
      Control<wxSlider>(dialog, IDC_COLORSET_STRENGTH)->SetValue(450);
      ClickControl(dialog, wxID_CANCEL);
    });
    CSearchWindow::PressButton(m_Dlg->m_ColorButton);
  }
  // After the cancel, both the setting and the pane keep the colour point of 300.
  EXPECT_EQ(m_State.m_ColorBarColorPoint, 300);
  EXPECT_EQ(pane->m_ColorPoint, 300);
  {
    CDialogScript chosen([](wxDialog& dialog) {
      Control<wxSlider>(dialog, IDC_COLORSET_STRENGTH)->SetValue(450);
      // Selects entry 5 in the second key's choice and sends the event, as the user would.
      Choose(dialog, IDC_COLORSET_KEY2, 5);
      ClickControl(dialog, wxID_OK);
    });
    CSearchWindow::PressButton(m_Dlg->m_ColorButton);
  }
  EXPECT_EQ(m_State.m_ColorBarColorPoint, 450);
  EXPECT_EQ(m_State.m_ColorBarColor1, 1);
  EXPECT_EQ(m_State.m_ColorBarColor2, 5);
  EXPECT_EQ(m_State.m_ColorBarColor3, 4);
  EXPECT_EQ(pane->m_ColorPoint, 450);
  // The mask {1, 5, 4} carries the second key's new entry and reaches both the pane and the hit
  // strip model.
  EXPECT_EQ(pane->m_ColorMask, (std::array<int32_t, 3>{1, 5, 4}));
  EXPECT_EQ(m_State.m_HitStripModel.m_ChannelMask, (std::array<int32_t, 3>{1, 5, 4}));
}

TEST_F(SettingsWindowTest, Browser_IndexViewJobRefreshesIt_SortRunningAtItsClose_WindowClosesWithTheThreadJoined) {
  ASSERT_TRUE(OpenWindow());
  CDialogScript script([&](wxDialog& dialog) {
    auto& browser = dynamic_cast<CLumenvaleIndex1&>(dialog);
    // The file-mode browser lists six rows for this corpus.
    ASSERT_EQ(browser.m_List->GetItemCount(), 6);
    // The index-view worker's job sorts an open browser again.
    browser.m_Model.SetSortColumn(kBrowserNameColumn);
    browser.m_Model.SetDescending(1);
    m_State.m_IndexViewCtl.m_Request.store(1);
    EXPECT_TRUE(
        lv::test::PumpUntil([&] { return FromWx(browser.m_List->GetItemText(0, kBrowserNameColumn)) == u"tokyo.txt"; },
                            "the worker's refresh"));
    // The refresh's sort must end first, so the column click below starts a sort of its own.
    EXPECT_TRUE(lv::test::PumpUntil([&] { return browser.m_Model.IsSortRunning() == 0; }, "its sort to end"));

    wxListEvent click(wxEVT_LIST_COL_CLICK, browser.m_List->GetId());
    click.SetEventObject(browser.m_List);
    click.m_col = 1;
    browser.m_List->ProcessWindowEvent(click);
    EXPECT_TRUE(browser.m_Model.IsSortRunning());
    // The browser is closed while that sort is still running.
    browser.Close();
  });
  ChooseMenuItem(m_Dlg, ID_VIEW_INDEX_FILES);
  ASSERT_EQ(script.m_Shown.size(), 1u);
  // After closing, the browser is shut, no sort runs and the worker's request has gone back to 0.
  EXPECT_FALSE(m_Dlg->m_IndexStateDlg->IsOpen());
  EXPECT_FALSE(m_Dlg->m_IndexStateDlg->m_Model.IsSortRunning());
  EXPECT_EQ(m_State.m_IndexViewCtl.m_Request.load(), 0);
  m_Window->Close();
  // Closing the window destroys it and leaves the worker thread joined, no longer joinable.
  EXPECT_TRUE(m_Window->m_Destroyed);
  EXPECT_EQ(m_State.m_IndexViewCtl.m_Thread.joinable(), false);
}

TEST_F(SettingsWindowTest, LineListCtrlC_RunsTheChooser_CopiesItsColumnsOfTheSelectedRows) {
  ASSERT_TRUE(OpenWindow());
  SearchTokyo(*m_Window);
  CLineListCtrl* list = m_Dlg->m_LineList;
  // A known text on the clipboard shows whether a copy replaced it.
  WriteClipboardText(u"seed");
  // Held in a std::function that the script captures by reference, so later assignments change
  // what the next chooser does.
  std::function<void(LumenvaleSelectCopyItem&)> choose = [](LumenvaleSelectCopyItem& chooser) {
    chooser.EndModal(wxID_OK);
  };
  CDialogScript script([&](wxDialog& dialog) { choose(dynamic_cast<LumenvaleSelectCopyItem&>(dialog)); });
  // Gives the list the focus, then types a real Ctrl+C through the UI simulator under Xvfb. It
  // waits for one more chooser, then pumps 50 ms more so the copy can reach the clipboard.
  const auto pressCtrlC = [&](size_t choosersBefore) {
    list->SetFocus();
    ASSERT_TRUE(lv::test::PumpUntil([&] { return CSearchWindow::HasFocusWithin(list); }, "the focus on the list"));
    wxUIActionSimulator keys;
    keys.Char('c', wxMOD_CONTROL);
    EXPECT_TRUE(lv::test::PumpUntil([&] { return script.m_Shown.size() == choosersBefore + 1; }, "the chooser"));
    lv::test::PumpFor(50ms);
  };

  // Nothing selected: the chooser, then nothing copied.
  pressCtrlC(0);
  EXPECT_EQ(ClipboardText(), u"seed");

  // Selects rows 0 and 2 only, so row 1 must be left out of the copy.
  list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  list->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  const auto cell = [list](long item, long column) { return FromWx(list->GetItemText(item, column)); };
  // The chooser's defaults: file name, line and text.
  pressCtrlC(1);
  // Each selected row becomes its chosen cells joined by commas and ended by a newline: file name,
  // line and text by default.
  EXPECT_EQ(ClipboardText(), cell(0, kLineListNameColumn) + u"," + cell(0, kLineListLineColumn) + u"," +
                                 cell(0, kLineListTextColumn) + u"\n" + cell(2, kLineListNameColumn) + u"," +
                                 cell(2, kLineListLineColumn) + u"," + cell(2, kLineListTextColumn) + u"\n");

  // The line's box unticked in the chooser (row 1 shows 行数).
  choose = [](LumenvaleSelectCopyItem& chooser) {
    // The chooser's second row shows 行数. Unticking its box drops the line column, leaving file
    // name and text in each copied row.
    EXPECT_EQ(FromWx(chooser.m_pColumnCombo[1]->GetStringSelection()), u"行数");
    ClickControl(chooser, IDC_COPYITEM_CHECK1 + 1);
    chooser.EndModal(wxID_OK);
  };
  pressCtrlC(2);
  EXPECT_EQ(ClipboardText(), cell(0, kLineListNameColumn) + u"," + cell(0, kLineListTextColumn) + u"\n" +
                                 cell(2, kLineListNameColumn) + u"," + cell(2, kLineListTextColumn) + u"\n");
}

}  // namespace
