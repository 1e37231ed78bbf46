#include "search/heatmap_search.h"

#include <algorithm>
#include <iterator>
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

const std::vector<int32_t>& CHeatMapGrid::CReadLock::GetColumnRows(int32_t x) const {
  static const std::vector<int32_t> kNoRows;
  if (x < 0 || x >= GetColumnLimit()) return kNoRows;
  return m_Grid.m_HitLines[x];
}

int32_t CHeatMapGrid::CReadLock::GetCellCount(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || static_cast<size_t>(x) >= m_Grid.m_Cells.size()) return 0;
  const std::vector<std::vector<int32_t>>& column = m_Grid.m_Cells[x];
  if (static_cast<size_t>(y) >= column.size()) return 0;
  return static_cast<int32_t>(column[y].size());
}

uint32_t HeatCellColor(int64_t count, int64_t maxCount, bool currentRow) {
  constexpr int64_t kFullRed = 255;
  // The maximum is published every hundred records, so a cell may already
  // hold more than it says; 64 bits keep count x 255 from overflowing.
  int64_t red = maxCount > 0 ? count * kFullRed / maxCount : count;
  red = std::clamp<int64_t>(red, 0, kFullRed);
  if (currentRow) red /= 2;
  return static_cast<uint32_t>(red);
}

// --- Axes ---

namespace {

constexpr int32_t kOutside = -1;
constexpr int32_t kDaysPerWeek = 7;

// How an axis turns an index into its label.
enum EAxisLabelKind : int32_t {
  LABEL_NUMBER,        // the format with first + index
  LABEL_WEEKDAY,       // the weekday name of the index
  LABEL_YEAR_WEEKDAY,  // "%4d-%s": year first + index / 7, weekday name of index mod 7
};

struct CHeatAxis {
  std::u16string_view m_Name;
  int32_t m_Size;
  EAxisLabelKind m_LabelKind;
  std::u16string_view m_Format;
  int32_t m_First;
};

constexpr std::u16string_view kWeekdayNames[kDaysPerWeek] = {u"日", u"月", u"火", u"水", u"木", u"金", u"土"};

// Date axes. Axis 3 has a label for the 366th day of a leap year; axis 7
// covers the ten years 2015 to 2024 and axis 8 the weeks 0 to 52.
constexpr CHeatAxis kDateAxes[] = {
    {u"曜日（日-土）", 7, LABEL_WEEKDAY, u"", 0},
    {u"月（1-12）", 12, LABEL_NUMBER, u"% 2d月", 1},
    {u"日（1-31）", 31, LABEL_NUMBER, u"% 2d日", 1},
    {u"日（1-365）", 366, LABEL_NUMBER, u"% 3d日", 1},
    {u"年（2000-2030）", 30, LABEL_NUMBER, u"% 4d年", 2000},
    {u"年（1940-2030）", 90, LABEL_NUMBER, u"% 4d年", 1940},
    {u"年（0-2200）", 2200, LABEL_NUMBER, u"% 4d年", 0},
    {u"年+曜日", 70, LABEL_YEAR_WEEKDAY, u"%4d-%s", 2015},
    {u"週数", 53, LABEL_NUMBER, u"%2d週", 0},
};

constexpr CHeatAxis kBodyAxes[] = {
    {u"B(50-110)", 60, LABEL_NUMBER, u"B% 3d", 50}, {u"W(30-90)", 60, LABEL_NUMBER, u"W% 3d", 30},
    {u"H(50-110)", 60, LABEL_NUMBER, u"H% 3d", 50}, {u"B(0-600)", 600, LABEL_NUMBER, u"B% 3d", 0},
    {u"W(0-600)", 600, LABEL_NUMBER, u"W% 3d", 0},  {u"H(0-600)", 600, LABEL_NUMBER, u"H% 3d", 0},
};

const CHeatAxis* FindAxis(int32_t searchKind, int32_t axis) {
  if (axis < 0) return nullptr;
  if (searchKind == SEARCH_DATE_HEATMAP && axis < static_cast<int32_t>(std::size(kDateAxes))) return &kDateAxes[axis];
  if (searchKind == SEARCH_BODY_HEATMAP && axis < static_cast<int32_t>(std::size(kBodyAxes))) return &kBodyAxes[axis];
  return nullptr;
}

// The index itself when the axis has a label for it, else outside.
int32_t WithinAxis(int32_t searchKind, int32_t axis, int64_t index) {
  const CHeatAxis* heatAxis = FindAxis(searchKind, axis);
  if (heatAxis == nullptr || index < 0 || index >= heatAxis->m_Size) return kOutside;
  return static_cast<int32_t>(index);
}

// Days from 1 January 1970 to the civil date, on the proleptic Gregorian
// calendar (days past a month's end run on into the next month).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  constexpr int64_t kDaysPer400Years = 146097;
  constexpr int64_t kDaysFromYear0ToEpoch = 719468;
  // Years start on 1 March, so that a leap day ends its year.
  if (month <= 2) --year;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfMarchYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfMarchYear;
  return era * kDaysPer400Years + dayOfEra - kDaysFromYear0ToEpoch;
}

