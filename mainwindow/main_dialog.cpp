/*
 * Builds the main window: its menu bar, every control on one scrolling panel, and the event table
 * that routes menu commands, a few buttons and the refresh tick to their handlers. The constructor
 * makes the menu and controls first, then the search observer and the listing display, which keep
 * references to controls made here, then binds each group of events and sets the window's look.
 * Commands from any thread, delayed commands and timer ticks all arrive as wxEVT_MENU events
 * handled on the UI thread, and the refresh handler does nothing once the window has begun to
 * close.
 */
#include "mainwindow/main_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// After the platform's static text, which the generic one would keep out.
#include <wx/generic/stattextg.h>

#include "mainwindow/control_ids.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/model/preview_loader.h"
#include "mainwindow/preview_reader_link.h"
#include "mainwindow/search_observer.h"
#include "mainwindow/splitter_bar.h"
#include "platform/ui/accessible_name.h"
#include "platform/ui/wx_text.h"

using lv::ToWx;

namespace {

// The captions over the search box and the AND box, which also name the
// boxes for a screen reader.
constexpr std::u16string_view kSearchCaptionText = u"検索文字列";
constexpr std::u16string_view kAndCaptionText = u"AND設定";
// The panel scrolls by this many pixels a step.
constexpr int kPanelScrollStep = 10;

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CLumenvale_searchDlg, wxFrame)
  EVT_CLOSE(CLumenvale_searchDlg::OnClose)
  EVT_MENU(WxCommandId(ID_FILE_CLOSE), CLumenvale_searchDlg::OnFileClose)
  EVT_MENU(WxCommandId(IDC_REFRESH_TICK), CLumenvale_searchDlg::OnRefreshCommand)
  EVT_MENU(WxCommandId(IDC_RUN_SEARCH), CLumenvale_searchDlg::OnRunSearchCommand)
  EVT_MENU(WxCommandId(IDC_GRID_CLICK_RETRY), CLumenvale_searchDlg::OnGridClickRetry)
  EVT_MENU(WxCommandId(IDC_LINELIST_SORTED), CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_BUTTON(1034, CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_BUTTON(1041, CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_BUTTON(1056, CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_BUTTON(1058, CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_BUTTON(1087, CLumenvale_searchDlg::OnIgnoredCommand)
  EVT_MENU(WxCommandId(IDC_START_WIZARD), CLumenvale_searchDlg::OnStartWizard)
  EVT_MENU(WxCommandId(IDC_SHOW_BUILD_PROGRESS), CLumenvale_searchDlg::OnShowBuildProgress)
  EVT_MENU(WxCommandId(ID_INDEX_OPERATION), CLumenvale_searchDlg::OnIndexOperation)
  EVT_MENU(WxCommandId(ID_FILE_NEW), CLumenvale_searchDlg::OnIndexNew)
  EVT_MENU(WxCommandId(ID_FILE_UPDATE), CLumenvale_searchDlg::OnIndexUpdate)
  EVT_MENU(WxCommandId(ID_FILE_DELETE), CLumenvale_searchDlg::OnIndexDelete)
  EVT_MENU(WxCommandId(ID_VIEW_BUILD_PROGRESS), CLumenvale_searchDlg::OnBuildStatus)
  EVT_SIZE(CLumenvale_searchDlg::OnSize)
wxEND_EVENT_TABLE()

CLumenvale_searchDlg::CLumenvale_searchDlg(CProgramState& state)
    // clang-format on
    : wxFrame(nullptr, wxID_ANY, ToWx(u"lumenvale_search"), wxDefaultPosition,
              wxSize(kBuiltInWindowWidth, kBuiltInWindowHeight)),
      m_State(state),
      m_RefreshTimer(this) {
  CreateMenu();
  CreateControls();
  m_SearchObserver = std::make_unique<CWindowSearchObserver>(state, *this);
  // After CreateControls: the display keeps references to the line list, the file list and both
  // count labels, so those must already exist.
  m_ListingDisplay = std::make_unique<CListingDisplay>(state.m_ListingResults, m_LineListModel, *m_LineList,
                                                       *m_FileList, *m_FileCountLabel, *m_LineCountLabel);
  BindSearchInputs();
  BindListEvents();
  BindSidePanelEvents();
  BindPreviewEvents();
  BindSettingsEvents();
  BindLayoutEvents();
  BindKeyEvents();
  BindFontEvents();
  BindOpenEvents();
  InitWindowLook();
  Bind(wxEVT_TIMER, &CLumenvale_searchDlg::OnRefreshTimer, this, m_RefreshTimer.GetId());
}

CLumenvale_searchDlg::~CLumenvale_searchDlg() {
  // The preview's loader is joined and its reader unlinked before anything else here is stopped.
  ReleasePreview();
  // The line list outlives its model: the window's children go last.
  StopListSorts();
  // After StopListSorts, because the list must outlive its model's sort; with the model detached,
  // the list keeps no pointer to m_LineListModel, a member that dies with this object.
  m_LineList->SetModel(nullptr);
  // Every timer is stopped so that no tick or delayed command fires while the members are being
  // destroyed.
  m_RefreshTimer.Stop();
  for (auto& [id, timer] : m_DelayedCommands) timer->Stop();
}

// Each item's id goes through WxCommandId, the same mapping the event table uses, so a choice
// reaches the handler listed there; the letter after & in a label is its keyboard mnemonic.
void CLumenvale_searchDlg::CreateMenu() {
  auto* bar = new wxMenuBar();
  auto* file = new wxMenu();
  file->Append(WxCommandId(ID_FILE_NEW), ToWx(u"新規(&N)"));
  file->Append(WxCommandId(ID_FILE_UPDATE), ToWx(u"更新(&R)"));
  file->Append(WxCommandId(ID_FILE_DELETE), ToWx(u"削除(&D)"));
  file->AppendSeparator();
  file->Append(WxCommandId(ID_FILE_CLOSE), ToWx(u"閉じる(&C)"));
  bar->Append(file, ToWx(u"ファイル(&F)"));
  auto* view = new wxMenu();
  view->Append(WxCommandId(ID_VIEW_BUILD_PROGRESS), ToWx(u"インデックスの作成状況(&P)..."));
  view->Append(WxCommandId(ID_VIEW_INDEX_OVERVIEW), ToWx(u"インデックスの概要(&O)..."));
  view->Append(WxCommandId(ID_VIEW_INDEX_FILES), ToWx(u"インデックス（ファイル）の状態(&F)..."));
  view->Append(WxCommandId(ID_VIEW_INDEX_KEYS), ToWx(u"インデックス（検索キー）の状態(&K)..."));
  view->AppendSeparator();
  view->Append(WxCommandId(ID_VIEW_DISTRIBUTION), ToWx(u"分布サブウインドウの表示(&B)"));
  view->Append(WxCommandId(ID_VIEW_BATCH), ToWx(u"ファイル読み込みによる一括検索の表示(&I)"));
  view->Append(WxCommandId(ID_VIEW_VARIANTS), ToWx(u"表記ゆれウインドウの表示(&k)"));
  view->Append(WxCommandId(ID_VIEW_DATE_HEATMAP), ToWx(u"日時ヒートマップウインドウの表示(&D)"));
  view->Append(WxCommandId(ID_VIEW_BWH_HEATMAP), ToWx(u"BWHヒートマップウインドウの表示(&W)"));
  view->Append(WxCommandId(ID_VIEW_CLOSE_HEATMAP), ToWx(u"ヒートマップウインドウを閉じる(&C)"));
  bar->Append(view, ToWx(u"表示(&V)"));
  auto* settings = new wxMenu();
  settings->Append(WxCommandId(ID_SETTINGS_OPTIONS), ToWx(u"各種設定(&S)..."));
  settings->Append(WxCommandId(ID_SETTINGS_FONT), ToWx(u"フォント（&F）"));
  settings->Append(WxCommandId(ID_SETTINGS_RESET), ToWx(u"設定の初期化(&C)"));
  bar->Append(settings, ToWx(u"設定(&E)"));
  auto* help = new wxMenu();
  help->Append(WxCommandId(ID_HELP_ABOUT_PROGRAM), ToWx(u"lumenvale_searchについて(&I)..."));
  help->AppendSeparator();
  help->Append(WxCommandId(ID_HELP_VERSION), ToWx(u"バージョン情報(&A)..."));
  bar->Append(help, ToWx(u"ヘルプ(&H)"));
  // The frame takes the bar and its menus; none of them is deleted here.
  SetMenuBar(bar);
}

// Every control is a child of m_Panel, so the panel's scrolling moves them together; they are made
// at default positions and sizes because LayoutControls places them later.
void CLumenvale_searchDlg::CreateControls() {
  m_Panel = new wxScrolledWindow(this, wxID_ANY);
  m_Panel->SetScrollRate(kPanelScrollStep, kPanelScrollStep);
  wxWindow* p = m_Panel;
  m_SearchCaption = new wxTextCtrl(p, IDC_SEARCH_CAPTION, ToWx(kSearchCaptionText), wxDefaultPosition, wxDefaultSize,
                                   wxTE_READONLY | wxBORDER_NONE);
  // With the panel's background and no border, the read-only box looks like a label while its
  // words can still be selected.
  m_SearchCaption->SetBackgroundColour(p->GetBackgroundColour());
  // The whole caption is kept because the box may show a shortened form of it.
  m_SearchCaptionText = kSearchCaptionText;
  m_SearchEdit = new wxTextCtrl(p, IDC_SEARCH_EDIT, wxEmptyString);
  lv::SetAccessibleName(m_SearchEdit, kSearchCaptionText);
  m_HistoryCombo =
      new wxComboBox(p, IDC_HISTORY_COMBO, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxCB_READONLY);
  m_AndCaption = new wxStaticText(p, IDC_AND_CAPTION, ToWx(kAndCaptionText));
  m_AndStringCaption = new wxTextCtrl(p, IDC_AND_STRING_CAPTION, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                      wxTE_READONLY | wxBORDER_NONE);
  m_AndStringCaption->SetBackgroundColour(p->GetBackgroundColour());
  m_AndScope = new wxChoice(p, IDC_AND_SCOPE);
  for (const char16_t* item :
       {u"なし", u"同じ行に含まれる", u"同じ行とその前後の行に含まれる", u"同じ行とその前後２行に含まれる",
        u"同じ行とその前の行に含まれる", u"同じ行とその前２行に含まれる", u"同じ行とその後の行に含まれる",
        u"同じ行とその後２行に含まれる", u"そのファイルに含まれる", u"正規表現（同じ行）"})
    m_AndScope->Append(ToWx(item));
  // Starts on the first scope, なし.
  m_AndScope->SetSelection(0);
  m_AndEdit = new wxTextCtrl(p, IDC_AND_EDIT, wxEmptyString);
  lv::SetAccessibleName(m_AndEdit, kAndCaptionText);
  m_AndHistoryCombo = new wxComboBox(p, IDC_AND_HISTORY_COMBO, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     nullptr, wxCB_READONLY);
  // A filter narrowed for the search box shortens its label with an ellipsis.
  constexpr long kFilterLabelStyle = wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END;
  m_FileNameLabel = new wxGenericStaticText(p, IDC_FILE_NAME_LABEL, ToWx(u"対象ファイル名"), wxDefaultPosition,
                                            wxDefaultSize, kFilterLabelStyle);
  m_FileNameModeButton =
      new wxButton(p, IDC_FILE_NAME_MODE, ToWx(u"<"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_FileNameFilter = new wxTextCtrl(p, IDC_FILE_NAME_FILTER, wxEmptyString);
  m_FolderLabel = new wxGenericStaticText(p, IDC_FOLDER_LABEL, ToWx(u"対象ディレクトリ名"), wxDefaultPosition,
                                          wxDefaultSize, kFilterLabelStyle);
  m_FolderModeButton = new wxButton(p, IDC_FOLDER_MODE, ToWx(u"<"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  m_FolderFilter = new wxTextCtrl(p, IDC_FOLDER_FILTER, wxEmptyString);
  m_VariantButton = new wxButton(p, IDC_VARIANT_BUTTON, ToWx(u"表記ゆれ"));
  m_StopButton = new wxButton(p, IDC_STOP_BUTTON, ToWx(u"停止"));
  m_FileCountLabel = new wxStaticText(p, IDC_FILE_COUNT_LABEL, wxEmptyString);
  m_LineCountLabel = new wxStaticText(p, IDC_LINE_COUNT_LABEL, wxEmptyString);
  m_FileList = new wxTextCtrl(p, IDC_FILE_LIST, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxTE_RICH2);
  m_ExtensionGrid =
      new CExtensionGrid(p, IDC_EXTENSION_GRID, m_State.m_SeparationGrid, m_State.m_CKeySeparationIconViewFlg);
  CreateListControls();
  // Listed in ESplitterBar order to match m_Splitters; the loop needs at least m_Splitters.size()
  // ids, and both hold four.
  const int splitterIds[] = {IDC_SPLITTER_LINES, IDC_SPLITTER_RESULTS, IDC_SPLITTER_FILES, IDC_SPLITTER_SIDE};
  for (size_t i = 0; i < m_Splitters.size(); ++i) {
    m_Splitters[i] = new CSplitterBar(p, splitterIds[i]);
  }
  m_SearchTabs = new wxNotebook(p, IDC_SEARCH_TABS);
  m_PathEdit = new wxTextCtrl(p, IDC_PATH_EDIT, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  m_EditButton = new wxButton(p, IDC_EDIT_BUTTON, ToWx(u"編集"));
  m_RelatedButton = new wxButton(p, IDC_RELATED_BUTTON, ToWx(kRelatedCaption));
  CreatePreviewControls();
  m_StatusLine = new wxStaticText(p, IDC_STATUS_LINE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_StatusSide = new wxStaticText(p, IDC_STATUS_SIDE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  CreateSidePanelControls();
  CreateSettingsControls();
}

// wxQueueEvent takes ownership of the event and may be called from any thread; the command is
// handled later on the UI thread through the event table.
void CLumenvale_searchDlg::PostCommand(int id) { wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, WxCommandId(id))); }

// One timer per id is kept and reused, so calling again before it fires restarts it and only the
// newest call posts. For example, calls with 100 ms at 0 ms and at 50 ms post the command once, at
// 150 ms.
void CLumenvale_searchDlg::PostCommandLater(int id, int milliseconds) {
  std::unique_ptr<wxTimer>& timer = m_DelayedCommands[id];
  if (!timer) {
    timer = std::make_unique<wxTimer>();
    // The timer captures this; the destructor stops every timer, so none fires after the window is
    // gone.
    timer->Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { PostCommand(id); });
  }
  timer->StartOnce(milliseconds);
}

void CLumenvale_searchDlg::OnFileClose(wxCommandEvent&) { Close(); }

void CLumenvale_searchDlg::OnIgnoredCommand(wxCommandEvent&) {}

// Ticks and queued refresh commands that arrive after closing began are dropped.
void CLumenvale_searchDlg::OnRefreshCommand(wxCommandEvent&) {
  if (!IsClosing()) OnRefreshTick();
}

// The tick only queues IDC_REFRESH_TICK, so timed and posted refreshes both pass through
// OnRefreshCommand and its closing check.
void CLumenvale_searchDlg::OnRefreshTimer(wxTimerEvent&) { PostCommand(IDC_REFRESH_TICK); }

void CLumenvale_searchDlg::OnSize(wxSizeEvent& event) {
  // Lets the frame's own size handling run as well.
  event.Skip();
  ObserveWindowRect();
  // m_Panel is null until CreateControls has run; while the window is minimized the layout is left
  // as it was.
  if (m_Panel && !IsIconized()) LayoutControls();
}
