// CVList, the column view: one column of a virtual list over a record store
// of the index (or over the listed rows of the line list). It turns row
// numbers into cell texts, filters rows by a wildcard text and sorts the rows
// by their cell texts. A sorted order is kept in memory and, for the columns
// over the index's stores, in a record store of its own ("%s/CVList%d" inside
// the source store's folder) stamped with the source's time, so that it
// survives restarts and is rebuilt only after the source has changed. The
// list model (mainwindow/model/list_model.h) maps list rows through it; the
// window's column setup (mainwindow/model/column_setup.h) configures them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "storage/record_store.h"

class CGrowBuffer;
class CWildMatcher;
class ILineRows;

// Column kinds: what a column shows for data row n.
enum ECellKind : int32_t {
  KIND_KEY_NUMBER = 1,         // n + 1
  KIND_ROW_NUMBER = 2,         // n + 1
  KIND_KEY_NAME = 3,           // the key (stored in key order)
  KIND_KEY_LENGTH = 4,         // key length in units
  KIND_POSTINGS_SIZE = 5,      // postings in the record
  KIND_INDEXED_FILES = 6,      // postings of indexed files
  KIND_KEY_OCCURRENCES = 7,    // summed counts of indexed files
  KIND_FILE_NUMBER = 8,        // n + 1
  KIND_STATUS = 9,             // status word as text
  KIND_PATH = 10,              // the record itself
  KIND_FOLDER = 11,            // path up to its last '/'
  KIND_NAME = 12,              // path after its last '/'
  KIND_EXTENSION = 13,         // name after its last '.'
  KIND_REGISTERED_TIME = 14,   // stored time
  KIND_SIZE = 15,              // the record itself
  KIND_CLOSENESS_TO_4AM = 16,  // stored time's closeness to 04:00
  KIND_CURRENT_TIME = 17,      // the file's current modification time
  KIND_TIME_DIFFERENCE = 18,   // current time minus the stored time of the second store
  KIND_ACCEPTED_TIME = 19,     // stored time
  KIND_CODE_PAGE1 = 20,        // the record itself
  KIND_CODE_PAGE2 = 21,        // the record itself
  KIND_DIGEST = 22,            // record bytes in hexadecimal when the file's result allows
  KIND_LINE_FILE_NUMBER = 23,  // n + 1 (n = the row's file number)
  KIND_LINE_FILE_NAME = 24,    // as KIND_NAME
  KIND_LINE_NUMBER = 25,       // the record itself
  KIND_LINE_DATE = 26,         // stored time
  KIND_LINE_SIZE = 27,         // the record itself
  KIND_LINE_TEXT = 30,         // the record itself; TABs shown as blanks
};

// Only one column of the whole program is sorted at a time: a sort that
// finds another one running does not sort. Held for a whole sort.
class CColumnSortGuard {
 public:
  CColumnSortGuard();
  ~CColumnSortGuard();
  CColumnSortGuard(const CColumnSortGuard&) = delete;
  CColumnSortGuard& operator=(const CColumnSortGuard&) = delete;
  bool IsHeld() const { return m_Held; }

 private:
  bool m_Held;
};

