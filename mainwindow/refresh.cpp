// The periodic refresh: every 50 ms the window shows what the workers have
// published in the program state (status line, title, enabled inputs).
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "foundation/global_locks.h"
#include "foundation/priority_lock.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/refresh_texts.h"
#include "platform/ui/wx_text.h"

namespace {

// Status texts are compared over at most this many characters.
constexpr size_t kStatusCompareLength = 4000;

}  // namespace

void CLumenvale_searchDlg::OnRefreshTick() {
  CPriorityLock lock(&g_RefreshLock);
  CProgramState& state = m_State;
  const int32_t activity = state.m_Activity.load();

  CStatusLineInputs inputs;
  inputs.m_Activity = activity;
  inputs.m_FileViewOffset = state.m_FileViewOffset;
  inputs.m_FileFocusOffset = state.m_FileFocusOffset;
  const CStatusLine status = FormatStatusLine(inputs);
  if (status.m_Text.compare(0, kStatusCompareLength, m_LastStatus, 0, kStatusCompareLength) != 0) {
    m_LastStatus = status.m_Text;
    m_StatusLine->SetLabel(lv::ToWx(status.m_Text));
  }
  if (status.m_StopButton == EStopButton::Enabled) m_StopButton->Enable(true);
  if (status.m_StopButton == EStopButton::Disabled) m_StopButton->Enable(false);

  CTitleInputs title;
  title.m_BuildRequested = state.m_BuildCtl.m_Request.load() == 1;
  title.m_Activity = activity;
  title.m_IndexedFolder = IndexedFolder();
  title.m_ChangeSearchPath = state.m_ChangeSearchPath;
  if (!state.m_ChangeSearchPath.empty() && state.m_ChangeSearchPath == title.m_IndexedFolder) {
    state.m_ChangeSearchPath.clear();
    title.m_ChangeSearchPath.clear();
  }
  const std::u16string text = FormatWindowTitle(title);
  if (text != m_LastTitle) {
    m_LastTitle = text;
    SetTitle(lv::ToWx(text));
  }

  ++m_TickCount;
  // Inputs are closed while a build rewrites the index.
  if (activity == 19) {
    m_SearchEdit->Enable(true);
    m_FolderFilter->Enable(true);
    m_FileNameFilter->Enable(true);
    m_VariantButton->Enable(false);
  } else if ((activity >= 20 && activity <= 25) || activity == 27 || activity == 28 || activity == 31) {
    m_SearchEdit->Enable(false);
    m_FolderFilter->Enable(false);
    m_FileNameFilter->Enable(false);
    m_VariantButton->Enable(false);
  }
}
