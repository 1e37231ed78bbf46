/*
 * Implements the column view: a cell's text is formed from the source record according to the
 * view's kind, rows are filtered by a wildcard, and a sorted order is built by formatting every
 * row once and sorting those texts. Set-up (Init, then OpenSource or OpenLineSource) picks the
 * source and opens the order store. SortRows builds the order, and GetSortedRow, GetSortedCount
 * and GetSortNeed read it under m_Lock. An order is current when its stamp is nonzero and equals
 * the source's time. ForgetOrderLocked bumps m_RowsEpoch, so a sort running on replaced rows
 * stops. A process-wide flag lets only one sort run at a time.
 */
#include "mainwindow/model/column_view.h"

#include <algorithm>
#include <ctime>
#include <iterator>

#include "foundation/file64.h"
#include "foundation/grow_buffer.h"
#include "foundation/priority_lock.h"
#include "foundation/wild_matcher.h"
#include "indexer/file_name_db.h"
#include "indexer/folder_walk.h"
#include "mainwindow/model/cell_text.h"
#include "mainwindow/model/line_rows.h"
#include "platform/file_error.h"
#include "platform/format.h"
#include "storage/key_order.h"
#include "storage/little_endian.h"

namespace {

// True while some CColumnSortGuard holds it; exchanged, never waited on.
std::atomic<bool> g_ColumnSortBusy{false};

// The listed rows carry no time of their own: their orders stop being current
// when rows are added or cleared.
constexpr int32_t kLineRowsTime = 1;

// Create together with no-truncate opens a missing order store fresh but keeps an existing one's
// records.
constexpr uint32_t kOrderOpenReadWrite =
    CFile64::modeCreate | CFile64::modeNoTruncate | CFile64::modeReadWrite | CFile64::shareDenyNone;
constexpr uint32_t kOrderOpenReadOnly = CFile64::modeRead | CFile64::shareDenyNone;
// The order is written in position order: one buffered write per block.
constexpr int64_t kOrderWriteBuffer = 1 << 20;

// A first int32 of a postings record at or above this (after truncating
// division) marks a list of date records, which counts as one.
constexpr int32_t kDateListDivisor = 100000000;
// Each posting is a file number followed by an occurrence count, both little-endian int32.
constexpr int32_t kPostingBytes = 8;

// How often the comparisons of a sort look at its abort flag. Formatting and
// writing look at it for every row: a row may stat a file on a slow disk.
constexpr int64_t kAbortPollComparisons = 65536;

// Thrown from inside the comparator, since that is the only way to leave std::sort early; only
// ComputeOrder catches it.
struct CSortAborted {};

// One row's cell text inside the sort's text block.
struct CSortKey {
  // Offset in char16_t units into the shared text block; 64-bit because all rows' texts together
  // can exceed 2^31 units.
  int64_t m_Start;
  int32_t m_Length;
  int32_t m_Row;
};

// Kinds whose texts are numbers or read like them: a shorter text sorts
// first, so that numbers sort by value.
constexpr int32_t kNumericKinds[] = {1, 2, 4, 5, 6, 7, 8, 15, 16, 18, 20, 21, 22, 23, 25, 27, 28};

bool IsNumericKind(int32_t kind) {
  return std::find(std::begin(kNumericKinds), std::end(kNumericKinds), kind) != std::end(kNumericKinds);
}

std::u16string Decimal(int64_t value) { return lv::FormatText(u"%d", value); }

// A view into the record as UTF-16 text; it is valid only while `record` lives unchanged.
std::u16string_view RecordText(CGrowBuffer& record) {
  return std::u16string_view(record.GetCharPtr(0), static_cast<size_t>(record.GetLength()));
}

// u"a/b/c.txt" gives u"a/b"; a path without '/' is returned whole, so it shows as its own folder.
std::u16string_view FolderPart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(0, slash);
}

