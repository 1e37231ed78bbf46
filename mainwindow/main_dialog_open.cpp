// Opening the previewed file outside the program: 編集 starts the editor of
// the settings at the line and column of the pane's selection, 関連 opens the
// file with the application of its type (with Shift held: shows it in the
// file manager, and the button says so while Shift is down); the help menu
// opens the ReadMe beside the program and the About box. Both buttons take
// the file the preview reader opened, never the text of the path line 1007,
// and a part of a large file is first copied out (mainwindow/model/open_hit.h).
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/utils.h>

#include "mainwindow/about_dialog.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/open_hit.h"
#include "mainwindow/model/text_point.h"
#include "platform/launcher.h"
#include "platform/ui/wx_text.h"

void CLumenvale_searchDlg::BindOpenEvents() {
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedEditFile, this, IDC_EDIT_BUTTON);
  Bind(wxEVT_BUTTON, &CLumenvale_searchDlg::OnBnClickedOpenAssociated, this, IDC_RELATED_BUTTON);
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnShowReadMe, this, WxCommandId(ID_HELP_ABOUT_PROGRAM));
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnAppAbout, this, WxCommandId(ID_HELP_VERSION));
  m_LineList->Bind(wxEVT_LIST_BEGIN_DRAG, &CLumenvale_searchDlg::OnLvnBegindragLineList, this);
}

bool CLumenvale_searchDlg::PreviewedFile(std::u16string& path, int32_t& line, int32_t& column) const {
  const int32_t tab = CurrentTab();
  if (tab < 0 || m_PaneDocuments[tab].m_Path.empty()) return false;
  const CPaneDocument& shown = m_PaneDocuments[tab];
  path = shown.m_Path;
  CTextPoint point;
  if (shown.m_pText) {
    int32_t selStart = 0;
    int32_t selEnd = 0;
    m_ViewEdit[tab]->GetTextSelection(&selStart, &selEnd);
    point = TextPointOfOffset(shown.m_pText->m_LineStarts, selStart);
  }
  line = point.m_Line + 1;
  column = point.m_Column + 1;
  return true;
}

void CLumenvale_searchDlg::OnBnClickedEditFile(wxCommandEvent&) {
  std::u16string path;
  int32_t line = 0;
  int32_t column = 0;
  if (IsClosing() || !PreviewedFile(path, line, column)) return;
  OpenInEditor(m_State.m_EditerStr, path, line, column, *lv::GetLauncher());
}

void CLumenvale_searchDlg::OnBnClickedOpenAssociated(wxCommandEvent&) {
  const bool shift = wxGetKeyState(WXK_SHIFT);
  std::u16string path;
  int32_t line = 0;
  int32_t column = 0;
  if (IsClosing() || !PreviewedFile(path, line, column)) return;
  OpenWithAssociatedApplication(path, shift, *lv::GetLauncher());
}

void CLumenvale_searchDlg::OnShowReadMe(wxCommandEvent&) {
  if (!IsClosing()) OpenReadMe(kReadMeFileName, *lv::GetLauncher());
}

void CLumenvale_searchDlg::OnAppAbout(wxCommandEvent&) {
  if (IsClosing()) return;
  CAboutDlg dialog(this);
  RunModalDialog(dialog);
}

void CLumenvale_searchDlg::RefreshOpenButtons() {
  const bool shift = wxGetKeyState(WXK_SHIFT);
  if (shift == m_RelatedShiftShown) return;
  m_RelatedShiftShown = shift;
  m_RelatedButton->SetLabel(lv::ToWx(shift ? kRelatedShiftCaption : kRelatedCaption));
}
