// The listing worker: it follows the hit list of the search worker, reads
// every hit file that falls into a selected cell of the extension grid
// (its read-ahead threads scan the next files, search/hit_read_ahead.h),
// and publishes the lines that contain the search string and pass the AND
// condition as rows of the line list, in the order of the hit list, and the
// listed files as lines of the file list. Its other job, the drill-down, lists every
// line of one listed file that holds the search string. It writes into
// CListingResults, never into widgets: the window shows those results and
// answers the observer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "search/search_state.h"

struct CFoundationState;
struct CIndexerState;
class CDocText;

// Rows of the line list at which a listing stops with kListingLimitMessage.
inline constexpr int32_t kListingRowLimit = 100000;

inline constexpr std::u16string_view kListingFileCountFormat = u"ファイル数:%d(file)";
inline constexpr std::u16string_view kListingLineCountFormat = u"ライン数 HIT:%d(line) ";
// The drill-down's count while it lists; its end writes kListingLineCountFormat.
inline constexpr std::u16string_view kDrillDownLineCountFormat = u"ライン数 HIT:%d(line)";
inline constexpr std::u16string_view kListingFileDoneFormat = u"ファイル数  HIT:%d(file)";
inline constexpr std::u16string_view kListingLineDoneFormat = u"ライン数  HIT:%d(line)";
inline constexpr std::u16string_view kListingLimitMessage = u"最大検索可能数を越えました。";
inline constexpr std::u16string_view kListingNoPathMessage = u"DwFileNameB　Error";
inline constexpr std::u16string_view kListingOpenErrorText = u"ファイルオープンエラー";
// Second column of a keyword row: seven blanks and a zero.
inline constexpr std::u16string_view kListingKeywordInfo = u"       0";

// Scopes of the AND condition beyond those of search_state.h: the lines
// around the hit line that may hold the AND string.
enum EAndScopeLines : int32_t {
  AND_SCOPE_LINE_AND_NEIGHBOURS = 2,  // line, before, after
  AND_SCOPE_LINE_AND_TWO_AROUND = 3,  // line, before, after, two before, two after
  AND_SCOPE_LINE_AND_BEFORE = 4,      // line, before
  AND_SCOPE_LINE_AND_TWO_BEFORE = 5,  // line, before, two before
  AND_SCOPE_LINE_AND_AFTER = 6,       // line, after
  AND_SCOPE_LINE_AND_TWO_AFTER = 7,   // line, after, two after
};

// Jobs of the listing worker (m_JobKind of m_DisplayCtl). The job takes the
// kind and leaves LISTING_JOB_HITS behind, so a requester that stores no kind
// (the search workers, a click on the extension grid) gets the hit listing.
enum EListingJobKind : int32_t {
  LISTING_JOB_HITS = 0,        // the listing of the current search kind
  LISTING_JOB_DRILL_DOWN = 1,  // every line of m_DrillDownFile that holds the search string
};

// One row of the line list.
struct CListingRow {
  int32_t m_FileNo = 0;
  int32_t m_LineNo = 0;   // 1-based; 0 = the whole file
  std::u16string m_Info;  // second column
  std::u16string m_Text;  // line column
};

// What one listing publishes. The listing worker writes under m_Lock; the
// window reads under it (the line list by row, the file list by text).
// m_ListedLines, m_ListedFileCount and the generations may be read without
// the lock.
struct CListingResults {
  mutable std::mutex m_Lock;
  std::vector<CListingRow> m_Rows;
  // The file list's text: one display path per listed file, each ended by
  // CR LF.
  std::u16string m_FileListText;
  std::u16string m_FileCountText;  // the text above the file list
  std::u16string m_LineCountText;  // the text above the line list
  // The largest line number of the rows, kept as rows are added, so that the
  // window fits its line numbers without reading every row.
  int32_t m_LargestLineNo = 0;
  // Rows of the line list, the count the window shows; -1 until the first
  // listing starts.
  std::atomic<int32_t> m_ListedLines{-1};
  std::atomic<int32_t> m_ListedFileCount{0};
  // Counts the listings started (Clear): a reader that sees it change knows
  // that the rows and the file list began again.
  std::atomic<uint32_t> m_Generation{0};
  // Counts the times the rows began again (Clear and ClearRowsUnlessStopped).
  std::atomic<uint32_t> m_RowsGeneration{0};

  // Inputs the window sets before it requests a listing (the settings
  // m_cacheflg and m_FileViewOffset).
  std::atomic<int32_t> m_CacheFlag{0};
  std::atomic<int32_t> m_FileViewOffset{0};
  // The file number the drill-down lists (RequestDrillDown sets it).
  std::atomic<int32_t> m_DrillDownFile{-1};

