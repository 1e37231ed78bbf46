// The search worker and the keyword search. The window prepares a request
// from its inputs (PrepareSearchRequest) once both search workers are idle
// and sets the search worker's request flag (RequestSearch); the worker runs
// SearchWorkerJob, which turns the search and AND strings into keys, looks
// them up in the word database, intersects their file lists and fills the
// hit list that the listing worker follows. SearchWorkerJob runs without any
// window: the window's worker, tests and benchmarks call it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/activity_codes.h"
#include "search/search_state.h"

struct CFoundationState;
struct CIndexerState;

// What the search tells the window, on the search worker's thread. Every
// method has a default that does nothing, so headless callers pass null.
class ISearchObserver {
 public:
  virtual ~ISearchObserver() = default;
  // A key step of the search box is pending (CSearchRequest::m_KeyStepRequest,
  // not 0): the window steps through its history or through the index's keys
  // and may replace `searchText`. It polls the search worker's stop flag.
  virtual void StepSearchKey(int32_t keyStepRequest, std::u16string& searchText) {
    (void)keyStepRequest;
    (void)searchText;
  }
  // The captions above the search and AND boxes; an empty `searchCaption`
  // leaves that caption as it is.
  virtual void ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) {
    (void)searchCaption;
    (void)andCaption;
  }
  // A file-name search began: the path above the preview is emptied.
  virtual void OnFileNameSearch() {}
  // The hit list was emptied and the listing requested: the progress line
  // is drawn again.
  virtual void OnHitListStarted() {}
};

// Caption formats of the search and AND strings.
inline constexpr std::u16string_view kSearchCaptionFormat = u"検索文字列（%s）";
inline constexpr std::u16string_view kAndCaptionFormat = u"（%s）";
inline constexpr std::u16string_view kAndCaptionEmpty = u" AND文字列";

// Sets up the filters and the request of the next search from the window's
// inputs (the run-search command, once both workers are idle): each filter
// text is cut to kFilterTextMaxUnits, an empty one becomes kEmptyFilterText
// in include mode (in the other modes it stays empty, which passes every
// file), and it is compiled when its mode is the regular expression; the AND
// string is compiled when its scope is AND_SCOPE_REGEX. Returns 0, or -1 when
// one of those expressions is invalid (the window then shows
// ACT_SEARCH_REGEX_INVALID; the search finds nothing).
int32_t PrepareSearchRequest(CSearchState& search, const CSearchRequest& inputs);

// Empties the hit list and the grid cells and sets the search worker's
// request flag (with its stop flag cleared). Both workers must be idle.
void RequestSearch(CFoundationState& workers, CSearchState& search);

// The job of the search worker: holds the search worker's lock for the
// whole job, clears m_HeatMapComplete, and runs the search of the request's
// kind (SEARCH_KEYWORD and SEARCH_VARIANT: RunKeywordSearch, the two heat
// maps: RunHeatMapSearch) on a copy of the request taken now.
void SearchWorkerJob(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                     ISearchObserver* observer = nullptr);

// Starts the search worker (normal priority, polling every 10 ms) with
// SearchWorkerJob. All three parts must outlive the worker.
void StartSearchWorker(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                       ISearchObserver* observer = nullptr);

// The keyword search (SEARCH_KEYWORD, SEARCH_VARIANT) and, without keys,
// the file-name search. During an index build it searches the index as it
// was before the build and leaves the build's activity code alone.
void RunKeywordSearch(CFoundationState& workers, CIndexerState& index, CSearchState& search,
                      const CSearchRequest& request, ISearchObserver* observer = nullptr);

// The file numbers of a key (normalised text) in the word database's order;
// empty for an absent key.
void LookupKeyFiles(CIndexerState& index, std::u16string_view key, std::vector<int32_t>& fileNumbers);
// Every int32 of the key's postings (the date and body-measurement records
// of a date-context key); empty for an absent key.
void LookupKeyRecords(CIndexerState& index, std::u16string_view key, std::vector<int32_t>& values);

// Walks list `walked` in its order, each file once, and tells `visit` for
// each file its position in that list and whether every list holds it;
// `visit` returns false to end the walk. Lists that are not in ascending
// order are sorted for probing, so a mis-ordered posting list never loses a
// file.
void IntersectKeyFileLists(const std::vector<std::vector<int32_t>>& lists, size_t walked,
                           const std::function<bool(int32_t fileNumber, size_t position, bool inEveryList)>& visit);

// Helpers the searches share.
// True once the search worker's stop flag is raised.
bool IsSearchStopped(const CFoundationState& workers);
// The text a search looks for: the request's search text after the key step
// the request asks for (shown as ACT_SEARCH_KEY_STEP while the window steps,
// ACT_SEARCH_PARSING_KEYS around it); a stepped text is handed to the
// listing. False when the search was stopped during the step.
bool TakeSearchText(CFoundationState& workers, CSearchState& search, const CSearchRequest& request,
                    ISearchObserver* observer, std::u16string& searchText);
// The key parser emptied and set up for the keys of one search: the index's
// character tables and n-gram limit, keys in insertion order.
CTree& ResetKeyParser(CIndexerState& index, CSearchState& search);
// Counts the search keys the parser holds now (m_SearchKeyCount) and, when
// `andScope` joins the AND string's keys to them (AND_SCOPE_SAME_LINE to
// AND_SCOPE_SAME_FILE), adds the keys of `andText` behind them
// (m_AndKeyCount, otherwise 0).
void AddAndKeys(CSearchState& search, std::u16string_view andText, int32_t andScope);
// Each unit of `text` through the character tables' normalisation.
std::u16string Normalized(std::u16string_view text);
// True when the AND, folder or file-name filter holds an invalid expression.
bool AnyRegexInvalid(const CSearchState& search);
// True when a path filter's expression ran away during this search.
bool PathFilterRanAway(const CSearchState& search);
// Lets the verdict cache read paths from the open file list.
void ConnectFilterCache(CIndexerState& index, CSearchState& search);
// The result bits of a file's status word.
int32_t StatusResult(CIndexerState& index, int32_t fileNumber);
