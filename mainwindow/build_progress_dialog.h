// The build progress dialog "インデックスファイル更新": shown modally while an
// index build runs (after an index operation started one, or from the menu),
// it copies the build's numbers out of the program state every 200 ms and
// shows the folder, the step's progress with its remaining time, the time of
// each step, and what every slot reader is doing; at the end the summary of
// files and keys. Closing it never stops the build.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <string>

class wxButton;
class wxStaticText;
class wxTextCtrl;
struct CFoundationState;
struct CIndexerState;

enum : int {
  IDC_PROGRESS_DETAIL = 1028,
  IDC_PROGRESS_FOLDER = 1029,
  IDC_PROGRESS_LINE = 1030,
  IDC_PROGRESS_HEADLINE = 1032,
  IDC_PROGRESS_STEP_TIMES = 1033,
  IDC_PROGRESS_DETAIL_LABEL = 1038,
};

class CLumenvale4Setting : public wxDialog {
 public:
  // `closeWhenDone`: the program was started with -initC, so the dialog
  // closes itself once it has shown the finished build.
  CLumenvale4Setting(wxWindow* parent, CFoundationState& workers, CIndexerState& state, bool closeWhenDone);
  ~CLumenvale4Setting() override;
  // A destroyed dialog lives on until the next idle time; its refresh must
  // not run in between, since the state it reads may already be gone.
  bool Destroy() override;

  // One refresh (the timer's command IDC_BUILD_PROGRESS_REFRESH runs it).
  void OnRefresh();
  bool IsRefreshing() const { return m_RefreshTimer.IsRunning(); }

  wxStaticText* m_Headline = nullptr;
  wxStaticText* m_FolderLine = nullptr;
  wxStaticText* m_ProgressLine = nullptr;
  wxStaticText* m_StepTimes = nullptr;
  wxStaticText* m_DetailLabel = nullptr;
  wxTextCtrl* m_Detail = nullptr;
  wxButton* m_CloseButton = nullptr;
  wxStaticText* m_FolderLabel = nullptr;
  wxStaticText* m_ProgressLabel = nullptr;
  wxStaticText* m_StepTimesLabel = nullptr;

 private:
  void CreateControls();
  void OnRefreshCommand(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnCloseButton(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void EndDialog(int result);
  // Sets a control's text only when it changed, so nothing flickers.
  void ShowText(wxWindow* control, const std::u16string& text);

  CFoundationState& m_Workers;
  CIndexerState& m_State;
  const bool m_CloseWhenDone;
  wxTimer m_RefreshTimer;
  std::map<const wxWindow*, std::u16string> m_ShownTexts;
  bool m_Ending = false;
};

// Shows the dialog modally and returns its end code; with a hook set, the
// hook gets the dialog once it is shown (tests close it through the hook).
int RunBuildProgressDialog(CLumenvale4Setting& dialog);
void SetBuildProgressDialogHook(std::function<void(CLumenvale4Setting& dialog)> hook);
