#include "search/hit_listing.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/foundation_state.h"
#include "indexer/doc_text.h"
#include "indexer/indexer_state.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "search/grid_classification.h"
#include "search/hit_file_records.h"
#include "search/hit_line_scan.h"
#include "search/hit_read_ahead.h"
#include "search/keyword_search.h"

namespace {

constexpr std::chrono::milliseconds kListingWorkerPoll{1};
// How often a listing that has caught up with the search looks for new hits:
// the first hits of a search come within milliseconds of its start.
constexpr std::chrono::milliseconds kHitPoll{2};
// The state one listing job carries between its steps.
class CListingJob {
 public:
  CListingJob(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
              IListingObserver* observer)
      : m_Workers(workers),
        m_Index(index),
        m_Search(search),
        m_Results(results),
        m_pObserver(observer),
        m_Records(index.m_fileNameDB) {
    const CSearchRequest request = search.GetRequest();
    m_SearchText = request.m_SearchText;
    m_AndScope = request.m_AndScope;
    m_Kind = search.m_SearchKind.load();
    m_SearchWordMode = search.m_SearchKeyCount.load() == 1;
    m_AndKeyCount = search.m_AndKeyCount.load();
    m_Query.m_SearchText = m_SearchText;
    m_Query.m_WordMode = m_SearchWordMode;
    m_Query.m_pAndFilter = &search.m_AndFilter;
    m_Query.m_AndKeyCount = m_AndKeyCount;
    m_Query.m_AndScope = m_AndScope;
    m_Query.m_pMatcher = &index.m_WildMatcher;
    m_Query.m_CacheFlag = results.m_CacheFlag.load();
    m_Query.m_MaxLines = kListingRowLimit;
    // Each job reads its files as they are now: the reader forgets the text
    // an earlier job left in it, which a load of the same path would give.
    index.m_ListDoc.ForgetPath();
  }

  bool Stopped() const { return m_Workers.m_DisplayCtl.m_Stop.load() != 0; }

  void Start() {
    m_Search.m_AndFilter.m_RegexRunaway.store(0);
    m_Results.Clear();
    m_Search.m_ListedFiles.SetIntCount(0);
    m_Index.m_ListDoc.m_pCancel = &m_Workers.m_DisplayCtl.m_Stop;
    if (m_pObserver) m_pObserver->OnListingReset();
  }

  // Waits while hit w is not there yet and the search goes on. False when the
  // listing ends here (the search is done and every hit was seen, or stop).
  bool WaitForHit(int32_t w) {
    while (!Stopped() && m_Search.m_SearchDone.load() == 0 && m_Search.m_HitFiles.GetIntCount() <= w) {
      m_Search.m_DisplayBusy.store(0);
      std::this_thread::sleep_for(kHitPoll);
    }
    m_Search.m_DisplayBusy.store(1);
    if (Stopped()) return false;
    return m_Search.m_HitFiles.GetIntCount() > w;
  }

  bool CellSelected(int32_t cell) { return cell != 0 && (!m_pObserver || m_pObserver->IsGridCellSelected(cell)); }

  // Per grid cell whether its files are listed; the selection holds still
  // while a listing runs (a click stops the listing before it changes it).
  std::vector<bool> SelectedCells() {
    std::vector<bool> selected(kGridRowCount * kGridColumnCount);
    for (int32_t cell = 0; cell < kGridRowCount * kGridColumnCount; ++cell) selected[cell] = CellSelected(cell);
    return selected;
  }

  // Loads f's text in the form its settings ask for; the loaded verdict.
  int32_t LoadFile(int32_t f, const std::u16string& mappedPath) {
    return LoadHitFile(m_Index.m_ListDoc, m_Index, m_Records, m_Query.m_CacheFlag, f, mappedPath);
  }

  void AppendFile(int32_t f, int32_t cell, const std::u16string& mappedPath) {
    m_Search.m_ListedFiles.AddInt(f);
    if (m_pObserver) m_pObserver->AddGridHit(cell);
    {
      std::lock_guard<std::mutex> lock(m_Results.m_Lock);
      // The window rewrites the file list for a new offset under the lock:
      // read there, every line has the offset of the text it joins.
      m_Results.m_FileListText += FileListLine(mappedPath, m_Results.m_FileViewOffset.load());
      const int32_t files = m_Results.m_ListedFileCount.fetch_add(1) + 1;
      m_Results.m_FileCountText = lv::FormatText(kListingFileCountFormat, files);
    }
    if (m_pObserver) m_pObserver->OnListingChanged();
  }

