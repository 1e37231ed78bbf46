// The main window's side of the index: opening it at start-up and the index
// operations of the menu, the wizard and the command line.
#include <wx/stattext.h>

#include "mainwindow/control_ids.h"
#include "mainwindow/main_dialog.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr char16_t kOperationUnavailable[] = u"インデックスの作成・更新・削除はまだ使用できません。";

}  // namespace

bool CLumenvale_searchDlg::OpenIndexAtStartup(int32_t openMode) { return true; }

void CLumenvale_searchDlg::CloseIndexAtExit() {}

std::u16string CLumenvale_searchDlg::IndexedFolder() const { return m_CommandLineFolder; }

void CLumenvale_searchDlg::OnIndexOperationUnavailable(wxCommandEvent&) {
  if (IsClosing()) return;
  // Nothing was built: leave the index and cache alone at exit and keep the
  // settings file as it is.
  m_State.m_IndexOperation.store(0);
  m_State.m_DeleteIndexOnExit.store(0);
  m_State.m_ExitAfterBuild.store(0);
  m_State.m_IndexOpenMode.store(-1);
  m_StatusSide->SetLabel(lv::ToWx(kOperationUnavailable));
}
