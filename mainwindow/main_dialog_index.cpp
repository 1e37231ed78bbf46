// The main window's side of the index: opening it at start-up and closing it
// at exit, and the index operations of the menu, the wizard and the command
// line. Every operation runs through one dispatcher on the UI thread: it
// refuses everything that writes or deletes unless this instance holds the
// lock file, waits (by re-posting itself, never by sleeping) until no worker
// has a request pending and no index view is open, and then runs the state
// machine over the codes of mainwindow/index_operations.h.
#include <wx/textctrl.h>

#include "foundation/settings_file.h"
#include "foundation/status_texts.h"
#include "indexer/index_open.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/build_progress_dialog.h"
#include "mainwindow/build_request.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/index_folder_check.h"
#include "mainwindow/index_operations.h"
#include "mainwindow/index_wizard.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/reader_paths.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "storage/file_part_registry.h"

namespace {

// The dispatcher comes back this often while a worker is busy.
constexpr int kWorkerWaitMs = 100;
// Pause before the folder page when a folder is already chosen.
constexpr int kFolderPagePauseMs = 2000;
// -initC: how often the closed progress dialog looks whether the build ended.
constexpr int kExitAfterBuildPollMs = 50;

// What the window does around an open or a deletion of the index.
class CWindowIndexViews : public IIndexViews {
 public:
  explicit CWindowIndexViews(CLumenvale_searchDlg& window) : m_Window(window) {}
  void ClearLineList() override { m_Window.ClearLineList(); }
  void ResetFileFilters() override { ::ResetFileFilters(m_Window.m_State); }
  void InitListColumns() override { m_Window.InitListColumns(); }
  void DeleteListOrders() override { m_Window.DeleteListOrders(); }

