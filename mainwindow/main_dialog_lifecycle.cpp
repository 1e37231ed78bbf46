// Start-up and shutdown of the main window: the lock file, the command line,
// the index, the worker threads and the refresh timer; and the close that
// stops every worker without ever blocking the UI thread.
#include <wx/clipbrd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>

#include "foundation/settings_file.h"
#include "foundation/status_texts.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/build_request.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/index_state_dialog.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/font_rules.h"
#include "mainwindow/search_observer.h"
#include "mainwindow/startup_plan.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/ui/wx_text.h"
#include "platform/ui_thread.h"
#include "search/hit_listing.h"
#include "search/keyword_search.h"
#include "search/variant_search.h"

namespace {

constexpr char16_t kCloseDuringBuildQuestion[] =
    u"インデックスファイル作成中は中断できません。インデックスを削除して強制終了しますか？";
constexpr int kRefreshPeriodMs = 50;
constexpr int kCloseRetryMs = 300;

using namespace std::chrono_literals;

}  // namespace

void CLumenvale_searchDlg::StartWorkers() {
  CProgramState& state = m_State;
  state.ForEachWorker([](CWorkerThread& worker) {
    worker.m_Stop.store(1);
    worker.m_Request.store(0);
  });
  state.m_TerminateFLG.store(0);
  const auto& terminate = state.m_TerminateFLG;
  StartSearchWorker(state, state, state, m_SearchObserver.get());
  StartListingWorker(state, state, state, state.m_ListingResults, m_SearchObserver.get());
  state.m_BuildCtl.Start(terminate, 100ms, EWorkerPriority::Normal, [&state] {
    // The requester stored the job's kind and a build's options
    // (RequestIndexBuild, RequestKeyBitIndex). Only a build has statistics
    // and settings to keep.
    if (RunBuildWorkerJob(state, state) != BUILD_JOB_INDEX) return;
    // The settings belong to the UI thread: it copies the build's statistics
    // and saves them there.
    lv::RunOnUiThread(
        [&state] {
          CopyBuildStatistics(state, state);
          CSettingsFile().Save(state);
        },
        false);
  });
  state.m_IndexViewCtl.Start(terminate, 100ms, state.m_BackgroundPriority, [this] { m_IndexStateDlg->RefreshList(); });
  StartIndexWorkers(state, state);
  StartPreviewWorkers();
  state.m_IdleCtl.Start(terminate, 1000ms, EWorkerPriority::Normal, [] {});
}

void CLumenvale_searchDlg::RequestIndexBuild() {
  // The build rewrites the key-bit file that a variant scan reads.
  StopVariantScan(m_State);
  ::RequestIndexBuild(m_State, m_State, m_State);
}

bool CLumenvale_searchDlg::OnInitDialog(const std::vector<std::u16string>& arguments) {
  CProgramState& state = m_State;
  state.m_Activity.store(ACT_CANCELLING);
  state.m_HeatCellCol = 0;
  state.m_HeatCellRow = 0;
  state.m_SeparationGrid.BuildColumns(state.m_CKeySeparationColumnView, state.m_CKeySeparationColumnKey);
  m_ExtensionGrid->SyncWithModel();
  CreateSearchTabs();
  InitPreview();
  m_LockFile.Acquire(lv::ProgramPath(lv::kLockFileName));

  const CStartupPlan plan =
      PlanStartup(arguments, m_LockFile.IsHeld(),
                  lv::GetPathKind(lv::ProgramPath(lv::kIndexFolderName)) == lv::PATH_FOLDER, lv::StartDirectory());
  // A start with options begins with an empty search box: the saved text is
  // neither searched after the build nor saved again at exit.
  if (plan.m_ClearSearchStr) state.m_SearchStr.clear();
  // Before the index opens: its views search what the boxes hold.
  FillSearchInputs();
  if (plan.m_Action == CStartupPlan::REFUSE) {
    state.m_IndexOpenMode.store(kIndexOpenFailed);
    lv::ShowMessageBox(plan.m_Message, lv::MB_OK);
    PostCommand(ID_FILE_CLOSE);
    return false;
  }
  // Until a build runs, the settings tell what the index holds (the
  // heat-map searches ask whether it holds dates).
  state.m_BuildOptions = CIndexBuildOptions::FromSettings(state);
  StartWorkers();
  if (plan.m_DeleteIndexOnExit) state.m_DeleteIndexOnExit.store(1);
  if (plan.m_ExitAfterBuild) state.m_ExitAfterBuild.store(1);
  switch (plan.m_Action) {
    case CStartupPlan::OPEN_INDEX:
      if (!OpenIndexAtStartup(plan.m_OpenMode)) {
        state.m_IndexOpenMode.store(kIndexOpenFailed);
        lv::ShowMessageBox(kIndexOpenFailedMessage, lv::MB_OK);
        PostCommand(ID_FILE_CLOSE);
        return false;
      }
      state.m_IndexOpenMode.store(plan.m_OpenMode);
      break;
    case CStartupPlan::START_WIZARD:
      PostCommand(IDC_START_WIZARD);
      break;
    case CStartupPlan::POST_INDEX_OPERATION:
      state.m_IndexOperation.store(plan.m_IndexOperation);
      PostCommand(ID_INDEX_OPERATION);
      break;
    case CStartupPlan::IGNORE_ARGUMENTS:
    case CStartupPlan::REFUSE:
      break;
  }
  if (plan.m_SetIndexFolder) m_CommandLineFolder = plan.m_IndexFolder;
  PlaceWindow();
  m_RefreshTimer.Start(kRefreshPeriodMs);
  LayoutControls();
  return true;
}

