/*
 * Sorts the current search's hit files into a grid of extension rows and path-pattern columns, and
 * counts the files and listed hits in each cell. Classify picks a cell for a path, and AddFile
 * then advances the total, which also marks how far along the hit list files have been classified.
 * ClassifyHitFiles (time-sliced) and ClassifyHitFilesThrough (on demand) both hold the
 * classification lock and resume from that total, so hits are classified in hit-list order. Each
 * change to what the grid shows bumps the version through Changed.
 */
#include "search/grid_classification.h"

#include <chrono>

#include "indexer/file_name_db.h"
#include "search/hit_file_records.h"
#include "search/search_state.h"
#include "storage/file_part_registry.h"

namespace {

// Paths, patterns and extensions are compared in upper case; only ASCII
// letters have a case here, as in the C locale.
std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& unit : upper) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return upper;
}

// Width of a classification time slice: a ClassifyHitFiles call stops once the slice index of the
// clock changes.
constexpr std::chrono::milliseconds kClassifySlice{50};

// Index of the current 50 ms slice since the epoch: at 1234 ms it is 24, and at 1250 ms it becomes
// 25. A call that starts late in a slice therefore runs for well under 50 ms.
int64_t SliceOfNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(now).count() / kClassifySlice.count();
}

}  // namespace

// SelectAll also bumps the version, so a fresh grid already has version 1.
CSeparationGrid::CSeparationGrid() { SelectAll(); }

void CSeparationGrid::BuildColumns(const std::array<std::u16string, kSeparationRuleCount>& captions,
                                   const std::array<std::u16string, kSeparationRuleCount>& patterns) {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The count restarts at 0 so that the columns set below raise it one by one; columns left over
    // from an earlier build fall outside it.
    m_ColumnCount = 0;
  }
  SetColumn(kGridCaptionColumn, kGridCaptionColumnText, u"");
  SetColumn(kGridAnyPathColumn, kGridAnyText, kGridAnyText);
  // The static_assert in the header makes the arrays as long as the grid is wide. The loop stops
  // at the first empty caption, so no rule after a gap gets a column.
  for (int32_t column = kGridFirstUserColumn; column < kGridColumnCount && !captions[column].empty(); ++column)
    SetColumn(column, captions[column], patterns[column]);
  // With the rows empty, this puts "*" in row 0.
  FindOrAddRow(kGridAnyText);
}

void CSeparationGrid::SetColumn(int32_t column, std::u16string_view caption, std::u16string_view pattern) {
  if (column < 0 || column >= kGridColumnCount) return;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_ColumnCaption[column] = caption;
    m_ColumnPattern[column] = AsciiUpper(pattern);
    // The count follows the last column set, so columns must be set in rising order.
    m_ColumnCount = column + 1;
  }
  Changed();
}

void CSeparationGrid::StartSearch() {
  ResetCounts();
  ResetRows();
  FindOrAddRow(kGridAnyText);
}

void CSeparationGrid::ResetCounts() {
  for (auto& hits : m_Hits) hits.store(0, std::memory_order_relaxed);
  for (auto& files : m_Files) files.store(0, std::memory_order_relaxed);
  // The release store pairs with the acquire load in Total.
  m_Total.store(0, std::memory_order_release);
  Changed();
}

void CSeparationGrid::ResetRows() {
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (std::u16string& extension : m_RowExt) extension.clear();
  }
  Changed();
}

int32_t CSeparationGrid::FindOrAddRow(std::u16string_view extension) {
  // Files without an extension go to row 0 and leave the rows untouched.
  if (extension.empty()) return 0;
  const std::u16string upper = AsciiUpper(extension);
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Rows are only ever emptied all at once, so filled rows stay a prefix from row 0; RowCount
    // relies on this. For example, with "*" and "TXT" in use, "log" becomes "LOG" in row 2.
    for (int32_t row = 0; row < kGridRowCount; ++row) {
      if (m_RowExt[row] == upper) return row;
      if (!m_RowExt[row].empty()) continue;
      m_RowExt[row] = upper;
      Changed();
      return row;
    }
  }
  // All rows hold other extensions; Classify maps this to row 0.
  return kGridRowCount;
}

