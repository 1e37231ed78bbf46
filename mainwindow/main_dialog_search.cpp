// The search inputs of the main window and the run-search command: the
// search and AND boxes with the AND scope, the folder and file-name filters
// with their modes (label clicks and mode buttons), the search history with
// its lists and its Shift+↑/↓ steps, the ↑/↓ key steps, the search tabs and
// the clicks on the extension grid. Handlers never change what a running
// search reads: they write the pending inputs (m_SearchInputs, the filter
// boxes and modes) and ask for the run-search command, which copies them
// into the request once both search workers are idle.
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// After the platform's static text, which the generic one would keep out.
#include <wx/generic/stattextg.h>

#include <ctime>

#include "foundation/status_texts.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/reader_paths.h"
#include "mainwindow/search_observer.h"
#include "platform/format.h"
#include "platform/ui/accessible_name.h"
#include "platform/ui/wx_text.h"
#include "search/keyword_search.h"
#include "search/search_history.h"

using lv::FromWx;
using lv::ToWx;

namespace {

// A busy worker is looked at again this soon.
constexpr int kRetryMs = 1;

constexpr std::u16string_view kSearchingFilesText = u"ファイル数 ( 検索中 )";
constexpr std::u16string_view kSearchingLinesText = u"ライン数 ( 検索中 )";
constexpr std::u16string_view kFileNameSearchModeText = u"ファイル名検索モード";
constexpr std::u16string_view kRegexInvalidText = u"正規表現不正";
// Trigger codes of the pending inputs.
constexpr int32_t kTriggerInput = 0;
constexpr int32_t kTriggerFolderMode = 3;
constexpr int32_t kTriggerFileName = 4;
constexpr int32_t kTriggerTabSwitch = 11;

// The filter labels by mode (include, exclude, regular expression).
constexpr std::u16string_view kFolderLabels[] = {u"対象ディレクトリ名", u"■除外ディレクトリ名",
                                                 u"正規表現(対象ディレクトリ名)"};
constexpr std::u16string_view kFileNameLabels[] = {u"対象ファイル名", u"■除外ファイル名", u"正規表現(対象ファイル名)"};
constexpr int32_t kFilterModeCount = 3;

// Captions of the search tabs; the strip holds at most kMaxSearchTabs.
constexpr std::u16string_view kTabNew = u"new";
constexpr std::u16string_view kTabMore = u"...";
constexpr int kMaxSearchTabs = 11;
// The tab of the one pane that wraps long lines.
constexpr int32_t kWrappingTab = 11;
// The path edit keeps this much of its text per tab.
constexpr size_t kTabPathLength = 2048;

// What the current pane shows while nothing is searched.
constexpr std::u16string_view kInputHelpText =
    u"検索文字列：一次検索に使用する文字列です。入力するとすぐに検索が始まります。"
    u"大文字小文字は区別しません。\r\n"
    u"　↑↓キーでインデックスのキーを、Shift+↑↓キーで検索履歴をたどります。\r\n"
    u"AND設定：二次検索の条件です。AND文字列が同じ行、前後の行、同じファイルに含まれるか、"
    u"正規表現に一致する行だけを表示します。\r\n"
    u"対象ディレクトリ名・対象ファイル名：検索するファイルをフォルダ名とファイル名で絞り込みます。"
    u"「*.txt;*.md;」のように ; で区切って指定します。\r\n"
    u"　ラベルをクリックすると「対象」「除外」「正規表現」が切り替わります（Shift+クリックで正規表現）。\r\n"
    u"　検索文字列が空のままフィルタに入力すると、ファイル名だけで検索します。\r\n"
    u"拡張子の表：ヒットしたファイルを拡張子と パスの規則で分類します。"
    u"セルをクリックすると、そのセルのファイルの行だけを表示します。\r\n";

// The variant search takes only texts whose characters other than the
// wildcards are indexed by the key-bit index (ASCII digits, letters, '_').
bool VariantSearchAllowed(const std::u16string& text, const CKeyBitDB& keyBits) {
  if (text.empty()) return false;
  for (const char16_t unit : text) {
    if (unit == u'*' || unit == u'?' || unit == u'＊' || unit == u'？') continue;
    if (keyBits.m_CharBit[unit] == 0) return false;
  }
  return true;
}

// An AND expression (AND_SCOPE_REGEX) that does not compile.
bool AndExpressionInvalid(const CSearchRequest& inputs) {
  if (inputs.m_AndScope != AND_SCOPE_REGEX) return false;
  CFilterPattern probe;
  return probe.SetPattern(inputs.m_AndText) != 0;
}

}  // namespace

