// The pages of the first-run wizard and the folder picker. Each page is a
// modal dialog whose end code is the next index operation
// (mainwindow/index_operations.h) or kWizardAbandoned; the main window's
// dispatcher constructs a page for every step and copies values in and out.
// Tests answer the pages through SetWizardPageHook and the folder picker
// through SetFolderPickerHook.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class wxButton;
class wxCheckBox;
class wxTextCtrl;
class wxWindow;
struct CSettings;

// Controls of the pages.
enum : int {
  IDC_WIZARD_FOLDER_EDIT = 1018,
  IDC_WIZARD_BROWSE = 1021,
  IDC_WIZARD_LOCATION_EDIT = 1023,
  IDC_WIZARD_QUIT = 1048,
  IDC_WIZARD_FOLDER_BACK = 1049,
  IDC_WIZARD_OTHER_SETTINGS = 1050,
  IDC_WIZARD_CONVERTERS_BACK = 1094,
  IDC_WIZARD_USE_DOC_CONVERTER = 1099,
  IDC_WIZARD_CACHE_DOC_CONVERTER = 1100,
  IDC_WIZARD_USE_OCR = 1101,
  IDC_WIZARD_CACHE_OCR = 1102,
  IDC_WIZARD_CONVERTERS_NEXT = 1104,
  IDC_WIZARD_FOLLOW_LINKS = 1115,
  IDC_WIZARD_OTHER_CANCEL = 1117,
  IDC_WIZARD_OTHER_SET = 1118,
  IDC_WIZARD_DATES = 1121,
  IDC_WIZARD_FINER_DATES = 1123,
  IDC_WIZARD_SKIP_KEYBIT = 1125,
  IDC_WIZARD_EXCLUDE = 1145,
  IDC_WIZARD_EXCLUDED_FOLDERS = 1148,
  IDC_WIZARD_EXCLUDED_FILES = 1150,
  IDC_WIZARD_THREADS = 1154,
};

inline constexpr char16_t kWizardQuitQuestion[] = u"終了しても良いですか？";

// What every page shares: Esc abandons the wizard without a question; the
// close box asks kWizardQuitQuestion first when the page says so (any answer
// but No abandons), or ends with the page's own close result.
class CWizardPage : public wxDialog {
 public:
  CWizardPage(wxWindow* parent, const char16_t* caption);

  // Ends the page with `result` (the next operation or kWizardAbandoned).
  void EndPage(int32_t result);

 protected:
  // The close box: ask first (pages 1, 2 and 4), or end with `closeResult`.
  void SetCloseBehaviour(bool askFirst, int32_t closeResult);
  // Abandons after the question; false when the user answered No.
  bool ConfirmQuit();
  // Buttons whose click ends the page with a fixed result.
  wxButton* AddResultButton(wxWindow* parent, int id, const char16_t* label, int32_t result);

 private:
  void OnCharHook(wxKeyEvent& event);
  void OnCloseWindow(wxCloseEvent& event);

  bool m_AskOnClose = true;
  int32_t m_CloseResult = 2;
};

// Page 1: the welcome.
class CLumenvale1Setting : public CWizardPage {
 public:
  explicit CLumenvale1Setting(wxWindow* parent);
};

// Page 2: where the index is made (`location`, shown read-only).
class CLumenvale2Setting : public CWizardPage {
 public:
  CLumenvale2Setting(wxWindow* parent, const std::u16string& location);
  wxTextCtrl* m_LocationEdit = nullptr;
};

// Page 3: the converter flags. The one document box sets the use flags of
// types 0 to 3 and, following it, their cache flags; two hidden boxes carry
// the image converter's flags. The flags change in `settings` when the page
// ends with 次へ or 戻る.
class CLumenvale6Setting : public CWizardPage {
 public:
  CLumenvale6Setting(wxWindow* parent, CSettings& settings);
  wxCheckBox* m_UseDocConverter = nullptr;
  wxCheckBox* m_CacheDocConverter = nullptr;
  wxCheckBox* m_UseOcr = nullptr;
  wxCheckBox* m_CacheOcr = nullptr;

 private:
  void StoreFlags();
  CSettings& m_Settings;
};

// Page 4: the folder to index. m_FolderText is what the edit holds, trimmed
// and without trailing '/' (the root stays "/"); 開始 is enabled only for an
// existing absolute folder that is not one of the program's own.
class CLumenvale3Setting : public CWizardPage {
 public:
  CLumenvale3Setting(wxWindow* parent, const std::u16string& folder);
  std::u16string m_FolderText;
  wxTextCtrl* m_FolderEdit = nullptr;
  wxButton* m_StartButton = nullptr;

 private:
  void OnFolderChanged(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);
};

// The folder text of page 4 from what the edit holds.
std::u16string TrimFolderText(std::u16string_view text);

// The other-settings page: the eight index options, copied in and out by
// the dispatcher. The finer-date box and the thread count take effect at
// once; 設定 stores the rest, キャンセル and the close box do not.
class CLumenvale7Setting : public CWizardPage {
 public:
  explicit CLumenvale7Setting(wxWindow* parent);
  // Fills the controls from the members (call after setting them).
  void ShowValues();

  int32_t m_SymbolicFLG = 0;
  int32_t m_TimeIndexFLG = 0;
  int32_t m_TimeIndexFLG2 = 0;
  int32_t m_KeyBITDB_SKIP = 0;
  int32_t m_NonIndexDirFLG = 0;
  std::u16string m_NonIndexDirStr;
  std::u16string m_NonIndexFileStr;
  int32_t m_WordMakeTHREADMAX = 0;

  wxCheckBox* m_FollowLinks = nullptr;
  wxCheckBox* m_Exclude = nullptr;
  wxTextCtrl* m_ExcludedFolders = nullptr;
  wxTextCtrl* m_ExcludedFiles = nullptr;
  wxCheckBox* m_Dates = nullptr;
  wxCheckBox* m_FinerDates = nullptr;
  wxTextCtrl* m_Threads = nullptr;
  wxCheckBox* m_SkipKeyBit = nullptr;

 private:
  void OnThreadsChanged(wxCommandEvent& event);
  void OnSet(wxCommandEvent& event);
};

// The title of the folder picker; the rest of the picker is the desktop's.
inline constexpr char16_t kFolderPickerTitle[] = u"フォルダの選択";

// The folder picker of page 4.
class CBrowseForFolder {
 public:
  CBrowseForFolder(wxWindow* owner, std::u16string initialFolder);
  virtual ~CBrowseForFolder() = default;
  // 1 when a folder was chosen (then in m_Path), 2 otherwise.
  int Browse();

  wxWindow* m_pOwner;
  std::u16string m_Path;
  std::u16string m_InitialFolder;
};

// Shows `page` modally and returns its result; with a hook set, the hook
// gets the page (and the operation it stands for) once it is shown.
int32_t RunWizardPage(CWizardPage& page, int32_t operation);

// Test hooks; an empty function removes the hook. The folder picker hook
// returns the chosen folder, or an empty text for none.
using CWizardPageHook = std::function<void(CWizardPage& page, int32_t operation)>;
void SetWizardPageHook(CWizardPageHook hook);
using CFolderPickerHook = std::function<std::u16string(const std::u16string& initialFolder)>;
void SetFolderPickerHook(CFolderPickerHook hook);
