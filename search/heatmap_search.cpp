#include "search/heatmap_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/foundation_state.h"
#include "foundation/wild_matcher.h"
#include "indexer/date_tokens.h"
#include "indexer/file_name_db.h"
#include "indexer/indexer_state.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "search/keyword_search.h"
#include "search/search_state.h"

// --- CHeatMapGrid ---

void CHeatMapGrid::ClearCells() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Cells.clear();
}

void CHeatMapGrid::ClearValues() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_HitLines.clear();
  m_HitStarts.clear();
  m_HitEnds.clear();
}

void CHeatMapGrid::AddEntry(int32_t x, int32_t y, int32_t entry) {
  if (x < 0 || y < 0) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Cells.size() <= static_cast<size_t>(x)) m_Cells.resize(x + 1);
  if (m_HitLines.size() <= static_cast<size_t>(x)) {
    m_HitLines.resize(x + 1);
    m_HitStarts.resize(x + 1);
    m_HitEnds.resize(x + 1);
  }
  std::vector<std::vector<int32_t>>& column = m_Cells[x];
  if (column.size() <= static_cast<size_t>(y)) column.resize(y + 1);
  if (column[y].empty()) {
    m_HitLines[x].push_back(y);
    m_HitStarts[x].push_back(0);
    m_HitEnds[x].push_back(0);
  }
  column[y].push_back(entry);
}

std::vector<int32_t> CHeatMapGrid::GetCellEntries(int32_t x, int32_t y) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (x < 0 || y < 0 || static_cast<size_t>(x) >= m_Cells.size() || static_cast<size_t>(y) >= m_Cells[x].size())
    return {};
  return m_Cells[x][y];
}

std::vector<int32_t> CHeatMapGrid::GetColumnRows(int32_t x) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (x < 0 || static_cast<size_t>(x) >= m_HitLines.size()) return {};
  return m_HitLines[x];
}

int32_t CHeatMapGrid::GetColumnCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<int32_t>(std::count_if(m_HitLines.begin(), m_HitLines.end(),
                                            [](const std::vector<int32_t>& rows) { return !rows.empty(); }));
}

int32_t CHeatMapGrid::GetMaxCellCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  size_t largest = 0;
  for (const std::vector<std::vector<int32_t>>& column : m_Cells)
    for (const std::vector<int32_t>& cell : column) largest = std::max(largest, cell.size());
  return static_cast<int32_t>(largest);
}

// --- Axes ---

namespace {

constexpr int32_t kOutside = -1;
constexpr int32_t kSecondsPerDay = 86400;
// Local-time axes (weekdays, day counts) cover these years only.
constexpr int32_t kFirstLocalTimeYear = 1971;
constexpr int32_t kLastLocalTimeYear = 2999;

// Local midnight of the date, or -1 when it has no local-time form.
std::time_t LocalMidnight(int32_t year, int32_t month, int32_t day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}

// Whole days between two local midnights. A day across a daylight-saving
// change is 23 or 25 hours long, so the difference is rounded, not cut.
int32_t DaysBetween(std::time_t from, std::time_t to) {
  return static_cast<int32_t>(std::lround(std::difftime(to, from) / kSecondsPerDay));
}

bool InRange(int32_t value, int32_t first, int32_t last) { return value >= first && value <= last; }

int32_t OrOutside(int32_t index) { return index < 0 ? kOutside : index; }

int32_t BodyAxisIndex(int32_t value, int32_t axis) {
  if (value < 0) return kOutside;
  const int32_t bust = value / 1000000;
  const int32_t waist = value / 1000 % 1000;
  const int32_t hip = value % 1000;
  switch (axis) {
    case 0:
      return OrOutside(bust - 50);
    case 1:
      return OrOutside(waist - 30);
    case 2:
      return OrOutside(hip - 50);
    case 3:
      return bust;
    case 4:
      return waist;
    case 5:
      return hip;
    default:
      return kOutside;
  }
}

}  // namespace

