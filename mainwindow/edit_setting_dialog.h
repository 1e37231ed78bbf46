// The option dialog of 設定 → 各種設定 (LumenvaleEditSetting): the outside
// editor (the desktop's text editor, or a command of the user's), the path
// rewrite for moved documents, the converted-text cache with its clearing,
// and the wrapping of long lines in the preview. OK stores the values into
// the settings; ｷｬﾝｾﾙ, Esc and the close box change nothing. The clearing of
// the cache acts at once, whatever the dialog's end.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;
struct CProgramState;

inline constexpr int IDD_EDIT_SETTING = 146;

enum : int {
  IDC_EDITSET_COMMAND = 1017,
  IDC_EDITSET_DESKTOP_EDITOR = 1035,
  IDC_EDITSET_OTHER_EDITOR = 1036,
  IDC_EDITSET_HELP = 1093,
  IDC_EDITSET_REWRITE_FROM = 1099,
  IDC_EDITSET_REWRITE_TO = 1100,
  IDC_EDITSET_CACHE = 1101,
  IDC_EDITSET_WRAP = 1102,
  IDC_EDITSET_BROWSE = 1103,
  IDC_EDITSET_CLEAR_CACHE = 1110,
};

class LumenvaleEditSetting : public wxDialog {
 public:
  // Shows the settings of `state` with `indexFolder`, the folder the index
  // covers, as the path before the rewrite. `holdsLockFile`: this instance
  // holds the lock file (the cache may be cleared).
  LumenvaleEditSetting(wxWindow* parent, CProgramState& state, std::u16string indexFolder, bool holdsLockFile);

  wxRadioButton* m_DesktopEditor = nullptr;  // メモ帳
  wxRadioButton* m_OtherEditor = nullptr;    // その他
  wxTextCtrl* m_Command = nullptr;
  wxTextCtrl* m_Help = nullptr;
  wxTextCtrl* m_RewriteFrom = nullptr;
  wxTextCtrl* m_RewriteTo = nullptr;
  wxButton* m_Browse = nullptr;
  wxCheckBox* m_Cache = nullptr;
  wxButton* m_ClearCache = nullptr;
  wxCheckBox* m_Wrap = nullptr;

 private:
  void CreateControls();
  void ShowValues();
  void OnOK(wxCommandEvent& event);
  void OnEditorChoice(wxCommandEvent& event);
  void OnBrowseRewrite(wxCommandEvent& event);
  void OnClearCache(wxCommandEvent& event);

  CProgramState& m_State;
  const std::u16string m_IndexFolder;
  const bool m_HoldsLockFile;
};

// 各種設定 up to the dialog's end: the dialog runs modally with the folder the
// file list records, and a rewrite target equal to that folder is emptied
// (no rewrite). Returns the dialog's end code; the window then applies the
// values whatever it is.
int ShowVariousSettings(wxWindow* parent, CProgramState& state, bool holdsLockFile);