void CLumenvale_searchDlg::BindSearchInputs() {
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnEnChangeSearchString(); }, IDC_SEARCH_EDIT);
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { OnEnChangeSearchString(); }, IDC_AND_EDIT);
  Bind(wxEVT_CHOICE, &CLumenvale_searchDlg::OnCbnSelchangeAndScope, this, IDC_AND_SCOPE);
  Bind(wxEVT_TEXT, &CLumenvale_searchDlg::OnEnChangeDirNameFilter, this, IDC_FOLDER_FILTER);
  Bind(wxEVT_TEXT, &CLumenvale_searchDlg::OnEnChangeFileNameFilter, this, IDC_FILE_NAME_FILTER);
  m_FolderLabel->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { OnFilterLabelClicked(true, event.ShiftDown()); });
  m_FileNameLabel->Bind(wxEVT_LEFT_DOWN,
                        [this](wxMouseEvent& event) { OnFilterLabelClicked(false, event.ShiftDown()); });
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedDirNameFilterMode, this, IDC_FOLDER_MODE);
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedFileNameFilterMode, this, IDC_FILE_NAME_MODE);
  m_SearchEdit->Bind(wxEVT_KILL_FOCUS, &CLumenvale_searchDlg::OnEnKillfocusSearchString, this);
  m_SearchEdit->Bind(wxEVT_SET_FOCUS, &CLumenvale_searchDlg::OnEnSetfocusSearchString, this);
  Bind(wxEVT_COMBOBOX, &CLumenvale_searchDlg::OnCbnSelendokSearchHistory, this, IDC_HISTORY_COMBO);
  Bind(wxEVT_COMBOBOX, &CLumenvale_searchDlg::OnCbnSelendokAndHistory, this, IDC_AND_HISTORY_COMBO);
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CLumenvale_searchDlg::OnTcnSelchangeSearchTab, this, IDC_SEARCH_TABS);
  m_ExtensionGrid->m_OnCellClick = [this](int32_t row, int32_t column) { OnGridClick({false, row, column}); };
  m_ExtensionGrid->m_OnHeaderClick = [this](int32_t column) { OnGridClick({true, -1, column}); };
}

void CLumenvale_searchDlg::FillSearchInputs() {
  CProgramState& state = m_State;
  m_SearchEdit->ChangeValue(ToWx(state.m_SearchStr));
  m_FileNameFilter->ChangeValue(ToWx(state.m_FilterNameStr));
  m_FolderFilter->ChangeValue(ToWx(state.m_FilterDirStr));
  state.m_SearchInputs.m_SearchText = state.m_SearchStr;
  ShowFilterModes();
  FillHistoryLists();
  m_SearchInputsFilled = true;
}

void CLumenvale_searchDlg::CreateSearchTabs() {
  CProgramState& state = m_State;
  // The strip reports its own page changes while it is rebuilt: they are no
  // tab switch.
  m_OnlyWrappingTab = true;
  m_SearchTabs->DeleteAllPages();
  m_SearchTabs->AddPage(new wxPanel(m_SearchTabs), ToWx(kTabNew));
  m_OnlyWrappingTab = state.m_EditScrollChange == 1;
  if (m_OnlyWrappingTab) {
    state.m_CurSearchTab = kWrappingTab;
  } else {
    m_SearchTabs->AddPage(new wxPanel(m_SearchTabs), ToWx(kTabMore));
    state.m_CurSearchTab = 0;
  }
}

// --- The run-search command ---

void CLumenvale_searchDlg::PostRunSearch() {
  if (m_RunSearchPending) return;
  m_RunSearchPending = true;
  PostCommand(IDC_RUN_SEARCH);
}

