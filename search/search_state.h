// The search's part of the program state: the request a search works on, the
// filters and their verdict cache, the key parser and the keys' file lists,
// the hit list with its progress, and the variant scanner. The window
// composes it with the other layers' parts (see foundation/foundation_state.h);
// the search and listing workers (search/keyword_search.h) work on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "foundation/wild_matcher.h"
#include "search/filter_pattern.h"
#include "search/grid_classification.h"
#include "search/heatmap_search.h"
#include "search/parallel_scanner.h"
#include "search/variant_search.h"
#include "storage/persist_buffer.h"
#include "storage/word_tree.h"

// Search kinds (m_SearchKind).
enum ESearchKind : int32_t {
  SEARCH_KEYWORD = 0,
  SEARCH_DATE_HEATMAP = 19,
  SEARCH_BODY_HEATMAP = 20,
  SEARCH_VARIANT = 21,
};

// AND scopes: the item index of the AND-scope choice. The scopes from
// AND_SCOPE_SAME_LINE to AND_SCOPE_SAME_FILE make the AND string's keys join
// the search keys; AND_SCOPE_REGEX is a regular expression tested on the hit
// line only.
enum EAndScope : int32_t {
  AND_SCOPE_NONE = 0,
  AND_SCOPE_SAME_LINE = 1,
  AND_SCOPE_SAME_FILE = 8,
  AND_SCOPE_REGEX = 9,
};

// Key steps of the search box (m_KeyStepRequest): the cursor key through the
// index's keys, or with KEYSTEP_HISTORY added through the search history.
enum EKeyStep : int32_t {
  KEYSTEP_UP = 38,
  KEYSTEP_DOWN = 40,
  KEYSTEP_HISTORY = 0x80,
};
// m_KeyStepPos while the search box is not stepping through the keys.
inline constexpr int32_t kKeyStepNone = std::numeric_limits<int32_t>::max();

// Filter texts longer than this are cut when a search starts.
inline constexpr size_t kFilterTextMaxUnits = 4000;
// An empty filter box in include mode stands for this filter.
inline constexpr std::u16string_view kEmptyFilterText = u"*;";

// What one search asks for: the inputs as they stood when the search was
// requested. The window edits its own copy while the user types; a search
// job works on a copy of this one taken when it starts, so no later keystroke
// changes a running search.
struct CSearchRequest {
  int32_t m_SearchKind = SEARCH_KEYWORD;
  std::u16string m_SearchText;
  std::u16string m_AndText;
  int32_t m_AndScope = AND_SCOPE_NONE;
  std::u16string m_DirFilterText = std::u16string(kEmptyFilterText);
  std::u16string m_NameFilterText = std::u16string(kEmptyFilterText);
  int32_t m_FilterDirReverse = FILTER_INCLUDE;   // mode of the folder filter
  int32_t m_FilterNameReverse = FILTER_INCLUDE;  // mode of the file-name filter
  // Pending key step of the search box (EKeyStep); 0 none.
  int32_t m_KeyStepRequest = 0;
  int32_t m_SearchTrigger = 0;
  // Heat-map axes and, for a cell click (trigger 1), the clicked cell.
  int32_t m_HeatAxisX = 0;
  int32_t m_HeatAxisY = 0;
  int32_t m_HeatCellCol = 0;
  int32_t m_HeatCellRow = 0;
};

struct CSearchState {
  CSearchState();
  CSearchState(const CSearchState&) = delete;
  CSearchState& operator=(const CSearchState&) = delete;
  // Stops a running variant scan and joins its threads first.
  ~CSearchState();

  // --- The request ---
  // A copy of the request under m_RequestLock. Workers take one when their
  // job starts and read only that.
  CSearchRequest GetRequest() const;
  // Replaces the request; the window calls it (through PrepareSearchRequest)
  // while both search workers are idle.
  void SetRequest(const CSearchRequest& request);
  // The search text the listing looks for: a key step of the search worker
  // replaces it before the hit list starts.
  void SetRequestSearchText(const std::u16string& text);

