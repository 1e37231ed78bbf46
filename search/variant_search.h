// The variant-spelling search: a keyword becomes a set of wildcard patterns
// (completed at the front or back, one character different, one adjacent pair
// swapped, one or two characters fewer or more), and the 32 threads of the
// variant scanner match them against the words of the key-bit index, reading
// only the buckets whose signature covers a pattern. The side tree starts the
// search through StartVariantScan, shows its progress and lists the words
// found from the search state's CVariantResults.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CKeyBitDB;
class CParallelScanner;
struct CFoundationState;
struct CIndexerState;
struct CSearchState;

// Option boxes: one UTF-16 unit per box, 0 = off.
enum EVariantOption : int32_t {
  VARIANT_COMPLETE_FRONT = 0,  // "*%s"
  VARIANT_COMPLETE_BACK = 1,   // "%s*"
  VARIANT_ONE_DIFFERENT = 2,   // each character in turn replaced by '?'
  VARIANT_ONE_SWAPPED = 3,     // each adjacent pair in turn swapped
  VARIANT_ONE_FEWER = 4,       // each character in turn deleted
  VARIANT_ONE_MORE = 5,        // '?' inserted at each position in turn
  VARIANT_TWO_FEWER = 6,       // deletion applied once more
  VARIANT_TWO_MORE = 7,        // insertion applied once more
  VARIANT_KEEP_DISTANCE_1 = 8,
  VARIANT_KEEP_DISTANCE_2 = 9,
  VARIANT_OPTION_COUNT = 10,
};

// Generator types of GenerateSpellingVariants.
enum EVariantGenerator : int32_t {
  GENERATE_FRONT_STAR = 0,
  GENERATE_BACK_STAR = 1,
  GENERATE_SUBSTITUTE = 2,
  GENERATE_TRANSPOSE = 3,
  GENERATE_DELETE = 4,
  GENERATE_INSERT = 5,
};

// More patterns than this refuse the search.
inline constexpr int32_t kMaxVariantPatterns = 10000;
// A pattern of more units refuses the search too: patterns are formatted
// into a buffer of 10,000 units, terminator included.
inline constexpr int32_t kMaxVariantPatternUnits = 9999;
// Shown by StartVariantScan when the search is refused.
inline constexpr std::u16string_view kTooManyPatternsMessage = u"条件が多すぎます。";

// Appends the variants of `pattern` of generator `type` to `output`.
void GenerateSpellingVariants(std::u16string_view pattern, std::vector<std::u16string>& output, int32_t type);
// Edit distance: insertion, deletion and substitution cost 1, units compared
// exactly.
int32_t LevenshteinDistance(std::u16string_view a, std::u16string_view b);
// Whether option `option` is on in `options`.
bool IsVariantOptionOn(std::u16string_view options, int32_t option);
// The patterns of `keyword` under `options`, in scan order: options 3, 2, 4,
// 5, 6, 7, 1, 0 applied to the keyword as typed (its case kept, full-width
// '＊' and '？' made '*' and '?'), then ordered by weight (patterns without
// wildcards first; a wildcard costs more the nearer it stands to the
// middle). False when there would be more than
// kMaxVariantPatterns patterns or a pattern longer than
// kMaxVariantPatternUnits.
bool BuildVariantPatterns(std::u16string_view keyword, std::u16string_view options,
                          std::vector<std::u16string>& patterns);
// The weight that orders a pattern.
int64_t VariantPatternWeight(std::u16string_view pattern);
// The keyword as the filter compares it: normalised, with full-width '＊'
// and '？' turned back into '*' and '?'.
std::u16string NormalizeVariantKeyword(std::u16string_view keyword);

// The words a variant search found, in the order first found, each with the
// pattern that matched it last. The scanner's threads add to it while the
// window reads it.
class CVariantResults {
 public:
  void Clear();
  // Adds `word` unless it is there; either way its pattern becomes `pattern`.
  void Add(const std::u16string& word, const std::u16string& pattern);
  int32_t GetCount() const;
  // False outside the list.
  bool GetAt(int32_t index, std::u16string& word, std::u16string& pattern) const;
  std::vector<std::u16string> GetWords() const;

 private:
  mutable std::mutex m_Lock;
  std::vector<std::u16string> m_Words;
  std::vector<std::u16string> m_Patterns;
  // Word -> its index, so that a scan finding many words stays linear.
  std::unordered_map<std::u16string, size_t> m_Index;
};

// Starts a variant search on the state's scanner (made when missing) over
// `keyBitDB`, after the previous variant job has stopped; the state's
// m_ScannerStop cancels it. Returns the number of patterns, or -1 when the
// search is refused, after showing kTooManyPatternsMessage.
int32_t StartVariantScan(CSearchState& search, CKeyBitDB& keyBitDB, const std::u16string& keyword,
                         const std::u16string& options);
// Stops a running variant scan and waits for its threads. Whoever asks for a
// rewrite of the key-bit index (an index build, the key-bit job) calls it
// first, since the rewrite replaces the file the scan reads.
void StopVariantScan(CSearchState& search);
// Asks the build worker for the key-bit job (indexer/key_bit_job.h) after
// stopping the variant scan; the answer of RequestKeyBitJob. The window asks
// for it when the key-bit index is empty and starts the scan once the job
// is done.
int32_t RequestKeyBitIndex(CFoundationState& workers, CIndexerState& index, CSearchState& search, bool holdsLockFile);
// The progress of the scanner's variant job: patterns done and patterns to
// do, summed over its threads.
void GetVariantProgress(const CParallelScanner& scanner, int64_t& done, int64_t& total);