  // Adds one row; with a `countFormat`, writes the line count text in it.
  // The row count.
  int32_t AddRow(int32_t f, int32_t lineNo, std::u16string info, std::u16string text, std::u16string_view countFormat) {
    int32_t rows;
    {
      std::lock_guard<std::mutex> lock(m_Results.m_Lock);
      m_Results.m_Rows.push_back(CListingRow{f, lineNo, std::move(info), std::move(text)});
      m_Results.m_LargestLineNo = std::max(m_Results.m_LargestLineNo, lineNo);
      rows = m_Results.m_ListedLines.fetch_add(1) + 1;
      if (!countFormat.empty()) m_Results.m_LineCountText = lv::FormatText(countFormat, rows);
    }
    if (m_pObserver) m_pObserver->OnListingChanged();
    return rows;
  }

  // Adds a row for each of one file's lines, in their order, as far as the
  // row limit, under one lock; `before` is the row count before them. The
  // row count after them.
  int32_t AddLineRows(int32_t f, std::vector<CHitLine>& lines, int32_t& before) {
    int32_t rows;
    {
      std::lock_guard<std::mutex> lock(m_Results.m_Lock);
      before = m_Results.m_ListedLines.load();
      const size_t added = std::min(lines.size(), static_cast<size_t>(std::max(kListingRowLimit - before, 0)));
      for (size_t i = 0; i < added; ++i) {
        m_Results.m_LargestLineNo = std::max(m_Results.m_LargestLineNo, lines[i].m_LineNo);
        m_Results.m_Rows.push_back(
            CListingRow{f, lines[i].m_LineNo, std::u16string(kListingKeywordInfo), std::move(lines[i].m_Text)});
      }
      rows = before + static_cast<int32_t>(added);
      m_Results.m_ListedLines.store(rows);
      m_Results.m_LineCountText = lv::FormatText(kListingLineCountFormat, rows);
    }
    if (m_pObserver) m_pObserver->OnListingChanged();
    return rows;
  }

  void Finish(bool heatMap) {
    // A heat-map listing that was stopped before its map became final leaves
    // the status to whoever stopped it; any other listing ends ready, also
    // one that a grid click started over a refused or stopped search.
    if (!heatMap || m_Search.m_HeatMapReady.load() == 1 || !Stopped()) {
      SetActivityUnlessBuilding(m_Workers, ACT_READY);
    }
    if (m_pObserver) m_pObserver->PostBatchNext();
    {
      std::lock_guard<std::mutex> lock(m_Results.m_Lock);
      m_Results.m_FileCountText = lv::FormatText(kListingFileDoneFormat, m_Results.m_ListedFileCount.load());
      m_Results.m_LineCountText = lv::FormatText(kListingLineDoneFormat, m_Results.m_ListedLines.load());
    }
    if (m_pObserver) m_pObserver->OnListingChanged();
  }

  bool PassesAndCondition(CDocText& doc, int32_t line) {
    return TestAndCondition(doc, line, m_Search.m_AndFilter, m_AndKeyCount, m_AndScope, m_Index.m_WildMatcher);
  }

  // An AND expression too complex for the engine fails on every line alike:
  // the listing ends at its first failure and says so.
  bool AndExpressionRanAway() {
    if (m_Search.m_AndFilter.m_RegexRunaway.load() == 0) return false;
    SetActivityUnlessBuilding(m_Workers, ACT_SEARCH_REGEX_RUNAWAY);
    return true;
  }

  // Lists the hit lines of one scanned file; false when the row limit or the
  // AND expression ended the whole listing.
  bool ListLinesOfFile(int32_t f, int32_t cell, const std::u16string& mappedPath, CHitFileLines& lines) {
    if (Stopped()) return true;
    if (!lines.m_Lines.empty()) {
      int32_t before = 0;
      const int32_t rows = AddLineRows(f, lines.m_Lines, before);
      // The file is listed with its first row, unless that row ended the
      // listing.
      if (before + 1 < kListingRowLimit) AppendFile(f, cell, mappedPath);
      if (rows >= kListingRowLimit) {
        lv::PostMessageBox(std::u16string(kListingLimitMessage));
        return false;
      }
    }
    if (!lines.m_AndRanAway || Stopped()) return true;
    m_Search.m_AndFilter.m_RegexRunaway.store(1);
    AndExpressionRanAway();
    return false;
  }

