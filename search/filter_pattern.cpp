/*
 * Tests file paths against a search's folder and file-name filters and caches each verdict per
 * file number. CFilterPattern holds a filter's text and, after SetPattern, its compiled
 * case-insensitive expression. MatchPathFilter tests a part of the path through that expression or
 * through the shared wildcard matcher, one ';'-ended piece at a time. CheckFileFilters is the
 * per-file entry: under both filters' locks it selects the current cache keys through
 * SelectFilterKeys and answers from cached verdicts when it can. Otherwise it tests the name
 * before the folder, so a file failing by name never needs its full path.
 */
#include "search/filter_pattern.h"

#include <algorithm>

#include "foundation/wild_matcher.h"
#include "platform/format.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"

CFilterPattern::CFilterPattern() = default;
CFilterPattern::~CFilterPattern() = default;

int CFilterPattern::SetPattern(std::u16string_view text) {
  m_Pattern.assign(text);
  // Each call marks the text changed, so SelectFilterKeys drops the cached verdicts even when
  // compiling fails.
  m_Changed.store(1);
  // Invalid until compiling succeeds, so a throw below leaves the filter matching nothing by
  // expression.
  m_RegexInvalid.store(1);
  m_RegexRunaway.store(0);
  m_Regex.reset();
  try {
    // Lone surrogates, such as escaped raw bytes of file names, are compiled as U+FFFD, just as
    // MatchPathFilter cleans the text it tests.
    const std::u16string pattern = lv::ReplaceLoneSurrogates(text);
    m_Regex = std::make_unique<boost::u32regex>(boost::make_u32regex(
        pattern.data(), pattern.data() + pattern.size(), boost::regex_constants::perl | boost::regex_constants::icase));
  } catch (const std::exception&) {
    m_Regex.reset();
    return -1;
  }
  m_RegexInvalid.store(0);
  return 0;
}

void CFilterPattern::SetPatternTextOnly(std::u16string_view text) {
  m_Pattern.assign(text);
  // Marks the text changed so the verdict cache forms a new key for it.
  m_Changed.store(1);
}

bool CFilterPattern::RegexSearch(std::u16string_view text) const {
  if (m_RegexInvalid.load() != 0 || !m_Regex) return false;
  try {
    return boost::u32regex_search(text.data(), text.data() + text.size(), *m_Regex);
  } catch (const std::exception&) {
    // Recorded on the filter rather than returned, so CheckFileFilters can tell a runaway from a
    // plain non-match and keep no verdict for it.
    m_RegexRunaway.store(1);
    return false;
  }
}

namespace {

// For "a/b/c.txt" the name is "c.txt", the folder "a/b" and the folder with slash "a/b/"; a path
// without '/' is tested whole for every part.
std::u16string_view TestedPart(std::u16string_view path, int32_t part) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string_view::npos) return path;
  switch (part) {
    case FILTER_PART_NAME:
      return path.substr(slash + 1);
    case FILTER_PART_FOLDER:
      return path.substr(0, slash);
    default:
      return path.substr(0, slash + 1);
  }
}

}  // namespace

bool MatchPathFilter(std::u16string_view path, const CFilterPattern& filter, int32_t part, bool regexFlag,
                     CWildMatcher& matcher) {
  const std::u16string tested = lv::ReplaceLoneSurrogates(TestedPart(path, part));
  if (regexFlag) return filter.RegexSearch(tested);
  std::u16string_view pieces = filter.Text();
  std::u16string completed;
  // Ends the text with ';' so every piece, the last included, is ended by one; "*.c;*.h" becomes
  // "*.c;*.h;" and is tested as "*.c", then "*.h".
  if (!pieces.empty() && pieces.back() != u';') {
    completed.assign(pieces);
    completed.push_back(u';');
    pieces = completed;
  }
  while (!pieces.empty()) {
    const size_t end = pieces.find(u';');
    const std::u16string_view piece = pieces.substr(0, end);
    bool matched;
    {
      // The matcher is shared, so its lock spans both setting the pattern and matching, keeping
      // another thread's pattern from slipping in between.
      CPriorityLock lock(matcher.m_pLock.get());
      matcher.SetPattern(piece);
      matched = matcher.Match(tested, CWildMatcher::MATCH_NOCASE);
    }
    if (matched) return true;
    // The text always ends with ';', so end is never npos here.
    pieces.remove_prefix(end + 1);
  }
  return false;
}

