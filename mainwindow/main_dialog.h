// The main window of lumenvale_search. It drives searches and index builds
// from its controls and shows their results; the program state it works on
// belongs to the application and outlives the window. Workers never touch
// the window: they publish into the state, and the window's 50 ms refresh
// and its queued commands show what they did.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/program_state.h"
#include "platform/lock_file.h"

class CExtensionGrid;
class CHitLineList;
class CListingDisplay;
class CWindowSearchObserver;
class wxBookCtrlEvent;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxFocusEvent;
class wxGenericStaticText;
class wxKeyEvent;
class wxNotebook;
class wxPanel;
class wxScrollBar;
class wxStaticText;
class wxTextCtrl;
class wxTreeCtrl;

class CLumenvale_searchDlg : public wxFrame {
 public:
  explicit CLumenvale_searchDlg(CProgramState& state);
  ~CLumenvale_searchDlg() override;

  // Takes the lock file, acts on the command line (without the program
  // name), starts every worker and the refresh timer. False after a refused
  // start (the close is then already posted).
  bool OnInitDialog(const std::vector<std::u16string>& arguments);

  // Queues an internal command (any thread may call it).
  void PostCommand(int id);
  // Queues an internal command after `milliseconds` (UI thread).
  void PostCommandLater(int id, int milliseconds);

  // Runs the periodic refresh once (also the handler of IDC_REFRESH_TICK).
  void OnRefreshTick();

  // Every input that changes the search asks for the run-search command
  // through this: while one is pending (queued, or waiting for busy
  // workers) nothing more is queued, and the pending one runs with the
  // newest inputs.
  void PostRunSearch();
  // The run-search command (IDC_RUN_SEARCH): stops both search workers and,
  // once both are idle, copies the inputs into the request and starts the
  // search; while either is busy it comes back on its retry timer.
  void OnRunSearch();

  // Places every control from the window size and the splitter settings.
  void LayoutControls();

  // Hands the build its options, copied here on the UI thread from the
  // settings, and sets the index-build worker's request flag.
  void RequestIndexBuild();

  // The index views over a freshly opened index: the first time, the
  // search inputs restored from the settings are searched.
  void InitListColumns();
  // Empties the line list, whose rows point into the old index.
  void ClearLineList();
  // The listing row (index into the listing's published rows) shown as item
  // `item` of the line list, or -1 when the item shows no row. The preview
  // and the clipboard reach rows through this, whatever order and filter the
  // list shows them in.
  int32_t LineListItemToRow(long item) const;

  bool HoldsLockFile() const { return m_LockFile.IsHeld(); }
  bool IsClosing() const { return m_Closing; }

  CProgramState& m_State;
  lv::CLockFile m_LockFile;

  // Controls (ids in control_ids.h).
  wxPanel* m_Panel = nullptr;
  wxTextCtrl* m_SearchCaption = nullptr;  // read-only, so that its words can be selected
  wxTextCtrl* m_SearchEdit = nullptr;
  wxComboBox* m_HistoryCombo = nullptr;
  wxStaticText* m_AndCaption = nullptr;
  wxTextCtrl* m_AndStringCaption = nullptr;  // read-only, above the AND box
  wxChoice* m_AndScope = nullptr;
  wxTextCtrl* m_AndEdit = nullptr;
  wxComboBox* m_AndHistoryCombo = nullptr;
  // The filter labels take clicks, so they are windows of their own.
  wxGenericStaticText* m_FileNameLabel = nullptr;
  wxButton* m_FileNameModeButton = nullptr;
  wxTextCtrl* m_FileNameFilter = nullptr;
  wxGenericStaticText* m_FolderLabel = nullptr;
  wxButton* m_FolderModeButton = nullptr;
  wxTextCtrl* m_FolderFilter = nullptr;
  wxButton* m_VariantButton = nullptr;
  wxButton* m_StopButton = nullptr;
  wxStaticText* m_FileCountLabel = nullptr;
  wxStaticText* m_LineCountLabel = nullptr;
  wxTextCtrl* m_FileList = nullptr;
  CExtensionGrid* m_ExtensionGrid = nullptr;
  CHitLineList* m_LineList = nullptr;
  std::array<wxWindow*, 4> m_Splitters{};  // 1039, 1042, 1045, 1046
  wxNotebook* m_SearchTabs = nullptr;
  wxTextCtrl* m_PathEdit = nullptr;
  wxButton* m_EditButton = nullptr;
  wxButton* m_RelatedButton = nullptr;
  wxTextCtrl* m_LineGutter = nullptr;
  wxScrollBar* m_LineScroll = nullptr;
  std::array<wxTextCtrl*, 12> m_ViewEdit{};
  wxStaticText* m_StatusLine = nullptr;
  wxStaticText* m_StatusSide = nullptr;
  wxTreeCtrl* m_KeyTree = nullptr;
  wxButton* m_BatchButton = nullptr;
  wxButton* m_SideCloseButton = nullptr;
  wxChoice* m_HeatAxisX = nullptr;
  wxChoice* m_HeatAxisY = nullptr;

