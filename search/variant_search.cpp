/*
 * Turns a keyword into a sorted set of wildcard patterns and scans the key-bit index with them on
 * the scanner's threads. BuildVariantPatterns applies each enabled generator of kVariantSteps to
 * every pattern the earlier steps left, drops duplicates, caps the count and sorts by
 * VariantPatternWeight. StartVariantSearch joins the previous job before replacing the patterns,
 * normalised keyword, options, result list and index reader that the threads share, and then
 * starts them. Each DictionaryThread takes every pattern in turn over its own share of buckets,
 * and ScanSegment decodes bucket bytes into words, matches them and adds the kept ones to the
 * locked CVariantResults.
 */
#include "search/variant_search.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <numeric>
#include <unordered_set>

#include "foundation/wild_matcher.h"
#include "indexer/key_bit_job.h"
#include "platform/message_box.h"
#include "search/parallel_scanner.h"
#include "search/search_state.h"
#include "storage/key_bit_db.h"

namespace {

// The generator each pattern option applies, in the order the options are
// applied.
struct CVariantStep {
  // Index of the box in the options string that turns this step on.
  int32_t m_Option;
  // The EVariantGenerator case that GenerateSpellingVariants runs for this step.
  int32_t m_Generator;
};
// Each step works on the set the steps before it left, so TWO_FEWER deletes again from what
// ONE_FEWER made, and the completions come last and apply to every spelling variant. Deletion
// keeps its input, so for "abc" with both fewer options on, the set holds the one- and
// two-deletion forms and "abc" itself.
constexpr CVariantStep kVariantSteps[] = {
    {VARIANT_ONE_SWAPPED, GENERATE_TRANSPOSE},   {VARIANT_ONE_DIFFERENT, GENERATE_SUBSTITUTE},
    {VARIANT_ONE_FEWER, GENERATE_DELETE},        {VARIANT_ONE_MORE, GENERATE_INSERT},
    {VARIANT_TWO_FEWER, GENERATE_DELETE},        {VARIANT_TWO_MORE, GENERATE_INSERT},
    {VARIANT_COMPLETE_BACK, GENERATE_BACK_STAR}, {VARIANT_COMPLETE_FRONT, GENERATE_FRONT_STAR},
};

// Index bytes read at a time by one scanning thread.
constexpr int64_t kScanChunkBytes = 64 * 1024;

// Both the ASCII and the full-width forms count, so either is left out of a pattern's signature.
bool IsWildcard(char16_t unit) { return unit == u'*' || unit == u'?' || unit == u'＊' || unit == u'？'; }

}  // namespace

// Variants of "ab": SUBSTITUTE gives "?b" and "a?"; TRANSPOSE gives "ba" and "ab"; DELETE gives
// "b", "a" and "ab"; INSERT gives "?ab", "a?b", "ab?" and "ab". The last three end with the
// pattern itself, so a following step still sees the unchanged form; the star and substitute cases
// do not add it. An empty pattern yields only itself for TRANSPOSE and DELETE, "?" and "" for
// INSERT, and nothing for SUBSTITUTE.
void GenerateSpellingVariants(std::u16string_view pattern, std::vector<std::u16string>& output, int32_t type) {
  const size_t n = pattern.size();
  switch (type) {
    case GENERATE_FRONT_STAR:
      output.push_back(u"*" + std::u16string(pattern));
      break;
    case GENERATE_BACK_STAR:
      output.push_back(std::u16string(pattern) + u"*");
      break;
    case GENERATE_SUBSTITUTE:
      for (size_t i = 0; i < n; ++i) {
        std::u16string variant(pattern);
        variant[i] = u'?';
        output.push_back(std::move(variant));
      }
      break;
    case GENERATE_TRANSPOSE:
      // Written as i + 1 < n so that an empty pattern does not wrap n - 1 round.
      for (size_t i = 0; i + 1 < n; ++i) {
        std::u16string variant(pattern);
        std::swap(variant[i], variant[i + 1]);
        output.push_back(std::move(variant));
      }
      output.emplace_back(pattern);
      break;
    case GENERATE_DELETE:
      for (size_t i = 0; i < n; ++i) {
        std::u16string variant(pattern);
        variant.erase(i, 1);
        output.push_back(std::move(variant));
      }
      output.emplace_back(pattern);
      break;
    case GENERATE_INSERT:
      for (size_t i = 0; i <= n; ++i) {
        std::u16string variant(pattern);
        variant.insert(i, 1, u'?');
        output.push_back(std::move(variant));
      }
      output.emplace_back(pattern);
      break;
    default:
      break;
  }
}

