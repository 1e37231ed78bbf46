// The main window of lumenvale_search. It drives searches and index builds
// from its controls and shows their results; the program state it works on
// belongs to the application and outlives the window. Workers never touch
// the window: they publish into the state, and the window's 50 ms refresh
// and its queued commands show what they did.
#pragma once

#include <wx/frame.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>
#include <wx/treebase.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/wild_matcher.h"
#include "mainwindow/model/hit_step.h"
#include "mainwindow/model/key_tree_model.h"
#include "mainwindow/model/list_model.h"
#include "mainwindow/model/main_layout.h"
#include "mainwindow/model/window_placement.h"
#include "mainwindow/program_state.h"
#include "platform/lock_file.h"

class CArrowSpin;
class CColorCEdit;
class CExtensionGrid;
class CHeatMapPanel;
class CHitStripWindow;
class CKeyTree;
class CLineGutter;
class CLineListCtrl;
class CListingDisplay;
class CLumenvaleIndex1;
class CPreviewLoader;
class CPreviewReaderLink;
class CProgressLineWindow;
class CSplitterBar;
class CWindowSearchObserver;
struct CMarkText;
struct CPreviewLoadResult;
class wxBookCtrlEvent;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxFocusEvent;
class wxFont;
class wxGenericStaticText;
class wxKeyEvent;
class wxListEvent;
class wxNotebook;
class wxPanel;
class wxScrollBar;
class wxScrollEvent;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;

