/*
 * Builds and runs the 各種設定 option dialog over CProgramState. The constructor creates four grouped
 * sections, then ShowValues copies the state into them. OnOK copies the values back, while the
 * cache-clear button acts at once through ClearCacheFolder. ShowVariousSettings reads the index
 * folder once, runs the dialog and, whatever it returned, passes the rewrite target through
 * KeptRewriteTarget.
 */
#include "mainwindow/edit_setting_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>

#include "indexer/key_bit_job.h"
#include "mainwindow/dialog_buttons.h"
#include "mainwindow/index_wizard.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/cache_clear.h"
#include "mainwindow/model/editor_setting.h"
#include "mainwindow/program_state.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/ui/wx_text.h"

using lv::FromWx;
using lv::ToWx;

namespace {

constexpr int kBorder = 4;
constexpr int kSideMargin = 8;
constexpr int kWideEdit = 460;
constexpr int kHelpHeight = 120;
constexpr int kLabelWidth = 70;

// Adds a vertical titled group with space above and below it; the callers create the group's
// controls as children of its static box.
wxStaticBoxSizer* AddGroup(wxWindow* parent, wxSizer* page, const char16_t* caption) {
  auto* group = new wxStaticBoxSizer(wxVERTICAL, parent, ToWx(caption));
  page->Add(group, 0, wxTOP | wxBOTTOM | wxEXPAND, kBorder);
  return group;
}

// Static text in a group, as a child of the group's box, with the common border.
void AddText(wxStaticBoxSizer* group, const char16_t* text) {
  group->Add(new wxStaticText(group->GetStaticBox(), wxID_ANY, ToWx(text)), 0, wxALL, kBorder);
}

}  // namespace

LumenvaleEditSetting::LumenvaleEditSetting(wxWindow* parent, CProgramState& state, std::u16string indexFolder,
                                           bool holdsLockFile)
    : wxDialog(parent, IDD_EDIT_SETTING, ToWx(u"ﾀﾞｲｱﾛｸﾞ")),
      m_State(state),
      m_IndexFolder(std::move(indexFolder)),
      m_HoldsLockFile(holdsLockFile) {
  CreateControls();
  // ShowValues writes into the controls, so it must follow CreateControls.
  ShowValues();
  Bind(wxEVT_BUTTON, &LumenvaleEditSetting::OnOK, this, wxID_OK);
  Bind(wxEVT_RADIOBUTTON, &LumenvaleEditSetting::OnEditorChoice, this, IDC_EDITSET_DESKTOP_EDITOR);
  Bind(wxEVT_RADIOBUTTON, &LumenvaleEditSetting::OnEditorChoice, this, IDC_EDITSET_OTHER_EDITOR);
  Bind(wxEVT_BUTTON, &LumenvaleEditSetting::OnBrowseRewrite, this, IDC_EDITSET_BROWSE);
  Bind(wxEVT_BUTTON, &LumenvaleEditSetting::OnClearCache, this, IDC_EDITSET_CLEAR_CACHE);
  CentreOnParent();
}