void CLumenvale_searchDlg::OnRunSearchCommand(wxCommandEvent&) {
  if (IsClosing()) {
    m_RunSearchPending = false;
    return;
  }
  OnRunSearch();
}

void CLumenvale_searchDlg::OnRunSearch() {
  CProgramState& state = m_State;
  state.m_SearchCtl.m_Stop.store(1, std::memory_order_release);
  state.m_DisplayCtl.m_Stop.store(1, std::memory_order_release);
  SetActivityUnlessBuilding(state, ACT_CANCELLING);
  state.m_DisplayProgress.store(0);
  state.m_DisplayProgressTotal.store(0);
  m_FileCountLabel->SetLabel(ToWx(kSearchingFilesText));
  m_LineCountLabel->SetLabel(ToWx(kSearchingLinesText));
  m_ListingDisplay->EmptyFileList();
  if (state.m_SearchCtl.m_Request.load(std::memory_order_acquire) != 0 ||
      state.m_DisplayCtl.m_Request.load(std::memory_order_acquire) != 0) {
    // The one retry timer brings the command back with the newest inputs.
    m_RunSearchPending = true;
    PostCommandLater(IDC_RUN_SEARCH, kRetryMs);
    return;
  }
  m_RunSearchPending = false;
  m_SearchStartGeneration = state.m_ListingResults.m_Generation.load();
  if (m_FilterVerdictsStale) {
    ResetFileFilters(state);
    m_FilterVerdictsStale = false;
  }

  CSearchRequest inputs = state.m_SearchInputs;
  // A step's text is searched by this search only; the next input searches
  // the box's text again.
  if (m_HistoryStepPending) inputs.m_SearchText = m_HistoryStepText;
  m_SearchObserver->SetKeyStepCount(m_KeyStepCount);
  ClearKeySteps();
  inputs.m_DirFilterText = FromWx(m_FolderFilter->GetValue());
  inputs.m_NameFilterText = FromWx(m_FileNameFilter->GetValue());
  inputs.m_FilterDirReverse = state.m_FilterDirReverse;
  inputs.m_FilterNameReverse = state.m_FilterNameReverse;
  state.m_ListingResults.m_CacheFlag.store(state.m_cacheflg);
  state.m_ListingResults.m_FileViewOffset.store(state.m_FileViewOffset);
  // The note of an invalid expression lasts until a search runs on valid
  // ones, whichever input made them valid.
  if (PrepareSearchRequest(state, inputs) != 0) {
    SetActivityUnlessBuilding(state, ACT_SEARCH_REGEX_INVALID);
    m_PreviewStateNote = kRegexInvalidText;
  } else {
    m_PreviewStateNote.clear();
  }
  // A click still waiting for the listing worker names a cell of the grid
  // this search replaces.
  m_GridClickPending = false;
  state.m_SeparationGrid.SelectAll();

  if (!inputs.m_SearchText.empty() || inputs.m_SearchKind != SEARCH_KEYWORD) {
    state.m_SeparationGrid.StartSearch();
    RequestSearch(state, state);
  } else {
    // Without a search string only a filter in use searches: by file name.
    const wxWindow* focus = wxWindow::FindFocus();
    if (focus == m_FolderFilter || focus == m_FileNameFilter) {
      m_FileCountLabel->SetLabel(ToWx(kFileNameSearchModeText));
      m_LineCountLabel->SetLabel(ToWx(kFileNameSearchModeText));
      SetSearchCaption(std::u16string(kFileNameSearchModeText));
      state.m_SeparationGrid.StartSearch();
      RequestSearch(state, state);
    }
    if (inputs.m_SearchTrigger != kTriggerTabSwitch) ShowInputHelp();
    state.m_PreviewDoc.ForgetPath();
    SetActivityUnlessBuilding(state, ACT_READY);
  }
  m_ExtensionGrid->SyncWithModel();
}

void CLumenvale_searchDlg::ClearKeySteps() {
  m_State.m_SearchInputs.m_KeyStepRequest = 0;
  m_KeyStepCount = 0;
  m_HistoryStepPending = false;
}