int32_t GetWeekday(std::time_t time) {
  std::tm fields{};
  if (localtime_r(&time, &fields) == nullptr) return 0;
  return fields.tm_wday + 1;
}

int32_t DateToAxisIndex(int32_t value, int32_t axis) {
  if (value < 0) return kOutside;
  const int32_t year = value / 10000;
  const int32_t month = value / 100 % 100;
  const int32_t day = value % 100;
  const bool localTimeAxis = axis == 0 || axis == 3 || axis == 7 || axis == 8;
  if (localTimeAxis && !InRange(year, kFirstLocalTimeYear, kLastLocalTimeYear)) return kOutside;
  std::time_t time = -1;
  std::time_t newYear = -1;
  int32_t weekday = 0;
  if (localTimeAxis) {
    time = LocalMidnight(year, month, day);
    newYear = LocalMidnight(year, 1, 1);
    if (time == -1 || newYear == -1) return kOutside;
    weekday = GetWeekday(time);
    if (weekday == 0) return kOutside;
  }
  switch (axis) {
    case 0:
      return weekday - 1;
    case 1:
      return OrOutside(month - 1);
    case 2:
      return OrOutside(day - 1);
    case 3:
      return OrOutside(DaysBetween(newYear, time));
    case 4:
      return InRange(year, 2000, 2030) ? year - 2000 : kOutside;
    case 5:
      return InRange(year, 1940, 2030) ? year - 1940 : kOutside;
    case 6:
      return year;
    case 7:
      return InRange(year, 2015, 2025) ? (year - 2015) * 7 + weekday - 1 : kOutside;
    case 8: {
      const int32_t newYearWeekday = GetWeekday(newYear);
      if (newYearWeekday == 0) return kOutside;
      return OrOutside((DaysBetween(newYear, time) + newYearWeekday - 1) / 7);
    }
    default:
      return kOutside;
  }
}

int32_t HeatMapCell(int32_t searchKind, int32_t axis, int32_t value) {
  if (searchKind == SEARCH_DATE_HEATMAP) return DateToAxisIndex(value, axis);
  if (searchKind == SEARCH_BODY_HEATMAP) return BodyAxisIndex(value, axis);
  return 0;
}

// --- The search ---