int32_t CSeparationGrid::Classify(std::u16string_view path) {
  const std::u16string upperPath = AsciiUpper(path);
  int32_t column = kGridAnyPathColumn;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The first matching user column wins, and the scan stops at an empty pattern. With "LOG" in
    // column 2 and "OLD" in column 3, the path "c:\old\log\a.txt" lands in column 2.
    for (int32_t c = kGridFirstUserColumn; c < m_ColumnCount && !m_ColumnPattern[c].empty(); ++c) {
      if (upperPath.find(m_ColumnPattern[c]) != std::u16string::npos) {
        column = c;
        break;
      }
    }
  }
  // FindOrAddRow takes m_Lock itself, and std::mutex is not recursive, so this call must come
  // after the block above has released it.
  const int32_t row = FindOrAddRow(CFilePartRegistry::GetExtension(path));
  // Column is 1 or more, so the cell is never 0.
  return GridCell(row < kGridRowCount ? row : 0, column);
}

void CSeparationGrid::AddFile(int32_t cell) {
  if (!IsCell(cell)) return;
  m_Files[cell].fetch_add(1, std::memory_order_relaxed);
  // The total is also the hit-list position up to which files are classified.
  m_Total.fetch_add(1, std::memory_order_acq_rel);
  Changed();
}

void CSeparationGrid::AddHit(int32_t cell) {
  if (!IsCell(cell)) return;
  m_Hits[cell].fetch_add(1, std::memory_order_relaxed);
  Changed();
}

// This does not bump the version; its callers do.
void CSeparationGrid::SelectNone() {
  for (auto& selected : m_GridCellSelected) selected.store(0, std::memory_order_relaxed);
}

void CSeparationGrid::SelectAll() {
  for (auto& selected : m_GridCellSelected) selected.store(1, std::memory_order_relaxed);
  Changed();
}

void CSeparationGrid::SelectCell(int32_t row, int32_t column) {
  if (row < 0 || row >= kGridRowCount || column < 0 || column >= kGridColumnCount) return;
  SelectNone();
  // A click on column 0 selects the whole row: row 3 gives cells 48 to 63.
  const int32_t first = column == kGridCaptionColumn ? 0 : column;
  const int32_t last = column == kGridCaptionColumn ? kGridColumnCount - 1 : column;
  for (int32_t c = first; c <= last; ++c) {
    m_GridCellSelected[GridCell(row, c)].store(1, std::memory_order_relaxed);
    // The listed counts of the newly selected cells start again from 0.
    m_Hits[GridCell(row, c)].store(0, std::memory_order_relaxed);
  }
  Changed();
}

void CSeparationGrid::SelectColumn(int32_t column) {
  if (column < 0 || column >= kGridColumnCount) return;
  SelectNone();
  for (int32_t row = 0; row < kGridRowCount; ++row) {
    m_GridCellSelected[GridCell(row, column)].store(1, std::memory_order_relaxed);
    m_Hits[GridCell(row, column)].store(0, std::memory_order_relaxed);
  }
  Changed();
}

bool CSeparationGrid::IsSelected(int32_t cell) const {
  return IsCell(cell) && m_GridCellSelected[cell].load(std::memory_order_relaxed) == 1;
}

int32_t CSeparationGrid::ColumnCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_ColumnCount;
}

std::u16string CSeparationGrid::ColumnCaption(int32_t column) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return column >= 0 && column < kGridColumnCount ? m_ColumnCaption[column] : std::u16string();
}

std::u16string CSeparationGrid::ColumnPattern(int32_t column) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return column >= 0 && column < kGridColumnCount ? m_ColumnPattern[column] : std::u16string();
}

int32_t CSeparationGrid::RowCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  int32_t rows = 0;
  while (rows < kGridRowCount && !m_RowExt[rows].empty()) ++rows;
  return rows;
}