void CLumenvale_searchDlg::ShowInputHelp() { ShowPaneText(m_State.m_CurSearchTab, kInputHelpText); }

int32_t CLumenvale_searchDlg::TextWidth(std::u16string_view text) const {
  return m_Panel->GetTextExtent(ToWx(text)).GetWidth();
}

// --- Search and AND boxes ---

void CLumenvale_searchDlg::OnEnChangeSearchString() {
  CProgramState& state = m_State;
  CSearchRequest& inputs = state.m_SearchInputs;
  inputs.m_SearchText = FromWx(m_SearchEdit->GetValue());
  inputs.m_AndText = FromWx(m_AndEdit->GetValue());
  inputs.m_AndScope = std::max(m_AndScope->GetSelection(), 0);
  m_PreviewStateNote.clear();
  state.m_PreviewDoc.ClearStateText();
  // The filters' flags are those of the last search; the AND expression is
  // the one just typed.
  if (AndExpressionInvalid(inputs) || state.m_DirFilter.m_RegexInvalid.load() != 0 ||
      state.m_NameFilter.m_RegexInvalid.load() != 0) {
    SetActivityUnlessBuilding(state, ACT_SEARCH_REGEX_INVALID);
    m_PreviewStateNote = kRegexInvalidText;
  }
  m_VariantButton->Enable(VariantSearchAllowed(inputs.m_SearchText, state.m_KeyBitDB));
  ClearKeySteps();
  state.m_KeyStepPos.store(kKeyStepNone);
  state.m_HistoryPos = -1;
  inputs.m_SearchTrigger = kTriggerInput;
  PostRunSearch();
}

void CLumenvale_searchDlg::OnCbnSelchangeAndScope(wxCommandEvent&) {
  OnEnChangeSearchString();
  // The AND box shows only with a scope.
  LayoutControls();
}

void CLumenvale_searchDlg::StepSearchInput(bool up, bool shift) {
  const int32_t step = up ? KEYSTEP_UP : KEYSTEP_DOWN;
  CProgramState& state = m_State;
  // A step is a new search of the text it reaches, never the listing of a
  // heat-map cell clicked before it.
  state.m_SearchInputs.m_SearchTrigger = kTriggerInput;
  if (shift) {
    // Each press moves through the history at once; the search runs the
    // entry reached by the last one.
    const CHistoryStep entry = StepSearchHistory(state.m_KeyHistory, state.m_HistoryPos, step);
    SetSearchCaption(entry.m_Caption);
    if (entry.m_Found) {
      m_HistoryStepText = entry.m_SearchText;
      m_HistoryStepPending = true;
    }
    state.m_SearchInputs.m_KeyStepRequest = 0;
    m_KeyStepCount = 0;
  } else {
    // The search worker steps through the keys; presses that arrive while
    // it is busy add steps in the same direction.
    m_KeyStepCount = state.m_SearchInputs.m_KeyStepRequest == step ? m_KeyStepCount + 1 : 1;
    state.m_SearchInputs.m_KeyStepRequest = step;
    m_HistoryStepPending = false;
  }
  PostRunSearch();
}

// --- Filters ---

void CLumenvale_searchDlg::OnEnChangeDirNameFilter(wxCommandEvent&) {
  ClearKeySteps();
  m_State.m_SearchInputs.m_SearchTrigger = kTriggerInput;
  PostRunSearch();
}

void CLumenvale_searchDlg::OnEnChangeFileNameFilter(wxCommandEvent&) {
  ClearKeySteps();
  m_State.m_SearchInputs.m_SearchTrigger = kTriggerFileName;
  PostRunSearch();
}

void CLumenvale_searchDlg::OnFilterLabelClicked(bool folder, bool shift) {
  const int32_t mode = folder ? m_State.m_FilterDirReverse : m_State.m_FilterNameReverse;
  SetFilterMode(folder, shift ? FILTER_REGEX : (mode + 1) % kFilterModeCount);
}