// Keeps one row of the edit table: before the inner loop, row[j] is the distance from the first i
// - 1 units of a to the first j of b, and diagonal carries the old row[j - 1]. For "ab" and "ba"
// the rows go [0,1,2], [1,1,1], [2,1,2], giving 2. Memory grows with b only.
int32_t LevenshteinDistance(std::u16string_view a, std::u16string_view b) {
  std::vector<int32_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    int32_t diagonal = row[0];
    row[0] = static_cast<int32_t>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int32_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An option past the end of the string, or negative, reads as off, so a short options string turns
// the missing boxes off.
bool IsVariantOptionOn(std::u16string_view options, int32_t option) {
  return option >= 0 && static_cast<size_t>(option) < options.size() && options[option] != 0;
}

// Each '?' at position k adds n + 9 - |n - 1 - 2k|, which is at least 10 and largest in the
// middle; each '*' adds n - |n/2 - k|. For n = 3, "?bc" weighs 10 and "a?c" 12, so the edge
// substitution sorts first; "*abc" weighs 2 and "abc*" 3. A pattern without wildcards weighs 0.
int64_t VariantPatternWeight(std::u16string_view pattern) {
  const int64_t n = static_cast<int64_t>(pattern.size());
  int64_t weight = 0;
  for (int64_t k = 0; k < n; ++k) {
    if (pattern[k] == u'?') weight += n + 9 - std::abs(n - 1 - 2 * k);
    if (pattern[k] == u'*') weight += n - std::abs(n / 2 - k);
  }
  return weight;
}

bool BuildVariantPatterns(std::u16string_view keyword, std::u16string_view options,
                          std::vector<std::u16string>& patterns) {
  patterns.clear();
  // A keyword already too long refuses the search before any step runs, leaving patterns empty.
  if (keyword.size() > static_cast<size_t>(kMaxVariantPatternUnits)) return false;
  // A full-width wildcard typed into the search box is a wildcard: left as
  // it is, every variant would seek it as a literal and match nothing.
  std::u16string typed(keyword);
  ToAsciiWildcards(typed);
  // The set starts with the keyword alone, so with no option on, the one pattern is the keyword.
  std::deque<std::u16string> set{std::move(typed)};
  for (const CVariantStep& step : kVariantSteps) {
    // Once a step has passed the cap, no later step runs; the check after the loop then refuses.
    if (set.size() > static_cast<size_t>(kMaxVariantPatterns)) break;
    if (!IsVariantOptionOn(options, step.m_Option)) continue;
    // Variants are made one pattern at a time and kept when new, so that no
    // more than the capped set is ever held.
    std::deque<std::u16string> distinct;
    // Views into the strings held by distinct: a deque keeps its elements in place as it grows at
    // the back, so these views stay valid while more variants are added.
    std::unordered_set<std::u16string_view> seen;
    std::vector<std::u16string> variants;
    for (const std::u16string& pattern : set) {
      // Stopping one past the cap is enough for the check after the loop to refuse.
      if (distinct.size() > static_cast<size_t>(kMaxVariantPatterns)) break;
      variants.clear();
      GenerateSpellingVariants(pattern, variants, step.m_Generator);
      for (std::u16string& variant : variants) {
        if (distinct.size() > static_cast<size_t>(kMaxVariantPatterns)) break;
        if (seen.count(variant) != 0) continue;
        // An over-long variant refuses the whole search at once.
        if (variant.size() > static_cast<size_t>(kMaxVariantPatternUnits)) return false;
        distinct.push_back(std::move(variant));
        seen.insert(distinct.back());
      }
    }
    // The next step works on this step's output only; the unchanged pattern survives only through
    // the generators that append it.
    set = std::move(distinct);
  }
  if (set.size() > static_cast<size_t>(kMaxVariantPatterns)) return false;
  // The set is distinct, so ordering by (weight, position) stores each
  // pattern once.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(set.size());
  // Ties in weight fall back to the position, so patterns of equal weight keep the order they were
  // made in.
  for (size_t i = 0; i < set.size(); ++i) order.emplace_back(VariantPatternWeight(set[i]), i);
  std::sort(order.begin(), order.end());
  patterns.reserve(set.size());
  // Each index occurs once in order, so each string of set is moved out exactly once.
  for (const auto& [weight, index] : order) patterns.push_back(std::move(set[index]));
  return true;
}

// The buffer gets the keyword's length and Normalize fills it from the keyword before full-width
// wildcards are turned to ASCII.
std::u16string NormalizeVariantKeyword(std::u16string_view keyword) {
  std::u16string normalized(keyword.size(), u'\0');
  CWildMatcher::Normalize(normalized.data(), keyword.data(), keyword.size());
  ToAsciiWildcards(normalized);
  return normalized;
}

void CVariantResults::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_Words.clear();
  m_Patterns.clear();
  m_Index.clear();
}

