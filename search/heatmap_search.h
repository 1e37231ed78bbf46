// The heat-map searches: SEARCH_DATE_HEATMAP counts the date records,
// SEARCH_BODY_HEATMAP the body-measurement records that the index build
// stored under the date-context keys, into the cells of a grid whose two
// axes the user chooses. A click on a cell lists that cell's records. The
// search worker (SearchWorkerJob) runs RunHeatMapSearch; the window paints
// CHeatMapGrid and the listing worker follows the hit list with its four
// companions.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct CFoundationState;
struct CIndexerState;
struct CSearchState;
struct CSearchRequest;
class ISearchObserver;

// The cells of a heat map, filled by the search worker while the UI thread
// paints them. Column x is an X-axis index, row y a Y-axis index. Every
// change is made under the grid's one lock, which the painter takes too
// (CReadLock), so a cell is never painted half changed.
class CHeatMapGrid {
 public:
  // Empties every cell's entry list.
  void ClearCells();
  // Empties the rows of every column and their two parallel lists.
  void ClearValues();
  // Appends record number `entry` to cell (x, y); a cell met for the first
  // time adds y to column x's rows (and 0 to both parallel lists).
  void AddEntry(int32_t x, int32_t y, int32_t entry);
  // Copies of the cell's entries and of a column's rows, in arrival order.
  std::vector<int32_t> GetCellEntries(int32_t x, int32_t y) const;
  std::vector<int32_t> GetColumnRows(int32_t x) const;
  // Number of columns that hold at least one row.
  int32_t GetColumnCount() const;
  // The largest number of entries in one cell (GetMaxCellCount).
  int32_t GetMaxCellCount() const;

  // The grid as it stands, held still for as long as this guard lives: the
  // painter reads the rows and the cell counts through it. The references
  // it returns are valid only while it lives.
  class CReadLock {
   public:
    explicit CReadLock(const CHeatMapGrid& grid) : m_Grid(grid), m_Guard(grid.m_Lock) {}
    // Columns that may hold rows (those at or past it hold none).
    int32_t GetColumnLimit() const { return static_cast<int32_t>(m_Grid.m_HitLines.size()); }
    // Column x's rows in arrival order; empty outside the grid.
    const std::vector<int32_t>& GetColumnRows(int32_t x) const;
    // Number of entries of cell (x, y); 0 outside the grid.
    int32_t GetCellCount(int32_t x, int32_t y) const;

   private:
    const CHeatMapGrid& m_Grid;
    std::lock_guard<std::mutex> m_Guard;
  };

  // 0: the next paint first repaints frame and labels.
  std::atomic<int32_t> m_Painted{0};
  // Largest cell count as last published by the search (the colour scale).
  std::atomic<int32_t> m_MaxCount{0};
  // 1: shade cells by entry count.
  std::atomic<int32_t> m_CountMode{0};

 private:
  mutable std::mutex m_Lock;
  std::vector<std::vector<int32_t>> m_HitLines;            // per column its rows
  std::vector<std::vector<int32_t>> m_HitStarts;           // parallel to m_HitLines, 0
  std::vector<std::vector<int32_t>> m_HitEnds;             // parallel to m_HitLines, 0
  std::vector<std::vector<std::vector<int32_t>>> m_Cells;  // per column, per row value its entries
};

// The colour of a heat-map cell of `count` entries, as 0x00BBGGRR: red only,
// count x 255 / maxCount (count itself while no maximum is known), halved
// for the column's current row. A count past a stale maximum stays pure red.
uint32_t HeatCellColor(int64_t count, int64_t maxCount, bool currentRow);

// Record kinds of a date group's first int32 (kind x 1,000,000,000 + value).
inline constexpr int64_t kHeatKindBase = 1000000000;
// Columns of CSearchState::m_HeatColumns: value, file, line, start, length.
inline constexpr int32_t kHeatColumnCount = 5;

// The messages when the index holds no dates and no body measurements at
// all, each naming the index its map needs.
inline constexpr std::u16string_view kNoDateIndexMessage =
    u"日時インデックスが作成されていない為、この機能は使用できません。インデックス作成時に「その他設定」―「日時情報の扱"
    u"い」を有効にしておく必要があります。";