// The captions of 関連: with Shift held it shows the file in the file
// manager (エクスプローラー).
inline constexpr std::u16string_view kRelatedCaption = u"関連";
inline constexpr std::u16string_view kRelatedShiftCaption = u"エク";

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
  // True once the window has begun to close: commands and timers that arrive
  // later are dropped.
  bool IsClosing() const { return m_Closing; }

  CProgramState& m_State;
  lv::CLockFile m_LockFile;

  // Controls (ids in control_ids.h).
  // Holds every control; scrolls when the screen is smaller than the
  // window's least size.
  wxScrolledWindow* m_Panel = nullptr;
  wxTextCtrl* m_SearchCaption = nullptr;  // read-only, so that its words can be selected
  std::u16string m_SearchCaptionText;     // the caption whole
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
  std::array<CSplitterBar*, 4> m_Splitters{};  // 1039, 1042, 1045, 1046, in ESplitterBar order
  wxNotebook* m_SearchTabs = nullptr;
  wxTextCtrl* m_PathEdit = nullptr;
  wxButton* m_EditButton = nullptr;
  wxButton* m_RelatedButton = nullptr;
  CLineGutter* m_LineGutter = nullptr;
  wxScrollBar* m_LineScroll = nullptr;
  std::array<CColorCEdit*, kSearchTabCount> m_ViewEdit{};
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

  // --- The preview (main_dialog_preview.cpp, main_dialog_highlight.cpp) ---
  // Shows the hit of line-list item `item` (-1: the first) in the current
  // pane. A file not shown yet loads on the preview's loader under
  // " 読み込み中..."; its text, the selection and the scroll follow when it
  // arrives, unless a newer hit was asked for meanwhile.
  void ShowSelectedHit(long item);
  // Makes the pane of search tab `to` current, `from` being the tab left:
  // the highlight rows follow the panes, the strip marks the new pane.
  void SwitchFileView(int32_t from, int32_t to);
  // Pushes the highlight row of box `editId` (1114, 1120, 1137) into the
  // current pane and restarts the strip's marking; only while the rows show.
  void ApplyHighlightKey(int editId);
  // The nine option boxes into the current pane, then ApplyHighlightKey.
  void ReadHighlightOptions(int editId);
  // The 分布 toggle: opens or closes the highlight rows and the strip.
  void OnBnClickedDistribution(bool ctrlHeld);
  // A status field's text, whole in its tool tip while the field cuts it.
  void ShowStatusText(wxStaticText* field, const std::u16string& text);
  // Shows `text` in the pane of `tab` in place of any file (the help text).
  void ShowPaneText(int32_t tab, std::u16string_view text);
  // True while a preview load is asked for and not shown yet.
  bool IsPreviewLoading() const;
  // The searches moved the progress line (any thread).
  void MarkProgressDirty();

  // One highlight row (強調1 to 強調3).
  struct CHighlightRow {
    wxStaticText* m_Caption = nullptr;
    wxTextCtrl* m_Edit = nullptr;
    wxButton* m_Up = nullptr;
    wxButton* m_Down = nullptr;
    wxStaticText* m_Counter = nullptr;
    wxCheckBox* m_WholeWord = nullptr;
    wxCheckBox* m_MatchCase = nullptr;
    wxCheckBox* m_Regex = nullptr;
    wxCheckBox* m_Link = nullptr;  // 検索キー連動, クリップボード連動, ダブルクリック連動
  };
  std::array<CHighlightRow, 3> m_HighlightRows{};
  CHitStripWindow* m_HitStrip = nullptr;
  CProgressLineWindow* m_ProgressLine = nullptr;
  wxButton* m_DistributionButton = nullptr;
  wxButton* m_ColorButton = nullptr;
  CArrowSpin* m_FileListSpin = nullptr;
  CArrowSpin* m_FocusOffsetSpin = nullptr;

  // --- Option and index dialogs (main_dialog_settings.cpp) ---
  // The index state browser of 表示 → インデックス（ファイル）/（検索キー）の状態,
  // made once with the window; the index-view worker's job refreshes it.
  CLumenvaleIndex1* m_IndexStateDlg = nullptr;

  // --- Layout, fonts, keys, opening hits, clipboard and drag (layout.cpp,
  // main_dialog_fonts.cpp, main_dialog_keys.cpp, main_dialog_open.cpp,
  // main_dialog_clipboard.cpp) ---
  // Gives the controls the main font `font`, the buttons 色 and 分布 the same
  // face kSmallButtonFontPixels high and the extension grid the same face
  // scaled by m_CKeySeparationFontSize; the panes and the gutter follow.
  void ApplyFonts(const wxFont& font);
  // ApplyFonts of the font the settings name (m_FontName, m_FontSize and
  // the effects m_FontWeight, m_FontItalic, m_FontUnderline, m_FontStrikeOut).
  void SetPaneFont();
  // Ctrl+C of the line list: the copy-column chooser, then the selected
  // rows' texts onto the clipboard.
  void CopyLineListSelection();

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
  // ↑ or ↓ in the search box or its history list: one step through the
  // index's keys, or with Shift through the search history.
  void StepSearchInput(bool up, bool shift);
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
  // The caption over the search box, shortened to its box (layout.cpp).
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
  // The listing generation when the last search started: a listing that
  // ends with this generation or an older one is not that search's, so its
  // end never advances a batch run.
  uint32_t m_SearchStartGeneration = 0;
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
  // Shown beside the preview reader's state text until a search runs on
  // valid expressions, or the search or AND box changes.
  std::u16string m_PreviewStateNote;
  // The text of the path edit 1007 per search tab.
  std::array<std::u16string, kSearchTabCount> m_TabPathTexts;
  // The caption of the one wrapping pane's tab (tab 11) stands alone.
  bool m_OnlyWrappingTab = false;

  // --- Side panel: heat maps and the key tree of the batch and variant
  // searches (main_dialog_heatmap.cpp, main_dialog_sidetree.cpp) ---
  void CreateSidePanelControls();
  void BindSidePanelEvents();
  // The refresh's part: the heat map's new cells, the variant search's
  // progress and the key tree's Shift form.
  void RefreshSidePanel();
  // The close item of the 表示 menu is enabled while a side panel is open.
  void EnableClosePanelItem(bool enable);
  // Closes the open side panel; a running batch or scan goes on.
  void ClosePanel();
  void OnClosePanelCommand(wxCommandEvent& event);
  // Heat maps (main_dialog_heatmap.cpp).
  void OnShowDateHeatMap(wxCommandEvent& event);
  void OnShowBwhHeatMap(wxCommandEvent& event);
  void ShowHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY);
  void FillHeatAxisCombos(int32_t searchKind, int32_t axisX, int32_t axisY);
  // New axes: the grid's labels and size, and the search again.
  void SetupHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY);
  void OnCbnSelchangeHeatAxis(wxCommandEvent& event);
  void OnHeatCellClick(int32_t column, int32_t row);
  // The index holds no dates, so the map's search was refused with the hit
  // list emptied: the map closes and the search before it runs again.
  void OnHeatMapRefused();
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

  // --- The preview (main_dialog_preview.cpp, main_dialog_highlight.cpp) ---
  // A hit row as it was clicked, shown once its file's text is there.
  struct CHitToShow {
    int32_t m_Tab = 0;
    int32_t m_FileNo = 0;
    std::u16string m_StoredPath;
    std::u16string m_Path;  // the display path the preview loads
    int32_t m_LineNo = 0;
    std::u16string m_Info;
    int32_t m_SearchKind = 0;
    std::u16string m_SearchText;
    int32_t m_SearchKeyCount = 0;
  };
  // What a pane shows: the display path of its file and the file's text
  // (null for a file that failed to load, or no file).
  struct CPaneDocument {
    std::u16string m_Path;
    std::shared_ptr<const CMarkText> m_pText;
  };
  void CreatePreviewControls();
  void BindPreviewEvents();
  // The panes' tables, options, tints and font, the check boxes, the
  // preview reader's links (OnInitDialog, before the workers start).
  void InitPreview();
  // The hit-marking worker and the preview's loader.
  void StartPreviewWorkers();
  // Ends the loader (OnClose); true once it has ended.
  bool StopPreviewLoader();
  // Joins the loader and unlinks the preview reader from the window.
  void ReleasePreview();
  // The preview's share of the periodic refresh.
  void RefreshPreview();
  CColorCEdit* CurrentPane() const;
  int32_t CurrentTab() const;
  void OnLineListClick(long item);
  void OnPreviewLoaded(const CPreviewLoadResult& result);
  // What showing a hit does once its file is loaded (or failed to load):
  // the file list line, the path and tab label, the selection, the scroll
  // and the highlight rows.
  void FinishShowHit(const CHitToShow& hit, bool loadFailed);
  // The hit's selection in its pane, scrolled m_FileFocusOffset lines
  // below the top (less in a pane too short for that).
  void SelectHitInPane(const CHitToShow& hit);
  // The file's line in the file list: its place among the listed files.
  void SelectListedFile(int32_t fileNo);
  void SetTabPathText(int32_t tab, const std::u16string& text);
  // A new snapshot of the current pane for the strip; an empty strip while
  // the rows are closed.
  void RestartHitStrip();
  void StepHitOnce(const CHitStep& step);
  void OnHitStepPress(int32_t slot, int32_t step);
  void OnStripEntry(int32_t line);
  void OnLineScroll(wxScrollEvent& event);
  void OnDeltaposFileViewOffset(int32_t delta);
  void OnDeltaposFileFocusOffset(int32_t delta);
  // The word or line around the caret of `target` (the current pane, the
  // search box or its caption); false when `target` is none of them.
  bool SelectWordAtCaret(wxWindow* target);
  void RefreshGutter();
  void RefreshHighlightRows();
  // The option boxes of row k from the pane's slot k; the regex box
  // disables the other two.
  void ShowSlotOptions(int32_t row, const CColorCEdit& pane);
  void EnableRowOptions(int32_t row);

  std::unique_ptr<CPreviewReaderLink> m_PreviewReaderLink;
  std::unique_ptr<CPreviewLoader> m_PreviewLoader;
  std::array<CPaneDocument, kSearchTabCount> m_PaneDocuments;
  // The highlight rows' texts of each tab's pane while another is current.
  std::array<std::array<std::u16string, 3>, kSearchTabCount> m_TabHighlightTexts;
  // The hit whose file loads: its load's ticket and the row.
  uint64_t m_PendingTicket = 0;
  CHitToShow m_PendingHit;
  CHitStepRepeat m_StepRepeat;
  // The first click on the line list also opens (or closes) the strip.
  bool m_LineListClicked = false;
  // The row the last press on the line list selected (and showed); -1 none.
  long m_LineListSelectedByPress = -1;
  bool m_MarkingStarted = false;
  // Ctrl+F asked for the toggle.
  bool m_DistributionByCtrl = false;
  std::u16string m_LastClipboardText;

  // --- Option and index dialogs (main_dialog_settings.cpp) ---
  void CreateSettingsControls();
  void BindSettingsEvents();
  void OnVariousSettings(wxCommandEvent& event);
  void OnFontSetting(wxCommandEvent& event);
  void OnResetSettings(wxCommandEvent& event);
  void OnColorSetting(wxCommandEvent& event);
  void OnIndexOverview(wxCommandEvent& event);
  void OnIndexFileState(wxCommandEvent& event);
  void OnIndexKeyState(wxCommandEvent& event);
  // The rules dialog of the extension grid (a click on its column-0 header);
  // the grid's columns and font follow the rules whatever it returns, and
  // the hits are sorted into the grid again with every cell selected.
  void EditSeparationRules();
  // The filter verdicts are emptied before the next search runs (the search
  // worker reads them meanwhile).
  bool m_FilterVerdictsStale = false;

  // --- Layout, fonts, keys, opening hits, clipboard and drag (layout.cpp,
  // main_dialog_fonts.cpp, main_dialog_keys.cpp, main_dialog_open.cpp,
  // main_dialog_clipboard.cpp) ---
  // The icon, the compact style, the tool tips, the margins of 1007 and
  // the fonts of the settings.
  void InitWindowLook();
  void BindLayoutEvents();
  void BindKeyEvents();
  // 編集, 関連, the help menu and the drag of the line list.
  void BindOpenEvents();
  // Ctrl+wheel over every control of the window.
  void BindFontEvents();
  // What the layout needs of the fonts and the controls.
  CLayoutMetrics MeasureLayout() const;
  // Places `window` at `rect` and shows or hides it.
  void PlaceControl(wxWindow* window, const CMainLayout& layout, int32_t item);
  // Keeps the window at its least size within the screen; returns the
  // least size.
  wxSize KeepLeastClientSize(const CLayoutMetrics& metrics, const CLayoutModes& modes);
  // Texts the layout cuts (the filter labels, the status fields, the AND
  // scope) show themselves whole in their tool tips; the search caption
  // ends in an ellipsis.
  void ShowCutTextsInTips();
  void FitSearchCaption();
  void OnSplitterDragged(ESplitterBar bar, int dx, int dy);
  // Every move and size of the window: its normal rectangle is kept for
  // the close.
  void ObserveWindowRect();
  // The extension grid's font: `font` scaled by m_CKeySeparationFontSize.
  void ApplyGridFont(const wxFont& font);
  // The line list's number columns as wide as the numbers it holds need.
  void FitLineListNumbers();
  // The face of the settings with their effects, `pixels` high.
  wxFont SettingsFont(int32_t pixels) const;
  // Keeps what the font dialog offers of `font` (a font the user chose) in
  // the settings: face, height, weight and slant.
  void StoreFontSettings(const wxFont& font);
  void OnFontWheel(wxMouseEvent& event);
  void OnCharHook(wxKeyEvent& event);
  // Ctrl+A: the focused list, text box or pane selects everything; false
  // when the focus is elsewhere.
  bool SelectAllInFocus(wxWindow* focus);
  // Ctrl+C of the file list 1005: its selection onto the clipboard.
  void CopyFileListSelection();
  void OnLvnBegindragLineList(wxListEvent& event);
  void OnBnClickedEditFile(wxCommandEvent& event);
  void OnBnClickedOpenAssociated(wxCommandEvent& event);
  void OnShowReadMe(wxCommandEvent& event);
  void OnAppAbout(wxCommandEvent& event);
  // The caption of 1057 follows Shift (every second refresh).
  void RefreshOpenButtons();
  // The file the current pane shows as the preview reader opened it, and
  // the 1-based line and column of the start of the pane's selection; false
  // when the pane shows no file.
  bool PreviewedFile(std::u16string& path, int32_t& line, int32_t& column) const;

  // The main font's character height (0: the default size of the system's
  // font); the close stores it as m_FontSize.
  int32_t m_FontPixels = 0;
  // The largest line number the line list's number columns were fitted for.
  int32_t m_FittedLineNo = 0;
  // 1057 shows its Shift caption.
  bool m_RelatedShiftShown = false;
  CNormalWindowRect m_NormalRect;
  // The least client size the layout set last.
  CWindowSize m_LeastClientSize;

  wxDECLARE_EVENT_TABLE();
};
