// CVListModel, the list model: it drives one virtual (owner-data) list from up
// to 32 column views (mainwindow/model/column_view.h). It decides which data
// row each list row shows (sort column, direction, filters), filters in steps
// of 10,000 rows so that the UI thread stays responsive, sorts a column on a
// thread of its own and exports the selected rows. The result line list and
// the index state browser each own one; the model reaches its list only
// through IOwnerDataList, so it runs without a window.
//
// Every method runs on the UI thread. The sort thread only sorts its column;
// the end of a sort (sort column, requery, notification) runs on the UI thread
// through IOwnerDataList::QueueOnUiThread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"

class CGrowBuffer;
class CVList;

// What the model needs of its list control.
class IOwnerDataList {
 public:
  virtual ~IOwnerDataList() = default;
  // Sets the list's item count without scrolling; false when the list
  // refuses the count (more rows than it can show).
  virtual bool TrySetItemCount(int32_t count) = 0;
  // Redraws every visible row (the rows behind them changed).
  virtual void Redraw() = 0;
  // The next selected row after `row` (-1: from the top), or -1.
  virtual int32_t GetNextSelected(int32_t row) = 0;
  // Asks a Yes/No question whose default is No; true for Yes.
  virtual bool AskYesNo(std::u16string_view question) = 0;
  // Runs `call` on the UI thread later; callable from any thread.
  virtual void QueueOnUiThread(std::function<void()> call) = 0;
  // Hands the owner its command `command` (the end of a sort), queued.
  virtual void PostCommand(int32_t command) = 0;
};

class CVListModel {
 public:
  static constexpr int32_t kMaxColumns = 32;
  static constexpr int32_t kFilterStepRows = 10000;
  enum EFilterState : int32_t { FILTER_DONE = 0, FILTER_NONE = 1, FILTER_RUNNING = 2 };
  // ExportSelection formats (the clipboard formats they stand for).
  enum EExportFormat : uint32_t {
    EXPORT_TEXT = 13,                 // cell texts of the copied columns, ',' separated, CR LF per row
    EXPORT_DROP_LIST = 15,            // folder '/' name, one 0 unit after each path
    EXPORT_FILE_NUMBERS = 0xFFFFFFE,  // int32 file numbers of the file-number columns
  };

  explicit CVListModel(IOwnerDataList* list = nullptr);
  // Stops a running sort and waits for its thread.
  ~CVListModel();
  CVListModel(const CVListModel&) = delete;
  CVListModel& operator=(const CVListModel&) = delete;

  void SetList(IOwnerDataList* list) { m_pList = list; }

  // --- Columns ---

  // No columns, sort column 0.
  void ResetColumns();
  // Appends a column: it takes the model's abort flag and filter matcher.
  // Ignored beyond kMaxColumns.
  void AdoptColumn(CVList* column);
  int32_t GetColumnCount() const { return m_ColumnCount; }
  // Column `index`; column 0 for an index out of range; null without columns.
  CVList* GetColumn(int32_t index) const;

  // --- Rows and their order ---

  int32_t GetRowCount() const { return m_RowCount; }
  void SetRowCount(int32_t count) { m_RowCount = count < 0 ? 0 : count; }
  int32_t GetDescending() const { return m_Descending; }
  void SetDescending(int32_t descending) { m_Descending = descending; }
  int32_t GetSortColumn() const { return m_SortColumn; }
  void SetSortColumn(int32_t column) { m_SortColumn = column; }
  int32_t GetSortingColumn() const { return m_RunningSort.m_Column; }
  bool IsSortRunning() const { return m_SortRunning != 0; }
  void SetNotifyCommand(int32_t command) { m_NotifyCommand = command; }
  int32_t GetFilterState() const { return m_FilterState; }
  // Rows examined so far by the running filter (positions done).
  int32_t GetFilterProgress() const { return m_FilterPos + m_StepCount; }

  // Sets the list's item count; a refused count is lowered to 80 % until the
  // list takes one. 1, or 0 after a refusal.
  int32_t SetItemCount(int32_t count);
  // Starts over after the rows, the filters or the sort column changed: 1
  // when filtering has started (the owner then runs FilterStep until it
  // returns 0), else SetItemCount of the full row count. Clears the abort
  // flag; a sort still running still ends as StartSort says. While the sort
  // column itself is being sorted, the filter walks column 0's order and the
  // sort column stays.
  int32_t Requery();
  // Examines the next kFilterStepRows sorted positions: 1 while positions
  // remain, 0 when done or when nothing is filtered. A row count that fell
  // since the last step starts the filtering over.
  int32_t FilterStep();
  // The data row that list row `row` shows.
  int32_t MapRow(int32_t row) const;
  // Empties every column's filter text (the owner then calls Requery).
  void ClearFilters();