  void RunHitLines() {
    Start();
    CDocText& doc = m_Index.m_ListDoc;
    std::optional<CKeyFinder> finder;
    std::unique_ptr<CHitReadAhead> readAhead;
    if (!m_SearchText.empty()) {
      finder.emplace(m_SearchText, m_SearchWordMode);
      readAhead = std::make_unique<CHitReadAhead>(m_Workers, m_Index, m_Search, m_Query, SelectedCells(),
                                                  CHitReadAhead::ThreadsToStart());
    }
    for (int32_t w = 0;; ++w) {
      m_Search.m_DisplayProgress.store(w);
      m_Search.m_DisplayProgressTotal.store(m_Search.m_HitFiles.GetIntCount());
      if (!WaitForHit(w)) break;
      const int32_t f = m_Search.m_HitFiles.GetInt(w);
      if (m_SearchText.empty()) {
        int32_t cell = 0;
        std::u16string mapped;
        if (!TakeHitFile(w, f, cell, mapped)) continue;
        doc.SetPath(mapped);
        AddRow(f, 0, std::u16string(kListingKeywordInfo), u"-", {});
        AppendFile(f, cell, mapped);
      } else {
        CTakenHit hit = readAhead->Take(w, f, doc, *finder);
        if (!hit.m_HasPath) PostNoPathMessage();
        // A scanned hit lies in a selected cell.
        if (!hit.m_Scanned) continue;
        if (hit.m_Lines.m_Verdict == LOADRESULT_FAILED) {
          AddRow(f, 0, std::u16string(kListingKeywordInfo), std::u16string(kListingOpenErrorText), {});
        } else if (!ListLinesOfFile(f, hit.m_Cell, hit.m_MappedPath, hit.m_Lines)) {
          return;
        }
      }
      if (Stopped()) break;
    }
    Finish(false);
  }

  // The grid cell and the mapped path of hit `w`, file `f`; false when the
  // file is skipped: no path in the file list (said in a box) or a cell
  // that is not selected.
  bool TakeHitFile(int32_t w, int32_t f, int32_t& cell, std::u16string& mapped) {
    std::u16string path;
    m_Index.m_fileNameDB.GetName(f, path);
    if (path.empty()) {
      PostNoPathMessage();
      return false;
    }
    cell = ClassifyHitFilesThrough(m_Search, m_Index.m_fileNameDB, w, f, path);
    if (!CellSelected(cell)) return false;
    mapped = m_Index.m_ListDoc.MapPath(path);
    return true;
  }

  static void PostNoPathMessage() { lv::PostMessageBox(std::u16string(kListingNoPathMessage)); }

  std::u16string ValueText(int32_t value) const {
    if (m_Kind == SEARCH_DATE_HEATMAP) {
      return lv::FormatText(u"%04d/%02d/%02d ", value / 10000, value / 100 % 100, value % 100);
    }
    return lv::FormatText(u"%3d/%3d/%3d ", value / 1000000, value / 1000 % 1000, value % 1000);
  }