  // Empties the rows, the file list and the counters (not the inputs) and
  // starts a new generation.
  void Clear();
  // Empties the rows and the line count only, unless `stop` is raised
  // (decided under the lock); whether it did. The file list, its count and
  // the listed files stay (the drill-down replaces the rows). A window that
  // raises `stop` and then reads CurrentRowsGeneration knows that the job
  // begins no rows after that.
  bool ClearRowsUnlessStopped(const std::atomic<int32_t>& stop);
  // m_RowsGeneration read under the lock.
  uint32_t CurrentRowsGeneration() const;
  std::vector<CListingRow> RowsCopy() const;
  // Row `row`; false when there is no such row.
  bool RowAt(int32_t row, CListingRow& out) const;

  // What a view needs to catch up with the listing, taken under the lock:
  // the counts and texts, and the file list's text from where the view's
  // copy ends (from its start when the view's copy is of another
  // generation).
  struct CSnapshot {
    uint32_t m_Generation = 0;
    uint32_t m_RowsGeneration = 0;
    int32_t m_ListedLines = -1;
    bool m_NewGeneration = false;
    std::u16string m_FileListTail;
    size_t m_FileListLength = 0;
    std::u16string m_FileCountText;
    std::u16string m_LineCountText;
    int32_t m_LargestLineNo = 0;
  };
  CSnapshot Snapshot(uint32_t shownGeneration, size_t shownFileListLength) const;
  std::u16string FileListTextCopy() const;
};

// A file's line in the file list: its display path without its first
// `offset` units (the setting m_FileViewOffset), ended by CR LF.
std::u16string FileListLine(std::u16string_view mappedPath, int32_t offset);

// What the listing asks of and tells the window, on the listing worker's
// thread. Every method has a default, so headless callers may pass null.
class IListingObserver {
 public:
  virtual ~IListingObserver() = default;
  // Whether extension-grid cell `cell` (1 or more) is selected.
  virtual bool IsGridCellSelected(int32_t cell) {
    (void)cell;
    return true;
  }
  // A listed file goes into its grid cell's count.
  virtual void AddGridHit(int32_t cell) { (void)cell; }
  // The line list was emptied (row count 0) at the start of a listing.
  virtual void OnListingReset() {}
  // Rows or files were added, or a count text changed.
  virtual void OnListingChanged() {}
  // The listing completed: the batch search advances (command ID_BATCH_NEXT).
  virtual void PostBatchNext() {}
};

// Whether line `line` (0-based) of the loaded text in `doc` satisfies the AND
// condition of `scope` (EAndScope) with `andFilter`'s text (the line scopes
// AND_SCOPE_SAME_LINE to AND_SCOPE_LINE_AND_TWO_AFTER, tested normalised
// and, when `andKeyCount` is 1, as a whole word) or its compiled expression
// (AND_SCOPE_REGEX, which needs a non-empty match in the hit line). An
// unknown scope fails.
bool TestAndCondition(CDocText& doc, int32_t line, const CFilterPattern& andFilter, int32_t andKeyCount, int32_t scope,
                      const CWildMatcher& matcher);

// The listing for SEARCH_KEYWORD and SEARCH_VARIANT: rows of the hit lines
// of every hit file in a selected grid cell. Holds the listing worker's lock
// for the whole job, and joins its read-ahead threads before it ends.
// Its messages (the row limit, a hit without a path) are queued to the UI
// thread, never waited for. The first failure of the AND expression inside
// the engine (too complex) ends the listing with ACT_SEARCH_REGEX_RUNAWAY.
void ListHitLines(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                  IListingObserver* observer = nullptr);

// The listing for the two heat-map kinds: one row per date or
// body-measurement hit record whose line still holds the search string and
// passes the AND condition. A record whose line is gone (the file changed since indexing)
// is passed over.
void ListHeatMapHits(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                     IListingObserver* observer = nullptr);

// The drill-down: every line of file m_DrillDownFile (loaded as the listing
// loads, cancelled by the stop flag) that holds the search string becomes a
// row, the AND condition and the filters left aside; an empty search string
// is found in every line. Replaces the rows and the line count only. A file
// that cannot be loaded gives one row with kListingOpenErrorText. The
// 100,000th row ends it with kListingLimitMessage, queued to the UI thread.
// Holds the listing worker's lock for the whole job.
void ListDrillDownLines(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                        IListingObserver* observer = nullptr);

// Asks the idle listing worker for the drill-down of file `fileNo`.
void RequestDrillDown(CFoundationState& workers, CListingResults& results, int32_t fileNo);

// The job of the listing worker: the drill-down when its requester asked for
// it, else the listing of the current search kind.
void ListingWorkerJob(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                      IListingObserver* observer = nullptr);

// Starts the listing worker (normal priority: the levels above need
// privileges; polling every 1 ms) with ListingWorkerJob. Every part must outlive it.
void StartListingWorker(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                        IListingObserver* observer = nullptr);