  // Kind of the current request; read by the listing and the refresh.
  std::atomic<int32_t> m_SearchKind{SEARCH_KEYWORD};

  // --- Filters, set from the request while both workers are idle ---
  CFilterPattern m_DirFilter;   // folder filter
  CFilterPattern m_NameFilter;  // file-name filter
  CFilterPattern m_AndFilter;   // the AND string and its expression (AND_SCOPE_REGEX)
  // Verdicts of the two path filters per filter key and file number, and the
  // cached file names; reached under the locks of both filters.
  CFilterVerdictCache m_FilterCache;
  // The matcher of the filter tests; used by the search worker only, without
  // a lock.
  CWildMatcher m_WildMatcher2;

  // --- Keys of the last request ---
  // The keys in insertion order (COMPARE_INSERTION).
  CTree m_KeyParser;
  // Per key, its file numbers in the word database's order.
  std::vector<std::vector<int32_t>> m_KeyFileLists;
  std::atomic<int32_t> m_SearchKeyCount{0};  // keys from the search string
  std::atomic<int32_t> m_AndKeyCount{0};     // keys from the AND string
  // The key whose record list the heat-map search walks; -1 none.
  int32_t m_ShortestKey = -1;

  // --- Results ---
  // Hit file numbers in the order found; appended by the search worker while
  // the listing worker and the refresh read it by its current count.
  CGrowBuffer m_HitFiles;
  // Companions of a heat-map hit list: value, line, start and length of each
  // hit record.
  CGrowBuffer m_HitValue;
  CGrowBuffer m_HitValue2;
  CGrowBuffer m_HitValue3;
  CGrowBuffer m_HitValue4;
  // 1 when the hit list is complete. A search job holds it at 0 only from
  // the moment it starts its hit list until it ends, so a listing with no
  // search behind it (none ran yet) finds the empty list complete and ends.
  std::atomic<int32_t> m_SearchDone{1};
  // Cleared at the start of every search job; the heat-map search sets it
  // when every record was examined.
  std::atomic<int32_t> m_HeatMapComplete{0};
  std::atomic<int32_t> m_HeatMapReady{0};
  // The heat map's cells, its accepted records (five int32 each, by record
  // number) and the same records column by column.
  CHeatMapGrid m_HeatMap;
  CGrowBuffer m_HeatRecords;
  CPersistBuffer m_HeatColumns[kHeatColumnCount];
  std::atomic<int64_t> m_SearchProgress{0};
  std::atomic<int64_t> m_SearchProgressTotal{0};

  // --- Listing ---
  CGrowBuffer m_ListedFiles;   // file numbers the listing has shown
  CGrowBuffer m_FileGridCell;  // per file number its extension-grid cell; 0 not yet sorted in
  // The extension grid: its cells, counts and selection.
  CSeparationGrid m_SeparationGrid;
  std::atomic<int64_t> m_DisplayProgress{0};
  std::atomic<int64_t> m_DisplayProgressTotal{0};
  std::atomic<int32_t> m_DisplayBusy{0};  // 0 while the listing waits for hits

  // --- Key steps of the search box ---
  // The key position the last step reached (kKeyStepNone: not stepping) and
  // the progress of the walk (position, key count).
  std::atomic<int32_t> m_KeyStepPos{kKeyStepNone};
  std::atomic<int64_t> m_KeyStepProgress[2] = {};

  // --- Variant search ---
  std::atomic<int32_t> m_ScannerStop{0};
  // The words the variant search found and the pattern of each.
  CVariantResults m_VariantResults;
  // The scanner of the variant search; the keyword search builds a scanner
  // of its own for each file-name pass. Its threads write the found words
  // and read the cancel flag above: it is declared after them so that it
  // goes first, and the destructor stops the scan before anything goes.
  std::unique_ptr<CParallelScanner> m_pScanner;

 private:
  mutable std::mutex m_RequestLock;
  CSearchRequest m_Request;
};