bool IsCivilDate(int32_t month, int32_t day) { return month >= 1 && month <= 12 && day >= 1; }

// 0 Sunday ... 6 Saturday; 1 January 1970 was a Thursday.
int32_t WeekdayOfDays(int64_t days) {
  constexpr int64_t kThursday = 4;
  return static_cast<int32_t>(((days + kThursday) % kDaysPerWeek + kDaysPerWeek) % kDaysPerWeek);
}

int64_t BodyAxisIndex(int32_t value, int32_t axis) {
  if (value < 0) return kOutside;
  const int32_t bust = value / 1000000;
  const int32_t waist = value / 1000 % 1000;
  const int32_t hip = value % 1000;
  switch (axis) {
    case 0:
      return bust - 50;
    case 1:
      return waist - 30;
    case 2:
      return hip - 50;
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

// The index before the axis's bounds are applied.
int64_t RawDateIndex(int32_t year, int32_t month, int32_t day, int32_t axis) {
  const bool calendarAxis = axis == 0 || axis == 3 || axis == 7 || axis == 8;
  if (calendarAxis && !IsCivilDate(month, day)) return kOutside;
  const int64_t days = DaysFromCivil(year, month, day);
  const int64_t newYear = DaysFromCivil(year, 1, 1);
  const int32_t weekday = WeekdayOfDays(days);
  switch (axis) {
    case 0:
      return weekday;
    case 1:
      return month - 1;
    case 2:
      return day - 1;
    case 3:
      return days - newYear;
    case 4:
      return year - 2000;
    case 5:
      return year - 1940;
    case 6:
      return year;
    case 7:
      return year < 2015 ? kOutside : static_cast<int64_t>(year - 2015) * kDaysPerWeek + weekday;
    case 8:
      return (days - newYear + WeekdayOfDays(newYear)) / kDaysPerWeek;
    default:
      return kOutside;
  }
}

}  // namespace

int32_t GetWeekday(int32_t year, int32_t month, int32_t day) {
  if (!IsCivilDate(month, day)) return 0;
  return WeekdayOfDays(DaysFromCivil(year, month, day)) + 1;
}

int32_t DateToAxisIndex(int32_t value, int32_t axis) {
  if (value < 0) return kOutside;
  const int32_t year = value / 10000;
  const int32_t month = value / 100 % 100;
  const int32_t day = value % 100;
  return WithinAxis(SEARCH_DATE_HEATMAP, axis, RawDateIndex(year, month, day, axis));
}

int32_t HeatMapCell(int32_t searchKind, int32_t axis, int32_t value) {
  if (searchKind == SEARCH_DATE_HEATMAP) return DateToAxisIndex(value, axis);
  if (searchKind == SEARCH_BODY_HEATMAP) return WithinAxis(searchKind, axis, BodyAxisIndex(value, axis));
  return 0;
}

std::u16string_view NoHeatMapIndexMessage(int32_t searchKind) {
  return searchKind == SEARCH_BODY_HEATMAP ? kNoBodyIndexMessage : kNoDateIndexMessage;
}

std::u16string_view NoDetailedHeatMapIndexMessage(int32_t searchKind) {
  return searchKind == SEARCH_BODY_HEATMAP ? kNoDetailedBodyIndexMessage : kNoDetailedDateIndexMessage;
}

int32_t GetHeatAxisCount(int32_t searchKind) {
  if (searchKind == SEARCH_DATE_HEATMAP) return static_cast<int32_t>(std::size(kDateAxes));
  if (searchKind == SEARCH_BODY_HEATMAP) return static_cast<int32_t>(std::size(kBodyAxes));
  return 0;
}

std::u16string_view GetHeatAxisName(int32_t searchKind, int32_t axis) {
  const CHeatAxis* heatAxis = FindAxis(searchKind, axis);
  return heatAxis ? heatAxis->m_Name : std::u16string_view();
}

int32_t GetHeatAxisSize(int32_t searchKind, int32_t axis) {
  const CHeatAxis* heatAxis = FindAxis(searchKind, axis);
  return heatAxis ? heatAxis->m_Size : 0;
}

std::u16string GetHeatAxisLabel(int32_t searchKind, int32_t axis, int32_t index) {
  if (WithinAxis(searchKind, axis, index) == kOutside) return {};
  const CHeatAxis& heatAxis = *FindAxis(searchKind, axis);
  switch (heatAxis.m_LabelKind) {
    case LABEL_WEEKDAY:
      return std::u16string(kWeekdayNames[index]);
    case LABEL_YEAR_WEEKDAY:
      return lv::FormatText(heatAxis.m_Format, heatAxis.m_First + index / kDaysPerWeek,
                            kWeekdayNames[index % kDaysPerWeek]);
    case LABEL_NUMBER:
      break;
  }
  return lv::FormatText(heatAxis.m_Format, heatAxis.m_First + index);
}

// --- The search ---

namespace {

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
// companion holds it without the kind. The listing follows the count of
// m_HitFiles and then reads the companions at that index, so the file
// number goes in last: a hit it can see is whole.
void AppendHit(CSearchState& search, const int32_t* record) {
  search.m_HitValue.AddInt(static_cast<int32_t>(record[DATEGROUP_KIND_VALUE] % kHeatKindBase));
  search.m_HitValue2.AddInt(record[DATEGROUP_LINE]);
  search.m_HitValue3.AddInt(record[DATEGROUP_START]);
  search.m_HitValue4.AddInt(record[DATEGROUP_LENGTH]);
  search.m_HitFiles.AddInt(record[DATEGROUP_FILE]);
}

// The count the listing follows goes first.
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
    if (IsSearchStopped(workers) || AnyRegexInvalid(search)) return false;
    if (!EveryKeyHolds(search, walked, record)) continue;
    const int32_t file = record[DATEGROUP_FILE];
    const int32_t passes =
        CheckFileFilters(search.m_FilterCache, file, &search.m_DirFilter, &search.m_NameFilter,
                         request.m_FilterDirReverse, request.m_FilterNameReverse, search.m_WildMatcher2);
    // A path expression that runs away fails every file alike; the map
    // ends here as it would for an invalid one.
    if (PathFilterRanAway(search)) {
      SetActivityUnlessBuilding(workers, ACT_SEARCH_REGEX_RUNAWAY);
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

// What must hold before any key is looked up: no stop and no build, the key
// step done, and an index that holds the dates the search needs. Shows the
// normalised strings. False ends the search.
bool PrepareHeatMapSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                          const CSearchRequest& request, ISearchObserver* observer, std::u16string& normalizedSearch,
                          std::u16string& normalizedAnd) {
  if (IsSearchStopped(workers) || IsBuildActivity(workers.m_Activity.load())) return false;
  std::u16string searchText;
  if (!TakeSearchText(workers, search, request, observer, searchText)) return false;
  normalizedSearch = Normalized(searchText);
  normalizedAnd = Normalized(request.m_AndText);
  auto* heatObserver = dynamic_cast<IHeatMapObserver*>(observer);
  if (index.m_BuildOptions.m_TimeIndexFLG == 0) {
    SetActivityUnlessBuilding(workers, ACT_HEATMAP_NO_DATE_INDEX);
    // The search lock is held: the box is posted, never waited for.
    lv::PostMessageBox(std::u16string(NoHeatMapIndexMessage(request.m_SearchKind)));
    if (heatObserver) heatObserver->OnHeatMapRefused();
    return false;
  }
  if (index.m_BuildOptions.m_TimeIndexFLG2 == 0 && !normalizedSearch.empty()) {
    SetActivityUnlessBuilding(workers, ACT_HEATMAP_NO_DETAILED_INDEX);
    lv::PostMessageBox(std::u16string(NoDetailedHeatMapIndexMessage(request.m_SearchKind)));
    if (heatObserver) heatObserver->ClearSearchBox();
    return false;
  }
  if (observer)
    observer->ShowSearchStrings(lv::FormatText(kSearchCaptionFormat, normalizedSearch),
                                lv::FormatText(kAndCaptionFormat, normalizedAnd));
  return true;
}

// Whether the lookup found a key with a record list to walk.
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
  // A walk that ended early (a stop, an expression) leaves a partial map: it
  // is not final, so a click on it looks the keys up and maps them again.
  if (!complete) return;
  search.m_HeatMapReady.store(1);
  search.m_HeatMapComplete.store(1);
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
  SetActivityUnlessBuilding(workers, ACT_SEARCH_LISTING_FILES);
  // Only a ready map lists a clicked cell from the keys it was made of. A
  // stopped lookup leaves incomplete keys and no ready map: the job ends
  // without a listing, and a click on that map looks the keys up again.
  const bool listReadyCell = cellClick && search.m_HeatMapReady.load() == 1;
  if (!listReadyCell && !LookupHeatMapKeys(workers, index, search, keyText, normalizedAnd, request.m_AndScope)) return;
  SetActivityUnlessBuilding(workers, ACT_SEARCH_IN_FILES);

  ClearHitList(search);
  search.m_SearchDone.store(0);
  workers.m_DisplayCtl.m_Stop.store(0);
  workers.m_DisplayCtl.Request();

  if (listReadyCell) {
    ListClickedCell(search, request);
    search.m_SearchDone.store(1, std::memory_order_release);
    search.m_HeatMap.m_Painted.store(0);
    return;
  }
  if (observer) observer->OnHitListStarted();
  // Without a record list there is nothing to map: the empty map is final
  // and complete, so that its listing ends with the ready status.
  bool complete = true;
  if (HasShortestRecordList(search)) {
    ConnectFilterCache(index, search);
    complete = MapRecords(workers, index, search, request);
  }
  FinishMap(search, complete);
  search.m_SearchDone.store(1, std::memory_order_release);
}

bool LookupHeatMapKeys(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       const std::u16string& keyText, const std::u16string& andText, int32_t andScope) {
  CTree& parser = ResetKeyParser(index, search);
  CGrowBuffer emptySuffix;
  emptySuffix.DeleteLock();
  parser.AddTextWithSuffix(0, keyText.data(), static_cast<int32_t>(keyText.size()), KEYTYPE_NORMALISED, &emptySuffix);
  AddAndKeys(search, andText, andScope);

  const int32_t keyCount = parser.m_NodeCount;
  search.m_KeyFileLists.assign(keyCount, {});
  SetActivityUnlessBuilding(workers, ACT_SEARCH_LISTING_FILES);
  search.m_ShortestKey = -1;
  CGrowBuffer key;
  key.DeleteLock();
  for (int32_t i = 0; i < keyCount; ++i) {
    search.m_SearchProgress.store(i);
    search.m_SearchProgressTotal.store(keyCount);
    if (IsSearchStopped(workers)) return false;
    parser.GetGroupValues(i, &key, nullptr);
    std::vector<int32_t>& list = search.m_KeyFileLists[i];
    LookupKeyRecords(index, std::u16string_view(key.GetCharPtr(0), key.GetLength()), list);
    if (!IsRecordList(list)) continue;
    if (search.m_ShortestKey < 0 || list.size() < search.m_KeyFileLists[search.m_ShortestKey].size())
      search.m_ShortestKey = i;
  }
  if (IsSearchStopped(workers)) return false;
  SetActivityUnlessBuilding(workers, ACT_SEARCH_MATCHING);
  ClearStoredMap(search);
  return true;
}
