#include "mainwindow/model/list_model.h"

#include <utility>

#include "foundation/grow_buffer.h"
#include "mainwindow/model/column_view.h"

namespace {

// Export texts end with five 0 units.
constexpr int kExportEndUnits = 5;

// The decimal number at the start of `text` (digits only), 0 when none.
int64_t ParseDecimal(std::u16string_view text) {
  int64_t value = 0;
  for (const char16_t unit : text) {
    if (unit < u'0' || unit > u'9') break;
    value = value * 10 + (unit - u'0');
    if (value > INT32_MAX) break;
  }
  return value;
}

void EndExport(std::u16string& text) { text.append(kExportEndUnits, u'\0'); }

}  // namespace

CVListModel::CVListModel(IOwnerDataList* list) : m_pList(list) {}

CVListModel::~CVListModel() {
  StopSort();
  m_Alive.reset();
}

// --- Columns ---

void CVListModel::ResetColumns() {
  m_ColumnCount = 0;
  m_SortColumn = 0;
  m_FilterColumn = 0;
  for (CVList*& column : m_Columns) column = nullptr;
}

void CVListModel::AdoptColumn(CVList* column) {
  if (!column || m_ColumnCount >= kMaxColumns) return;
  column->m_pAbort = &m_Abort;
  column->m_pFilterMatcher = m_pFilterMatcher;
  m_Columns[m_ColumnCount++] = column;
}

CVList* CVListModel::GetColumn(int32_t index) const {
  if (index < 0 || index >= m_ColumnCount) index = 0;
  return m_Columns[index];
}

// --- Rows and their order ---

int32_t CVListModel::SetItemCount(int32_t count) {
  if (!m_pList) return 1;
  int32_t result = 1;
  while (!m_pList->TrySetItemCount(count)) {
    result = 0;
    if (count == 0) break;
    count = static_cast<int32_t>(int64_t{count} * 8 / 10);
  }
  return result;
}

bool CVListModel::HasFilter() const {
  for (int32_t i = 0; i < m_ColumnCount; ++i) {
    if (!m_Columns[i]->m_FilterText.empty()) return true;
  }
  return false;
}

bool CVListModel::MatchesAllFilters(int32_t dataRow) const {
  for (int32_t i = 0; i < m_ColumnCount; ++i) {
    if (!m_Columns[i]->MatchFilter(dataRow)) return false;
  }
  return true;
}

int32_t CVListModel::Requery() {
  m_Abort = 0;
  return RestartRows();
}

int32_t CVListModel::RestartRows() {
  m_RowMap.clear();
  m_FilterPos = 0;
  m_StepCount = 0;
  m_FilterRowCount = m_RowCount;
  m_FilterColumn = m_SortColumn;
  if (HasFilter()) {
    // A running sort of the sort column replaces the order that filtering
    // would follow, perhaps between two steps: meanwhile the filter walks
    // column 0. The sort column stays, for the rows follow it whether that
    // sort ends sorted, refused or failed; its end starts the filter over.
    if (m_SortRunning && m_RunningSort.m_Column == m_SortColumn) m_FilterColumn = 0;
    SetItemCount(0);
    m_FilterState = FILTER_RUNNING;
    return 1;
  }
  m_FilterState = FILTER_NONE;
  return SetItemCount(m_RowCount);
}

int32_t CVListModel::FilterStep() {
  if (m_Abort != 0 || m_FilterState == FILTER_NONE) return 0;
  if (m_RowCount < m_FilterRowCount) {
    // Rows went away: the positions examined so far no longer describe them.
    m_RowMap.clear();
    m_FilterPos = 0;
  }
  m_FilterRowCount = m_RowCount;
  const CVList* filterColumn = GetColumn(m_FilterColumn);
  m_StepCount = 0;
  while (m_FilterPos + m_StepCount < m_RowCount && m_StepCount < kFilterStepRows) {
    const int32_t position = m_FilterPos + m_StepCount;
    const int32_t sorted = filterColumn ? filterColumn->GetSortedRow(position) : -1;
    const int32_t dataRow = sorted == -1 ? position : sorted;
    if (MatchesAllFilters(dataRow)) m_RowMap.push_back(dataRow);
    ++m_StepCount;
  }
  m_FilterPos += m_StepCount;
  m_StepCount = 0;
  SetItemCount(static_cast<int32_t>(m_RowMap.size()));
  if (m_FilterPos < m_RowCount) return 1;
  m_FilterState = FILTER_DONE;
  return 0;
}

