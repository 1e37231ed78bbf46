// The option and index dialogs as the main window opens them: 設定 → 各種設定,
// フォント and 設定の初期化, the 色 button, 表示 → インデックスの概要 and the index
// state browser in its two modes, the rules dialog behind the extension
// grid's column-0 header, and Ctrl+C of the line list through the
// copy-column chooser. After each dialog the window follows what it changed:
// the readers' path rewrite, the search tabs of the wrap setting, the fonts
// and the layout.
#include <wx/dcscreen.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

#include "foundation/settings_file.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/color_set_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/copy_item_dialog.h"
#include "mainwindow/edit_setting_dialog.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/index_overview_dialog.h"
#include "mainwindow/index_state_dialog.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/display_options.h"
#include "mainwindow/model/font_rules.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/reader_paths.h"
#include "mainwindow/separation_dialog.h"
#include "platform/ui/font_face.h"
#include "platform/ui/wx_text.h"

using lv::FromWx;
using lv::ToWx;

namespace {

constexpr double kPointsPerInch = 72.0;
// What the settings reset gives every column of the line list.
constexpr int kResetColumnWidth = 100;
// The extension grid's rows hold a file-type icon beside the text.
constexpr int kGridIconPixels = 16;
constexpr int kGridCellMargin = 4;

// Font heights are kept in pixels of the character height, as the settings
// hold them; the toolkit (and the panes' editor above all) sizes fonts in
// points of the screen's resolution.
int32_t PixelsOf(const wxFont& font) {
  return static_cast<int32_t>(std::lround(font.GetFractionalPointSize() * wxScreenDC().GetPPI().y / kPointsPerInch));
}
wxFont WithPixels(wxFont font, int32_t pixels) {
  font.SetFractionalPointSize(pixels * kPointsPerInch / wxScreenDC().GetPPI().y);
  return font;
}

}  // namespace

void CLumenvale_searchDlg::CreateSettingsControls() {
  CProgramState& state = m_State;
  m_IndexStateDlg = new CLumenvaleIndex1(this, state.m_fileNameDB, state.m_WordDB, state.m_WildMatcher, state.m_ListDoc,
                                         state.m_Column);
}

void CLumenvale_searchDlg::BindSettingsEvents() {
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnVariousSettings, this, WxCommandId(ID_SETTINGS_OPTIONS));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnFontSetting, this, WxCommandId(ID_SETTINGS_FONT));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnResetSettings, this, WxCommandId(ID_SETTINGS_RESET));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnIndexOverview, this, WxCommandId(ID_VIEW_INDEX_OVERVIEW));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnIndexFileState, this, WxCommandId(ID_VIEW_INDEX_FILES));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnIndexKeyState, this, WxCommandId(ID_VIEW_INDEX_KEYS));
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnColorSetting, this, IDC_COLOR_BUTTON);
  m_LineList->Bind(wxEVT_KEY_DOWN, &CLumenvale_searchDlg::OnLineListKeyDown, this);
}

// --- 設定 ---

void CLumenvale_searchDlg::OnVariousSettings(wxCommandEvent&) {
  if (IsClosing()) return;
  CProgramState& state = m_State;
  // Whatever the dialog's end, the window follows the settings as they now
  // are: the cache may have been cleared under the readers' loaded files.
  ShowVariousSettings(this, state, HoldsLockFile());
  MapReaderPaths(state);
  state.m_ListDoc.ClearPath();
  state.m_PreviewDoc.ClearPath();
  for (CColorCEdit* pane : m_ViewEdit) pane->Hide();
  if (SearchTabsForWrap(state.m_EditScrollChange, m_SearchTabs->GetPageCount())) CreateSearchTabs();
  SwitchFileView(state.m_CurSearchTab, state.m_CurSearchTab);
  for (const int edit : {IDC_HIGHLIGHT_EDIT_0, IDC_HIGHLIGHT_EDIT_1, IDC_HIGHLIGHT_EDIT_2}) ApplyHighlightKey(edit);
  LayoutControls();
}

void CLumenvale_searchDlg::OnFontSetting(wxCommandEvent&) {
  if (IsClosing()) return;
  wxFont font = m_PathEdit->GetFont();
  if (ChoosePaneFont(this, font)) {
    ApplyFonts(font);
    // Kept at once, so that the choice outlives a program that ends
    // without closing its window.
    m_State.m_FontName = FromWx(font.GetFaceName());
    m_State.m_FontSize = FontSettingOfPixels(PixelsOf(font));
  }
  LayoutControls();
}

