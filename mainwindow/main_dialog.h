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

class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListCtrl;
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

  // Places every control from the window size and the splitter settings.
  void LayoutControls();

  // Hands the build its options, copied here on the UI thread from the
  // settings, and sets the index-build worker's request flag.
  void RequestIndexBuild();

  bool HoldsLockFile() const { return m_LockFile.IsHeld(); }
  bool IsClosing() const { return m_Closing; }

  CProgramState& m_State;
  lv::CLockFile m_LockFile;

  // Controls (ids in control_ids.h).
  wxPanel* m_Panel = nullptr;
  wxStaticText* m_SearchCaption = nullptr;
  wxTextCtrl* m_SearchEdit = nullptr;
  wxComboBox* m_HistoryCombo = nullptr;
  wxStaticText* m_AndCaption = nullptr;
  wxChoice* m_AndScope = nullptr;
  wxTextCtrl* m_AndEdit = nullptr;
  wxComboBox* m_AndHistoryCombo = nullptr;
  wxStaticText* m_FileNameLabel = nullptr;
  wxTextCtrl* m_FileNameFilter = nullptr;
  wxStaticText* m_FolderLabel = nullptr;
  wxTextCtrl* m_FolderFilter = nullptr;
  wxButton* m_VariantButton = nullptr;
  wxButton* m_StopButton = nullptr;
  wxStaticText* m_FileCountLabel = nullptr;
  wxStaticText* m_LineCountLabel = nullptr;
  wxTextCtrl* m_FileList = nullptr;
  wxListCtrl* m_ExtensionGrid = nullptr;
  wxListCtrl* m_LineList = nullptr;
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

  wxDECLARE_EVENT_TABLE();
};
