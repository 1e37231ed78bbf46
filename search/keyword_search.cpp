/*
 * Runs the search worker's job. PrepareSearchRequest stores the filter texts and the request;
 * SearchWorkerJob sends keyword and variant kinds to RunKeywordSearch and heat-map kinds to
 * RunHeatMapSearch. A keyword search takes its text, possibly stepped, normalises it and parses
 * the search and AND keys into m_KeyParser. It then looks up each key's file list and either
 * intersects them from the shortest list or, with no keys, filters every file by name. Hits are
 * appended to m_HitFiles while the display worker, already requested, reads them; m_SearchDone
 * marks the end. m_SearchCtl.m_Stop is checked between steps.
 */
#include "search/keyword_search.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "foundation/foundation_state.h"
#include "indexer/file_name_db.h"
#include "indexer/indexer_state.h"
#include "platform/format.h"
#include "search/heatmap_search.h"
#include "storage/key_order.h"
#include "storage/little_endian.h"

namespace {

// Poll interval handed to the search worker's control.
constexpr std::chrono::milliseconds kSearchWorkerPoll{10};

// A filter as the run-search command leaves it: the text, the changed mark,
// and an expression compiled only in regular-expression use. 0 or -1.
int32_t SetFilterText(CFilterPattern& filter, std::u16string_view text, bool asRegex) {
  // The regex case returns SetPattern's result. The text-only case also clears the invalid and
  // runaway marks, so an earlier bad expression does not end the next search.
  CPriorityLock lock(&filter.m_Lock);
  if (asRegex) return filter.SetPattern(text);
  filter.SetPatternTextOnly(text);
  filter.m_RegexInvalid.store(0);
  filter.m_RegexRunaway.store(0);
  return 0;
}

// An empty box passes every file in every mode; in include mode it is
// written as the pattern that says so.
std::u16string CutFilterText(const std::u16string& text, int32_t mode) {
  if (text.empty() && mode == FILTER_INCLUDE) return std::u16string(kEmptyFilterText);
  // Longer texts are cut to kFilterTextMaxUnits units.
  return text.substr(0, kFilterTextMaxUnits);
}

void AppendHit(CSearchState& search, int32_t fileNumber) { search.m_HitFiles.AddInt(fileNumber); }

// Splits the normalised strings into the key parser: the search string's
// keys, then the AND string's. Returns false when the search string holds
// only characters that give no key.
bool ParseKeys(CIndexerState& index, CSearchState& search, const std::u16string& searchText,
               const std::u16string& andText, int32_t andScope) {
  // The parser is cleared first, so keys of an earlier search do not remain.
  CTree& parser = ResetKeyParser(index, search);
  parser.AddText(0, searchText.data(), static_cast<int32_t>(searchText.size()), KEYTYPE_NORMALISED);
  // A non-empty text that yields no key stores zero AND keys and ends the search. An empty search
  // text still goes on, so AND keys alone can drive it.
  if (parser.m_NodeCount == 0 && !searchText.empty()) {
    AddAndKeys(search, u"", AND_SCOPE_NONE);
    return false;
  }
  AddAndKeys(search, andText, andScope);
  return true;
}

// Looks every key up; returns the key with the shortest list, or -1 when
// stopped.
int32_t LookupAllKeys(CFoundationState& workers, CIndexerState& index, CSearchState& search) {
  CTree& parser = search.m_KeyParser;
  const int32_t keyCount = parser.m_NodeCount;
  // One empty list per key; each lookup fills its slot.
  search.m_KeyFileLists.assign(keyCount, {});
  SetActivityUnlessBuilding(workers, ACT_SEARCH_LISTING_FILES);
  CGrowBuffer key;
  key.DeleteLock();
  // Ties keep the earlier key. For example, list sizes 30, 5, 5 give 1. With no keys the result is
  // 0 and the lists stay empty.
  int32_t shortest = 0;
  for (int32_t i = 0; i < keyCount; ++i) {
    search.m_SearchProgress.store(i);
    search.m_SearchProgressTotal.store(keyCount);
    // A stop is checked before each key lookup.
    if (IsSearchStopped(workers)) return -1;
    parser.GetGroupValues(i, &key, nullptr);
    LookupKeyFiles(index, std::u16string_view(key.GetCharPtr(0), key.GetLength()), search.m_KeyFileLists[i]);
    if (search.m_KeyFileLists[i].size() < search.m_KeyFileLists[shortest].size()) shortest = i;
  }
  return IsSearchStopped(workers) ? -1 : shortest;
}

// Returns true when a path filter's expression ran away.
bool IntersectKeys(CFoundationState& workers, CIndexerState& index, CSearchState& search, const CSearchRequest& request,
                   int32_t shortest) {
  // Progress counts positions in the walked list.
  const std::vector<int32_t>& walked = search.m_KeyFileLists[shortest];
  search.m_SearchProgressTotal.store(static_cast<int64_t>(walked.size()));
  bool ranAway = false;
  IntersectKeyFileLists(
      search.m_KeyFileLists, static_cast<size_t>(shortest), [&](int32_t fileNumber, size_t position, bool inEveryList) {
        search.m_SearchProgress.store(static_cast<int64_t>(position));
        // Returning false ends the intersection on a stop or on any invalid regular expression.
        if (IsSearchStopped(workers) || AnyRegexInvalid(search)) return false;
        // Files missing from some list are passed over without testing the filters.
        if (!inEveryList) return true;
        const int32_t passes =
            CheckFileFilters(search.m_FilterCache, fileNumber, &search.m_DirFilter, &search.m_NameFilter,
                             request.m_FilterDirReverse, request.m_FilterNameReverse, search.m_WildMatcher2);
        if (PathFilterRanAway(search)) {
          ranAway = true;
          return false;
        }
        // Only indexed files become keyword hits; the name search admits more statuses.
        if (passes == 1 && StatusResult(index, fileNumber) == FSTAT_INDEXED) AppendHit(search, fileNumber);
        return true;
      });
  return ranAway;
}

// Fills the names of the files the cache does not hold yet. False when
// stopped before every name was cached.
bool CacheFileNames(CFoundationState& workers, CSearchState& search, int32_t fileCount) {
  CFilterVerdictCache& cache = search.m_FilterCache;
  // With names cached, filling resumes at the cached count. For example, 1000 cached of 1200 files
  // fills 1000 to 1199. When not yet ready, it starts from 0.
  const bool ready = cache.m_FilterCacheNamesReady.load() != 0;
  const int32_t first =
      ready ? static_cast<int32_t>(std::min<size_t>(cache.m_FilterCacheFileNames.size(), fileCount)) : 0;
  if (first >= fileCount && ready) return true;
  SetActivityUnlessBuilding(workers, ACT_SEARCH_CACHING_NAMES);
  for (int32_t n = first; n < fileCount; ++n) {
    search.m_SearchProgress.store(n);
    if (IsSearchStopped(workers)) return false;
    // Called without filters only to put file `n`'s name into the cache; its verdict is not used.
    CheckFileFilters(cache, n, nullptr, nullptr, 0, 0, search.m_WildMatcher2);
  }
  // Marked ready only after the full loop. A stop leaves it unmarked, so the next run starts again
  // from 0.
  cache.m_FilterCacheNamesReady.store(1);
  return true;
}

// Without keys every file that passes the filters is a hit, except retired
// and deleted records. The names are tested on the scanner's 32 threads
// while this loop takes the verdicts in file order. Returns true when a path
// filter's expression ran away.
bool RunFileNameSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       const CSearchRequest& request, ISearchObserver* observer) {
  if (observer) observer->OnFileNameSearch();
  // Both filter locks are held for the whole run, so the patterns cannot change while verdicts are
  // taken.
  CPriorityLock dirLock(&search.m_DirFilter.m_Lock);
  CPriorityLock nameLock(&search.m_NameFilter.m_Lock);
  const int32_t fileCount = index.m_fileNameDB.GetFileCount();
  search.m_SearchProgressTotal.store(fileCount);
  // A stop while caching names ends the run with no hits and no runaway.
  if (!CacheFileNames(workers, search, fileCount)) return false;
  SetActivityUnlessBuilding(workers, ACT_SEARCH_MATCHING);
  CFilterVerdictCache& cache = search.m_FilterCache;
  // Chooses the verdict set that matches the current filters and their modes.
  SelectFilterKeys(cache, search.m_DirFilter, search.m_NameFilter, request.m_FilterDirReverse,
                   request.m_FilterNameReverse);
  std::vector<uint8_t>* verdicts = cache.CurrentNameVerdicts(fileCount);
  if (verdicts == nullptr) return false;
  CParallelScanner scanner;
  // The scanner threads stop on the same flag as the search.
  scanner.SetCancelFlag(&workers.m_SearchCtl.m_Stop);
  scanner.StartNameFilter(cache.m_FilterCacheFileNames, *verdicts, search.m_NameFilter, request.m_FilterNameReverse);
  for (int32_t n = 0; n < fileCount; ++n) {
    search.m_SearchProgress.store(n);
    // Verdicts are awaited in file order, so hits are appended in ascending file numbers.
    const uint8_t verdict = scanner.WaitForVerdict(n);
    if (IsSearchStopped(workers)) break;
    if (scanner.m_NameFilter.m_RegexRunaway.load() != 0) return true;
    // A verdict the threads left untested is computed here, once no thread
    // can write it any more.
    if (verdict == VERDICT_UNKNOWN) scanner.Abort();
    // The full check, including the directory filter, is made here for every file, using the
    // cached verdict where there is one.
    const int32_t passes =
        CheckFileFilters(cache, n, &search.m_DirFilter, &search.m_NameFilter, request.m_FilterDirReverse,
                         request.m_FilterNameReverse, search.m_WildMatcher2);
    if (PathFilterRanAway(search)) return true;
    if (passes != 1) continue;
    const int32_t result = StatusResult(index, n);
    // Retired and deleted records are the only statuses left out.
    if (result != FSTAT_RETIRED && result != FSTAT_DELETED) AppendHit(search, n);
  }
  return false;
}

}  // namespace