void CLumenvale_searchDlg::OnBnClickedDirNameFilterMode(wxCommandEvent&) {
  SetFilterMode(true, (m_State.m_FilterDirReverse + kFilterModeCount - 1) % kFilterModeCount);
}

void CLumenvale_searchDlg::OnBnClickedFileNameFilterMode(wxCommandEvent&) {
  SetFilterMode(false, (m_State.m_FilterNameReverse + kFilterModeCount - 1) % kFilterModeCount);
}

// A mode change is a pending input like any other: the search that runs
// keeps the mode it started with.
void CLumenvale_searchDlg::SetFilterMode(bool folder, int32_t mode) {
  CProgramState& state = m_State;
  (folder ? state.m_FilterDirReverse : state.m_FilterNameReverse) = mode;
  ShowFilterModes();
  // The label's new text may need a wider filter.
  LayoutControls();
  ClearKeySteps();
  (folder ? m_FolderFilter : m_FileNameFilter)->SetFocus();
  state.m_SearchInputs.m_SearchTrigger = folder ? kTriggerFolderMode : kTriggerFileName;
  PostRunSearch();
}

// Each filter box is named, for a screen reader, by its label as it reads.
void CLumenvale_searchDlg::ShowFilterModes() {
  const auto label = [](const std::u16string_view(&labels)[kFilterModeCount], int32_t mode) {
    return labels[mode >= 0 && mode < kFilterModeCount ? mode : FILTER_INCLUDE];
  };
  const std::u16string_view folderLabel = label(kFolderLabels, m_State.m_FilterDirReverse);
  const std::u16string_view fileNameLabel = label(kFileNameLabels, m_State.m_FilterNameReverse);
  m_FolderLabel->SetLabel(ToWx(folderLabel));
  m_FileNameLabel->SetLabel(ToWx(fileNameLabel));
  lv::SetAccessibleName(m_FolderFilter, folderLabel);
  lv::SetAccessibleName(m_FileNameFilter, fileNameLabel);
}

// --- Search history ---

void CLumenvale_searchDlg::OnEnKillfocusSearchString(wxFocusEvent& event) {
  event.Skip();
  CProgramState& state = m_State;
  if (IsBuildJobRunning(state)) return;
  const std::time_t now = std::time(nullptr);
  std::tm localTime{};
  localtime_r(&now, &localTime);
  const auto width = [this](std::u16string_view text) { return TextWidth(text); };
  if (AddSearchHistory(state.m_KeyHistory, state.m_SearchInputs.m_SearchText, localTime, width)) FillHistoryLists();
}

void CLumenvale_searchDlg::OnEnSetfocusSearchString(wxFocusEvent& event) {
  event.Skip();
  SetSearchCaption(lv::FormatText(kSearchCaptionFormat, Normalized(m_State.m_SearchInputs.m_SearchText)));
}

void CLumenvale_searchDlg::FillHistoryLists() {
  const CSearchHistory& history = m_State.m_KeyHistory;
  m_HistoryCombo->Clear();
  m_HistoryCombo->Append(ToWx(kHistorySeparator));
  for (const std::u16string& entry : history) {
    if (!entry.empty()) m_HistoryCombo->Append(ToWx(entry));
  }
  m_HistoryCombo->SetSelection(0);
  m_AndHistoryCombo->Clear();
  for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
    if (!entry->empty()) m_AndHistoryCombo->Append(ToWx(*entry));
  }
}

void CLumenvale_searchDlg::OnCbnSelendokSearchHistory(wxCommandEvent& event) {
  const std::u16string chosen = FromWx(m_HistoryCombo->GetString(event.GetSelection()));
  if (chosen.empty() || chosen == kHistorySeparator) return;
  // The box's own change handler searches it.
  m_SearchEdit->SetValue(ToWx(StripHistoryStamp(chosen)));
}

void CLumenvale_searchDlg::OnCbnSelendokAndHistory(wxCommandEvent& event) {
  const std::u16string chosen = FromWx(m_AndHistoryCombo->GetString(event.GetSelection()));
  if (!chosen.empty()) m_AndEdit->SetValue(ToWx(StripHistoryStamp(chosen)));
}