int32_t CVListModel::MapRow(int32_t row) const {
  if (row < 0 || row > m_RowCount - 1) return 0;
  if (m_FilterState == FILTER_NONE) {
    const CVList* sortColumn = GetColumn(m_SortColumn);
    if (!sortColumn) return row;
    if (m_Descending) {
      const int32_t ordered = sortColumn->IsRowNumberKind() ? m_RowCount : sortColumn->GetSortedCount();
      if (row <= ordered - 1) row = ordered - 1 - row;
    }
    const int32_t sorted = sortColumn->GetSortedRow(row);
    return sorted == -1 ? row : sorted;
  }
  const int32_t count = static_cast<int32_t>(m_RowMap.size());
  const int32_t index = m_Descending ? count - 1 - row : row;
  return index >= 0 && index < count ? m_RowMap[static_cast<size_t>(index)] : 0;
}

void CVListModel::ClearFilters() {
  for (int32_t i = 0; i < m_ColumnCount; ++i) m_Columns[i]->m_FilterText.clear();
}

// --- Rows arriving one by one ---

void CVListModel::ClearRows() {
  ++m_ClearRowsCount;
  for (int32_t i = 0; i < m_ColumnCount; ++i) m_Columns[i]->ClearRows();
}

void CVListModel::AddRow(int32_t row) {
  for (int32_t i = 0; i < m_ColumnCount; ++i) m_Columns[i]->AddIdentityRow(row);
}

// --- Sorting ---

void CVListModel::ClickColumn(int32_t column) {
  // A second click while the first one's sort runs flips what the first
  // asked for.
  int32_t lastColumn = m_SortColumn;
  int32_t lastDescending = m_Descending;
  if (const CSortRequest* last = LastRequest()) {
    lastColumn = last->m_Column;
    lastDescending = last->m_Descending;
  }
  StartSort(column, column != lastColumn ? lastDescending : lastDescending == 0 ? 1 : 0);
}

const CVListModel::CSortRequest* CVListModel::LastRequest() const {
  if (m_PendingSort && m_PendingSort->m_ClearRowsCount == m_ClearRowsCount) return &*m_PendingSort;
  if (m_SortRunning && m_RunningSort.m_ClearRowsCount == m_ClearRowsCount) return &m_RunningSort;
  return nullptr;
}

void CVListModel::StartSort(int32_t column, int32_t descending) {
  if (!m_pList) return;
  const CSortRequest request{column, descending, m_ClearRowsCount};
  if (m_SortRunning) {
    // The user's latest choice is the one the list must end in.
    m_PendingSort = request;
    return;
  }
  // Set before the question, whose box runs the event loop: a click there
  // must wait for this sort.
  m_SortRunning = 1;
  m_RunningSort = request;
  CVList* view = GetColumn(column);
  bool sort = false;
  int32_t stamp = 0;
  if (view) {
    stamp = view->GetSourceTime();
    const CVList::ESortNeed need = view->GetSortNeed();
    sort =
        need == CVList::SORT_REBUILD || (need == CVList::SORT_ASK && m_pList->AskYesNo(view->MakeRegenerateQuestion()));
  }
  const uint64_t serial = ++m_SortSerial;
  IOwnerDataList* list = m_pList;
  std::weak_ptr<CVListModel*> alive = m_Alive;
  m_SortThread = std::thread([view, sort, stamp, serial, list, alive] {
    // A current order that is kept counts as sorted.
    const bool sorted = !sort || view->SortRows(stamp);
    list->QueueOnUiThread([alive, serial, sorted] {
      if (const std::shared_ptr<CVListModel*> model = alive.lock()) (*model)->FinishSort(serial, sorted);
    });
  });
}

