// The result lists of the main window: the column views set up over every
// freshly opened index, the line list 1089 shown through its list model
// (column sort, the tool tip of the hovered cell, the saved column widths),
// how its items map to the listed rows, and the drill-down into one file of
// the file list 1005, which the listing worker runs as a job of its own.
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "mainwindow/control_ids.h"
#include "mainwindow/index_state_dialog.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/column_setup.h"
#include "platform/ui/wx_text.h"
#include "search/hit_listing.h"
#include "search/keyword_search.h"

using lv::ToWx;

namespace {

// A busy worker is looked at again this soon.
constexpr int kRetryMs = 1;
// What the line count caption shows at a click on the file list: the file's
// lines are being read, or the caret stands below the last path line.
constexpr std::u16string_view kDrillDownLoadingText = u"読み込み中...";
constexpr std::u16string_view kDrillDownNoFileText = u"―";
// The line list's tool tip before the mouse has rested on a row.
constexpr std::u16string_view kLineListFirstTip = u"TEST";
constexpr size_t kLineListTipUnits = 1023;
// A saved column width of 1 keeps the column's own width.
constexpr int32_t kKeepColumnWidth = 1;

// The row and column of the cell under `point` (the list's client
// coordinates, header included), or false. The list's own hit test measures
// from below the header and tells no column.
bool CellAt(const wxListCtrl& list, const wxPoint& point, long& row, long& column) {
  const long top = std::max(list.GetTopItem(), 0L);
  const long end = std::min<long>(list.GetItemCount(), top + list.GetCountPerPage() + 2);
  for (row = top; row < end; ++row) {
    wxRect rect;
    if (!list.GetItemRect(row, rect) || point.y < rect.GetTop() || point.y > rect.GetBottom()) continue;
    for (column = 0; column < list.GetColumnCount(); ++column) {
      if (list.GetSubItemRect(row, column, rect) && rect.Contains(point)) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

void CLumenvale_searchDlg::CreateListControls() {
  m_LineList = new CLineListCtrl(m_Panel, IDC_LINE_LIST);
  m_LineList->SetModel(&m_LineListModel);
  m_LineListModel.SetNotifyCommand(IDC_LINELIST_SORTED);
  m_LineList->SetToolTip(ToWx(kLineListFirstTip));
}

void CLumenvale_searchDlg::BindListEvents() {
  m_LineList->Bind(wxEVT_LIST_COL_CLICK, &CLumenvale_searchDlg::OnLvnColumnclickLineList, this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { DrillDownFile(); }, IDC_STOP_BUTTON);
  m_FileList->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    // Once the control has placed its caret and selection.
    CallAfter([this] { DrillDownFile(); });
  });
  Bind(wxEVT_MENU, &CLumenvale_searchDlg::OnDrillDownRetry, this, IDC_DRILL_DOWN_RETRY);
}

// --- Column views ---

void CLumenvale_searchDlg::InitListColumns() {
  CProgramState& state = m_State;
  StopListSorts();
  // Widths the user set before the index was opened again stay.
  StoreListColumnWidths();
  InitColumnViews(state.m_Column, state.m_fileNameDB, state.m_WordDB, state.m_LineRows, HoldsLockFile());
  AdoptLineListColumns(m_LineListModel, state.m_Column);
  m_LineList->ShowModelColumns();
  const int32_t widths = std::min(m_LineListModel.GetColumnCount(), static_cast<int32_t>(kListWidthCount));
  for (int32_t j = 0; j < widths; ++j) {
    if (state.m_ListWidthYume[j] != kKeepColumnWidth) m_LineList->SetColumnWidth(j, state.m_ListWidthYume[j]);
  }
  m_LineList->FitColumnCaptions();
  m_ListingDisplay->ResetLineList();
  // The first time, the search inputs restored from the settings are searched.
  if (m_RestoredInputsSearched) return;
  m_RestoredInputsSearched = true;
  OnEnChangeSearchString();
}

void CLumenvale_searchDlg::ClearLineList() {
  // The views' stores are about to close: no sort may read them.
  StopListSorts();
  m_State.m_ListingResults.Clear();
  m_ListingDisplay->ResetLineList();
}

void CLumenvale_searchDlg::DeleteListOrders() {
  StopListSorts();
  DeleteColumnOrders(m_State.m_Column);
  m_ListingDisplay->ResetLineList();
}

void CLumenvale_searchDlg::StopListSorts() {
  m_LineListModel.StopSort();
  // The browser's columns are views of the same index.
  if (m_IndexStateDlg) m_IndexStateDlg->m_Model.StopSort();
}

void CLumenvale_searchDlg::StoreListColumnWidths() {
  const int32_t columns = std::min(m_LineListModel.GetColumnCount(), static_cast<int32_t>(kListWidthCount));
  // Columns never shown would store widths the list never had.
  if (m_LineList->GetColumnCount() != m_LineListModel.GetColumnCount()) return;
  for (int32_t j = 0; j < columns; ++j) m_State.m_ListWidthYume[j] = m_LineList->GetColumnWidth(j);
}

// --- The line list ---

int32_t CLumenvale_searchDlg::LineListItemToRow(long item) const {
  if (item < 0 || !m_LineList || item >= m_LineList->GetItemCount()) return -1;
  return m_LineListModel.MapRow(static_cast<int32_t>(item));
}

void CLumenvale_searchDlg::OnLvnColumnclickLineList(wxListEvent& event) {
  CVListModel& model = m_LineListModel;
  const int32_t column = event.GetColumn();
  if (column < 0 || column >= model.GetColumnCount()) return;
  model.SetNotifyCommand(IDC_LINELIST_SORTED);
  model.ClickColumn(column);
}

void CLumenvale_searchDlg::RefreshLineListTip() {
  const wxPoint mouse = m_LineList->ScreenToClient(wxGetMousePosition());
  if (!m_LineList->GetClientRect().Contains(mouse)) return;
  long row = -1;
  long column = -1;
  if (!CellAt(*m_LineList, mouse, row, column)) return;
  const int32_t listed = m_State.m_ListingResults.m_ListedLines.load();
  if (listed == -1 || row >= listed) return;
  std::u16string tip = lv::FromWx(m_LineList->GetItemText(row, column));
  if (tip.size() > kLineListTipUnits) tip.resize(kLineListTipUnits);
  if (tip == m_LineListTip) return;
  m_LineListTip = tip;
  m_LineList->SetToolTip(ToWx(tip));
}

// --- Drill-down ---

void CLumenvale_searchDlg::DrillDownFile() {
  if (IsClosing()) return;
  CProgramState& state = m_State;
  if (state.m_Activity.load() != ACT_READY) SetActivityUnlessBuilding(state, ACT_CANCELLED);
  state.m_SearchCtl.m_Stop.store(1, std::memory_order_release);
  state.m_DisplayCtl.m_Stop.store(1, std::memory_order_release);

  long column = 0;
  long line = 0;
  if (!m_FileList->PositionToXY(m_FileList->GetInsertionPoint(), &column, &line)) return;
  long from = 0;
  long to = 0;
  m_FileList->GetSelection(&from, &to);
  if (from == to) {
    const long start = m_FileList->XYToPosition(0, line);
    if (start >= 0) m_FileList->SetSelection(start, start + m_FileList->GetLineLength(line));
  }
  const int32_t files = m_ListingDisplay->ShownFileCount();
  if (files == 0) return;
  if (line >= files) {
    m_ListingDisplay->ShowOwnLineCount(kDrillDownNoFileText);
    return;
  }
  m_ListingDisplay->ShowOwnLineCount(kDrillDownLoadingText);
  // The file is taken now: the list may change before the workers are idle.
  m_DrillDownFile = state.m_ListedFiles.GetInt(static_cast<int32_t>(line));
  m_DrillDownFileList = m_ListingDisplay->FileListToken();
  if (m_DrillDownPending) return;
  m_DrillDownPending = true;
  RunDrillDown();
}

void CLumenvale_searchDlg::OnDrillDownRetry(wxCommandEvent&) {
  if (!IsClosing() && m_DrillDownPending) RunDrillDown();
}

void CLumenvale_searchDlg::RunDrillDown() {
  CProgramState& state = m_State;
  // A listing begun since the click has replaced the file it meant.
  if (m_ListingDisplay->FileListToken() != m_DrillDownFileList) {
    m_DrillDownPending = false;
    return;
  }
  if (state.m_SearchCtl.m_Request.load(std::memory_order_acquire) != 0 ||
      state.m_DisplayCtl.m_Request.load(std::memory_order_acquire) != 0) {
    // The one retry timer brings the newest click back.
    PostCommandLater(IDC_DRILL_DOWN_RETRY, kRetryMs);
    return;
  }
  m_DrillDownPending = false;
  state.m_ListingResults.m_CacheFlag.store(state.m_cacheflg);
  RequestDrillDown(state, state.m_ListingResults, m_DrillDownFile);
}