  void RunHeatMapHits() {
    Start();
    CDocText& doc = m_Index.m_ListDoc;
    for (int32_t w = 0;; ++w) {
      m_Search.m_SearchProgress.store(w);
      m_Search.m_SearchProgressTotal.store(m_Search.m_HitFiles.GetIntCount());
      if (!WaitForHit(w)) break;
      const int32_t f = m_Search.m_HitFiles.GetInt(w);
      const int32_t value = m_Search.m_HitValue.GetInt(w);
      const int32_t lineIndex = m_Search.m_HitValue2.GetInt(w);
      const int32_t start = m_Search.m_HitValue3.GetInt(w);
      const int32_t length = m_Search.m_HitValue4.GetInt(w);
      int32_t cell = 0;
      std::u16string mapped;
      if (!TakeHitFile(w, f, cell, mapped)) continue;
      const std::u16string info = lv::FormatText(u"%04d/%04d", start, length);
      if (LoadFile(f, mapped) == LOADRESULT_FAILED) {
        // The value's text ends in a blank, which the error text follows.
        AddRow(f, 0, info, ValueText(value) + std::u16string(kListingOpenErrorText), {});
        AppendFile(f, cell, mapped);
        continue;
      }
      if (Stopped()) break;
      // A record whose line is gone (the file changed since indexing) has
      // nothing to show; the records after it still do.
      std::u16string_view line;
      if (!LineAt(doc, lineIndex, line)) continue;
      if (!m_SearchText.empty() && !ContainsKey(m_Index.m_WildMatcher, line, m_SearchText, m_SearchWordMode)) continue;
      if (!PassesAndCondition(doc, lineIndex)) {
        if (AndExpressionRanAway()) return;
        continue;
      }
      const int32_t rows =
          AddRow(f, lineIndex + 1, info, ValueText(value) + std::u16string(line), kListingLineCountFormat);
      if (rows >= kListingRowLimit) {
        lv::PostMessageBox(std::u16string(kListingLimitMessage));
        return;
      }
      AppendFile(f, cell, mapped);
    }
    Finish(true);
  }

  void RunDrillDown() {
    CDocText& doc = m_Index.m_ListDoc;
    // A converter may take minutes: a newer click or search stops the load.
    doc.m_pCancel = &m_Workers.m_DisplayCtl.m_Stop;
    const int32_t f = m_Results.m_DrillDownFile.load();
    std::u16string path;
    m_Index.m_fileNameDB.GetName(f, path);
    const std::u16string mapped = doc.MapPath(path);
    const int32_t verdict = LoadFile(f, mapped);
    // Whatever stopped the drill-down shows rows and a caption of its own:
    // the rows stay those of the listing it replaces.
    if (!m_Results.ClearRowsUnlessStopped(m_Workers.m_DisplayCtl.m_Stop)) return;
    if (verdict == LOADRESULT_FAILED) {
      AddRow(f, 0, std::u16string(kListingKeywordInfo), std::u16string(kListingOpenErrorText),
             kDrillDownLineCountFormat);
      FinishDrillDown();
      return;
    }
    for (int32_t i = 0; !Stopped(); ++i) {
      std::u16string_view line;
      if (!LineAt(doc, i, line)) break;
      if (!m_SearchText.empty() && !ContainsKey(m_Index.m_WildMatcher, line, m_SearchText, m_SearchWordMode)) continue;
      const int32_t rows =
          AddRow(f, i + 1, std::u16string(kListingKeywordInfo), std::u16string(line), kDrillDownLineCountFormat);
      if (rows >= kListingRowLimit) {
        lv::PostMessageBox(std::u16string(kListingLimitMessage));
        return;
      }
    }
    if (!Stopped()) FinishDrillDown();
  }

 private:
  void FinishDrillDown() {
    {
      std::lock_guard<std::mutex> lock(m_Results.m_Lock);
      m_Results.m_LineCountText = lv::FormatText(kListingLineCountFormat, m_Results.m_ListedLines.load());
    }
    if (m_pObserver) m_pObserver->OnListingChanged();
  }

  CFoundationState& m_Workers;
  CIndexerState& m_Index;
  CSearchState& m_Search;
  CListingResults& m_Results;
  IListingObserver* m_pObserver;
  std::u16string m_SearchText;
  int32_t m_AndScope = AND_SCOPE_NONE;
  int32_t m_Kind = SEARCH_KEYWORD;
  bool m_SearchWordMode = false;
  int32_t m_AndKeyCount = 0;
  CHitLineQuery m_Query;
  // The records of the files this job loads itself.
  CHitFileRecords m_Records;
};

}  // namespace

void CListingResults::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Rows.clear();
  m_FileListText.clear();
  m_FileCountText.clear();
  m_LineCountText.clear();
  m_LargestLineNo = 0;
  m_ListedLines.store(0);
  m_ListedFileCount.store(0);
  m_Generation.fetch_add(1);
  m_RowsGeneration.fetch_add(1);
}

bool CListingResults::ClearRowsUnlessStopped(const std::atomic<int32_t>& stop) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (stop.load() != 0) return false;
  m_Rows.clear();
  m_LineCountText.clear();
  m_LargestLineNo = 0;
  m_ListedLines.store(0);
  m_RowsGeneration.fetch_add(1);
  return true;
}