void CVListModel::FinishSort(uint64_t serial, bool sorted) {
  // A sort that StopSort already waited for has nothing left to finish.
  if (serial != m_SortSerial || !m_SortThread.joinable()) return;
  m_SortThread.join();
  m_SortRunning = 0;
  const std::optional<CSortRequest> pending = std::exchange(m_PendingSort, std::nullopt);
  // The owner closed.
  if (m_Abort != 0) return;
  if (pending && pending->m_ClearRowsCount == m_ClearRowsCount) {
    // A later request for the rows shown now supersedes this one: the list
    // goes straight to it.
    StartSort(pending->m_Column, pending->m_Descending);
    return;
  }
  // A new listing replaced the rows the sort ordered.
  if (m_RunningSort.m_ClearRowsCount != m_ClearRowsCount) return;
  // Refused or failed, the column has no new order: the list keeps the one
  // it follows.
  if (sorted) {
    m_SortColumn = m_RunningSort.m_Column;
    m_Descending = m_RunningSort.m_Descending;
  }
  m_pList->Redraw();
  RestartRows();
  m_pList->PostCommand(m_NotifyCommand);
}

void CVListModel::StopSort() {
  if (!m_SortThread.joinable()) return;
  m_Abort = 1;
  m_SortThread.join();
  m_SortRunning = 0;
  m_PendingSort.reset();
}

// --- Export ---

std::vector<int32_t> CVListModel::SelectedDataRows() {
  std::vector<int32_t> rows;
  if (!m_pList) return rows;
  for (int32_t row = m_pList->GetNextSelected(-1); row >= 0; row = m_pList->GetNextSelected(row)) {
    rows.push_back(MapRow(row));
  }
  return rows;
}

void CVListModel::MakeSelectionText(const std::vector<int32_t>& rows, CGrowBuffer& out) const {
  std::u16string text;
  for (const int32_t row : rows) {
    int32_t previousKind = 0;
    bool first = true;
    for (int32_t i = 0; i < m_ColumnCount; ++i) {
      const CVList* column = m_Columns[i];
      if (column->m_CopyFlag != 1) continue;
      // A folder and the name right after it form one path.
      if (!first) text += previousKind == KIND_FOLDER && column->m_Kind == KIND_NAME ? u'/' : u',';
      text += column->GetCellText(row);
      previousKind = column->m_Kind;
      first = false;
    }
    text += u"\r\n";
  }
  EndExport(text);
  out.SetCString(text);
}

void CVListModel::MakeDropList(const std::vector<int32_t>& rows, CGrowBuffer& out) const {
  std::u16string text;
  for (const int32_t row : rows) {
    for (int32_t i = 0; i < m_ColumnCount; ++i) {
      const CVList* column = m_Columns[i];
      if (column->m_Kind == KIND_FOLDER) {
        text += column->GetCellText(row);
        text += u'/';
      } else if (column->m_Kind == KIND_NAME) {
        text += column->GetCellText(row);
        text += u'\0';
      }
    }
  }
  EndExport(text);
  out.SetCString(text);
}

void CVListModel::MakeFileNumbers(const std::vector<int32_t>& rows, CGrowBuffer& out) const {
  for (const int32_t row : rows) {
    for (int32_t i = 0; i < m_ColumnCount; ++i) {
      const CVList* column = m_Columns[i];
      // The column shows the file number plus 1.
      if (column->m_Kind == KIND_LINE_FILE_NUMBER) {
        out.AddInt(static_cast<int32_t>(ParseDecimal(column->GetCellText(row)) - 1));
      }
    }
  }
}

std::unique_ptr<CGrowBuffer> CVListModel::ExportSelection(uint32_t format, int32_t& count) {
  count = 0;
  if (format != EXPORT_TEXT && format != EXPORT_DROP_LIST && format != EXPORT_FILE_NUMBERS) return nullptr;
  const std::vector<int32_t> rows = SelectedDataRows();
  count = static_cast<int32_t>(rows.size());
  auto out = std::make_unique<CGrowBuffer>();
  if (format == EXPORT_TEXT) {
    MakeSelectionText(rows, *out);
  } else if (format == EXPORT_DROP_LIST) {
    MakeDropList(rows, *out);
  } else {
    MakeFileNumbers(rows, *out);
  }
  return out;
}
