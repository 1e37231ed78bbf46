// The main window of lumenvale_search. It drives searches and index builds
// from its controls and shows their results; the program state it works on
// belongs to the application and outlives the window. Workers never touch
// the window: they publish into the state, and the window's 50 ms refresh
// and its queued commands show what they did.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/wild_matcher.h"
#include "mainwindow/model/key_tree_model.h"
#include "mainwindow/model/list_model.h"
#include "mainwindow/program_state.h"
#include "platform/lock_file.h"

class CExtensionGrid;
class CHeatMapPanel;
class CKeyTree;
class CLineListCtrl;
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
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxScrollBar;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;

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

  // The column views over a freshly opened index, and the line list's
  // columns with their saved widths; the first time, the search inputs
  // restored from the settings are searched.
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
  CLineListCtrl* m_LineList = nullptr;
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
  CKeyTree* m_KeyTree = nullptr;
  wxButton* m_BatchButton = nullptr;
  wxButton* m_SideCloseButton = nullptr;
  wxChoice* m_HeatAxisX = nullptr;
  wxChoice* m_HeatAxisY = nullptr;

  // --- Side panel: heat maps and the key tree of the batch and variant
  // searches (main_dialog_heatmap.cpp, main_dialog_sidetree.cpp) ---
  wxStaticBox* m_SideGroup = nullptr;
  std::array<wxCheckBox*, kGroupSearchFlagCount> m_VariantOptions{};
  CHeatMapPanel* m_HeatMapPanel = nullptr;

  // --- Result lists (main_dialog_lists.cpp) ---
  // The model of the line list 1089 over the line list's column views.
  CVListModel m_LineListModel;
  // Stops the line list's sort and deletes the stored orders of the column
  // views, which live inside the index's store folders.
  void DeleteListOrders();
  // Lists the lines of the file under the caret of the file list (button
  // 1245 and the left-button release over the file list): stops the search
  // and the listing and, once both are idle, asks the listing worker for the
  // drill-down. The newest click wins; a new listing drops the request.
  void DrillDownFile();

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

  // --- Side panel: heat maps and the key tree of the batch and variant
  // searches (main_dialog_heatmap.cpp, main_dialog_sidetree.cpp) ---
  void CreateSidePanelControls();
  void BindSidePanelEvents();
  // Places the side panel's controls, `sideWidth` wide, and shows those of
  // the open panel (layout.cpp calls it).
  void LayoutSidePanel(int sideWidth, int clientHeight, int rowUnit);
  // The refresh's part: the heat map's new cells, the variant search's
  // progress and the key tree's Shift form.
  void RefreshSidePanel();
  // The close item of the 表示 menu is enabled while a side panel is open.
  void EnableClosePanelItem(bool enable);
  // Closes the open side panel; a running batch or scan goes on.
  void ClosePanel();
  void OnClosePanelCommand(wxCommandEvent& event);
  void OnSideSplitterMouse(wxMouseEvent& event);
  // Heat maps (main_dialog_heatmap.cpp).
  void OnShowDateHeatMap(wxCommandEvent& event);
  void OnShowBwhHeatMap(wxCommandEvent& event);
  void ShowHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY);
  void FillHeatAxisCombos(int32_t searchKind, int32_t axisX, int32_t axisY);
  // New axes: the grid's labels and size, and the search again.
  void SetupHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY);
  void OnCbnSelchangeHeatAxis(wxCommandEvent& event);
  void OnHeatCellClick(int32_t column, int32_t row);
  // The key tree (main_dialog_sidetree.cpp).
  void OnShowBatchSearch(wxCommandEvent& event);
  void OnShowVariantSearch(wxCommandEvent& event);
  // Opens panel `mode`, or closes it when it is open; stops a variant scan
  // and empties the tree.
  void TogglePanel(int32_t mode);
  void OnBnClickedBatchSearch(wxCommandEvent& event);
  void OnGroupSearch(wxCommandEvent& event);
  // Starts a batch run from `start` (else the selected item, else the first
  // top-level item), or stops the running one.
  void StartOrStopBatch(const wxTreeItemId& start);
  void OnBatchNext(wxCommandEvent& event);
  void OnTvnSelchangedKeyTree(wxTreeEvent& event);
  void OnKeyTreeMenu(wxTreeEvent& event);
  void OnGroupSort(int order);
  void OnGroupCopyToClipboard(wxCommandEvent& event);
  // Selects `item` without the tree's selection event and searches it.
  void SelectTreeItem(const wxTreeItemId& item);
  // What selecting `item` does: a key is searched, a parent's text only
  // shown in the search box.
  void SearchTreeItem(const wxTreeItemId& item);
  void SetBatchRunning(bool running);
  void ClearKeyTree();
  void LoadBatchKeyFiles();
  // With `add`, puts the next found words into the tree and returns the
  // item count; without, empties the tree.
  int32_t FillVariantTree(bool add);
  // Switches the words' labels to or from their Shift form when the Shift
  // state changed.
  void ShowVariantMarks();
  void OnBnClickedVariantSearch(wxCommandEvent& event);
  void StartVariantScanNow();
  void RefreshVariantSearch();
  void OnVariantOptionClicked(wxCommandEvent& event);

  // The tree item under the last context menu.
  wxTreeItemId m_MenuTreeItem;
  // Set while the window itself changes the tree's selection or items.
  bool m_ChangingKeyTree = false;
  // The keyword of the variant search and how far its words are in the tree.
  std::u16string m_VariantKeyword;
  CVariantTreeFill m_VariantFill;
  // The words of a scan still go into the tree (also after it ended).
  bool m_VariantFilling = false;
  // The scan starts once the build worker has built the key-bit index.
  bool m_KeyBitJobPending = false;
  // The words show their Shift form.
  bool m_VariantMarksShown = false;
  CWildMatcher m_MarkMatcher;
  // The side-panel bar is being dragged from this screen x.
  bool m_SideSplitterDragging = false;
  int m_SideSplitterLastX = 0;

  // --- Result lists (main_dialog_lists.cpp) ---
  void CreateListControls();
  void BindListEvents();
  void OnLvnColumnclickLineList(wxListEvent& event);
  void OnDrillDownRetry(wxCommandEvent& event);
  // Requests the pending drill-down once both search workers are idle.
  void RunDrillDown();
  // The tool tip of the line list shows the cell under the mouse (every
  // sixth refresh).
  void RefreshLineListTip();
  // The line list's column widths into the settings, at the close.
  void StoreListColumnWidths();
  // Waits for the sort of the line list's model (the close, a new index).
  void StopListSorts();
  // The pending drill-down: the file under the caret at the newest click,
  // and the file list it was listed in (CListingDisplay::FileListToken).
  bool m_DrillDownPending = false;
  int32_t m_DrillDownFile = -1;
  uint64_t m_DrillDownFileList = 0;
  std::u16string m_LineListTip;

  wxDECLARE_EVENT_TABLE();
};