class CVList {
 public:
  // Where the column's sorted order is kept (the Init storage mode).
  enum EStorageMode : int32_t { ORDER_IN_MEMORY = 0, ORDER_ON_DISK = 1 };
  // Cell alignment (the list column's format).
  enum EAlignment : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1 };
  // Which field of the listed rows a line-row column shows.
  enum ELineField : int32_t { LINE_FIELD_NUMBER = 0, LINE_FIELD_TEXT = 1 };
  // What a sort request has to do (GetSortNeed).
  enum ESortNeed : int32_t {
    SORT_NOTHING = 0,  // no source: nothing to sort
    SORT_KEEP = 1,     // the stored order is current
    SORT_REBUILD = 2,  // the source changed since the order was built
    SORT_ASK = 3,      // current, but its texts follow the files on disk: ask before rebuilding
  };
  static constexpr int32_t kOrderRecordSize = 4;
  static constexpr char16_t kRegenerateQuestion[] = u"インデックスの再生成を行いますか？（生成時刻：%s）";

  CVList();
  // Saves the stored order's header and closes it.
  ~CVList();
  CVList(const CVList&) = delete;
  CVList& operator=(const CVList&) = delete;

  // --- Set-up (UI thread, while no sort of this column runs) ---

  void Init(int32_t kind, std::u16string_view caption, int32_t alignment, int32_t width, int32_t storageMode);
  // Sets the source store and, for a column kept on disk, opens its order
  // store "<source name>/CVList<kind>": read-write when `writable` (created
  // when missing; a damaged one is recreated, it holds nothing that cannot be
  // rebuilt), else read-only, in which case its orders stay in memory. An
  // order store that cannot be opened leaves the orders in memory.
  void OpenSource(CBaseDB* source, bool writable);
  // The source is the listed rows: the line number or the line text of list
  // row n.
  void OpenLineSource(ILineRows* rows, ELineField field);
  // The store read with the same row number for the file's status or
  // registered time.
  void SetStateDB(CBaseDB* second) { m_pSecondDB = second; }
  // List row n shows data row "file number of listed row n".
  void SetRowMap(ILineRows* rows) { m_pRowMap = rows; }

  // --- Cells (any thread) ---

  // The text of data row `dataRow` (no row map); empty for a row the source
  // does not hold.
  void FormatCell(std::u16string& text, int32_t dataRow) const;
  // The text of list row `listRow`, through the row map.
  std::u16string GetCellText(int32_t listRow) const;
  // As GetCellText; the line text shows each TAB as a blank.
  std::u16string GetDisplayText(int32_t listRow) const;
  // True when the filter text is empty or matches the whole cell text
  // ('*' any run, '?' any unit, ASCII letters without case).
  bool MatchFilter(int32_t listRow) const;

  // --- Sorted order ---

  // The list row at sorted position `position`, or -1 when the column has no
  // order there (no source, a row-number kind, a position beyond the order):
  // the caller then uses the position itself.
  int32_t GetSortedRow(int32_t position) const;
  // Rows of the order that GetSortedRow follows (0 when it follows none).
  int32_t GetSortedCount() const;
  // Kinds shown in their natural order, never sorted.
  bool IsRowNumberKind() const;
  // The stamp a current order carries: the source's time.
  int32_t GetSourceTime() const;
  ESortNeed GetSortNeed() const;
  // kRegenerateQuestion with the time the order was built.
  std::u16string MakeRegenerateQuestion() const;
  // Sorts the rows by their cell texts (each cell formatted once; equal
  // cells keep row order) and makes the result the column's order, stamped
  // `stamp`. Does nothing and returns false when another column of the
  // process is being sorted, when the abort flag was raised, or when the
  // rows were cleared meanwhile; false too when the order could not be
  // stored. A stored order's stamp is cleared and synced to disk before its
  // records are rewritten, so that no crash leaves rewritten records under a
  // stamp that calls them current; it is set once they are written and
  // synced. From the clearing on, the rows follow the new order in memory,
  // also after a rewrite that failed or stopped. The abort flag, and the
  // rows being cleared, stop the sort within a row in every phase, a rewrite
  // included, which then stays without a stamp.
  bool SortRows(int32_t stamp);
  // Deletes the order store's files and folder and forgets every order.
  void DeleteOrder();

  // --- Rows arriving one by one (the line list) ---

  // Row `row` joins the order at its own position; an order kept in memory
  // is no longer current.
  void AddIdentityRow(int32_t row);
  // Forgets the order of the rows listed so far; a sort of them stops.
  void ClearRows();

  // --- Fields the owner sets ---

  int32_t m_CopyFlag = 0;  // 1 = the column is part of a text copy
  // The owning model's abort flag (1 stops a sort); null = never aborted.
  const std::atomic<int32_t>* m_pAbort = nullptr;
  // Shared by the columns of one list; held through its lock per match.
  CWildMatcher* m_pFilterMatcher = nullptr;
  std::u16string m_FilterText;  // empty = the column does not filter (UI thread)
  std::u16string m_Caption;
  int32_t m_Format = ALIGN_LEFT;
  int32_t m_Width = 0;
  int32_t m_Kind = 0;
  int32_t m_StorageMode = ORDER_IN_MEMORY;
  CBaseDB* m_pSource = nullptr;
  CBaseDB* m_pSecondDB = nullptr;
  ILineRows* m_pRowMap = nullptr;
  ILineRows* m_pLineSource = nullptr;
  int32_t m_LineField = LINE_FIELD_NUMBER;

 private:
  bool HasSource() const { return m_pSource || m_pLineSource; }
  // The abort flag was raised, or the rows a sort began on were replaced
  // since (their epoch was `rowsEpoch`).
  bool IsStopped(uint64_t rowsEpoch) const {
    return (m_pAbort && m_pAbort->load(std::memory_order_relaxed) != 0) ||
           m_RowsEpoch.load(std::memory_order_acquire) != rowsEpoch;
  }
  int32_t MapListRow(int32_t listRow) const;
  int32_t GetRowCountForSort() const;
  // The source's record of data row `row` into `record`; `isNumber` when it
  // is one int32 shown as a number. False when the row has no record.
  bool ReadSourceRecord(int32_t row, CGrowBuffer& record, bool& isNumber) const;
  int32_t ReadSecondInt(int32_t row) const;
  void FormatPostings(std::u16string& text, CGrowBuffer& record) const;
  void FormatDigest(std::u16string& text, CGrowBuffer& record, int32_t row) const;
  // The rows in sorted order; false when stopped.
  bool ComputeOrder(int32_t count, std::vector<int32_t>& order, uint64_t rowsEpoch) const;
  bool StoreOrder(std::vector<int32_t>& order, int32_t stamp, uint64_t rowsEpoch);
  // Under m_Lock.
  bool IsOrderCurrentLocked(int32_t sourceTime) const;
  void SetOrderStateLocked(int32_t stamp, int32_t count);
  // The stored order's header only.
  void SaveOrderHeaderLocked(int32_t stamp, int32_t count);
  void ForgetOrderLocked();

  // Guards everything below and the order store's header fields.
  mutable std::mutex m_Lock;
  // The order built last in this process (also the fallback while a stored
  // order is not current): the list row at each sorted position.
  std::vector<int32_t> m_Order;
  int32_t m_OrderStamp = 0;     // 0 = no current order
  int32_t m_SortedCount = 0;    // rows in the current order
  int64_t m_OrderTime = 0;      // when the order in memory was built
  bool m_OrderInStore = false;  // the current order's records are in m_OrderDB
  bool m_OrderWritable = false;
  // Changes (under m_Lock) whenever the rows are replaced, so that a sort of
  // the old rows stops and never becomes the order of the new ones. The
  // sort reads it without the lock at every row.
  std::atomic<uint64_t> m_RowsEpoch{0};
  // The stored order; read by the const cell and order lookups.
  mutable CBaseDB m_OrderDB;
};