bool PassesPathFilter(std::u16string_view path, const CFilterPattern& filter, int32_t part, int32_t mode,
                      CWildMatcher& matcher) {
  if (filter.Text().empty()) return true;
  const bool matched = MatchPathFilter(path, filter, part, mode == FILTER_REGEX, matcher);
  return mode == FILTER_EXCLUDE ? !matched : matched;
}

std::u16string FilterNameOfPath(std::u16string_view path) {
  const std::u16string plain = CFilePartRegistry::StripPartSuffix(path);
  return std::u16string(TestedPart(plain, FILTER_PART_NAME));
}

std::vector<uint8_t>* CFilterVerdictCache::CurrentNameVerdicts(int32_t fileCount) {
  // No buffer until SelectFilterKeys has chosen a key.
  if (m_FilterNameKeyIndex < 0 || m_FilterNameKeyIndex >= static_cast<int32_t>(m_FilterCacheName.size()))
    return nullptr;
  std::vector<uint8_t>& verdicts = m_FilterCacheName[m_FilterNameKeyIndex];
  // Only grows, with unknown verdicts; a smaller count leaves the buffer as it is.
  if (fileCount > 0 && verdicts.size() < static_cast<size_t>(fileCount)) verdicts.resize(fileCount, VERDICT_UNKNOWN);
  return &verdicts;
}

namespace {

// Makes `key` the only key of the list, keeping its verdicts when it was
// there already: the verdicts of earlier filter texts would otherwise pile
// up, one byte per file for every text and mode ever typed. Its position,
// always 0.
int32_t KeepOnlyKey(std::vector<std::u16string>& keys, std::vector<std::vector<uint8_t>>& verdicts,
                    const std::u16string& key) {
  const auto found = std::find(keys.begin(), keys.end(), key);
  std::vector<uint8_t> kept;
  if (found != keys.end()) kept = std::move(verdicts[static_cast<size_t>(found - keys.begin())]);
  keys.assign(1, key);
  verdicts.clear();
  verdicts.push_back(std::move(kept));
  return 0;
}

uint8_t ReadVerdict(const std::vector<uint8_t>& verdicts, int32_t fileNumber) {
  // A file number beyond the buffer, such as one added after it was sized, reads as unknown.
  return static_cast<size_t>(fileNumber) < verdicts.size() ? verdicts[fileNumber] : uint8_t{VERDICT_UNKNOWN};
}

void WriteVerdict(std::vector<uint8_t>& verdicts, int32_t fileNumber, bool passes) {
  if (verdicts.size() <= static_cast<size_t>(fileNumber)) verdicts.resize(fileNumber + 1, VERDICT_UNKNOWN);
  verdicts[fileNumber] = passes ? VERDICT_PASSES : VERDICT_FAILS;
}

const std::u16string& CachedName(CFilterVerdictCache& cache, int32_t fileNumber, std::u16string& path, bool& havePath) {
  if (cache.m_FilterCacheFileNames.size() <= static_cast<size_t>(fileNumber))
    cache.m_FilterCacheFileNames.resize(fileNumber + 1);
  std::u16string& name = cache.m_FilterCacheFileNames[fileNumber];
  // An empty entry means the name is not cached yet. The path fetched to fill it is handed back
  // through path and havePath, so the folder test need not fetch it again.
  if (name.empty() && cache.m_GetPath) {
    path = cache.m_GetPath(fileNumber);
    havePath = true;
    name = FilterNameOfPath(path);
  }
  return name;
}

}  // namespace