bool IsSearchStopped(const CFoundationState& workers) { return workers.m_SearchCtl.m_Stop.load() != 0; }

// Gives false only when a stop arrives during a key step.
bool TakeSearchText(CFoundationState& workers, CSearchState& search, const CSearchRequest& request,
                    ISearchObserver* observer, std::u16string& searchText) {
  SetActivityUnlessBuilding(workers, ACT_SEARCH_PARSING_KEYS);
  searchText = request.m_SearchText;
  // With no step requested, the request's own text is used.
  if (request.m_KeyStepRequest == 0) return true;
  SetActivityUnlessBuilding(workers, ACT_SEARCH_KEY_STEP);
  // Without an observer the text stays the request's text.
  if (observer) observer->StepSearchKey(request.m_KeyStepRequest, searchText);
  if (IsSearchStopped(workers)) return false;
  // The listing looks for the stepped text.
  if (searchText != request.m_SearchText) search.SetRequestSearchText(searchText);
  SetActivityUnlessBuilding(workers, ACT_SEARCH_PARSING_KEYS);
  return true;
}

CTree& ResetKeyParser(CIndexerState& index, CSearchState& search) {
  CTree& parser = search.m_KeyParser;
  // Sets the character tables, n-gram limit and insertion-order compare, then empties the parser
  // and its state.
  parser.SetCharTables(&index.m_WildMatcher);
  parser.m_pNgramMax = &index.m_NgramMax;
  parser.SetCompareMode(COMPARE_INSERTION);
  parser.Clear();
  parser.ResetState();
  return parser;
}

