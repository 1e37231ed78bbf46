/*
 * Sets up and tears down the windowed run. OnInit creates the program state, fills it from the
 * settings file and sizes the slot workers by physical memory. It hands the application lock to
 * the file-name and word stores, then creates the main dialog and registers it as launcher owner
 * and message-box parent. The dialog receives the command-line arguments, and when the dialog is
 * destroyed those registrations and the dialog pointer are cleared. OnExit saves the settings,
 * joins the workers and only then destroys the state, using the lock-file flag captured during
 * OnInit.
 */
#include "app/app.h"

#include "foundation/settings_file.h"
#include "mainwindow/build_request.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_state.h"
#include "platform/launcher.h"
#include "platform/physical_memory.h"
#include "platform/ui/desktop_launcher.h"
#include "platform/ui/desktop_locale.h"
#include "platform/ui/wx_services.h"
#include "platform/ui/wx_text.h"

CLumenvale_searchApp::CLumenvale_searchApp() = default;
CLumenvale_searchApp::~CLumenvale_searchApp() = default;

bool CLumenvale_searchApp::OnInit() {
  lv::UseDesktopLocale();
  lv::InstallWxServices();
  m_State = std::make_unique<CProgramState>();
  const CSettingsFile settingsFile;
  settingsFile.LoadWindowLayout(*m_State);
  settingsFile.Load(*m_State, SETTINGS_LOAD_FULL);
  // The automatic slot worker count is applied after the full load, so it works from the values
  // the settings file just supplied.
  ApplyAutomaticSlotWorkerCount(*m_State, lv::TotalPhysicalMemory());
  // The application lock guards the file list and the word database too.
  m_State->m_fileNameDB.SetSharedLock(&m_Lock);
  m_State->m_WordDB.SetSharedLock(&m_Lock);
  ApplyConverterSettings(*m_State, m_State->m_FileTypes);

  m_MainDialog = new CLumenvale_searchDlg(*m_State);
  SetTopWindow(m_MainDialog);
  // Files open, and programs start, the way the desktop does it; the chooser
  // of Open-with stands over the window.
  lv::SetLauncher(std::make_shared<lv::CDesktopLauncher>(m_MainDialog));
  lv::SetMessageBoxParent(m_MainDialog);
  std::vector<std::u16string> arguments;
  // Starts at 1 so the program name is not passed on; each argument is converted from wx text to
  // UTF-16.
  for (int i = 1; i < argc; ++i) arguments.push_back(lv::FromWx(argv[i]));
  m_MainDialog->Show();
  m_MainDialog->OnInitDialog(arguments);
  // Read right after OnInitDialog and kept here, because OnExit may run after the dialog is gone
  // and m_MainDialog has been cleared.
  m_HoldsLockFile = m_MainDialog->HoldsLockFile();
  // Only the main dialog's own destruction clears the launcher, the message-box parent and the
  // pointer; Skip lets any other handlers of the event still run.
  m_MainDialog->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_MainDialog) {
      lv::SetLauncher(nullptr);
      lv::SetMessageBoxParent(nullptr);
      m_MainDialog = nullptr;
    }
    event.Skip();
  });
  return true;
}

void CLumenvale_searchApp::SaveSettingsAtExit(CProgramState& state, bool holdsLockFile) {
  // Returns before anything is read or written, so the settings file stays exactly as it was.
  if (state.m_IndexOpenMode.load() == kIndexOpenFailed) return;
  const CSettingsFile settingsFile;
  // The stored statistics overwrite the in-memory ones, so the Save below writes them back
  // unchanged.
  if (!holdsLockFile) {
    // The writing instance owns the build statistics: keep what it stored.
    CSettings stored;
    settingsFile.Load(stored, SETTINGS_LOAD_FULL);
    state.CSettings::m_PeakWorkingSetSize = stored.m_PeakWorkingSetSize.Load();
    state.CSettings::m_LVTotalDirSize = stored.m_LVTotalDirSize.Load();
    state.CSettings::m_LVTotalFileCount = stored.m_LVTotalFileCount.Load();
    state.CSettings::m_LVReadTransferCount = stored.m_LVReadTransferCount.Load();
    state.CSettings::m_LVWriteTransferCount = stored.m_LVWriteTransferCount.Load();
    for (size_t i = 0; i < stored.m_StartTime.size(); ++i)
      state.CSettings::m_StartTime[i] = stored.m_StartTime[i].Load();
  }
  settingsFile.Save(state);
}

int CLumenvale_searchApp::OnExit() {
  if (m_State) {
    SaveSettingsAtExit(*m_State, m_HoldsLockFile);
    // Settings are saved first, then the workers are joined, and the state is destroyed only after
    // its workers have ended.
    m_State->JoinAllWorkers();
    m_State.reset();
  }
  return wxApp::OnExit();
}