inline constexpr std::u16string_view kNoBodyIndexMessage =
    u"BWHインデックスが作成されていない為、この機能は使用できません。インデックス作成時に「その他設定」―「日付情報、"
    u"BWH情報の扱い」を有効にしておく必要があります。";
// The messages when the index holds no per-word date groups and a search
// string was given.
inline constexpr std::u16string_view kNoDetailedDateIndexMessage =
    u"日時詳細なインデックスが作成されていない為、検索文字列を指定した検索はできません。インデックス作成時に「その他"
    u"設定」―「日時情報の扱い」―「より細かく」を有効にしておく必要があります。";
inline constexpr std::u16string_view kNoDetailedBodyIndexMessage =
    u"BWH詳細なインデックスが作成されていない為、検索文字列を指定した検索はできません。インデックス作成時に「その他設"
    u"定」―「日付情報、BWH情報の扱い」―「より細かく」を有効にしておく必要があります。";
// The message of each refusal for the map of `searchKind`.
std::u16string_view NoHeatMapIndexMessage(int32_t searchKind);
std::u16string_view NoDetailedHeatMapIndexMessage(int32_t searchKind);

// What the heat-map search asks of the window besides ISearchObserver; the
// window's observer implements both.
class IHeatMapObserver {
 public:
  virtual ~IHeatMapObserver() = default;
  // The search box is emptied (a search string the index cannot serve).
  virtual void ClearSearchBox() {}
  // The index holds no dates: the map was refused before any hit was
  // found, and the hit list the window asked to empty stays empty.
  virtual void OnHeatMapRefused() {}
};

// Weekday of a civil date on the proleptic Gregorian calendar: 1 Sunday ...
// 7 Saturday, 0 for a month outside 1 ... 12 or a day below 1. A day past
// the month's end counts on into the next month.
int32_t GetWeekday(int32_t year, int32_t month, int32_t day);
// Index of date YYYYMMDD on date axis `axis` (0 ... 8), or -1 outside. Dates
// are civil dates counted on the proleptic Gregorian calendar, whatever the
// time zone; an index at or past the axis's size is outside.
int32_t DateToAxisIndex(int32_t value, int32_t axis);
// Index of value (without the kind) on axis `axis` of the heat map of search
// kind `searchKind`: DateToAxisIndex for the date heat map, the B/W/H axes
// (0 ... 5) for the body heat map, 0 for any other kind; -1 outside.
int32_t HeatMapCell(int32_t searchKind, int32_t axis, int32_t value);

// The axes of the heat maps, one table for the search and the window: the
// names of the axis choices, and per axis its labels, whose number is the
// axis's size. The search counts a record only at indices below both sizes.
//
// Number of axes of a heat map's search kind; 0 for any other kind.
int32_t GetHeatAxisCount(int32_t searchKind);
// The axis's name in the axis choices ("月（1-12）"); empty outside.
std::u16string_view GetHeatAxisName(int32_t searchKind, int32_t axis);
// Number of labels (columns or rows) of the axis; 0 outside.
int32_t GetHeatAxisSize(int32_t searchKind, int32_t axis);
// The label of index `index` (" 5月", "2015-日", "B 85"); empty at or past
// the axis's size, which ends the axis.
std::u16string GetHeatAxisLabel(int32_t searchKind, int32_t axis, int32_t index);

// The heat-map search of the search worker (both heat-map kinds), on the
// request copied when the job started. Runs under the search worker's lock.
void RunHeatMapSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                      const CSearchRequest& request, ISearchObserver* observer = nullptr);

// Turns the key text into date-context keys ("@" + word + "@") and, for
// the AND scopes AND_SCOPE_SAME_LINE to AND_SCOPE_SAME_FILE, the AND text
// into plain keys; looks every key's postings up into m_KeyFileLists and
// chooses m_ShortestKey, the shortest record list.
// Unless stopped, empties the stored records and the grid. False when the
// search worker's stop flag ended the lookup: the keys are then incomplete
// and the map must not be computed from them.
bool LookupHeatMapKeys(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       const std::u16string& keyText, const std::u16string& andText, int32_t andScope);
