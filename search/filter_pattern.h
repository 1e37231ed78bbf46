// The folder and file-name filters of a search, and the AND condition's text
// and expression. A filter is a list of wildcard patterns separated by ';' or
// one regular expression, used in one of three modes: include, exclude or
// regular expression. Verdicts of the current filter texts and modes are
// cached per file number, since a search tests the same files again and
// again; the parallel scanner fills file-name verdicts in advance.
#pragma once

#include <atomic>
#include <boost/regex/icu.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/priority_lock.h"

class CWildMatcher;

// Filter modes (m_FilterDirReverse, m_FilterNameReverse).
enum EFilterMode : int32_t { FILTER_INCLUDE = 0, FILTER_EXCLUDE = 1, FILTER_REGEX = 2 };

// Parts of a path that a filter tests.
enum EFilterPart : int32_t {
  FILTER_PART_NAME = 0,          // the name after the last '/'
  FILTER_PART_FOLDER = 1,        // the folder, without its trailing '/'
  FILTER_PART_FOLDER_SLASH = 2,  // the folder with its trailing '/'
};

class CFilterPattern {
 public:
  CFilterPattern();
  ~CFilterPattern();
  CFilterPattern(const CFilterPattern&) = delete;
  CFilterPattern& operator=(const CFilterPattern&) = delete;

  // Stores the text and compiles it as a case-insensitive Perl expression.
  // Returns 0, or -1 (with m_RegexInvalid 1) when it is not a valid one.
  int SetPattern(std::u16string_view text);
  // Stores the text only (wildcard use; m_RegexInvalid stays as it was).
  void SetPatternTextOnly(std::u16string_view text);

  const std::u16string& Text() const { return m_Pattern; }

  // True when the expression finds a match anywhere in `text`. An expression
  // that runs away (too complex for the engine) or any other failure of the
  // engine gives false and sets m_RegexRunaway.
  bool RegexSearch(std::u16string_view text) const;

  std::unique_ptr<boost::u32regex> m_Regex;
  std::u16string m_Pattern;
  std::atomic<int32_t> m_RegexInvalid{0};
  CPriorityCriticalSection m_Lock;
  std::atomic<int32_t> m_Changed{1};
  // Set when a search with the expression failed inside the engine (runaway
  // backtracking); a pass that sees it ends with
  // ACT_SEARCH_REGEX_RUNAWAY.
  mutable std::atomic<int32_t> m_RegexRunaway{0};
};

// Whether `path` matches `filter` in the tested `part` (EFilterPart). With
// `regexFlag`, the filter's expression is searched in the tested text (an
// invalid expression matches nothing); otherwise each ';'-ended piece of the
// text is a wildcard pattern matched against the whole tested text without
// case, the first match winning. Lone surrogates are matched as U+FFFD.
bool MatchPathFilter(std::u16string_view path, const CFilterPattern& filter, int32_t part, bool regexFlag,
                     CWildMatcher& matcher);

// Whether a path passes a filter in a mode: include passes on a match,
// exclude on no match, regular expression on a match of the expression. An
// empty filter text passes every path in every mode.
bool PassesPathFilter(std::u16string_view path, const CFilterPattern& filter, int32_t part, int32_t mode,
                      CWildMatcher& matcher);

// The name a file is filtered under: the text after the last '/' of its
// path; for a part of a large file, the large file's name.
std::u16string FilterNameOfPath(std::u16string_view path);

// Verdict bytes of the cache.
enum : uint8_t { VERDICT_UNKNOWN = 0, VERDICT_FAILS = 1, VERDICT_PASSES = 2 };

// The verdict cache of the search's filters: for the current filter key
// ("%s %d" of the text and the mode) of each filter one verdict byte per
// file number, and the cached file names. Only the current keys are kept (a
// filter changed back is tested afresh), so the cache never grows with the
// texts typed. Reached under the locks of both filters.
struct CFilterVerdictCache {
  std::vector<std::u16string> m_FilterCacheDirKeys;
  std::vector<std::vector<uint8_t>> m_FilterCacheDir;
  std::vector<std::u16string> m_FilterCacheNameKeys;
  std::vector<std::vector<uint8_t>> m_FilterCacheName;
  std::vector<std::u16string> m_FilterCacheFileNames;
  std::atomic<int32_t> m_FilterCacheNamesReady{0};
  // Positions of the current keys in the two key lists; -1 = not looked up.
  int32_t m_FilterDirKeyIndex = -1;
  int32_t m_FilterNameKeyIndex = -1;
  // Modes the current keys were formed with: a mode change alone also
  // selects other keys.
  int32_t m_FilterDirKeyMode = -1;
  int32_t m_FilterNameKeyMode = -1;

  // The path of a file number in the open file list.
  std::function<std::u16string(int32_t fileNumber)> m_GetPath;

  // The verdict buffer of the current file-name key, sized for `fileCount`
  // files before the parallel scanner writes into it (so no write grows it).
  std::vector<uint8_t>* CurrentNameVerdicts(int32_t fileCount);
};

// Makes the keys of the two filters ("%s %d" of text and mode) the cache's
// only keys, dropping the verdicts of any other key, unless they are current
// already and neither filter changed. Takes both filters' locks.
void SelectFilterKeys(CFilterVerdictCache& cache, CFilterPattern& dirFilter, CFilterPattern& nameFilter,
                      int32_t dirMode, int32_t nameMode);

// Whether file `fileNumber` passes both filters in their modes, with the
// verdicts cached. File number -2 empties the cache and returns 0. Without
// filters (both null) it only caches the file's name and returns 0. A test
// whose expression runs away (m_RegexRunaway) fails and leaves no verdict.
int32_t CheckFileFilters(CFilterVerdictCache& cache, int32_t fileNumber, CFilterPattern* dirFilter,
                         CFilterPattern* nameFilter, int32_t dirMode, int32_t nameMode, CWildMatcher& matcher);