void LumenvaleEditSetting::CreateControls() {
  auto* page = new wxBoxSizer(wxVERTICAL);

  wxStaticBoxSizer* editor = AddGroup(this, page, u"外部エディターの設定");
  wxWindow* box = editor->GetStaticBox();
  auto* choice = new wxBoxSizer(wxHORIZONTAL);
  m_DesktopEditor =
      new wxRadioButton(box, IDC_EDITSET_DESKTOP_EDITOR, ToWx(u"メモ帳"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  m_OtherEditor = new wxRadioButton(box, IDC_EDITSET_OTHER_EDITOR, ToWx(u"その他"));
  choice->Add(m_DesktopEditor, 0, wxALL, kBorder);
  choice->Add(m_OtherEditor, 0, wxALL, kBorder);
  editor->Add(choice);
  m_Command = new wxTextCtrl(box, IDC_EDITSET_COMMAND, wxEmptyString, wxDefaultPosition, wxSize(kWideEdit, -1));
  editor->Add(m_Command, 0, wxALL | wxEXPAND, kBorder);
  m_Help = new wxTextCtrl(box, IDC_EDITSET_HELP, wxEmptyString, wxDefaultPosition, wxSize(kWideEdit, kHelpHeight),
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_NOHIDESEL);
  editor->Add(m_Help, 0, wxALL | wxEXPAND, kBorder);

  wxStaticBoxSizer* rewrite = AddGroup(this, page, u"パスの読み替え");
  box = rewrite->GetStaticBox();
  AddText(rewrite, u"検索先のファイルパスを変更することができます。");
  // Lays out one labelled path row: label, stretching edit, and an optional button at the end.
  const auto addPathRow = [&](const char16_t* label, wxTextCtrl* edit, wxButton* button) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* caption = new wxStaticText(box, wxID_ANY, ToWx(label));
    // Each label is at least kLabelWidth wide, so the two path rows line up; a longer label keeps
    // its own best width.
    caption->SetMinSize(wxSize(std::max(kLabelWidth, caption->GetBestSize().GetWidth()), -1));
    row->Add(caption, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
    row->Add(edit, 1, wxALL, kBorder);
    if (button) row->Add(button, 0, wxALL, kBorder);
    rewrite->Add(row, 0, wxEXPAND);
  };
  // The source path is read only, because it always shows the index folder.
  m_RewriteFrom =
      new wxTextCtrl(box, IDC_EDITSET_REWRITE_FROM, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
  addPathRow(u"読み替え前", m_RewriteFrom, nullptr);
  m_RewriteTo = new wxTextCtrl(box, IDC_EDITSET_REWRITE_TO);
  m_Browse = new wxButton(box, IDC_EDITSET_BROWSE, ToWx(u"参照..."));
  addPathRow(u"読み替え後", m_RewriteTo, m_Browse);

  wxStaticBoxSizer* cache = AddGroup(this, page, u"キャッシュファイルの作成");
  box = cache->GetStaticBox();
  // Japanese text has no blanks to wrap at: the lines are broken here.
  AddText(cache,
          u"キャッシュファイルを作成することにより、検索速度を速くすることができます。\n"
          u"より多くのディスクを使用します。\n"
          u"検索対象がネットワーク先にある場合やCD-ROMにある場合にONにすると良いでしょう。");
  auto* cacheRow = new wxBoxSizer(wxHORIZONTAL);
  m_Cache = new wxCheckBox(box, IDC_EDITSET_CACHE, ToWx(u"キャッシュファイルを生成を有効にする。"));
  m_ClearCache = new wxButton(box, IDC_EDITSET_CLEAR_CACHE, ToWx(u"キャッシュファイルの削除"));
  cacheRow->Add(m_Cache, 1, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
  cacheRow->Add(m_ClearCache, 0, wxALL, kBorder);
  cache->Add(cacheRow, 0, wxEXPAND);

  wxStaticBoxSizer* view = AddGroup(this, page, u"ファイル詳細画面");
  m_Wrap = new wxCheckBox(view->GetStaticBox(), IDC_EDITSET_WRAP,
                          ToWx(u"行の右端を折り返す　　※改行が少ないファイルの表示速度が遅くなります"));
  view->Add(m_Wrap, 0, wxALL, kBorder);

  // The groups stand off the dialog's edges.
  auto* margins = new wxBoxSizer(wxVERTICAL);
  // The page gets proportion 1 inside margins, so the groups take any extra height.
  margins->Add(page, 1, wxLEFT | wxRIGHT | wxEXPAND, kSideMargin);
  FinishWithOkCancel(this, margins, wxALL | wxEXPAND, kBorder);
}

void LumenvaleEditSetting::ShowValues() {
  m_Help->ChangeValue(ToWx(kEditorHelpText));
  // The whole command is shown, so that OK never cuts a long one.
  const CEditorChoice choice = SplitEditorSetting(m_State.m_EditerStr);
  m_DesktopEditor->SetValue(choice.m_DesktopEditor);
  m_OtherEditor->SetValue(!choice.m_DesktopEditor);
  m_Command->ChangeValue(ToWx(choice.m_Command));
  // The command box is editable only when その他 is chosen; OnEditorChoice keeps this in step later.
  m_Command->Enable(!choice.m_DesktopEditor);
  m_Cache->SetValue(m_State.m_cacheflg != 0);
  m_Wrap->SetValue(m_State.m_EditScrollChange != 0);
  // The help opens at its start, nothing selected.
  m_Help->SetFocus();
  m_Help->SetInsertionPoint(0);
  m_Help->ShowPosition(0);
  m_RewriteFrom->ChangeValue(ToWx(m_IndexFolder));
  // ShownRewriteTarget decides what the target box shows, from the stored rewrite path and the
  // index folder.
  m_RewriteTo->ChangeValue(ToWx(ShownRewriteTarget(m_State.m_ChangeSearchPath, m_IndexFolder)));
}

void LumenvaleEditSetting::OnOK(wxCommandEvent&) {
  // The command text is passed even when the desktop editor is chosen; JoinEditorSetting decides
  // what of it is kept.
  m_State.m_EditerStr = JoinEditorSetting(m_DesktopEditor->GetValue(), FromWx(m_Command->GetValue()));
  m_State.m_cacheflg = m_Cache->GetValue() ? 1 : 0;
  m_State.m_EditScrollChange = m_Wrap->GetValue() ? 1 : 0;
  // Stored as typed; ShowVariousSettings adjusts it after the dialog ends.
  m_State.m_ChangeSearchPath = FromWx(m_RewriteTo->GetValue());
  EndModal(wxID_OK);
}

// Both radio buttons come here, so the command box follows whichever is now chosen.
void LumenvaleEditSetting::OnEditorChoice(wxCommandEvent&) { m_Command->Enable(m_OtherEditor->GetValue()); }

void LumenvaleEditSetting::OnBrowseRewrite(wxCommandEvent&) {
  CBrowseForFolder picker(this, lv::ProgramFolder());
  // The picker starts at the program folder; any result other than 1 leaves the target as it was.
  if (picker.Browse() != 1) return;
  m_RewriteTo->ChangeValue(ToWx(picker.m_Path));
  m_RewriteTo->SetFocus();
}

void LumenvaleEditSetting::OnClearCache(wxCommandEvent&) {
  // Only a build reads the cache; the key-bit job of the same worker does not.
  switch (ClearCacheFolder(m_HoldsLockFile, IsBuildJobRunning(m_State))) {
    case ECacheClear::RefusedReadOnly:
      lv::ShowMessageBox(kReadOnlyInstanceMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
      break;
    case ECacheClear::RefusedBuilding:
      lv::ShowMessageBox(kCacheClearBuildingMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
      break;
    // A successful clear and a target that is not a folder both end without a message.
    case ECacheClear::Cleared:
    case ECacheClear::RefusedNotFolder:
      break;
  }
}

int ShowVariousSettings(wxWindow* parent, CProgramState& state, bool holdsLockFile) {
  // Read here rather than kept in m_IndexFolder, which a starting build reads.
  const std::u16string indexFolder = state.m_fileNameDB.GetIndexFolder();
  LumenvaleEditSetting dialog(parent, state, indexFolder, holdsLockFile);
  const int result = RunModalDialog(dialog);
  // This runs after every end, cancel included, so a stored target equal to indexFolder is emptied
  // even without OK.
  state.m_ChangeSearchPath = KeptRewriteTarget(state.m_ChangeSearchPath, indexFolder);
  return result;
}