// try_emplace stores the next free slot only for a new word, keeping m_Words and m_Patterns
// parallel. Adding "cat" with "c?t" and then with "?at" leaves one entry whose pattern is "?at".
void CVariantResults::Add(const std::u16string& word, const std::u16string& pattern) {
  std::lock_guard<std::mutex> lock(m_Lock);
  const auto [entry, added] = m_Index.try_emplace(word, m_Words.size());
  if (added) {
    m_Words.push_back(word);
    m_Patterns.push_back(pattern);
  } else {
    m_Patterns[entry->second] = pattern;
  }
}

int32_t CVariantResults::GetCount() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return static_cast<int32_t>(m_Words.size());
}

// Both strings are copied under the lock, so a thread adding meanwhile cannot change them.
bool CVariantResults::GetAt(int32_t index, std::u16string& word, std::u16string& pattern) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (index < 0 || static_cast<size_t>(index) >= m_Words.size()) return false;
  word = m_Words[index];
  pattern = m_Patterns[index];
  return true;
}

// A copy, taken under the lock.
std::vector<std::u16string> CVariantResults::GetWords() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Words;
}

// Returns the pattern count, or -1 when BuildVariantPatterns refuses; then no threads start and
// the patterns and reader are left empty, so the old ones are not reused.
int32_t CParallelScanner::StartVariantSearch(const std::u16string& keyword, const std::u16string& options,
                                             CVariantResults* found) {
  // The previous job's threads read the patterns and write the found words:
  // they end before anything is replaced.
  WaitThreads(m_JobMode.load());
  {
    std::lock_guard<std::mutex> lock(m_ThreadsLock);
    JoinThreads();
  }
  // Cleared before the new threads start, or a stop left from the last job would end them at once.
  m_Abort.store(0);
  m_Options = options;
  m_FoundWords = found;
  if (found) found->Clear();
  // The distance filter compares found words with this normalised form, while the patterns below
  // are built from the keyword as given.
  m_Keyword = NormalizeVariantKeyword(keyword);
  std::vector<std::u16string> patterns;
  if (!BuildVariantPatterns(keyword, options, patterns)) {
    m_Patterns.clear();
    m_KeyBitReader.reset();
    return -1;
  }
  m_Patterns = std::move(patterns);
  // No database means a null reader, which DictionaryThread treats as an empty index.
  m_KeyBitReader = m_KeyBitDB ? m_KeyBitDB->OpenReader() : nullptr;
  const int32_t count = static_cast<int32_t>(m_Patterns.size());
  // Every thread goes through all patterns, each over its own buckets, so the total summed by
  // GetVariantProgress is the count times kThreadCount; presetting it here shows the full total
  // before any thread runs.
  for (int32_t t = 0; t < kThreadCount; ++t) {
    m_PatternTotal[t].store(count);
    m_PatternDone[t].store(0);
  }
  StartThreads(SCANNER_VARIANT_SCAN);
  return count;
}

void CParallelScanner::DictionaryThread(int32_t thread) {
  const int32_t count = static_cast<int32_t>(m_Patterns.size());
  m_PatternTotal[thread].store(count);
  m_PatternDone[thread].store(0);
  // Without a built index, or without its file, the scan finds nothing and
  // is complete.
  const CKeyBitReader* reader = m_KeyBitReader.get();
  const int32_t buckets = reader && m_KeyBitDB ? reader->GetBucketCount() : 0;
  if (buckets == 0) {
    m_PatternDone[thread].store(count);
    return;
  }
  CWildMatcher matcher;
  matcher.m_pLock.reset();
  bool ended = true;
  for (int32_t i = 0; i < count && ended; ++i) {
    // Progress is the index of the pattern in hand, so a pattern counts as done only once the next
    // one starts.
    m_PatternDone[thread].store(i);
    const std::u16string& pattern = m_Patterns[i];
    int32_t signature = 0;
    bool coverable = true;
    // The signature ORs the bit of every literal unit; a unit whose bit is 0 makes the pattern
    // skipped altogether.
    for (char16_t unit : pattern) {
      if (IsWildcard(unit)) continue;
      const int32_t bit = m_KeyBitDB->m_CharBit[unit];
      if (bit == 0) coverable = false;
      signature |= bit;
    }
    if (!coverable) continue;
    bool loaded = false;
    // Bucket s goes to the thread for which s equals thread + i modulo kThreadCount, so each
    // bucket is read by one thread per pattern, and the shift by i rotates which thread takes the
    // low buckets. With kThreadCount 32, thread 1 reads buckets 3, 35, 67 and so on for pattern 2.
    for (int32_t s = (thread + i) % kThreadCount; s < buckets; s += kThreadCount) {
      if (m_Abort.load(std::memory_order_relaxed) != 0) {
        ended = false;
        break;
      }
      // Cancellation is copied into m_Abort so that the other threads, and ScanSegment inside a
      // bucket, stop too.
      if (IsCancelled()) {
        m_Abort.store(1);
        ended = false;
        break;
      }
      // Bucket 0 is never read; another bucket is read only when its number holds every bit of the
      // signature. With signature 5 (bits 1 and 4), buckets 5, 7, 13 and 15 are read and 6 is not.
      if (s == 0 || (s & signature) != signature) continue;
      int64_t start = 0;
      int64_t end = 0;
      if (!reader->GetBucket(s, start, end)) continue;
      // The matcher takes the pattern only when some bucket is to be read, and only once per
      // pattern.
      if (!loaded) {
        matcher.SetPattern(pattern);
        loaded = true;
      }
      ScanSegment(i, *reader, start, end, matcher);
    }
  }
  // An aborted thread leaves its done count short of the total.
  if (ended && m_Abort.load() == 0) m_PatternDone[thread].store(count);
}