void AddAndKeys(CSearchState& search, std::u16string_view andText, int32_t andScope) {
  CTree& parser = search.m_KeyParser;
  // Nodes added so far are the search keys. The AND keys are counted as the growth. For example, 3
  // search keys plus 2 from the AND text give 5 nodes and an AND count of 2.
  const int32_t searchKeys = parser.m_NodeCount;
  search.m_SearchKeyCount.store(searchKeys);
  search.m_AndKeyCount.store(0);
  // A regex AND scope adds no keys; its text is matched through m_AndFilter instead.
  if (andScope == AND_SCOPE_NONE || andScope == AND_SCOPE_REGEX) return;
  parser.AddText(0, andText.data(), static_cast<int32_t>(andText.size()), KEYTYPE_NORMALISED);
  search.m_AndKeyCount.store(parser.m_NodeCount - searchKeys);
}

std::u16string Normalized(std::u16string_view text) {
  // Normalize writes one unit for each input unit into the preallocated string.
  std::u16string normalized(text.size(), u'\0');
  CWildMatcher::Normalize(normalized.data(), text.data(), text.size());
  return normalized;
}

bool AnyRegexInvalid(const CSearchState& search) {
  return search.m_AndFilter.m_RegexInvalid.load() != 0 || search.m_DirFilter.m_RegexInvalid.load() != 0 ||
         search.m_NameFilter.m_RegexInvalid.load() != 0;
}

bool PathFilterRanAway(const CSearchState& search) {
  return search.m_DirFilter.m_RegexRunaway.load() != 0 || search.m_NameFilter.m_RegexRunaway.load() != 0;
}

// The verdict cache reads paths from the open file list.
void ConnectFilterCache(CIndexerState& index, CSearchState& search) {
  CPriorityLock dirLock(&search.m_DirFilter.m_Lock);
  CPriorityLock nameLock(&search.m_NameFilter.m_Lock);
  // The lambda holds a reference to the file list, so the index must outlive the cache's use of
  // it.
  search.m_FilterCache.m_GetPath = [&fileList = index.m_fileNameDB](int32_t fileNumber) {
    std::u16string path;
    fileList.GetName(fileNumber, path);
    return path;
  };
}