// --- Search tabs ---

void CLumenvale_searchDlg::OnTcnSelchangeSearchTab(wxBookCtrlEvent& event) {
  CProgramState& state = m_State;
  const int page = event.GetSelection();
  if (page < 0 || m_OnlyWrappingTab) return;
  const int32_t oldTab = state.m_CurSearchTab;
  const int32_t newTab = page;
  if (newTab == oldTab || newTab >= static_cast<int32_t>(kSearchTabCount)) return;
  state.m_FilterNameStrN[oldTab] = FromWx(m_FileNameFilter->GetValue());
  state.m_FilterDirStrN[oldTab] = FromWx(m_FolderFilter->GetValue());
  state.m_EditTabwithSStrN[oldTab] = FromWx(m_SearchEdit->GetValue());
  // Their change handlers ask for the search.
  m_FileNameFilter->SetValue(ToWx(state.m_FilterNameStrN[newTab]));
  m_FolderFilter->SetValue(ToWx(state.m_FilterDirStrN[newTab]));
  m_SearchEdit->SetValue(ToWx(state.m_EditTabwithSStrN[newTab]));
  state.m_CurSearchTab = newTab;
  const int pages = static_cast<int>(m_SearchTabs->GetPageCount());
  if (FromWx(m_SearchTabs->GetPageText(page)) == kTabMore && pages < kMaxSearchTabs) {
    m_SearchTabs->AddPage(new wxPanel(m_SearchTabs), ToWx(pages + 1 == kMaxSearchTabs ? kTabNew : kTabMore));
    m_SearchTabs->SetPageText(page, ToWx(kTabNew));
  }
  m_TabPathTexts[oldTab] = FromWx(m_PathEdit->GetValue()).substr(0, kTabPathLength);
  m_PathEdit->ChangeValue(ToWx(m_TabPathTexts[newTab]));
  SwitchFileView(oldTab, newTab);
  LayoutControls();
  state.m_SearchInputs.m_SearchTrigger = kTriggerTabSwitch;
}

// --- Extension grid ---

void CLumenvale_searchDlg::OnGridClick(const CGridClick& click) {
  // The newest click wins; one retry chain at most.
  m_GridClick = click;
  if (m_GridClickPending) return;
  m_GridClickPending = true;
  RunGridClick();
}

void CLumenvale_searchDlg::OnGridClickRetry(wxCommandEvent&) {
  if (!IsClosing() && m_GridClickPending) RunGridClick();
}

void CLumenvale_searchDlg::RunGridClick() {
  CProgramState& state = m_State;
  state.m_DisplayCtl.m_Stop.store(1, std::memory_order_release);
  if (state.m_DisplayCtl.m_Request.load(std::memory_order_acquire) != 0) {
    PostCommandLater(IDC_GRID_CLICK_RETRY, kRetryMs);
    return;
  }
  m_GridClickPending = false;
  CSeparationGrid& grid = state.m_SeparationGrid;
  if (m_GridClick.m_Header) {
    // The caption column's header stands for the distribution rules, after
    // which every cell is listed again.
    if (m_GridClick.m_Column == kGridCaptionColumn) {
      EditSeparationRules();
    } else {
      grid.SelectColumn(m_GridClick.m_Column);
    }
  } else {
    // Outside every cell the listing only stays stopped.
    if (m_GridClick.m_Row < 0 || m_GridClick.m_Column < 0) return;
    grid.SelectCell(m_GridClick.m_Row, m_GridClick.m_Column);
  }
  m_ExtensionGrid->SyncWithModel();
  RequestListing();
}

void CLumenvale_searchDlg::RequestListing() {
  CProgramState& state = m_State;
  m_ListingDisplay->EmptyFileList();
  SetActivityUnlessBuilding(state, ACT_SEARCH_IN_FILES);
  state.m_ListingResults.m_CacheFlag.store(state.m_cacheflg);
  state.m_ListingResults.m_FileViewOffset.store(state.m_FileViewOffset);
  state.m_DisplayCtl.m_Stop.store(0, std::memory_order_release);
  state.m_DisplayCtl.Request();
}