  // --- Rows arriving one by one (the line list) ---

  // Forgets the order of every column; a running sort of the rows that are
  // gone stops within a row and leaves the list alone when it ends, so that
  // a sort requested for the new rows starts without waiting for a whole
  // sort of the old ones.
  void ClearRows();
  // Row `row` joins every column in its natural position.
  void AddRow(int32_t row);

  // --- Sorting ---

  // A click on the header of display column `column`, sorted with
  // StartSort. The direction flips when the column is the one the list is
  // to end in (that of the latest request still to end, else the sort
  // column); another column keeps the direction.
  void ClickColumn(int32_t column);
  // Sorts column `column` on the sort thread, to be shown in direction
  // `descending` (the current one when not given). A current order of a
  // kind that follows the files on disk is rebuilt only when the user says
  // so, asked here before the thread starts. When the sort ends, the column
  // and the direction become the list's, unless the sort was refused
  // (another column of the program was being sorted) or failed (its order
  // could not be stored): the list then keeps the order it follows. Either
  // way the rows are requeried and the notify command is posted; nothing of
  // this happens when the abort flag was raised or ClearRows came in
  // between. A request while a sort of this model runs waits for it and
  // replaces any request that waited before; the sort that ends then hands
  // over to it instead of changing the list. A waiting request made before
  // a ClearRows is dropped with the rows; one made since runs.
  void StartSort(int32_t column) { StartSort(column, m_Descending); }
  void StartSort(int32_t column, int32_t descending);
  // Raises the abort flag, forgets a waiting request and waits for the sort
  // thread (the owner closes).
  void StopSort();

  // --- Export ---

  // The selected rows in list order in the given format (null for another
  // format), and their number in `count`.
  std::unique_ptr<CGrowBuffer> ExportSelection(uint32_t format, int32_t& count);

  // 1 stops a running sort and keeps it from changing the list; cleared by
  // Requery.
  std::atomic<int32_t> m_Abort{0};
  // The matcher the adopted columns filter with; by default the model's own.
  // An owner that shares another one sets it before adopting columns.
  CWildMatcher* m_pFilterMatcher = &m_OwnFilterMatcher;

 private:
  // A sort request: the column, the direction to show it in, and the
  // ClearRows calls made before it (which rows it is for).
  struct CSortRequest {
    int32_t m_Column = 0;
    int32_t m_Descending = 0;
    uint64_t m_ClearRowsCount = 0;
  };

  // Requery without touching the abort flag.
  int32_t RestartRows();
  bool HasFilter() const;
  bool MatchesAllFilters(int32_t dataRow) const;
  std::vector<int32_t> SelectedDataRows();
  void MakeSelectionText(const std::vector<int32_t>& rows, CGrowBuffer& out) const;
  void MakeDropList(const std::vector<int32_t>& rows, CGrowBuffer& out) const;
  void MakeFileNumbers(const std::vector<int32_t>& rows, CGrowBuffer& out) const;
  // The request for the rows shown now that was made last and has still to
  // end, or null.
  const CSortRequest* LastRequest() const;
  // The end of the sort numbered `serial`, on the UI thread; `sorted` is
  // false when the column's sort was refused or failed.
  void FinishSort(uint64_t serial, bool sorted);

  IOwnerDataList* m_pList = nullptr;
  CVList* m_Columns[kMaxColumns] = {};
  int32_t m_ColumnCount = 0;
  // With filters: the data rows that passed, in the filter column's order.
  std::vector<int32_t> m_RowMap;
  int32_t m_FilterPos = 0;
  int32_t m_FilterState = FILTER_NONE;
  // The row count the last filter step saw.
  int32_t m_FilterRowCount = 0;
  int32_t m_StepCount = 0;
  int32_t m_RowCount = 0;
  int32_t m_SortColumn = 0;
  // The column whose order the running filter walks.
  int32_t m_FilterColumn = 0;
  int32_t m_Descending = 0;
  int32_t m_NotifyCommand = 0;
  int32_t m_SortRunning = 0;
  // The request of the sort that runs (or ran last), and the one waiting
  // for it.
  CSortRequest m_RunningSort;
  std::optional<CSortRequest> m_PendingSort;
  uint64_t m_ClearRowsCount = 0;  // ClearRows calls so far
  uint64_t m_SortSerial = 0;
  std::thread m_SortThread;
  CWildMatcher m_OwnFilterMatcher;
  // Lets a queued sort ending find out whether the model still exists.
  std::shared_ptr<CVListModel*> m_Alive = std::make_shared<CVListModel*>(this);
};
