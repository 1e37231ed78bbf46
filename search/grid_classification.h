// The extension grid's model: the hit files of the current search broken
// down by file extension (rows) and by path pattern (columns), with per cell
// the number of hit files classified into it, the number of those whose hit
// lines were listed, and whether the listing lists the cell. The refresh
// classifies newly found hit files a time slice at a time (ClassifyHitFiles);
// the listing worker reads the selection and counts listed files (AddHit);
// the window's grid view shows it. No widgets here.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/settings.h"

class CFileNameDB;
struct CSearchState;

inline constexpr int32_t kGridColumnCount = 16;
inline constexpr int32_t kGridRowCount = 80;
// Column 0 holds the row captions (the extensions) and takes no file; column
// 1 takes every path that no user column (2 to 15) takes.
inline constexpr int32_t kGridCaptionColumn = 0;
inline constexpr int32_t kGridAnyPathColumn = 1;
inline constexpr int32_t kGridFirstUserColumn = 2;
inline constexpr std::u16string_view kGridCaptionColumnText = u" 設定";
// Caption and pattern of column 1, and the extension of row 0, which takes
// files without an extension and every extension beyond the 80 rows.
inline constexpr std::u16string_view kGridAnyText = u"*";

static_assert(kSeparationRuleCount == static_cast<size_t>(kGridColumnCount));

// A cell is numbered column + row × 16. Classification never yields column
// 0, so cell 0 stands for a file not classified yet.
constexpr int32_t GridCell(int32_t row, int32_t column) { return column + row * kGridColumnCount; }
constexpr int32_t GridCellRow(int32_t cell) { return cell / kGridColumnCount; }
constexpr int32_t GridCellColumn(int32_t cell) { return cell % kGridColumnCount; }

class CSeparationGrid {
 public:
  // Every cell selected, no columns, no rows.
  CSeparationGrid();
  CSeparationGrid(const CSeparationGrid&) = delete;
  CSeparationGrid& operator=(const CSeparationGrid&) = delete;

  // The columns from the rule settings: " 設定", "*", then user column i
  // (2 to 15) with caption captions[i] and pattern patterns[i] for as long as
  // the captions are not empty; then row 0 "*" is added when missing.
  void BuildColumns(const std::array<std::u16string, kSeparationRuleCount>& captions,
                    const std::array<std::u16string, kSeparationRuleCount>& patterns);
  // Sets a column; the pattern is kept in upper case. Columns are built in
  // order: the column count becomes column + 1.
  void SetColumn(int32_t column, std::u16string_view caption, std::u16string_view pattern);

  // What a new search does to the grid: the counts and the rows emptied, and
  // row 0 "*" added again.
  void StartSearch();
  void ResetCounts();
  void ResetRows();

  // The row of an extension (compared without case), added in the first
  // empty row when missing; 0 for an empty extension; kGridRowCount when all
  // 80 rows hold other extensions.
  int32_t FindOrAddRow(std::u16string_view extension);
  // The cell of a path: the first user column whose pattern occurs in the
  // upper-cased path (column 1 when none does), and the row of the
  // extension of the path's last element (for a part of a large file, that
  // of the large file); row 0 without an extension or without a free row.
  int32_t Classify(std::u16string_view path);
  // A hit file classified into `cell`.
  void AddFile(int32_t cell);
  // A classified file whose hit lines were listed.
  void AddHit(int32_t cell);

  // A click on a cell selects only that cell, a click on a row's caption
  // (column 0) the whole row, a click on a column header that column in
  // every row; the listed counts of the selected cells start again from 0.
  void SelectCell(int32_t row, int32_t column);
  void SelectColumn(int32_t column);
  // Every search starts with every cell selected.
  void SelectAll();
  bool IsSelected(int32_t cell) const;
  bool IsSelected(int32_t row, int32_t column) const { return IsSelected(GridCell(row, column)); }

  int32_t ColumnCount() const;
  std::u16string ColumnCaption(int32_t column) const;
  std::u16string ColumnPattern(int32_t column) const;
  // Rows in use, from row 0 on.
  int32_t RowCount() const;
  std::u16string RowExtension(int32_t row) const;
  int32_t Files(int32_t row, int32_t column) const;
  int32_t Hits(int32_t row, int32_t column) const;
  // Hit files classified so far: the position in the hit list up to which
  // files have been classified.
  int32_t Total() const { return m_Total.load(std::memory_order_acquire); }
  // Changes whenever anything the grid shows changes, so that a view
  // redraws only then.
  uint32_t Version() const { return m_Version.load(std::memory_order_acquire); }
  // Held while hit files are classified: the refresh and the listing
  // threads classify each hit once, in the order of the hit list, whoever
  // comes first.
  std::unique_lock<std::mutex> LockClassification() { return std::unique_lock<std::mutex>(m_ClassifyLock); }

 private:
  void Changed() { m_Version.fetch_add(1, std::memory_order_acq_rel); }
  static bool IsCell(int32_t cell) { return cell >= 0 && cell < kGridRowCount * kGridColumnCount; }
  void SelectNone();

  // Columns and rows belong to the UI thread; the lock keeps a reader of
  // another thread from seeing a row half written.
  mutable std::mutex m_Lock;
  std::array<std::u16string, kGridColumnCount> m_ColumnCaption;
  std::array<std::u16string, kGridColumnCount> m_ColumnPattern;
  int32_t m_ColumnCount = 0;
  std::array<std::u16string, kGridRowCount> m_RowExt;
  // Counters and selection per cell: the refresh, the listing worker and
  // the click handlers update them from their own threads.
  std::array<std::atomic<int32_t>, kGridRowCount * kGridColumnCount> m_Hits{};
  std::array<std::atomic<int32_t>, kGridRowCount * kGridColumnCount> m_Files{};
  std::array<std::atomic<int32_t>, kGridRowCount * kGridColumnCount> m_GridCellSelected{};
  std::atomic<int32_t> m_Total{0};
  std::atomic<uint32_t> m_Version{0};
  std::mutex m_ClassifyLock;
};

// Classifies the hit files of `search` from the grid's total on: reads each
// file's path from `fileList`, stores its cell in m_FileGridCell and counts
// it, until every hit is classified or the system clock passes into the
// next 50 ms slice (at least one file when one is waiting, so a caller on
// every refresh tick keeps the window responsive while thousands of hits
// arrive). Returns the number of files classified.
int32_t ClassifyHitFiles(CSearchState& search, CFileNameDB& fileList);
// Sorts the hit files into the grid again from the first, as after a new
// search but with the hit list as it is (the columns changed): every cell's
// counts emptied, the rows emptied but row 0, every file not classified yet
// and every cell selected. The refresh then classifies the hits anew and a
// listing lists them. The listing threads must be idle.
void RestartClassification(CSearchState& search);
// The cell of hit `position` (file `fileNumber`, whose path the caller read
// from `fileList`), classifying the hits before it and it first, as the
// refresh would, when it has none yet: a listing thread that needs a cell
// does not wait for the next refresh tick. 0 when the hit list has no such
// position.
int32_t ClassifyHitFilesThrough(CSearchState& search, CFileNameDB& fileList, int32_t position, int32_t fileNumber,
                                std::u16string_view path);