uint32_t CListingResults::CurrentRowsGeneration() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_RowsGeneration.load();
}

std::vector<CListingRow> CListingResults::RowsCopy() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Rows;
}

bool CListingResults::RowAt(int32_t row, CListingRow& out) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (row < 0 || static_cast<size_t>(row) >= m_Rows.size()) return false;
  out = m_Rows[row];
  return true;
}

CListingResults::CSnapshot CListingResults::Snapshot(uint32_t shownGeneration, size_t shownFileListLength) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  CSnapshot snapshot;
  snapshot.m_Generation = m_Generation.load();
  snapshot.m_RowsGeneration = m_RowsGeneration.load();
  snapshot.m_ListedLines = m_ListedLines.load();
  snapshot.m_NewGeneration = snapshot.m_Generation != shownGeneration;
  const size_t from = snapshot.m_NewGeneration ? 0 : std::min(shownFileListLength, m_FileListText.size());
  snapshot.m_FileListTail = m_FileListText.substr(from);
  snapshot.m_FileListLength = m_FileListText.size();
  snapshot.m_FileCountText = m_FileCountText;
  snapshot.m_LineCountText = m_LineCountText;
  snapshot.m_LargestLineNo = m_LargestLineNo;
  return snapshot;
}

std::u16string CListingResults::FileListTextCopy() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_FileListText;
}

std::u16string FileListLine(std::u16string_view mappedPath, int32_t offset) {
  std::u16string line(mappedPath.substr(std::min<size_t>(mappedPath.size(), static_cast<size_t>(std::max(offset, 0)))));
  line += u"\r\n";
  return line;
}

bool TestAndCondition(CDocText& doc, int32_t line, const CFilterPattern& andFilter, int32_t andKeyCount, int32_t scope,
                      const CWildMatcher& matcher) {
  const EAndOutcome outcome = AndConditionOutcome(doc, line, andFilter, andKeyCount, scope, matcher);
  if (outcome == EAndOutcome::RAN_AWAY) andFilter.m_RegexRunaway.store(1);
  return outcome == EAndOutcome::HOLDS;
}

void ListHitLines(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                  IListingObserver* observer) {
  CPriorityLock lock(&workers.m_DisplayCtl.m_Lock);
  CListingJob(workers, index, search, results, observer).RunHitLines();
}

void ListHeatMapHits(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                     IListingObserver* observer) {
  CPriorityLock lock(&workers.m_DisplayCtl.m_Lock);
  CListingJob(workers, index, search, results, observer).RunHeatMapHits();
}

void ListDrillDownLines(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                        IListingObserver* observer) {
  CPriorityLock lock(&workers.m_DisplayCtl.m_Lock);
  CListingJob(workers, index, search, results, observer).RunDrillDown();
}

void RequestDrillDown(CFoundationState& workers, CListingResults& results, int32_t fileNo) {
  results.m_DrillDownFile.store(fileNo);
  workers.m_DisplayCtl.m_JobKind.store(LISTING_JOB_DRILL_DOWN);
  workers.m_DisplayCtl.m_Stop.store(0, std::memory_order_release);
  workers.m_DisplayCtl.Request();
}

void ListingWorkerJob(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                      IListingObserver* observer) {
  if (workers.m_DisplayCtl.m_JobKind.exchange(LISTING_JOB_HITS) == LISTING_JOB_DRILL_DOWN) {
    ListDrillDownLines(workers, index, search, results, observer);
    return;
  }
  const int32_t kind = search.m_SearchKind.load();
  if (kind == SEARCH_DATE_HEATMAP || kind == SEARCH_BODY_HEATMAP) {
    ListHeatMapHits(workers, index, search, results, observer);
  } else {
    ListHitLines(workers, index, search, results, observer);
  }
}

void StartListingWorker(CFoundationState& workers, CIndexerState& index, CSearchState& search, CListingResults& results,
                        IListingObserver* observer) {
  workers.m_DisplayCtl.Start(
      workers.m_TerminateFLG, kListingWorkerPoll, EWorkerPriority::Normal,
      [&workers, &index, &search, &results, observer] { ListingWorkerJob(workers, index, search, results, observer); });
}