int32_t StatusResult(CIndexerState& index, int32_t fileNumber) {
  // Only the status bits under kStatusResultMask count as the result.
  return index.m_fileNameDB.GetCachedStatus(fileNumber) & kStatusResultMask;
}

int32_t PrepareSearchRequest(CSearchState& search, const CSearchRequest& inputs) {
  // The copy takes the cut filter texts, and the stored request carries them.
  CSearchRequest request = inputs;
  request.m_DirFilterText = CutFilterText(inputs.m_DirFilterText, inputs.m_FilterDirReverse);
  request.m_NameFilterText = CutFilterText(inputs.m_NameFilterText, inputs.m_FilterNameReverse);
  int32_t result = 0;
  {
    // The directory and name filters are set under their locks; the AND filter is set outside
    // them.
    CPriorityLock dirLock(&search.m_DirFilter.m_Lock);
    CPriorityLock nameLock(&search.m_NameFilter.m_Lock);
    result |= SetFilterText(search.m_DirFilter, request.m_DirFilterText, request.m_FilterDirReverse == FILTER_REGEX);
    result |= SetFilterText(search.m_NameFilter, request.m_NameFilterText, request.m_FilterNameReverse == FILTER_REGEX);
  }
  result |= SetFilterText(search.m_AndFilter, request.m_AndText, request.m_AndScope == AND_SCOPE_REGEX);
  search.m_SearchKind.store(request.m_SearchKind);
  search.SetRequest(request);
  // Any filter that failed to set makes the whole result -1.
  return result == 0 ? 0 : -1;
}

void RequestSearch(CFoundationState& workers, CSearchState& search) {
  // The hit list and grid cells are cleared and the stop flag lowered before the request, so the
  // new job starts from empty.
  search.m_HitFiles.SetIntCount(0);
  search.m_FileGridCell.SetIntCount(0);
  workers.m_SearchCtl.m_Stop.store(0);
  workers.m_SearchCtl.Request();
}

void SearchWorkerJob(CFoundationState& workers, CIndexerState& index, CSearchState& search, ISearchObserver* observer) {
  // Holds the control's lock for the whole job.
  CPriorityLock lock(&workers.m_SearchCtl.m_Lock);
  search.m_HeatMapComplete.store(0);
  // The second matcher's lock pointer is reset at the start of each job.
  search.m_WildMatcher2.m_pLock.reset();
  const CSearchRequest request = search.GetRequest();
  switch (request.m_SearchKind) {
    case SEARCH_KEYWORD:
    case SEARCH_VARIANT:
      RunKeywordSearch(workers, index, search, request, observer);
      break;
    case SEARCH_DATE_HEATMAP:
    case SEARCH_BODY_HEATMAP:
      RunHeatMapSearch(workers, index, search, request, observer);
      break;
    // Other kinds do nothing.
    default:
      break;
  }
}

void StartSearchWorker(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       ISearchObserver* observer) {
  workers.m_SearchCtl.Start(
      workers.m_TerminateFLG, kSearchWorkerPoll, EWorkerPriority::Normal,
      [&workers, &index, &search, observer] { SearchWorkerJob(workers, index, search, observer); });
}

void RunKeywordSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                      const CSearchRequest& request, ISearchObserver* observer) {
  // A stop raised before the job began ends it at once.
  if (IsSearchStopped(workers)) return;
  std::u16string searchText;
  if (!TakeSearchText(workers, search, request, observer, searchText)) return;
  const std::u16string normalizedSearch = Normalized(searchText);
  const std::u16string normalizedAnd = Normalized(request.m_AndText);
  if (observer) {
    const std::u16string searchCaption =
        normalizedSearch.empty() ? std::u16string() : lv::FormatText(kSearchCaptionFormat, normalizedSearch);
    const std::u16string andCaption =
        normalizedAnd.empty() ? std::u16string(kAndCaptionEmpty) : lv::FormatText(kAndCaptionFormat, normalizedAnd);
    observer->ShowSearchStrings(searchCaption, andCaption);
  }
  // When parsing yields no key for a non-empty text, the job ends before the display worker is
  // requested and before m_SearchDone is touched.
  if (!ParseKeys(index, search, normalizedSearch, normalizedAnd, request.m_AndScope)) return;
  const int32_t shortest = LookupAllKeys(workers, index, search);
  if (shortest < 0) return;

  SetActivityUnlessBuilding(workers, ACT_SEARCH_MATCHING);
  // The hit list is cleared and the done flag lowered before the display worker is requested, so
  // the listing starts on an empty list and waits for hits.
  search.m_HitFiles.SetIntCount(0);
  search.m_SearchDone.store(0);
  workers.m_DisplayCtl.m_Stop.store(0);
  workers.m_DisplayCtl.Request();
  if (observer) observer->OnHitListStarted();

  // The filter cache gets its path source before any filter check.
  ConnectFilterCache(index, search);
  // Empty key lists mean the parser held no key, so every file goes through the name filters
  // instead.
  const bool ranAway = search.m_KeyFileLists.empty() ? RunFileNameSearch(workers, index, search, request, observer)
                                                     : IntersectKeys(workers, index, search, request, shortest);
  if (ranAway) SetActivityUnlessBuilding(workers, ACT_SEARCH_REGEX_RUNAWAY);
  // The release store publishes the end of the hit list after the last append.
  search.m_SearchDone.store(1, std::memory_order_release);
}