namespace {

// The search's activity codes never replace a build's.
void SetSearchActivity(CFoundationState& workers, int32_t activity) {
  int32_t current = workers.m_Activity.load();
  while (current < ACT_SEARCH_BUILD_RUNNING && !workers.m_Activity.compare_exchange_weak(current, activity)) {
  }
}

bool IsStopped(const CFoundationState& workers) { return workers.m_SearchCtl.m_Stop.load() != 0; }

bool IsRecordList(const std::vector<int32_t>& list) { return !list.empty() && list[0] >= kHeatKindBase; }

int32_t FileOf(int32_t value) { return static_cast<int32_t>(value % kHeatKindBase); }

// Whether a key's posting list holds the record starting at `record`.
bool ListHoldsRecord(const std::vector<int32_t>& list, const int32_t* record) {
  if (IsRecordList(list)) {
    for (size_t i = 0; i + kDateGroupInts <= list.size(); i += kDateGroupInts)
      if (std::equal(record, record + kDateGroupInts, list.begin() + i)) return true;
    return false;
  }
  const int32_t file = FileOf(record[DATEGROUP_FILE]);
  for (size_t i = 0; i < list.size(); i += 2)
    if (FileOf(list[i]) == file) return true;
  return false;
}

bool EveryKeyHolds(const CSearchState& search, size_t walked, const int32_t* record) {
  for (size_t k = 0; k < search.m_KeyFileLists.size(); ++k) {
    if (k == walked) continue;
    if (!ListHoldsRecord(search.m_KeyFileLists[k], record)) return false;
  }
  return true;
}

// The listing shows the value as a date or as three measurements: the
// companion holds it without the kind.
void AppendHit(CSearchState& search, const int32_t* record) {
  search.m_HitFiles.AddInt(record[DATEGROUP_FILE]);
  search.m_HitValue.AddInt(static_cast<int32_t>(record[DATEGROUP_KIND_VALUE] % kHeatKindBase));
  search.m_HitValue2.AddInt(record[DATEGROUP_LINE]);
  search.m_HitValue3.AddInt(record[DATEGROUP_START]);
  search.m_HitValue4.AddInt(record[DATEGROUP_LENGTH]);
}

void ClearHitList(CSearchState& search) {
  search.m_HitFiles.SetIntCount(0);
  search.m_HitValue.SetIntCount(0);
  search.m_HitValue2.SetIntCount(0);
  search.m_HitValue3.SetIntCount(0);
  search.m_HitValue4.SetIntCount(0);
}

// Record number n is written in place, so a record that fell outside the map
// is overwritten by the next one and record numbers stay those of the cells.
void StoreRecord(CSearchState& search, int32_t n, const int32_t* record) {
  for (int32_t i = 0; i < kDateGroupInts; ++i) {
    search.m_HeatRecords.SetInt(n * kDateGroupInts + i, record[i]);
    search.m_HeatColumns[i].m_Data.SetInt(n, record[i]);
    search.m_HeatColumns[i].m_Dirty = 1;
  }
}

// Value without the kind, as a signed 32-bit number. The build saturates a
// measurement too large for an int32 at INT32_MAX; such a record lies outside
// every axis.
int32_t HeatValueOf(int32_t stored) {
  if (stored == std::numeric_limits<int32_t>::max()) return kOutside;
  return static_cast<int32_t>(stored % kHeatKindBase);
}

// Lists the records of the clicked cell of a ready map.
void ListClickedCell(CSearchState& search, const CSearchRequest& request) {
  for (const int32_t n : search.m_HeatMap.GetCellEntries(request.m_HeatCellCol, request.m_HeatCellRow)) {
    int32_t record[kDateGroupInts];
    for (int32_t i = 0; i < kDateGroupInts; ++i) record[i] = search.m_HeatRecords.GetInt(n * kDateGroupInts + i);
    AppendHit(search, record);
  }
}

// Walks the shortest record list; true when every record was examined.
bool MapRecords(CFoundationState& workers, CIndexerState& index, CSearchState& search, const CSearchRequest& request) {
  const size_t walked = static_cast<size_t>(search.m_ShortestKey);
  const std::vector<int32_t>& records = search.m_KeyFileLists[walked];
  const uint32_t wantedKind = request.m_SearchKind == SEARCH_DATE_HEATMAP ? 1 : 2;
  const bool cellClick = request.m_SearchTrigger == 1;
  const size_t recordCount = records.size() / kDateGroupInts;
  search.m_DisplayProgressTotal.store(static_cast<int64_t>(recordCount));
  int32_t n = 0;
  for (size_t r = 0; r < recordCount; ++r) {
    search.m_DisplayProgress.store(static_cast<int64_t>(r));
    const int32_t* record = records.data() + r * kDateGroupInts;
    if (static_cast<uint32_t>(record[DATEGROUP_KIND_VALUE]) / kHeatKindBase != wantedKind) continue;
    if (r % 100 == 0) search.m_HeatMap.m_MaxCount.store(search.m_HeatMap.GetMaxCellCount());
    if (IsStopped(workers) || AnyRegexInvalid(search)) return false;
    if (!EveryKeyHolds(search, walked, record)) continue;
    const int32_t file = record[DATEGROUP_FILE];
    const int32_t passes =
        CheckFileFilters(search.m_FilterCache, file, &search.m_DirFilter, &search.m_NameFilter,
                         request.m_FilterDirReverse, request.m_FilterNameReverse, search.m_WildMatcher2);
    // A path expression that runs away fails every file alike; the map
    // ends here as it would for an invalid one.
    if (PathFilterRanAway(search)) {
      SetSearchActivity(workers, ACT_SEARCH_REGEX_RUNAWAY);
      return false;
    }
    if (passes != 1 || StatusResult(index, file) != FSTAT_INDEXED) continue;
    StoreRecord(search, n, record);
    const int32_t value = HeatValueOf(record[DATEGROUP_KIND_VALUE]);
    const int32_t x = value < 0 ? kOutside : HeatMapCell(request.m_SearchKind, request.m_HeatAxisX, value);
    const int32_t y = value < 0 ? kOutside : HeatMapCell(request.m_SearchKind, request.m_HeatAxisY, value);
    if (x < 0 || y < 0) continue;
    search.m_HeatMap.m_CountMode.store(1);
    search.m_HeatMap.AddEntry(x, y, n);
    ++n;
    if (cellClick && (x != request.m_HeatCellCol || y != request.m_HeatCellRow)) continue;
    AppendHit(search, record);
  }
  return true;
}

// Steps 1 to 6: the checks before any key is looked up. False ends the search.
bool PrepareHeatMapSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                          const CSearchRequest& request, ISearchObserver* observer, std::u16string& normalizedSearch,
                          std::u16string& normalizedAnd) {
  if (IsStopped(workers) || workers.m_Activity.load() >= ACT_SEARCH_BUILD_RUNNING) return false;
  SetSearchActivity(workers, ACT_SEARCH_PARSING_KEYS);
  std::u16string searchText = request.m_SearchText;
  if (request.m_KeyStepRequest != 0) {
    SetSearchActivity(workers, ACT_SEARCH_KEY_STEP);
    if (observer) observer->StepSearchKey(request.m_KeyStepRequest, searchText);
    if (IsStopped(workers)) return false;
    if (searchText != request.m_SearchText) search.SetRequestSearchText(searchText);
  }
  SetSearchActivity(workers, ACT_SEARCH_PARSING_KEYS);
  normalizedSearch = Normalized(searchText);
  normalizedAnd = Normalized(request.m_AndText);
  if (index.m_BuildOptions.m_TimeIndexFLG == 0) {
    SetSearchActivity(workers, ACT_HEATMAP_NO_DATE_INDEX);
    lv::ShowMessageBox(kNoDateIndexMessage);
    return false;
  }
  if (index.m_BuildOptions.m_TimeIndexFLG2 == 0 && !normalizedSearch.empty()) {
    SetSearchActivity(workers, ACT_HEATMAP_NO_DETAILED_INDEX);
    lv::ShowMessageBox(kNoDetailedDateIndexMessage);
    if (auto* heatObserver = dynamic_cast<IHeatMapObserver*>(observer)) heatObserver->ClearSearchBox();
    return false;
  }
  if (observer)
    observer->ShowSearchStrings(lv::FormatText(kSearchCaptionFormat, normalizedSearch),
                                lv::FormatText(kAndCaptionFormat, normalizedAnd));
  return true;
}