 private:
  void CreateControls();
  void CreateMenu();
  void OnClose(wxCloseEvent& event);
  void OnFileClose(wxCommandEvent& event);
  void OnRefreshCommand(wxCommandEvent& event);
  void OnRefreshTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnIgnoredCommand(wxCommandEvent& event);
  void StartWorkers();
  void StoreWindowState();
  // Moves the window to the stored rectangle, or gives it the built-in size.
  void PlaceWindow();
  // Opens the index at start-up in `openMode`; false when it cannot be used.
  bool OpenIndexAtStartup(int32_t openMode);
  // Releases what the index holds open, after every worker has ended.
  void CloseIndexAtExit();
  // Index operations (main_dialog_index.cpp).
  void OnIndexOperation(wxCommandEvent& event);
  void RunIndexOperation();
  void OnStartWizard(wxCommandEvent& event);
  void OnShowBuildProgress(wxCommandEvent& event);
  void OnBuildStatus(wxCommandEvent& event);
  void OnIndexNew(wxCommandEvent& event);
  void OnIndexUpdate(wxCommandEvent& event);
  void OnIndexDelete(wxCommandEvent& event);
  // The folder the index covers, for the title.
  std::u16string IndexedFolder() const;
  // True when this command must be dropped because the window is closing.
  bool Closing() const { return m_Closing; }

  // Search inputs and the run-search command (main_dialog_search.cpp).
  void BindSearchInputs();
  // The boxes and filter labels from the settings, at start-up.
  void FillSearchInputs();
  // The search tabs: "new", and "..." unless only the wrapping pane is used.
  void CreateSearchTabs();
  void OnRunSearchCommand(wxCommandEvent& event);
  void OnEnChangeSearchString();
  void OnEnChangeDirNameFilter(wxCommandEvent& event);
  void OnEnChangeFileNameFilter(wxCommandEvent& event);
  void OnCbnSelchangeAndScope(wxCommandEvent& event);
  void OnFilterLabelClicked(bool folder, bool shift);
  void OnBnClickedDirNameFilterMode(wxCommandEvent& event);
  void OnBnClickedFileNameFilterMode(wxCommandEvent& event);
  void SetFilterMode(bool folder, int32_t mode);
  void ShowFilterModes();
  void OnSearchKeyDown(wxKeyEvent& event);
  void OnEnKillfocusSearchString(wxFocusEvent& event);
  void OnEnSetfocusSearchString(wxFocusEvent& event);
  void OnCbnSelendokSearchHistory(wxCommandEvent& event);
  void OnCbnSelendokAndHistory(wxCommandEvent& event);
  // Fills both history lists from the history: the search box's list with
  // the separator first and the newest entry next, the AND box's list
  // oldest first.
  void FillHistoryLists();
  void OnTcnSelchangeSearchTab(wxBookCtrlEvent& event);
  // Forgets the pending key and history steps.
  void ClearKeySteps();
  // Shows the help text in the current pane.
  void ShowInputHelp();
  void SetSearchCaption(const std::u16string& text);
  // Pixel width of a text in the window's font.
  int32_t TextWidth(std::u16string_view text) const;
  // The extension grid's clicks (main_dialog_search.cpp).
  struct CGridClick {
    bool m_Header = false;
    int32_t m_Row = -1;
    int32_t m_Column = -1;
  };
  void OnGridClick(const CGridClick& click);
  void OnGridClickRetry(wxCommandEvent& event);
  void RunGridClick();
  // A new listing pass over the selected cells, with the hit list as it is.
  void RequestListing();
  // Shows what the workers published for the search side: grid, lists,
  // captions (refresh.cpp).
  void RefreshSearchResults();
  // The text of the preview's state in the status line.
  std::u16string PreviewStateText() const;

  wxTimer m_RefreshTimer;
  std::map<int, std::unique_ptr<wxTimer>> m_DelayedCommands;
  bool m_Closing = false;
  bool m_CloseConfirmed = false;
  std::u16string m_CommandLineFolder;
  std::u16string m_LastTitle;
  std::u16string m_LastStatus;
  int64_t m_TickCount = 0;
  // The pause before the folder page has been waited for.
  bool m_FolderPagePauseDone = false;
  // -initC: the progress dialog has closed; the window closes once the build ends.
  bool m_ClosingAfterBuild = false;
  bool m_ShowingBuildProgress = false;
  // A wizard page of a running operation is on the screen.
  bool m_RunningIndexOperation = false;

  // The search side: the workers' observer, the lists' display, the pending
  // run-search command and grid click.
  std::unique_ptr<CWindowSearchObserver> m_SearchObserver;
  std::unique_ptr<CListingDisplay> m_ListingDisplay;
  bool m_RunSearchPending = false;
  bool m_GridClickPending = false;
  CGridClick m_GridClick;
  // Pending steps of the search box: ↑/↓ presses through the keys (their
  // direction in m_SearchInputs.m_KeyStepRequest), and the history entry
  // Shift+↑/↓ reached.
  int32_t m_KeyStepCount = 0;
  bool m_HistoryStepPending = false;
  std::u16string m_HistoryStepText;
  // The boxes hold the settings' texts: the close may store them back.
  bool m_SearchInputsFilled = false;
  // The index views have asked for the first search of the restored inputs.
  bool m_RestoredInputsSearched = false;
  // Shown in place of the preview reader's state text until the next input.
  std::u16string m_PreviewStateNote;
  // The text of the path edit 1007 per search tab.
  std::array<std::u16string, kSearchTabCount> m_TabPathTexts;
  // The caption of the one wrapping pane's tab (tab 11) stands alone.
  bool m_OnlyWrappingTab = false;

  wxDECLARE_EVENT_TABLE();
};
