// The periodic refresh: every 50 ms the window shows what the workers have
// published in the program state: the status line, the title, the enabled
// inputs, and on the search side the hit files sorted into the extension
// grid (on which the listing waits), the listed files and lines, and the
// captions of the searched strings.
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "foundation/activity_codes.h"
#include "foundation/global_locks.h"
#include "foundation/priority_lock.h"
#include "indexer/key_bit_job.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/number_column.h"
#include "mainwindow/refresh_texts.h"
#include "mainwindow/search_observer.h"
#include "platform/ui/wx_text.h"
#include "search/grid_classification.h"

namespace {

// Status texts are compared over at most this many characters.
constexpr size_t kStatusCompareLength = 4000;

CStatusLineInputs StatusLineInputsOf(CProgramState& state, int32_t activity) {
  CStatusLineInputs inputs;
  inputs.m_Activity = activity;
  inputs.m_DisplayProgress = state.m_DisplayProgress.load();
  inputs.m_DisplayProgressTotal = state.m_DisplayProgressTotal.load();
  inputs.m_SearchProgress = state.m_SearchProgress.load();
  inputs.m_SearchProgressTotal = state.m_SearchProgressTotal.load();
  inputs.m_KeyStepDone = state.m_KeyStepProgress[0].load();
  inputs.m_KeyStepTotal = state.m_KeyStepProgress[1].load();
  inputs.m_FileViewOffset = state.m_FileViewOffset;
  inputs.m_FileFocusOffset = state.m_FileFocusOffset;
  inputs.m_RunWritePos = state.m_RunWritePos.load();
  inputs.m_RunWriteCount = state.m_RunWriteCount.load();
  inputs.m_DisplayBusy = state.m_DisplayBusy.load() != 0;
  inputs.m_ListFileName = state.m_ListDoc.GetFileName();
  inputs.m_ListReaderTotal = state.m_ListDoc.m_Total.load();
  return inputs;
}

// The files a build has finished: those of its total that no slot still holds.
int32_t FilesFinished(CIndexerState& index) {
  int64_t remaining = 0;
  for (int32_t slot = 0; slot < kSlotWorkerCount; ++slot)
    remaining += index.m_SlotEnd[slot].load() - index.m_SlotDone[slot].load();
  return static_cast<int32_t>(index.m_BuildTotal.load() - remaining);
}

}  // namespace

void CLumenvale_searchDlg::OnRefreshTick() {
  CPriorityLock lock(&g_RefreshLock);
  CProgramState& state = m_State;
  const int32_t activity = state.m_Activity.load();

  CStatusLineInputs inputs = StatusLineInputsOf(state, activity);
  inputs.m_PreviewStateText = PreviewStateText();
  const CStatusLine status = FormatStatusLine(inputs);
  if (status.m_Text.compare(0, kStatusCompareLength, m_LastStatus, 0, kStatusCompareLength) != 0) {
    m_LastStatus = status.m_Text;
    ShowStatusText(m_StatusLine, status.m_Text);
  }
  if (status.m_StopButton == EStopButton::Enabled) m_StopButton->Enable(true);
  if (status.m_StopButton == EStopButton::Disabled) m_StopButton->Enable(false);

  CTitleInputs title;
  title.m_BuildRequested = IsBuildJobRunning(state);
  title.m_Activity = activity;
  if (title.m_BuildRequested) {
    title.m_FilesListed = state.m_fileNameDB.GetFileCount();
    title.m_FilesFinished = FilesFinished(state);
    title.m_BuildTotal = state.m_BuildTotal.load();
  }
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

  RefreshSearchResults();
  RefreshPreview();

  ++m_TickCount;
  if (m_TickCount % 6 == 0) RefreshLineListTip();
  RefreshSidePanel();
  if (m_TickCount % 2 == 0) RefreshOpenButtons();
  // Inputs are closed while a build rewrites the index.
  if (activity == ACT_BUILD_DONE) {
    m_SearchEdit->Enable(true);
    m_FolderFilter->Enable(true);
    m_FileNameFilter->Enable(true);
    m_VariantButton->Enable(false);
  } else if (IsDialogBuildPhase(activity) || activity == ACT_BUILD_SORT_NAMES) {
    m_SearchEdit->Enable(false);
    m_FolderFilter->Enable(false);
    m_FileNameFilter->Enable(false);
    m_VariantButton->Enable(false);
  }
}

void CLumenvale_searchDlg::RefreshSearchResults() {
  CProgramState& state = m_State;
  ClassifyHitFiles(state, state.m_fileNameDB);
  m_ExtensionGrid->SyncWithModel();
  CWindowSearchObserver::CNews news = m_SearchObserver->TakeNews();
  if (news.m_CaptionsChanged) {
    if (!news.m_SearchCaption.empty()) SetSearchCaption(news.m_SearchCaption);
    m_AndStringCaption->ChangeValue(lv::ToWx(news.m_AndCaption));
  }
  if (news.m_FileNameSearch) m_PathEdit->ChangeValue(wxEmptyString);
  // Its change handler searches the empty text.
  if (news.m_ClearSearchBox) m_SearchEdit->SetValue(wxEmptyString);
  if (news.m_HeatMapRefused) OnHeatMapRefused();
  if (news.m_ListingChanged || !m_ListingDisplay->ShowsCurrentListing()) m_ListingDisplay->Update();
  // A longer line number widens the number columns.
  if (DecimalDigits(m_ListingDisplay->LargestLineNo()) > DecimalDigits(m_FittedLineNo)) FitLineListNumbers();
}

// The note stands beside the reader's own state, which goes on changing
// while the note is shown.
std::u16string CLumenvale_searchDlg::PreviewStateText() const {
  const std::u16string readerState = m_State.m_PreviewDoc.GetStateText();
  if (m_PreviewStateNote.empty()) return readerState;
  if (readerState.empty()) return m_PreviewStateNote;
  return m_PreviewStateNote + u" " + readerState;
}