// The keys' lists may have been replaced by a keyword search since the
// heat-map keys were looked up; only a record list can be walked.
bool HasShortestRecordList(const CSearchState& search) {
  const int32_t shortest = search.m_ShortestKey;
  return shortest >= 0 && static_cast<size_t>(shortest) < search.m_KeyFileLists.size() &&
         IsRecordList(search.m_KeyFileLists[shortest]);
}

void ClearStoredMap(CSearchState& search) {
  search.m_HeatRecords.SetIntCount(0);
  for (CPersistBuffer& column : search.m_HeatColumns) {
    column.m_Data.SetIntCount(0);
    column.m_Dirty = 1;
  }
  search.m_HeatMap.ClearCells();
  search.m_HeatMap.ClearValues();
  search.m_HeatMap.m_Painted.store(0);
}

void FinishMap(CSearchState& search, bool complete) {
  search.m_HeatMap.m_MaxCount.store(search.m_HeatMap.GetMaxCellCount());
  const int64_t hits = search.m_HitFiles.GetIntCount();
  search.m_DisplayProgress.store(hits);
  search.m_DisplayProgressTotal.store(hits);
  search.m_HeatMap.m_Painted.store(0);
  search.m_HeatMapReady.store(1);
  if (complete) search.m_HeatMapComplete.store(1);
}

}  // namespace

void RunHeatMapSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                      const CSearchRequest& request, ISearchObserver* observer) {
  const bool cellClick = request.m_SearchTrigger == 1;
  if (!cellClick) search.m_HeatMapReady.store(0);
  std::u16string normalizedSearch;
  std::u16string normalizedAnd;
  if (!PrepareHeatMapSearch(workers, index, search, request, observer, normalizedSearch, normalizedAnd)) return;

  const std::u16string keyText = normalizedSearch.empty() ? std::u16string(kDateContextMark) : normalizedSearch;
  SetSearchActivity(workers, ACT_SEARCH_LISTING_FILES);
  if (!cellClick) LookupHeatMapKeys(workers, index, search, keyText, normalizedAnd, request.m_AndScope);
  SetSearchActivity(workers, ACT_HEATMAP_LOOKED_UP);

  ClearHitList(search);
  search.m_SearchDone.store(0);
  workers.m_DisplayCtl.m_Stop.store(0);
  workers.m_DisplayCtl.m_Request.store(1, std::memory_order_release);

  if (cellClick && search.m_HeatMapReady.load() == 1) {
    ListClickedCell(search, request);
    search.m_SearchDone.store(1, std::memory_order_release);
    search.m_HeatMap.m_Painted.store(0);
    return;
  }
  if (observer) observer->OnHitListStarted();
  if (!HasShortestRecordList(search)) {
    search.m_SearchDone.store(1, std::memory_order_release);
    return;
  }
  // A click on a map that is not ready maps the last keys again; the cells
  // of the earlier map must not be counted twice.
  if (cellClick) ClearStoredMap(search);
  ConnectFilterCache(index, search);
  const bool complete = MapRecords(workers, index, search, request);
  FinishMap(search, complete);
  search.m_SearchDone.store(1, std::memory_order_release);
}

void LookupHeatMapKeys(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       const std::u16string& keyText, const std::u16string& andText, int32_t andScope) {
  CTree& parser = search.m_KeyParser;
  parser.SetCharTables(&index.m_WildMatcher);
  parser.m_pNgramMax = &index.m_NgramMax;
  parser.SetCompareMode(COMPARE_INSERTION);
  parser.Clear();
  parser.ResetState();
  CGrowBuffer emptySuffix;
  emptySuffix.DeleteLock();
  parser.AddTextWithSuffix(0, keyText.data(), static_cast<int32_t>(keyText.size()), KEYTYPE_NORMALISED, &emptySuffix);
  const int32_t searchKeys = parser.m_NodeCount;
  search.m_SearchKeyCount.store(searchKeys);
  search.m_AndKeyCount.store(0);
  if (andScope != AND_SCOPE_NONE && andScope != AND_SCOPE_REGEX) {
    parser.AddText(0, andText.data(), static_cast<int32_t>(andText.size()), KEYTYPE_NORMALISED);
    search.m_AndKeyCount.store(parser.m_NodeCount - searchKeys);
  }

  const int32_t keyCount = parser.m_NodeCount;
  search.m_KeyFileLists.assign(keyCount, {});
  SetSearchActivity(workers, ACT_SEARCH_LISTING_FILES);
  search.m_ShortestKey = -1;
  CGrowBuffer key;
  key.DeleteLock();
  for (int32_t i = 0; i < keyCount; ++i) {
    search.m_SearchProgress.store(i);
    search.m_SearchProgressTotal.store(keyCount);
    if (IsStopped(workers)) return;
    parser.GetGroupValues(i, &key, nullptr);
    std::vector<int32_t>& list = search.m_KeyFileLists[i];
    LookupKeyRecords(index, std::u16string_view(key.GetCharPtr(0), key.GetLength()), list);
    if (!IsRecordList(list)) continue;
    if (search.m_ShortestKey < 0 || list.size() < search.m_KeyFileLists[search.m_ShortestKey].size())
      search.m_ShortestKey = i;
  }
  if (IsStopped(workers)) return;
  SetSearchActivity(workers, ACT_SEARCH_MATCHING);
  ClearStoredMap(search);
}