void CLumenvale_searchDlg::OnClose(wxCloseEvent& event) {
  CProgramState& state = m_State;
  if (!m_CloseConfirmed && IsBuildJobRunning(state) && state.m_BuildCtl.m_Stop.load() == 0) {
    if (event.CanVeto() && lv::ShowMessageBox(kCloseDuringBuildQuestion,
                                              lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2) != lv::IDYES) {
      event.Veto();
      return;
    }
    state.m_DeleteIndexOnExit.store(1);
  }
  m_CloseConfirmed = true;
  if (!m_Closing) {
    state.m_Activity.store(ACT_CANCELLING);
    OnRefreshTick();
    m_Closing = true;
    m_RefreshTimer.Stop();
    state.RaiseAllStopFlags();
    // The variant scan's threads write into the search state and read the
    // index files: they end with the workers, before anything they use goes.
    state.m_ScannerStop.store(1);
    state.m_TerminateFLG.store(1);
  }
  const bool loaderEnded = StopPreviewLoader();
  const bool scanEnded = !state.m_pScanner || state.m_pScanner->IsFinished();
  if (!state.HaveAllWorkersEnded() || !loaderEnded || !scanEnded) {
    // Never block the UI thread on a worker: come back in a moment.
    if (event.CanVeto()) {
      event.Veto();
      PostCommandLater(ID_FILE_CLOSE, kCloseRetryMs);
      return;
    }
  }
  state.JoinAllWorkers();
  StopVariantScan(state);
  StopListSorts();
  ReleasePreview();
  for (auto& [id, timer] : m_DelayedCommands) timer->Stop();
  CloseIndexAtExit();
  if (state.m_DeleteIndexOnExit.load() != 0 && m_LockFile.IsHeld()) {
    lv::DeleteProgramFolderTree(lv::kIndexFolderName, true);
    lv::DeleteProgramFolderTree(lv::kCacheFolderName, true);
  }
  StoreWindowState();
  // What Ctrl+C copied stays on the clipboard after the program ends.
  wxTheClipboard->Flush();
  Destroy();
}

void CLumenvale_searchDlg::StoreWindowState() {
  CProgramState& state = m_State;
  // Boxes never filled from the settings would erase them.
  if (m_SearchInputsFilled) {
    state.m_FilterNameStr = lv::FromWx(m_FileNameFilter->GetValue());
    state.m_FilterDirStr = lv::FromWx(m_FolderFilter->GetValue());
    state.m_SearchStr = lv::FromWx(m_SearchEdit->GetValue());
    if (state.m_CurSearchTab >= 0 && state.m_CurSearchTab < static_cast<int32_t>(kSearchTabCount)) {
      state.m_FilterNameStrN[state.m_CurSearchTab] = state.m_FilterNameStr;
      state.m_FilterDirStrN[state.m_CurSearchTab] = state.m_FilterDirStr;
      state.m_EditTabwithSStrN[state.m_CurSearchTab] = state.m_SearchStr;
    }
  }
  StoreListColumnWidths();
  // The face stays as the settings name it, installed here or not.
  state.m_FontSize = FontSettingOfPixels(m_FontPixels);
  ObserveWindowRect();
  const wxSize least = GetMinSize();
  state.m_MainWindowRect = RectToStore(m_NormalRect.Normal(), state.m_MainWindowRect, {least.x, least.y});
  state.m_MainWindowShowCmd = StoredShowCmd(IsMaximized());
}