std::u16string CSeparationGrid::RowExtension(int32_t row) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return row >= 0 && row < kGridRowCount ? m_RowExt[row] : std::u16string();
}

int32_t CSeparationGrid::Files(int32_t row, int32_t column) const {
  const int32_t cell = GridCell(row, column);
  return IsCell(cell) ? m_Files[cell].load(std::memory_order_relaxed) : 0;
}

int32_t CSeparationGrid::Hits(int32_t row, int32_t column) const {
  const int32_t cell = GridCell(row, column);
  return IsCell(cell) ? m_Hits[cell].load(std::memory_order_relaxed) : 0;
}

namespace {

// Classifies the hit at the grid's total, file `fileNumber` at `path`;
// under the grid's classification lock.
void ClassifyHit(CSearchState& search, int32_t fileNumber, std::u16string_view path) {
  CSeparationGrid& grid = search.m_SeparationGrid;
  const int32_t cell = grid.Classify(path);
  // The cell is recorded before AddFile moves the total on, so a thread that finds a nonzero cell
  // here can return it without the lock.
  search.m_FileGridCell.SetIntZeroFill(fileNumber, cell);
  grid.AddFile(cell);
}

// Classifies the hit at the grid's total, which must lie in the hit list;
// under the grid's classification lock.
void ClassifyNextHit(CSearchState& search, CFileNameDB& fileList, std::u16string& path) {
  // The next unclassified hit is the one at the total.
  const int32_t fileNumber = search.m_HitFiles.GetInt(search.m_SeparationGrid.Total());
  path.clear();
  fileList.GetName(fileNumber, path);
  ClassifyHit(search, fileNumber, path);
}

}  // namespace

int32_t ClassifyHitFiles(CSearchState& search, CFileNameDB& fileList) {
  CSeparationGrid& grid = search.m_SeparationGrid;
  const int64_t slice = SliceOfNow();
  // The hits come in file-number order: their paths are read in blocks.
  CHitFileRecords records(fileList);
  int32_t classified = 0;
  std::u16string path;
  for (;;) {
    // One hit under the lock at a time: a listing thread that needs a cell
    // waits for a hit, never for a whole slice.
    const auto lock = grid.LockClassification();
    // The hit count is read again on each pass, so hits appended during the slice are picked up.
    const int32_t position = grid.Total();
    if (position >= search.m_HitFiles.GetIntCount()) break;
    const int32_t fileNumber = search.m_HitFiles.GetInt(position);
    records.Path(fileNumber, path);
    ClassifyHit(search, fileNumber, path);
    ++classified;
    // The check comes after a file, so each call classifies at least one file when one is waiting.
    if (SliceOfNow() != slice) break;
  }
  return classified;
}

int32_t ClassifyHitFilesThrough(CSearchState& search, CFileNameDB& fileList, int32_t position, int32_t fileNumber,
                                std::u16string_view path) {
  CSeparationGrid& grid = search.m_SeparationGrid;
  const int32_t cell = search.m_FileGridCell.GetInt(fileNumber);
  // Already classified: returns without taking the classification lock.
  if (cell != 0) return cell;
  const auto lock = grid.LockClassification();
  const int32_t hits = search.m_HitFiles.GetIntCount();
  std::u16string before;
  while (grid.Total() < position && grid.Total() < hits) ClassifyNextHit(search, fileList, before);
  // When another thread has already moved past this position, the file is classified already and
  // its stored cell is returned below.
  if (grid.Total() == position && position < hits) ClassifyHit(search, fileNumber, path);
  return search.m_FileGridCell.GetInt(fileNumber);
}

void RestartClassification(CSearchState& search) {
  CSeparationGrid& grid = search.m_SeparationGrid;
  const auto lock = grid.LockClassification();
  // Runs under the classification lock so that no classification interleaves. The per-file cells
  // are dropped and the total returns to 0, so the next ClassifyHitFiles starts again from the
  // first hit.
  search.m_FileGridCell.SetIntCount(0);
  grid.StartSearch();
  grid.SelectAll();
}
