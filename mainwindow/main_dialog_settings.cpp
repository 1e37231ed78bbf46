// The option and index dialogs as the main window opens them: 設定 → 各種設定,
// フォント and 設定の初期化, the 色 button, 表示 → インデックスの概要 and the index
// state browser in its two modes, and the rules dialog behind the extension
// grid's column-0 header. After each dialog the window follows what it changed:
// the readers' path rewrite, the search tabs of the wrap setting, the fonts
// and the layout.
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include "foundation/settings_file.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/color_set_dialog.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/edit_setting_dialog.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/font_setting.h"
#include "mainwindow/index_overview_dialog.h"
#include "mainwindow/index_state_dialog.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/display_options.h"
#include "mainwindow/model/index_browser.h"
#include "mainwindow/reader_paths.h"
#include "mainwindow/separation_dialog.h"
#include "platform/ui/wx_text.h"
#include "search/grid_classification.h"

using lv::ToWx;

namespace {

// What the settings reset gives every column of the line list.
constexpr int kResetColumnWidth = 100;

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
    // Kept at once, so that the choice outlives a program that ends
    // without closing its window.
    StoreFontSettings(font);
    SetPaneFont();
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
  m_LineList->FitColumnCaptions();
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
  // The hits found so far go into the new columns, every cell selected, as
  // after a new search.
  RestartClassification(state);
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