 private:
  CLumenvale_searchDlg& m_Window;
};

void StopSearchAndListing(CProgramState& state) {
  state.m_SearchCtl.m_Stop.store(1, std::memory_order_release);
  state.m_DisplayCtl.m_Stop.store(1, std::memory_order_release);
}

// The box's change handler makes the empty text the pending search text.
void EmptySearchBox(CLumenvale_searchDlg& window) {
  window.m_SearchEdit->SetValue(wxEmptyString);
  window.m_SearchEdit->SetFocus();
}

// Opens the index with `openFlags`; a damaged index that the user asked to
// rebuild is deleted and opened again, empty.
bool OpenIndexForWindow(CLumenvale_searchDlg& window, uint32_t openFlags) {
  CProgramState& state = window.m_State;
  CWindowIndexViews views(window);
  int result = OpenIndex(state, state, openFlags, &views, &state.m_KeyParser);
  if (result == INDEX_OPEN_REBUILD && window.HoldsLockFile()) {
    state.m_DeleteIndexOnExit.store(1);
    DeleteIndex(state, true, &views);
    result = OpenIndex(state, state, openFlags, &views, &state.m_KeyParser);
  }
  if (result != INDEX_OPEN_OK) return false;
  MapReaderPaths(state);
  return true;
}

bool OpenIndexReadWrite(CLumenvale_searchDlg& window) {
  if (OpenIndexForWindow(window, kIndexOpenReadWrite)) return true;
  lv::ShowMessageBox(kIndexOperationOpenFailedMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
  return false;
}

int DeleteIndexForWindow(CLumenvale_searchDlg& window) {
  CWindowIndexViews views(window);
  return DeleteIndex(window.m_State, window.HoldsLockFile(), &views);
}

// The build of m_IndexFolder starts; the progress dialog follows it.
void StartBuild(CLumenvale_searchDlg& window) {
  CProgramState& state = window.m_State;
  StopSearchAndListing(state);
  // The converter page may have changed the flags since the start.
  ApplyConverterSettings(state, state.m_FileTypes);
  window.RequestIndexBuild();
  window.PostCommand(IDC_SHOW_BUILD_PROGRESS);
}

// Refuses a folder that must not be built; with -initC the program then ends.
bool RefuseFolder(CLumenvale_searchDlg& window, const std::u16string& message) {
  if (message.empty()) return false;
  lv::ShowMessageBox(message, lv::MB_OK | lv::MB_ICONINFORMATION);
  if (window.m_State.m_ExitAfterBuild.load() != 0) window.PostCommand(ID_FILE_CLOSE);
  return true;
}

// Shows the page of `operation` and returns its result.
int32_t ShowWizardPage(CLumenvale_searchDlg& window, int32_t operation) {
  CProgramState& state = window.m_State;
  switch (operation) {
    case IDXOP_WELCOME: {
      CLumenvale1Setting page(&window);
      return RunWizardPage(page, operation);
    }
    case IDXOP_LOCATION: {
      CLumenvale2Setting page(&window, lv::ProgramPath(lv::kIndexFolderName));
      return RunWizardPage(page, operation);
    }
    case IDXOP_CONVERTERS: {
      CLumenvale6Setting page(&window, state);
      return RunWizardPage(page, operation);
    }
    case IDXOP_FOLDER: {
      CLumenvale3Setting page(&window, state.m_IndexFolder);
      const int32_t result = RunWizardPage(page, operation);
      // Also when the page was left otherwise.
      state.m_IndexFolder = page.m_FolderText;
      return result;
    }
    case IDXOP_OTHER_SETTINGS: {
      CLumenvale7Setting page(&window);
      CopyIndexOptions(page, state);
      page.ShowValues();
      const int32_t result = RunWizardPage(page, operation);
      // The page itself decides what changed: every value comes back.
      CopyIndexOptions(state, page);
      return result;
    }
    default:
      return IDXOP_END;
  }
}

// The wizard was left: on a true first run the settings go back to their
// defaults (the file is deleted); after 新規 the user's settings stay. The
// program closes either way.
void AbandonWizard(CLumenvale_searchDlg& window) {
  if (!SettingsFileExistedAtStart()) {
    const CSettingsFile settingsFile;
    settingsFile.Delete();
    settingsFile.Load(window.m_State, SETTINGS_LOAD_FULL);
  }
  window.PostCommand(ID_FILE_CLOSE);
}

void RunStartBuild(CLumenvale_searchDlg& window) {
  CProgramState& state = window.m_State;
  StopSearchAndListing(state);
  if (!OpenIndexReadWrite(window)) return;
  if (RefuseFolder(window, IndexFolderRefusal(state.m_IndexFolder))) return;
  StartBuild(window);
}

void RunNewIndex(CLumenvale_searchDlg& window) {
  CProgramState& state = window.m_State;
  EmptySearchBox(window);
  state.m_DeleteIndexOnExit.store(1);
  state.m_IndexFolder = state.m_fileNameDB.GetIndexFolder();
  if (DeleteIndexForWindow(window) != 0) {
    lv::ShowMessageBox(kNewIndexDeleteFailedMessage, lv::MB_YESNO | lv::MB_ICONWARNING);
    window.PostCommand(ID_FILE_CLOSE);
    return;
  }
  if (!OpenIndexReadWrite(window)) return;
  state.m_ChangeSearchPath.clear();
  window.PostCommand(IDC_START_WIZARD);
}

void RunUpdate(CLumenvale_searchDlg& window) {
  CProgramState& state = window.m_State;
  EmptySearchBox(window);
  if (!OpenIndexReadWrite(window)) return;
  state.m_IndexFolder = state.m_fileNameDB.GetIndexFolder();
  // An empty recorded folder would walk the whole file system.
  if (CheckIndexFolder(state.m_IndexFolder) != INDEX_FOLDER_OK) {
    RefuseFolder(window, lv::FormatText(kUpdateFolderMissingMessage, state.m_IndexFolder));
    return;
  }
  StartBuild(window);
}

void RunRebuild(CLumenvale_searchDlg& window) {
  CProgramState& state = window.m_State;
  state.m_DeleteIndexOnExit.store(1);
  StopSearchAndListing(state);
  if (RefuseFolder(window, IndexFolderRefusal(state.m_IndexFolder))) return;
  // Deletion failures show up as a failed open.
  DeleteIndexForWindow(window);
  if (!OpenIndexReadWrite(window)) {
    if (state.m_ExitAfterBuild.load() != 0) window.PostCommand(ID_FILE_CLOSE);
    return;
  }
  state.m_ChangeSearchPath.clear();
  StartBuild(window);
}

void RunDelete(CLumenvale_searchDlg& window) {
  // A failure is not reported: the close deletes again.
  DeleteIndexForWindow(window);
  window.m_State.m_DeleteIndexOnExit.store(1);
  window.PostCommand(ID_FILE_CLOSE);
}

void RunIndexAction(CLumenvale_searchDlg& window, int32_t operation) {
  switch (operation) {
    case IDXOP_START_BUILD:
      RunStartBuild(window);
      break;
    case IDXOP_NEW:
      RunNewIndex(window);
      break;
    case IDXOP_UPDATE:
      RunUpdate(window);
      break;
    case IDXOP_REBUILD:
      RunRebuild(window);
      break;
    case IDXOP_DELETE:
      RunDelete(window);
      break;
    default:
      break;
  }
}

bool RefuseWithoutLockFile(CLumenvale_searchDlg& window) {
  if (window.HoldsLockFile()) return false;
  lv::ShowMessageBox(kLockedOperationMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
  return true;
}

}  // namespace

bool CLumenvale_searchDlg::OpenIndexAtStartup(int32_t openMode) {
  if (!OpenIndexForWindow(*this, static_cast<uint32_t>(openMode))) return false;
  m_State.m_IndexFolder = m_State.m_fileNameDB.GetIndexFolder();
  return true;
}

void CLumenvale_searchDlg::CloseIndexAtExit() {
  g_FilePartRegistry.Reset();
  CProgramState& state = m_State;
  if (state.m_DeleteIndexOnExit.load() != 0 && HoldsLockFile()) {
    CWindowIndexViews views(*this);
    DeleteIndex(state, true, &views);
  }
}

std::u16string CLumenvale_searchDlg::IndexedFolder() const {
  return m_State.m_IndexFolder.empty() ? m_CommandLineFolder : m_State.m_IndexFolder;
}

void CLumenvale_searchDlg::OnIndexOperation(wxCommandEvent&) {
  if (IsClosing()) return;
  CProgramState& state = m_State;
  // The folder of -init, -initC and -renew is the one the operations build.
  if (!m_CommandLineFolder.empty()) {
    state.m_IndexFolder = m_CommandLineFolder;
    m_CommandLineFolder.clear();
  }
  // An operation whose page is on the screen finishes first, and none runs
  // under an index view that reads the index.
  if (m_RunningIndexOperation || IndexOperationsHeld()) {
    PostCommandLater(ID_INDEX_OPERATION, kWorkerWaitMs);
    return;
  }
  const int32_t operation = state.m_IndexOperation.load();
  if (IndexOperationNeedsLockFile(operation) && RefuseWithoutLockFile(*this)) {
    state.m_IndexOperation.store(0);
    return;
  }
  state.RaiseAllStopFlags();
  state.m_Activity.store(ACT_CANCELLING);
  if (AnyIndexWorkerBusy(state)) {
    PostCommandLater(ID_INDEX_OPERATION, kWorkerWaitMs);
    return;
  }
  RunIndexOperation();
}

void CLumenvale_searchDlg::RunIndexOperation() {
  CProgramState& state = m_State;
  for (;;) {
    const int32_t operation = state.m_IndexOperation.load();
    state.m_DisplayProgress.store(0);
    state.m_DisplayProgressTotal.store(0);
    state.m_SearchKind.store(0);
    // A build step or a finished build keeps its code.
    if (!IsBuildActivity(state.m_Activity.load())) state.m_Activity.store(ACT_READY);
    if (!IsWizardPage(operation)) {
      state.m_IndexOperation.store(0);
      RunIndexAction(*this, operation);
      return;
    }
    if (operation == IDXOP_FOLDER && !state.m_IndexFolder.empty() && !m_FolderPagePauseDone) {
      m_FolderPagePauseDone = true;
      PostCommandLater(ID_INDEX_OPERATION, kFolderPagePauseMs);
      return;
    }
    m_FolderPagePauseDone = false;
    m_RunningIndexOperation = true;
    const int32_t result = ShowWizardPage(*this, operation);
    m_RunningIndexOperation = false;
    if (IsClosing()) return;
    if (result == kWizardAbandoned) {
      state.m_IndexOperation.store(0);
      AbandonWizard(*this);
      return;
    }
    state.m_IndexOperation.store(result);
  }
}

void CLumenvale_searchDlg::OnStartWizard(wxCommandEvent&) {
  if (IsClosing()) return;
  if (m_RunningIndexOperation) {
    PostCommandLater(IDC_START_WIZARD, kWorkerWaitMs);
    return;
  }
  m_State.m_IndexOperation.store(IDXOP_WELCOME);
  PostCommand(ID_INDEX_OPERATION);
}

void CLumenvale_searchDlg::OnShowBuildProgress(wxCommandEvent&) {
  if (IsClosing()) return;
  CProgramState& state = m_State;
  if (m_ClosingAfterBuild) {
    // -initC: the window closes once the build worker is done.
    if (IsBuildJobRunning(state)) {
      PostCommandLater(IDC_SHOW_BUILD_PROGRESS, kExitAfterBuildPollMs);
    } else {
      PostCommand(ID_FILE_CLOSE);
    }
    return;
  }
  if (m_ShowingBuildProgress) return;
  m_ShowingBuildProgress = true;
  {
    CLumenvale4Setting dialog(this, state, state, state.m_ExitAfterBuild.load() != 0);
    RunBuildProgressDialog(dialog);
  }
  m_ShowingBuildProgress = false;
  if (state.m_ExitAfterBuild.load() != 0 && !IsClosing()) {
    m_ClosingAfterBuild = true;
    PostCommand(IDC_SHOW_BUILD_PROGRESS);
  }
}

void CLumenvale_searchDlg::OnBuildStatus(wxCommandEvent&) {
  if (IsClosing()) return;
  if (IsBuildJobRunning(m_State)) {
    PostCommand(IDC_SHOW_BUILD_PROGRESS);
    return;
  }
  lv::ShowMessageBox(kNoBuildRunningMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
}

void CLumenvale_searchDlg::OnIndexNew(wxCommandEvent&) {
  if (IsClosing() || RefuseWithoutLockFile(*this)) return;
  if (lv::ShowMessageBox(kNewIndexQuestion, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2) != lv::IDYES) {
    return;
  }
  CProgramState& state = m_State;
  // The dispatcher waits for the slot workers before it deletes anything.
  state.RaiseAllStopFlags();
  state.m_SearchStr.clear();
  state.m_IndexOperation.store(IDXOP_NEW);
  PostCommand(ID_INDEX_OPERATION);
}

void CLumenvale_searchDlg::OnIndexUpdate(wxCommandEvent&) {
  if (IsClosing() || RefuseWithoutLockFile(*this)) return;
  CProgramState& state = m_State;
  if (state.m_WordDB.m_WordStore.m_Header.m_Version != CBaseDBHeader::kVersion) {
    lv::ShowMessageBox(kUpdateVersionMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return;
  }
  // While a build runs its scan rewrites the recorded folder: it is the one built.
  const bool building = IsBuildJobRunning(state);
  const std::u16string folder = building ? state.m_IndexFolder : state.m_fileNameDB.GetIndexFolder();
  if (CheckIndexFolder(folder) != INDEX_FOLDER_OK) {
    lv::ShowMessageBox(lv::FormatText(kUpdateFolderMissingMessage, folder), lv::MB_OK | lv::MB_ICONINFORMATION);
    return;
  }
  if (lv::ShowMessageBox(lv::FormatText(kUpdateQuestion, folder),
                         lv::MB_YESNO | lv::MB_ICONINFORMATION | lv::MB_DEFBUTTON2) != lv::IDYES) {
    return;
  }
  state.m_SearchStr.clear();
  state.m_IndexOperation.store(IDXOP_UPDATE);
  PostCommand(ID_INDEX_OPERATION);
}

void CLumenvale_searchDlg::OnIndexDelete(wxCommandEvent&) {
  if (IsClosing() || RefuseWithoutLockFile(*this)) return;
  if (lv::ShowMessageBox(kDeleteIndexQuestion, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2) != lv::IDYES) {
    return;
  }
  m_State.m_IndexOperation.store(IDXOP_DELETE);
  PostCommand(ID_INDEX_OPERATION);
}
