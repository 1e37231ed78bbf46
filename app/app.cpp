#include "app/app.h"

#include "mainwindow/main_dialog.h"
#include "platform/allocator.h"
#include "platform/ui/wx_services.h"

bool CLumenvale_searchApp::OnInit() {
  lv::ResetAllocatorStatistics();
  lv::InstallWxServices();
  m_MainDialog = new CLumenvale_searchDlg();
  lv::SetMessageBoxParent(m_MainDialog);
  m_MainDialog->Show();
  return true;
}