void SelectFilterKeys(CFilterVerdictCache& cache, CFilterPattern& dirFilter, CFilterPattern& nameFilter,
                      int32_t dirMode, int32_t nameMode) {
  CPriorityLock dirLock(&dirFilter.m_Lock);
  CPriorityLock nameLock(&nameFilter.m_Lock);
  // Nothing to do when both keys are chosen, neither text has changed and both modes match the
  // ones the keys were formed with.
  if (cache.m_FilterDirKeyIndex >= 0 && cache.m_FilterNameKeyIndex >= 0 && dirFilter.m_Changed.load() == 0 &&
      nameFilter.m_Changed.load() == 0 && cache.m_FilterDirKeyMode == dirMode && cache.m_FilterNameKeyMode == nameMode)
    return;
  cache.m_FilterDirKeyMode = dirMode;
  cache.m_FilterNameKeyMode = nameMode;
  // Example: the text "*.txt" in exclude mode gives the key "*.txt 1".
  cache.m_FilterDirKeyIndex = KeepOnlyKey(cache.m_FilterCacheDirKeys, cache.m_FilterCacheDir,
                                          lv::FormatText(u"%s %d", dirFilter.Text(), dirMode));
  cache.m_FilterNameKeyIndex = KeepOnlyKey(cache.m_FilterCacheNameKeys, cache.m_FilterCacheName,
                                           lv::FormatText(u"%s %d", nameFilter.Text(), nameMode));
  dirFilter.m_Changed.store(0);
  nameFilter.m_Changed.store(0);
}

int32_t CheckFileFilters(CFilterVerdictCache& cache, int32_t fileNumber, CFilterPattern* dirFilter,
                         CFilterPattern* nameFilter, int32_t dirMode, int32_t nameMode, CWildMatcher& matcher) {
  if (fileNumber == -2) {
    cache.m_FilterCacheDirKeys.clear();
    cache.m_FilterCacheDir.clear();
    cache.m_FilterCacheNameKeys.clear();
    cache.m_FilterCacheName.clear();
    cache.m_FilterCacheFileNames.clear();
    cache.m_FilterDirKeyIndex = -1;
    cache.m_FilterNameKeyIndex = -1;
    // The cached names are gone, so the flag that they are ready is cleared with them.
    cache.m_FilterCacheNamesReady.store(0);
    return 0;
  }
  // Other negative numbers are ignored.
  if (fileNumber < 0) return 0;
  std::u16string path;
  bool havePath = false;
  if (dirFilter == nullptr || nameFilter == nullptr) {
    CachedName(cache, fileNumber, path, havePath);
    return 0;
  }
  CPriorityLock dirLock(&dirFilter->m_Lock);
  CPriorityLock nameLock(&nameFilter->m_Lock);
  SelectFilterKeys(cache, *dirFilter, *nameFilter, dirMode, nameMode);
  // SelectFilterKeys leaves both key indexes at 0, so these are the only verdict buffers.
  std::vector<uint8_t>& dirVerdicts = cache.m_FilterCacheDir[cache.m_FilterDirKeyIndex];
  std::vector<uint8_t>& nameVerdicts = cache.m_FilterCacheName[cache.m_FilterNameKeyIndex];
  const uint8_t nameVerdict = ReadVerdict(nameVerdicts, fileNumber);
  const uint8_t dirVerdict = ReadVerdict(dirVerdicts, fileNumber);
  // A cached failure of either filter decides at once; testing is skipped only when both have
  // passed.
  if (nameVerdict == VERDICT_FAILS || dirVerdict == VERDICT_FAILS) return 0;
  if (nameVerdict == VERDICT_PASSES && dirVerdict == VERDICT_PASSES) return 1;
  // The name goes first because it comes from the name cache; only a file that passes by name goes
  // on to the folder test, which needs its path.
  if (nameVerdict == VERDICT_UNKNOWN) {
    const std::u16string& name = CachedName(cache, fileNumber, path, havePath);
    const bool passes = PassesPathFilter(name, *nameFilter, FILTER_PART_NAME, nameMode, matcher);
    // A test whose expression ran away has no verdict to keep.
    if (nameFilter->m_RegexRunaway.load() != 0) return 0;
    WriteVerdict(nameVerdicts, fileNumber, passes);
    if (!passes) return 0;
  }
  // Fetches the path only if CachedName has not, as when the name verdict or the name was already
  // cached.
  if (!havePath && cache.m_GetPath) path = cache.m_GetPath(fileNumber);
  const bool passes = PassesPathFilter(path, *dirFilter, FILTER_PART_FOLDER, dirMode, matcher);
  // As with the name, a runaway folder expression leaves the folder verdict unknown, so the file
  // is tested again next time.
  if (dirFilter->m_RegexRunaway.load() != 0) return 0;
  WriteVerdict(dirVerdicts, fileNumber, passes);
  return passes ? 1 : 0;
}
