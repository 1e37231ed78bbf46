// The application object: fixes the settings file, owns the program state
// for the whole run, creates the main window, loads the settings into the
// state before the window starts, and saves them when the window has ended.
#pragma once

#include <wx/app.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/priority_lock.h"

class CLumenvale_searchDlg;
struct CProgramState;

class CLumenvale_searchApp : public wxApp {
 public:
  CLumenvale_searchApp();
  ~CLumenvale_searchApp() override;

  bool OnInit() override;
  int OnExit() override;

  // Saves the settings as the exit does: never when the index open failed
  // or was refused; a read-only instance keeps the writer's build statistics.
  static void SaveSettingsAtExit(CProgramState& state, bool holdsLockFile);

  // The application lock, handed to the main window and the index stores.
  CPriorityCriticalSection m_Lock;
  std::unique_ptr<CProgramState> m_State;
  CLumenvale_searchDlg* m_MainDialog = nullptr;
  bool m_HoldsLockFile = false;
};

wxDECLARE_APP(CLumenvale_searchApp);