void CParallelScanner::ScanSegment(int32_t patternIndex, const CKeyBitReader& reader, int64_t start, int64_t end,
                                   CWildMatcher& matcher) {
  // Read once per segment; with neither box on, every match is kept.
  const bool keepDistance1 = IsVariantOptionOn(m_Options, VARIANT_KEEP_DISTANCE_1);
  const bool keepDistance2 = IsVariantOptionOn(m_Options, VARIANT_KEEP_DISTANCE_2);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(end - start, kScanChunkBytes)));
  std::u16string word;
  // word lives across chunks, so a word split by a chunk boundary is still whole; one with no zero
  // byte before end is not matched.
  for (int64_t offset = start; offset < end;) {
    const int64_t read = reader.ReadAt(chunk.data(), std::min(end - offset, kScanChunkBytes), offset);
    // A read of zero bytes or an error ends the segment.
    if (read <= 0) return;
    offset += read;
    for (int64_t b = 0; b < read; ++b) {
      if (m_Abort.load(std::memory_order_relaxed) != 0) return;
      // Each byte maps through m_CodeChar to a unit; a zero unit ends the word.
      const char16_t unit = static_cast<char16_t>(m_KeyBitDB->m_CodeChar[chunk[b]]);
      if (unit != 0) {
        word.push_back(unit);
        continue;
      }
      if (matcher.Match(word, CWildMatcher::MATCH_NOCASE)) {
        bool keep = true;
        if (keepDistance1 || keepDistance2) {
          // The distance is taken against the normalised keyword, units compared exactly: for
          // keyword "color", a matched "colour" is at distance 1 and kept only with
          // KEEP_DISTANCE_1 on.
          const int32_t distance = LevenshteinDistance(word, m_Keyword);
          keep = (distance == 1 && keepDistance1) || (distance == 2 && keepDistance2);
        }
        // Add locks, since all scanning threads share the list.
        if (keep && m_FoundWords) m_FoundWords->Add(word, m_Patterns[patternIndex]);
      }
      word.clear();
    }
  }
}

int32_t StartVariantScan(CSearchState& search, CKeyBitDB& keyBitDB, const std::u16string& keyword,
                         const std::u16string& options) {
  // The scanner is made on first use and reused after.
  if (!search.m_pScanner) search.m_pScanner = std::make_unique<CParallelScanner>();
  CParallelScanner& scanner = *search.m_pScanner;
  // Stopped before the database pointer changes, since running threads read through it.
  scanner.StopThreads();
  // Set before StartVariantSearch, which opens the reader from it.
  scanner.m_KeyBitDB = &keyBitDB;
  scanner.SetCancelFlag(&search.m_ScannerStop);
  const int32_t count = scanner.StartVariantSearch(keyword, options, &search.m_VariantResults);
  if (count < 0) lv::ShowMessageBox(kTooManyPatternsMessage);
  return count;
}

void StopVariantScan(CSearchState& search) {
  if (search.m_pScanner) search.m_pScanner->StopThreads();
}

int32_t RequestKeyBitIndex(CFoundationState& workers, CIndexerState& index, CSearchState& search, bool holdsLockFile) {
  StopVariantScan(search);
  return RequestKeyBitJob(workers, index, holdsLockFile);
}

// Each counter is loaded separately, so while threads run, the sums may mix moments.
void GetVariantProgress(const CParallelScanner& scanner, int64_t& done, int64_t& total) {
  done = 0;
  total = 0;
  for (int32_t t = 0; t < CParallelScanner::kThreadCount; ++t) {
    done += scanner.m_PatternDone[t].load();
    total += scanner.m_PatternTotal[t].load();
  }
}