// u"a/b/c.txt" gives u"c.txt".
std::u16string_view NamePart(std::u16string_view path) {
  const size_t slash = path.rfind(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The dot is searched for only in the name: u"a.b/c" gives an empty text, and u"c.tar.gz" gives
// u"gz".
std::u16string_view ExtensionPart(std::u16string_view path) {
  const std::u16string_view name = NamePart(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

}  // namespace

// --- CColumnSortGuard ---

CColumnSortGuard::CColumnSortGuard() : m_Held(!g_ColumnSortBusy.exchange(true, std::memory_order_acquire)) {}

// Only the guard that set the flag clears it; a guard that found the flag already set leaves it
// for its holder.
CColumnSortGuard::~CColumnSortGuard() {
  if (m_Held) g_ColumnSortBusy.store(false, std::memory_order_release);
}

// --- Set-up ---

CVList::CVList() = default;

CVList::~CVList() = default;

// Stores the attributes only. It must come before OpenSource, which names the order store after
// m_Kind and tests m_StorageMode.
void CVList::Init(int32_t kind, std::u16string_view caption, int32_t alignment, int32_t width, int32_t storageMode) {
  m_Kind = kind;
  m_Caption = caption;
  m_Format = alignment;
  m_Width = width;
  m_StorageMode = storageMode;
}

void CVList::OpenSource(CBaseDB* source, bool writable) {
  std::lock_guard lock(m_Lock);
  m_pSource = source;
  m_pLineSource = nullptr;
  // Drops the previous source's order and bumps the epoch, so a sort still running on the old
  // source cannot store its result.
  ForgetOrderLocked();
  m_OrderInStore = false;
  m_OrderWritable = false;
  // In-memory columns and columns without a store keep their order in m_Order only.
  if (m_StorageMode != ORDER_ON_DISK || !source) return;
  const std::u16string name = lv::FormatText(u"%s/CVList%d", source->m_Header.GetName(), m_Kind);
  const uint32_t flags = writable ? kOrderOpenReadWrite : kOrderOpenReadOnly;
  int result = m_OrderDB.Open(name, flags, CBaseDB::STORAGE_FILES);
  // Only a writable instance recreates a damaged store. A read-only one leaves it closed and keeps
  // its orders in memory.
  if (result == CBaseDB::OPEN_DAMAGED && writable) {
    m_OrderDB.DeleteFiles();
    result = m_OrderDB.Open(name, flags, CBaseDB::STORAGE_FILES);
  }
  if (result != CBaseDB::OPEN_OK) return;
  // Record p is the row at sorted position p, so the records are their own
  // order and the sorted count is the record count.
  m_OrderDB.SetKeyOrder(CBaseDB::SORT_STORED_IN_ORDER, COMPARE_BYTES, kOrderRecordSize);
  m_OrderInStore = true;
  m_OrderWritable = writable;
  // An order sorted in an earlier run counts as current when its stamp still equals the source's
  // time.
  m_OrderStamp = m_OrderDB.m_Header.m_OrderStamp;
  m_SortedCount = m_OrderDB.m_Header.m_SortedCount;
  if (writable) m_OrderDB.GetDataFile().EnableWriteBuffer(kOrderWriteBuffer);
}

// Line-row columns never open an order store; their orders live in m_Order.
void CVList::OpenLineSource(ILineRows* rows, ELineField field) {
  std::lock_guard lock(m_Lock);
  m_pSource = nullptr;
  m_pLineSource = rows;
  m_LineField = field;
  ForgetOrderLocked();
  m_OrderInStore = false;
  m_OrderWritable = false;
}

// --- Cells ---

int32_t CVList::MapListRow(int32_t listRow) const {
  // Without a row map, the list row is the data row. A listed row without a file number maps to
  // -1, which FormatCell shows as empty.
  if (!m_pRowMap) return listRow;
  int32_t fileNo = -1;
  return m_pRowMap->GetFileNo(listRow, fileNo) ? fileNo : -1;
}

// The line number is packed as four little-endian bytes, so FormatCell's int path handles it like
// a stored int32.
bool CVList::ReadSourceRecord(int32_t row, CGrowBuffer& record, bool& isNumber) const {
  isNumber = false;
  if (m_pLineSource) {
    if (m_LineField == LINE_FIELD_NUMBER) {
      int32_t lineNo = 0;
      if (!m_pLineSource->GetLineNo(row, lineNo)) return false;
      uint8_t bytes[4];
      lv::PutInt32LE(bytes, lineNo);
      record.SetBytes(bytes, sizeof bytes);
      isNumber = true;
      return true;
    }
    std::u16string text;
    if (!m_pLineSource->GetLineText(row, text)) return false;
    record.SetCString(text);
    return true;
  }
  // Rows at or past the record count have no record. Negative rows never get here, because
  // FormatCell returns first.
  if (!m_pSource || row >= m_pSource->GetRecordCount()) return false;
  const int32_t length = m_pSource->GetRecord(record, row);
  const int32_t mode = m_pSource->m_Header.m_CompareMode;
  // A 4-byte record counts as a number only in a store compared as bytes or as int32; 4 bytes in a
  // text store stay two text units.
  isNumber = (mode == COMPARE_BYTES || mode == COMPARE_INT32) && length == 4;
  return true;
}

int32_t CVList::ReadSecondInt(int32_t row) const {
  if (!m_pSecondDB) return 0;
  uint8_t bytes[4];
  // Without a second store, or after a short read, this gives 0.
  return m_pSecondDB->ReadRecord(bytes, row, sizeof bytes) == sizeof bytes ? lv::GetInt32LE(bytes) : 0;
}

// Counts only pairs whose file's status result in the second store is FSTAT_INDEXED. Example:
// pairs (3,5) and (7,2) with only file 3 indexed show 1 as indexed files and 5 as occurrences.
void CVList::FormatPostings(std::u16string& text, CGrowBuffer& record) const {
  const int32_t ints = record.GetByteSize() / 4;
  const uint8_t* bytes = record.GetBytePtr(0);
  if (ints > 0 && lv::GetInt32LE(bytes) / kDateListDivisor != 0) {
    text = u"1";
    return;
  }
  int64_t files = 0;
  int64_t occurrences = 0;
  // A trailing partial pair (a size that is not a multiple of 8) is dropped by the division.
  for (int32_t pair = 0; pair < record.GetByteSize() / kPostingBytes; ++pair) {
    const int32_t fileNo = lv::GetInt32LE(bytes + pair * kPostingBytes);
    if ((ReadSecondInt(fileNo) & kStatusResultMask) != FSTAT_INDEXED) continue;
    ++files;
    occurrences += lv::GetInt32LE(bytes + pair * kPostingBytes + 4);
  }
  text = Decimal(m_Kind == KIND_INDEXED_FILES ? files : occurrences);
}

// Each byte becomes two hex digits, 0x0A as "0A". For files whose result is neither indexed nor
// binary each byte becomes "--", so the text keeps the same length.
void CVList::FormatDigest(std::u16string& text, CGrowBuffer& record, int32_t row) const {
  const int32_t result = ReadSecondInt(row) & kStatusResultMask;
  const bool shown = result == FSTAT_INDEXED || result == FSTAT_BINARY;
  for (int32_t i = 0; i < record.GetByteSize(); ++i) {
    text += shown ? lv::FormatText(u"%02X", record.GetByteAt(i)) : std::u16string(u"--");
  }
}

void CVList::FormatCell(std::u16string& text, int32_t dataRow) const {
  text.clear();
  if (dataRow < 0) return;
  switch (m_Kind) {
    case KIND_KEY_NUMBER:
    case KIND_ROW_NUMBER:
    case KIND_FILE_NUMBER:
    case KIND_LINE_FILE_NUMBER:
      // These kinds never read the source; int64 lets row 2147483647 show 2147483648 without
      // overflow.
      text = Decimal(int64_t{dataRow} + 1);
      return;
    default:
      break;
  }
  CGrowBuffer record;
  record.DeleteLock();
  bool isNumber = false;
  if (!ReadSourceRecord(dataRow, record, isNumber)) return;
  const int32_t bytes = record.GetByteSize();
  // Only a 4-byte record gives a value; for other sizes the status and time kinds show nothing.
  const bool isInt = bytes == 4;
  const int32_t value = isInt ? lv::GetInt32LE(record.GetBytePtr(0)) : 0;
  switch (m_Kind) {
    case KIND_KEY_LENGTH:
      // Length in UTF-16 units: a 10-byte key shows 5.
      text = Decimal(bytes / 2);
      break;
    case KIND_POSTINGS_SIZE:
      // A 24-byte record shows 3.
      text = Decimal(bytes / kPostingBytes);
      break;
    case KIND_INDEXED_FILES:
    case KIND_KEY_OCCURRENCES:
      FormatPostings(text, record);
      break;
    case KIND_STATUS:
      if (isInt) text = FormatStatusText(value);
      break;
    case KIND_FOLDER:
      text = FolderPart(RecordText(record));
      break;
    case KIND_NAME:
    case KIND_LINE_FILE_NAME:
      text = NamePart(RecordText(record));
      break;
    case KIND_EXTENSION:
      text = ExtensionPart(RecordText(record));
      break;
    case KIND_REGISTERED_TIME:
    case KIND_ACCEPTED_TIME:
    case KIND_LINE_DATE:
      if (isInt) text = FormatLocalTime(StoredTimeSeconds(value));
      break;
    case KIND_CLOSENESS_TO_4AM:
      if (isInt) text = FormatClosenessTo4am(StoredTimeSeconds(value));
      break;
    case KIND_CURRENT_TIME:
    case KIND_TIME_DIFFERENCE: {
      CPathStat stat;
      // The file is looked up on each format, so these texts change without the source changing;
      // that is why GetSortNeed answers SORT_ASK for them.
      if (!GetPathStat(RecordText(record), &stat)) {
        text = kMissingFileTimeText;
      } else if (m_Kind == KIND_CURRENT_TIME) {
        text = FormatLocalTime(stat.m_ModificationTime);
      } else {
        // For this kind the second store holds the registered time.
        text = FormatTimeDifference(stat.m_ModificationTime - StoredTimeSeconds(ReadSecondInt(dataRow)));
      }
      break;
    }
    case KIND_DIGEST:
      FormatDigest(text, record, dataRow);
      break;
    default:
      // Kinds that show the record itself: an int32 of a number store as decimal, anything else as
      // text.
      if (isNumber) {
        text = Decimal(value);
      } else {
        text = RecordText(record);
      }
      break;
  }
}

std::u16string CVList::GetCellText(int32_t listRow) const {
  std::u16string text;
  FormatCell(text, MapListRow(listRow));
  return text;
}

std::u16string CVList::GetDisplayText(int32_t listRow) const {
  std::u16string text = GetCellText(listRow);
  // Only the display replaces TABs; MatchFilter and sorting still see them.
  if (m_Kind == KIND_LINE_TEXT) std::replace(text.begin(), text.end(), u'\t', u' ');
  return text;
}

bool CVList::MatchFilter(int32_t listRow) const {
  if (m_FilterText.empty() || !m_pFilterMatcher) return true;
  const std::u16string text = GetCellText(listRow);
  // The matcher is shared by the list's columns, so the pattern is set and matched under one lock
  // hold, and no other column's SetPattern can fall between.
  CPriorityLock guard(m_pFilterMatcher->m_pLock.get());
  m_pFilterMatcher->SetPattern(m_FilterText);
  return m_pFilterMatcher->Match(text, CWildMatcher::MATCH_NOCASE);
}

// --- Sorted order ---

bool CVList::IsRowNumberKind() const {
  // Key names are stored in key order, so their natural order already is the sorted order.
  return m_Kind == KIND_KEY_NUMBER || m_Kind == KIND_ROW_NUMBER || m_Kind == KIND_KEY_NAME ||
         m_Kind == KIND_FILE_NUMBER || m_Kind == KIND_LINE_FILE_NUMBER;
}

int32_t CVList::GetSourceTime() const {
  if (m_pSource) return m_pSource->GetTime();
  // Gives 0 when there is no source.
  return m_pLineSource ? kLineRowsTime : 0;
}

// A stamp of 0 never counts as current, even against a source time of 0.
bool CVList::IsOrderCurrentLocked(int32_t sourceTime) const { return m_OrderStamp != 0 && m_OrderStamp == sourceTime; }

int32_t CVList::GetSortedRow(int32_t position) const {
  if (!HasSource() || IsRowNumberKind() || position < 0) return -1;
  const int32_t sourceTime = GetSourceTime();
  std::lock_guard lock(m_Lock);
  // The store is read only for a current stored order. Otherwise m_Order is used, which is also
  // what happens while a rewrite runs under a cleared stamp.
  if (IsOrderCurrentLocked(sourceTime) && m_OrderInStore) {
    uint8_t bytes[kOrderRecordSize];
    // After a short read this gives -1, and the caller uses the position itself.
    if (m_OrderDB.ReadRecord(bytes, position, sizeof bytes) != kOrderRecordSize) return -1;
    return lv::GetInt32LE(bytes);
  }
  return static_cast<size_t>(position) < m_Order.size() ? m_Order[static_cast<size_t>(position)] : -1;
}

int32_t CVList::GetSortedCount() const {
  const int32_t sourceTime = GetSourceTime();
  std::lock_guard lock(m_Lock);
  if (IsOrderCurrentLocked(sourceTime) && m_OrderInStore) return m_SortedCount;
  // GetSortedRow follows the order in memory: a count beyond it (that of a
  // stored order that is no longer current) has no rows behind it.
  return std::min(m_SortedCount, static_cast<int32_t>(m_Order.size()));
}

CVList::ESortNeed CVList::GetSortNeed() const {
  if (!HasSource()) return SORT_NOTHING;
  const int32_t sourceTime = GetSourceTime();
  std::lock_guard lock(m_Lock);
  if (!IsOrderCurrentLocked(sourceTime)) return SORT_REBUILD;
  // Current, but these texts follow the files on disk rather than the stamp.
  if (m_Kind == KIND_CURRENT_TIME || m_Kind == KIND_TIME_DIFFERENCE) return SORT_ASK;
  return SORT_KEEP;
}

std::u16string CVList::MakeRegenerateQuestion() const {
  std::lock_guard lock(m_Lock);
  // A stored order reports the store's time; an in-memory order reports the time StoreOrder
  // recorded.
  const int64_t built = m_OrderInStore ? StoredTimeSeconds(m_OrderDB.GetTime()) : m_OrderTime;
  return lv::FormatText(kRegenerateQuestion, FormatLocalTime(built));
}

int32_t CVList::GetRowCountForSort() const {
  // With a row map, the listed rows are counted rather than the file store's records. Without any
  // source the result is -1, which SortRows treats as failure.
  if (m_pRowMap) return m_pRowMap->GetRowCount();
  if (m_pLineSource) return m_pLineSource->GetRowCount();
  return m_pSource ? m_pSource->GetRecordCount() : -1;
}

bool CVList::ComputeOrder(int32_t count, std::vector<int32_t>& order, uint64_t rowsEpoch) const {
  std::vector<char16_t> texts;
  std::vector<CSortKey> keys;
  keys.reserve(static_cast<size_t>(count));
  std::u16string cell;
  // Each cell is formatted once into one block, so comparisons read memory only and never reach
  // the source again.
  for (int32_t row = 0; row < count; ++row) {
    if (IsStopped(rowsEpoch)) return false;
    FormatCell(cell, MapListRow(row));
    // Differences sort by their magnitude.
    if (m_Kind == KIND_TIME_DIFFERENCE && !cell.empty() && cell[0] == u'-') cell[0] = u' ';
    keys.push_back({static_cast<int64_t>(texts.size()), static_cast<int32_t>(cell.size()), row});
    texts.insert(texts.end(), cell.begin(), cell.end());
  }
  CKeyComparer comparer;
  // Numeric kinds compare length first: "9" sorts before "10".
  comparer.m_Mode = IsNumericKind(m_Kind) ? COMPARE_LENGTH_THEN_TEXT : COMPARE_TEXT_NOCASE;
  int64_t comparisons = 0;
  const auto less = [&](const CSortKey& a, const CSortKey& b) {
    if (++comparisons % kAbortPollComparisons == 0 && IsStopped(rowsEpoch)) throw CSortAborted();
    const int32_t result =
        comparer.Compare(texts.data() + a.m_Start, 2 * a.m_Length, texts.data() + b.m_Start, 2 * b.m_Length);
    // Equal texts fall back to row order, which keeps equal cells in row order even though
    // std::sort is not stable.
    return result != 0 ? result < 0 : a.m_Row < b.m_Row;
  };
  try {
    std::sort(keys.begin(), keys.end(), less);
  } catch (const CSortAborted&) {
    return false;
  }
  order.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].m_Row;
  return true;
}

bool CVList::SortRows(int32_t stamp) {
  // Held to the end of the sort, so no other column sorts meanwhile.
  const CColumnSortGuard guard;
  if (!guard.IsHeld() || !HasSource()) return false;
  // Read once, before the row count, so any clearing from here on stops this sort.
  const uint64_t rowsEpoch = m_RowsEpoch.load(std::memory_order_acquire);
  const int32_t count = GetRowCountForSort();
  if (count < 0) return false;
  if (IsRowNumberKind()) {
    // Shown in natural order: only the count and the stamp are recorded.
    std::lock_guard lock(m_Lock);
    if (IsStopped(rowsEpoch)) return false;
    SetOrderStateLocked(stamp, count);
    return true;
  }
  std::vector<int32_t> order;
  // Checked again, since the rows may be cleared after the last poll inside ComputeOrder.
  if (!ComputeOrder(count, order, rowsEpoch) || IsStopped(rowsEpoch)) return false;
  return StoreOrder(order, stamp, rowsEpoch);
}

bool CVList::StoreOrder(std::vector<int32_t>& order, int32_t stamp, uint64_t rowsEpoch) {
  const int32_t count = static_cast<int32_t>(order.size());
  {
    std::lock_guard lock(m_Lock);
    // The rows were replaced after the sort began, so this order belongs to the old rows and is
    // dropped.
    if (rowsEpoch != m_RowsEpoch) return false;
    m_Order = order;
    m_OrderTime = std::time(nullptr);
    // Without a writable store the order lives only in memory, and SaveOrderHeaderLocked does
    // nothing.
    if (!m_OrderWritable) {
      m_OrderInStore = false;
      SetOrderStateLocked(stamp, count);
      return true;
    }
    // Until every record is rewritten, the header on disk must not call the
    // stored order current; meanwhile readers follow m_Order, which the
    // count describes.
    m_OrderStamp = 0;
    m_SortedCount = count;
    m_OrderDB.m_Header.m_OrderStamp = 0;
    m_OrderDB.m_Header.m_SortedCount = 0;
  }
  // The cleared stamp is on the disk before any record changes: after a
  // power loss the disk may hold any of the records written since, and an
  // old stamp would call them current (rebuilding a current order of the
  // files' times keeps the stamp). Synced outside the lock, which the UI
  // thread takes to draw. A stop leaves the records half rewritten under
  // the cleared stamp: the next request sorts again.
  if (m_OrderDB.Commit() != 0) return false;
  bool written = true;
  try {
    // Truncated first, so that a shorter order leaves no old records past its end.
    m_OrderDB.SetRecordCount(0);
    uint8_t bytes[kOrderRecordSize];
    for (int32_t position = 0; position < count && written; ++position) {
      lv::PutInt32LE(bytes, order[static_cast<size_t>(position)]);
      // Each write polls for a stop; a stop in the middle leaves the store unstamped.
      written = !IsStopped(rowsEpoch) && m_OrderDB.SetRecord(bytes, sizeof bytes, position) == 0;
    }
    written = written && m_OrderDB.Flush() == 0;
  } catch (const lv::CFileError&) {
    written = false;
  }
  std::lock_guard lock(m_Lock);
  // m_OrderInStore is false when DeleteOrder ran during the rewrite; then no stamp is set.
  if (!written || IsStopped(rowsEpoch) || !m_OrderInStore) return false;
  SetOrderStateLocked(stamp, count);
  return true;
}

void CVList::SetOrderStateLocked(int32_t stamp, int32_t count) {
  m_OrderStamp = stamp;
  m_SortedCount = count;
  SaveOrderHeaderLocked(stamp, count);
}

// Read-only instances never write the header into the index.
void CVList::SaveOrderHeaderLocked(int32_t stamp, int32_t count) {
  if (!m_OrderInStore || !m_OrderWritable) return;
  m_OrderDB.m_Header.m_OrderStamp = stamp;
  m_OrderDB.m_Header.m_SortedCount = count;
  m_OrderDB.SaveHeader();
}

// Leaves m_OrderInStore alone; callers that also drop the store clear it themselves.
void CVList::ForgetOrderLocked() {
  m_Order.clear();
  m_OrderStamp = 0;
  m_SortedCount = 0;
  m_RowsEpoch.fetch_add(1, std::memory_order_release);
}

void CVList::DeleteOrder() {
  std::lock_guard lock(m_Lock);
  m_OrderDB.DeleteFiles();
  m_OrderInStore = false;
  m_OrderWritable = false;
  ForgetOrderLocked();
}

// --- Rows arriving one by one ---

void CVList::AddIdentityRow(int32_t row) {
  // Negative rows are ignored.
  if (row < 0) return;
  std::lock_guard lock(m_Lock);
  const size_t position = static_cast<size_t>(row);
  // Positions from `row` on are rebuilt as identity: {4,1,0,3,2} with row 2 becomes {4,1} and then
  // {4,1,2}.
  if (m_Order.size() > position) m_Order.resize(position);
  while (m_Order.size() <= position) m_Order.push_back(static_cast<int32_t>(m_Order.size()));
  // Only an in-memory order loses its stamp here.
  if (m_StorageMode == ORDER_IN_MEMORY) m_OrderStamp = 0;
}

void CVList::ClearRows() {
  std::lock_guard lock(m_Lock);
  // Bumping the epoch stops a sort of these rows at its next poll.
  ForgetOrderLocked();
}