void LookupKeyFiles(CIndexerState& index, std::u16string_view key, std::vector<int32_t>& fileNumbers) {
  fileNumbers.clear();
  // An unknown key, or a failed read of its numbers, leaves the list empty.
  const int32_t record = index.m_WordDB.Find(key.data(), static_cast<int32_t>(key.size()));
  if (record < 0) return;
  CGrowBuffer word;
  CGrowBuffer numbers;
  word.DeleteLock();
  numbers.DeleteLock();
  if (!index.m_WordDB.GetFileNumbers(record, word, numbers)) return;
  const int32_t count = numbers.GetIntCount();
  fileNumbers.resize(count);
  for (int32_t i = 0; i < count; ++i) fileNumbers[i] = numbers.GetInt(i);
}

void LookupKeyRecords(CIndexerState& index, std::u16string_view key, std::vector<int32_t>& values) {
  values.clear();
  const int32_t record = index.m_WordDB.Find(key.data(), static_cast<int32_t>(key.size()));
  if (record < 0) return;
  CGrowBuffer word;
  CGrowBuffer postings;
  word.DeleteLock();
  postings.DeleteLock();
  if (!index.m_WordDB.GetRecord(record, word, postings)) return;
  // Postings are read as little-endian 32-bit values. A trailing part under 4 bytes is dropped;
  // for example, 10 bytes give 2 values.
  const int32_t count = postings.GetByteSize() / 4;
  const uint8_t* bytes = postings.GetBytePtr(0);
  values.resize(count);
  for (int32_t i = 0; i < count; ++i) values[i] = lv::GetInt32LE(bytes + 4 * i);
}

void IntersectKeyFileLists(const std::vector<std::vector<int32_t>>& lists, size_t walked,
                           const std::function<bool(int32_t fileNumber, size_t position, bool inEveryList)>& visit) {
  // A walked index past the last list visits nothing.
  if (walked >= lists.size()) return;
  // Binary probes need ascending lists; the index build writes them so, but
  // a list out of order is sorted here rather than trusted.
  std::vector<std::vector<int32_t>> sortedCopies;
  // The reserve keeps the pointers into sortedCopies valid while later copies are added.
  sortedCopies.reserve(lists.size());
  std::vector<const std::vector<int32_t>*> probes;
  for (size_t k = 0; k < lists.size(); ++k) {
    if (k == walked) continue;
    if (std::is_sorted(lists[k].begin(), lists[k].end())) {
      probes.push_back(&lists[k]);
    } else {
      sortedCopies.emplace_back(lists[k]);
      std::sort(sortedCopies.back().begin(), sortedCopies.back().end());
      probes.push_back(&sortedCopies.back());
    }
  }
  const std::vector<int32_t>& walk = lists[walked];
  // Duplicate checks are needed only when the walked list is not strictly ascending.
  const bool strictlyAscending =
      std::adjacent_find(walk.begin(), walk.end(), [](int32_t a, int32_t b) { return a >= b; }) == walk.end();
  std::unordered_set<int32_t> seen;
  for (size_t position = 0; position < walk.size(); ++position) {
    const int32_t fileNumber = walk[position];
    // A repeated file is visited once. `position` still counts every entry, so progress follows
    // the list.
    if (!strictlyAscending && !seen.insert(fileNumber).second) continue;
    // With a single list there are no probes, and all_of gives true.
    const bool inEveryList = std::all_of(probes.begin(), probes.end(), [fileNumber](const std::vector<int32_t>* list) {
      return std::binary_search(list->begin(), list->end(), fileNumber);
    });
    // The visitor's false ends the walk.
    if (!visit(fileNumber, position, inEveryList)) return;
  }
}