void CLumenvale_searchDlg::OnResetSettings(wxCommandEvent&) {
  if (IsClosing()) return;
  CProgramState& state = m_State;
  if (!CSettingsFile().ConfirmAndReset(state)) return;
  // Their change handlers ask for the search.
  m_SearchEdit->SetValue(wxEmptyString);
  m_FileNameFilter->SetValue(ToWx(state.m_FilterNameStr));
  m_FolderFilter->SetValue(ToWx(state.m_FilterDirStr));
  SetPaneFont();
  ShowFilterModes();
  MapReaderPaths(state);
  state.m_ListDoc.ClearPath();
  state.m_PreviewDoc.ClearPath();
  SwitchFileView(state.m_CurSearchTab, state.m_CurSearchTab);
  // The search worker reads the verdicts: they go before its next search.
  m_FilterVerdictsStale = true;
  PostRunSearch();
  for (int column = 0; column < m_LineList->GetColumnCount(); ++column)
    m_LineList->SetColumnWidth(column, kResetColumnWidth);
  state.m_ItemPos1_x = 154;
  state.m_ItemPos1_y = 154;
  state.m_ItemPos2_x = 50;
  state.m_ItemPos2_y = 150;
  state.m_ItemPos3_x = 300;
  state.m_ItemPos3_y = 0;
  state.m_CKeySeparationIconViewFlg = 1;
  LayoutControls();
  // The reset saved the file before the window's part was reset.
  StoreListColumnWidths();
  CSettingsFile().Save(state);
}

// --- Fonts ---

wxFont CLumenvale_searchDlg::PaneFontOfSettings() const {
  const wxFont font = lv::MakePixelFont(m_State.m_FontName, 0);
  const int32_t pixels = FontPixelsOfSetting(m_State.m_FontSize);
  return pixels > 0 ? WithPixels(font, pixels) : font;
}

void CLumenvale_searchDlg::SetPaneFont() { ApplyFonts(PaneFontOfSettings()); }

void CLumenvale_searchDlg::ApplyFonts(const wxFont& font) {
  if (!font.IsOk()) return;
  const wxFont buttonFont = WithPixels(font, kSmallButtonFontPixels);
  for (wxWindow* control : m_Panel->GetChildren()) {
    // The grid's font is scaled; the panes' style fonts follow below.
    if (control == m_ExtensionGrid || dynamic_cast<CColorCEdit*>(control)) continue;
    const int id = control->GetId();
    control->SetFont(id == IDC_COLOR_BUTTON || id == IDC_TOGGLE_DISTRIBUTION ? buttonFont : font);
  }
  ApplyPreviewFont(font);
  ApplyGridFont(font);
}

void CLumenvale_searchDlg::ApplyPreviewFont(const wxFont& font) {
  if (!font.IsOk()) return;
  for (CColorCEdit* pane : m_ViewEdit) pane->SetPaneFont(font);
  m_LineGutter->SetFont(font);
}

void CLumenvale_searchDlg::ApplyGridFont(const wxFont& font) {
  if (!font.IsOk()) return;
  const wxFont gridFont = WithPixels(font, ScaledFontPixels(PixelsOf(font), m_State.m_CKeySeparationFontSize));
  int textHeight = 0;
  m_ExtensionGrid->GetTextExtent(wxT("Ag"), nullptr, &textHeight, nullptr, nullptr, &gridFont);
  m_ExtensionGrid->BeginBatch();
  m_ExtensionGrid->SetDefaultCellFont(gridFont);
  m_ExtensionGrid->SetLabelFont(gridFont);
  m_ExtensionGrid->SetDefaultRowSize(std::max(textHeight, kGridIconPixels) + kGridCellMargin, true);
  m_ExtensionGrid->SetColLabelSize(textHeight + kGridCellMargin);
  m_ExtensionGrid->EndBatch();
  m_ExtensionGrid->ForceRefresh();
}

// --- The 色 button and the extension grid's rules ---

void CLumenvale_searchDlg::OnColorSetting(wxCommandEvent&) {
  if (IsClosing() || !ShowColorSetting(this, m_State)) return;
  // The current pane takes the new tints and the strip its colours, and
  // both are marked again.
  SwitchFileView(m_State.m_CurSearchTab, m_State.m_CurSearchTab);
}

void CLumenvale_searchDlg::EditSeparationRules() {
  CProgramState& state = m_State;
  ShowSeparationSetting(this, state);
  state.m_SeparationGrid.BuildColumns(state.m_CKeySeparationColumnView, state.m_CKeySeparationColumnKey);
  ApplyGridFont(m_PathEdit->GetFont());
}

// --- 表示 ---

void CLumenvale_searchDlg::OnIndexOverview(wxCommandEvent&) {
  if (!IsClosing()) ShowIndexOverview(this, m_State, m_State.m_Column);
}

void CLumenvale_searchDlg::OnIndexFileState(wxCommandEvent&) {
  if (!IsClosing()) ShowIndexState(*m_IndexStateDlg, INDEX_BROWSER_FILES, HoldsLockFile(), IsBuildJobRunning(m_State));
}

void CLumenvale_searchDlg::OnIndexKeyState(wxCommandEvent&) {
  if (!IsClosing()) ShowIndexState(*m_IndexStateDlg, INDEX_BROWSER_KEYS, HoldsLockFile(), IsBuildJobRunning(m_State));
}

// --- Ctrl+C of the line list ---

void CLumenvale_searchDlg::OnLineListKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() != 'C' || event.GetModifiers() != wxMOD_CONTROL) {
    event.Skip();
    return;
  }
  // Once the key has been handled: the chooser is modal.
  CallAfter([this] {
    if (!IsClosing()) ChooseAndCopyRows(this, m_LineListModel, *m_LineList);
  });
}
