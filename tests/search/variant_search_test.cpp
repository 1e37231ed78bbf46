#include "search/variant_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/priority_lock.h"
#include "indexer/indexer_state.h"
#include "indexer/key_bit_job.h"
#include "search/parallel_scanner.h"
#include "search/search_state.h"
#include "storage/key_bit_db.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;
using Patterns = std::vector<std::u16string>;
using FoundWords = std::vector<std::pair<std::u16string, std::u16string>>;

// Ten option boxes with the given ones on.
std::u16string Options(std::initializer_list<int32_t> on) {
  std::u16string options(VARIANT_OPTION_COUNT, u'\0');
  for (int32_t option : on) options[option] = u'1';
  return options;
}

// The key-bit index of a small word list; lower-case words are filed upper
// case, the kana word is not filed at all.
const std::vector<std::u16string> kWords = {u"ABC",   u"acb",  u"BAC", u"AB",  u"ABD",  u"XABC",  u"ABCX",
                                            u"HELLO", u"HELP", u"AXB", u"A_B", u"ZZ_9", u"ABCDE", u"あい"};

// Files the word list in `writer` and writes the index into the program
// folder, as the index build does.
void WriteIndex(const CTempProgramFolder& folder, CKeyBitDB& writer) {
  std::filesystem::create_directory(folder / "_lv_index");
  for (const std::u16string& word : kWords) writer.AddWord(word.data(), static_cast<int32_t>(word.size()));
  ASSERT_EQ(writer.WriteBinaryDB(), 0);
}

class VariantScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteIndex(m_Folder, m_Writer);
    m_Reader = std::make_unique<CKeyBitDB>();
  }

  // Runs one variant search to its end and returns the words found, sorted,
  // each with its pattern.
  FoundWords Run(const std::u16string& keyword, const std::u16string& options, int32_t* patternCount = nullptr) {
    m_Scanner.m_KeyBitDB = m_Reader.get();
    const int32_t count = m_Scanner.StartVariantSearch(keyword, options, &m_Results);
    if (patternCount) *patternCount = count;
    WaitUntilFinished(m_Scanner);
    m_Scanner.StopThreads();
    FoundWords found;
    for (int32_t i = 0; i < m_Results.GetCount(); ++i) {
      std::u16string word, pattern;
      EXPECT_TRUE(m_Results.GetAt(i, word, pattern));
      found.emplace_back(word, pattern);
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static void WaitUntilFinished(CParallelScanner& scanner) {
    while (scanner.IsFinished() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  CTempProgramFolder m_Folder;
  CKeyBitDB m_Writer;
  std::unique_ptr<CKeyBitDB> m_Reader;
  CVariantResults m_Results;
  CParallelScanner m_Scanner;
};

TEST(VariantGeneratorTest, EachGeneratorAppendsItsVariantsInOrder) {
  const struct {
    int32_t m_Type;
    Patterns m_Expected;
  } cases[] = {
      {GENERATE_FRONT_STAR, {u"*ABC"}},
      {GENERATE_BACK_STAR, {u"ABC*"}},
      {GENERATE_SUBSTITUTE, {u"?BC", u"A?C", u"AB?"}},
      {GENERATE_TRANSPOSE, {u"BAC", u"ACB", u"ABC"}},
      {GENERATE_DELETE, {u"BC", u"AC", u"AB", u"ABC"}},
      {GENERATE_INSERT, {u"?ABC", u"A?BC", u"AB?C", u"ABC?", u"ABC"}},
  };
  for (const auto& c : cases) {
    Patterns output = {u"kept"};
    GenerateSpellingVariants(u"ABC", output, c.m_Type);
    Patterns expected = {u"kept"};
    expected.insert(expected.end(), c.m_Expected.begin(), c.m_Expected.end());
    EXPECT_EQ(output, expected) << "type " << c.m_Type;
  }
}

TEST(VariantGeneratorTest, LevenshteinDistance_CountsEditsOnExactUnits) {
  const struct {
    std::u16string m_A, m_B;
    int32_t m_Distance;
  } cases[] = {
      {u"", u"", 0},         {u"ABC", u"", 3},           {u"", u"AB", 2},     {u"ABC", u"ABC", 0},
      {u"ABC", u"ACB", 2},   {u"KITTEN", u"SITTING", 3}, {u"ABC", u"abc", 3}, {u"ABCX", u"ABC", 1},
      {u"ABCDE", u"ABC", 2}, {u"AXB", u"AB", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevenshteinDistance(c.m_A, c.m_B), c.m_Distance);
    EXPECT_EQ(LevenshteinDistance(c.m_B, c.m_A), c.m_Distance);
  }
}

TEST(VariantGeneratorTest, PatternWeight_WildcardsNearTheMiddleCostMore) {
  EXPECT_EQ(VariantPatternWeight(u"AB"), 0);
  EXPECT_EQ(VariantPatternWeight(u"?AB"), 10);
  EXPECT_EQ(VariantPatternWeight(u"A?B"), 12);
  EXPECT_EQ(VariantPatternWeight(u"AB?"), 10);
  EXPECT_EQ(VariantPatternWeight(u"*AB"), 2);
  EXPECT_EQ(VariantPatternWeight(u"A*B"), 3);
}

TEST(VariantGeneratorTest, BuildPatterns_AppliesOptionsInFixedOrderAndSortsByWeight) {
  const struct {
    std::u16string m_Keyword;
    std::u16string m_Options;
    Patterns m_Expected;
  } cases[] = {
      {u"ABC", Options({VARIANT_ONE_SWAPPED}), {u"BAC", u"ACB", u"ABC"}},
      {u"AB", Options({VARIANT_ONE_FEWER, VARIANT_TWO_FEWER}), {u"", u"B", u"A", u"AB"}},
      {u"AB", Options({VARIANT_ONE_MORE}), {u"AB", u"?AB", u"AB?", u"A?B"}},
      {u"AB", Options({VARIANT_COMPLETE_FRONT}), {u"*AB"}},
      {u"AB", Options({VARIANT_COMPLETE_BACK}), {u"AB*"}},
      // The back completion comes before the front one.
      {u"AB", Options({VARIANT_COMPLETE_FRONT, VARIANT_COMPLETE_BACK}), {u"*AB*"}},
      // Substitution applies to the swapped patterns; duplicates are kept once.
      {u"AA", Options({VARIANT_ONE_SWAPPED, VARIANT_ONE_DIFFERENT}), {u"?A", u"A?"}},
      {u"AB", Options({}), {u"AB"}},
      {u"AB", Options({VARIANT_KEEP_DISTANCE_1}), {u"AB"}},
  };
  for (const auto& c : cases) {
    Patterns patterns;
    ASSERT_TRUE(BuildVariantPatterns(c.m_Keyword, c.m_Options, patterns));
    EXPECT_EQ(patterns, c.m_Expected);
  }
}

TEST(VariantGeneratorTest, BuildPatterns_MoreThanTenThousandPatternsAreRefused) {
  // Two insertions into n equal units give C(n+2, 2) + (n + 1) + 1 distinct
  // patterns: 9,870 for n = 138, 10,011 for n = 139.
  const std::u16string options = Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE});
  Patterns patterns;
  EXPECT_TRUE(BuildVariantPatterns(std::u16string(138, u'A'), options, patterns));
  EXPECT_EQ(patterns.size(), 9870u);
  EXPECT_FALSE(BuildVariantPatterns(std::u16string(139, u'A'), options, patterns));
  EXPECT_TRUE(patterns.empty());
}

TEST(VariantGeneratorTest, BuildPatterns_PatternLongerThanItsBufferIsRefused) {
  Patterns patterns;
  EXPECT_TRUE(BuildVariantPatterns(std::u16string(9998, u'A'), Options({VARIANT_COMPLETE_BACK}), patterns));
  EXPECT_FALSE(BuildVariantPatterns(std::u16string(9999, u'A'), Options({VARIANT_COMPLETE_BACK}), patterns));
  EXPECT_FALSE(BuildVariantPatterns(std::u16string(10000, u'A'), Options({}), patterns));
}

// A full-width wildcard typed into the search box is a wildcard in every
// pattern, not a literal to look for.
TEST(VariantGeneratorTest, BuildPatterns_FullWidthWildcardsBecomeWildcards) {
  const struct {
    std::u16string m_Keyword;
    std::u16string m_Options;
    Patterns m_Expected;
  } cases[] = {
      {u"COL＊", Options({}), {u"COL*"}},
      {u"C？LOR", Options({}), {u"C?LOR"}},
      {u"AB＊", Options({VARIANT_ONE_SWAPPED}), {u"BA*", u"AB*", u"A*B"}},
      {u"A＊", Options({VARIANT_COMPLETE_FRONT}), {u"*A*"}},
  };
  for (const auto& c : cases) {
    Patterns patterns;
    ASSERT_TRUE(BuildVariantPatterns(c.m_Keyword, c.m_Options, patterns));
    EXPECT_EQ(patterns, c.m_Expected);
  }
}

TEST(VariantGeneratorTest, NormalizedKeyword_IsUpperCaseWithAsciiWildcards) {
  EXPECT_EQ(NormalizeVariantKeyword(u"ab＊c？"), u"AB*C?");
}

TEST(VariantResultsTest, SameWordIsKeptOnceWithTheLastPattern) {
  CVariantResults results;
  results.Add(u"ABC", u"AB?");
  results.Add(u"ABD", u"AB?");
  results.Add(u"ABC", u"?BC");
  ASSERT_EQ(results.GetCount(), 2);
  std::u16string word, pattern;
  ASSERT_TRUE(results.GetAt(0, word, pattern));
  EXPECT_EQ(word, u"ABC");
  EXPECT_EQ(pattern, u"?BC");
  EXPECT_FALSE(results.GetAt(2, word, pattern));
  results.Clear();
  EXPECT_EQ(results.GetCount(), 0);
}

TEST_F(VariantScanTest, ConcurrentScan_FindsTheWordsOfEachPattern) {
  const struct {
    std::u16string m_Keyword;
    std::u16string m_Options;
    FoundWords m_Expected;
  } cases[] = {
      {u"ABC", Options({VARIANT_ONE_SWAPPED}), {{u"ABC", u"ABC"}, {u"ACB", u"ACB"}, {u"BAC", u"BAC"}}},
      {u"AB",
       Options({VARIANT_ONE_MORE}),
       {{u"AB", u"AB"}, {u"ABC", u"AB?"}, {u"ABD", u"AB?"}, {u"ACB", u"A?B"}, {u"AXB", u"A?B"}, {u"A_B", u"A?B"}}},
      // The empty pattern visits every bucket and matches no word.
      {u"AB", Options({VARIANT_ONE_FEWER, VARIANT_TWO_FEWER}), {{u"AB", u"AB"}}},
      {u"ABC", Options({VARIANT_COMPLETE_FRONT}), {{u"ABC", u"*ABC"}, {u"XABC", u"*ABC"}}},
      {u"ABC", Options({VARIANT_COMPLETE_BACK}), {{u"ABC", u"ABC*"}, {u"ABCDE", u"ABC*"}, {u"ABCX", u"ABC*"}}},
      // Case is ignored by the match.
      {u"hel?", Options({}), {{u"HELP", u"hel?"}}},
      {u"zz_9", Options({}), {{u"ZZ_9", u"zz_9"}}},
      // A character the index does not cover matches no bucket.
      {u"あB", Options({VARIANT_ONE_MORE}), {}},
      {u"あい", Options({}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.m_Keyword, c.m_Options), c.m_Expected);
}

TEST_F(VariantScanTest, ConcurrentScan_DistanceOptionsKeepOnlyWordsThatFar) {
  const struct {
    std::u16string m_Keyword;
    std::u16string m_Options;
    FoundWords m_Expected;
  } cases[] = {
      // ABC*, matching ABC (distance 0), ABCX (1) and ABCDE (2).
      {u"ABC", Options({VARIANT_COMPLETE_BACK, VARIANT_KEEP_DISTANCE_1}), {{u"ABCX", u"ABC*"}}},
      {u"ABC", Options({VARIANT_COMPLETE_BACK, VARIANT_KEEP_DISTANCE_2}), {{u"ABCDE", u"ABC*"}}},
      {u"ABC",
       Options({VARIANT_COMPLETE_BACK, VARIANT_KEEP_DISTANCE_1, VARIANT_KEEP_DISTANCE_2}),
       {{u"ABCDE", u"ABC*"}, {u"ABCX", u"ABC*"}}},
      // The distance is taken to the normalised keyword, so case does not count.
      {u"abc", Options({VARIANT_COMPLETE_BACK, VARIANT_KEEP_DISTANCE_1}), {{u"ABCX", u"abc*"}}},
      // The keyword itself is at distance 0 and is never kept.
      {u"ABC", Options({VARIANT_KEEP_DISTANCE_1}), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.m_Keyword, c.m_Options), c.m_Expected);
}

TEST_F(VariantScanTest, ConcurrentScan_ProgressReachesEveryPatternOfEveryThread) {
  int32_t count = 0;
  Run(u"AB", Options({VARIANT_ONE_MORE}), &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(m_Scanner.m_Patterns, (Patterns{u"AB", u"?AB", u"AB?", u"A?B"}));
  int64_t done = 0, total = 0;
  GetVariantProgress(m_Scanner, done, total);
  EXPECT_EQ(total, 4 * CParallelScanner::kThreadCount);
  EXPECT_EQ(done, total);
}

TEST_F(VariantScanTest, ConcurrentScan_NextSearchEmptiesTheFoundWords) {
  EXPECT_EQ(Run(u"HELLO", Options({})).size(), 1u);
  EXPECT_EQ(Run(u"HELP", Options({})), (FoundWords{{u"HELP", u"HELP"}}));
}

TEST_F(VariantScanTest, ConcurrentScan_RaisedCancelFlagStopsTheThreads) {
  std::atomic<int32_t> stop{1};
  m_Scanner.SetCancelFlag(&stop);
  EXPECT_TRUE(Run(u"AB", Options({VARIANT_ONE_MORE})).empty());
  int64_t done = 0, total = 0;
  GetVariantProgress(m_Scanner, done, total);
  EXPECT_LT(done, total);
  stop.store(0);
  EXPECT_EQ(Run(u"AB", Options({})), (FoundWords{{u"AB", u"AB"}}));
}

TEST_F(VariantScanTest, ConcurrentAbort_JoinsEveryThread) {
  m_Scanner.m_KeyBitDB = m_Reader.get();
  ASSERT_GT(m_Scanner.StartVariantSearch(u"A", Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE}), &m_Results), 0);
  m_Scanner.Abort();
  EXPECT_TRUE(m_Scanner.IsFinished());
  EXPECT_EQ(m_Scanner.m_Abort.load(), 0);
}

TEST_F(VariantScanTest, TooManyPatterns_StartsNothing) {
  int32_t count = 0;
  EXPECT_TRUE(Run(std::u16string(139, u'A'), Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE}), &count).empty());
  EXPECT_EQ(count, -1);
  EXPECT_EQ(m_Scanner.GetJobMode(), CParallelScanner::SCANNER_NO_JOB);
}

// The scan of a tiny index of three spellings, compared as sets: the order
// in which the threads find words is theirs.
class VariantSpellingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(m_Folder / "_lv_index");
    for (const std::u16string word : {u"COLOR", u"COLOUR", u"CALOR"})
      m_Index.AddWord(word.data(), static_cast<int32_t>(word.size()));
    ASSERT_EQ(m_Index.WriteBinaryDB(), 0);
  }

  std::set<std::u16string> Scan(const std::u16string& keyword, const std::u16string& options) {
    m_Scanner.m_KeyBitDB = &m_Index;
    EXPECT_GE(m_Scanner.StartVariantSearch(keyword, options, &m_Results), 0);
    while (m_Scanner.IsFinished() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_Scanner.StopThreads();
    const std::vector<std::u16string> words = m_Results.GetWords();
    return std::set<std::u16string>(words.begin(), words.end());
  }

  // The bucket table's entries, changed as a damaged or stale table would
  // hold them.
  void SetTableEntry(int32_t entry, int64_t value) {
    CGrowBuffer& table = m_Index.m_pBucketEnds->m_Data;
    CPriorityLock lock(table.m_pLock);
    table.SetInt64(entry, value);
  }
  int64_t TableEntry(int32_t entry) { return m_Index.m_pBucketEnds->m_Data.GetInt64(entry); }
  int32_t BucketOf(const std::u16string& word) {
    return m_Index.Signature(word.data(), static_cast<int32_t>(word.size()));
  }

  CTempProgramFolder m_Folder;
  CKeyBitDB m_Index;
  CVariantResults m_Results;
  CParallelScanner m_Scanner;
};

using WordSet = std::set<std::u16string>;

TEST_F(VariantSpellingTest, ConcurrentScan_FindsTheSpellingsOfEachOptionSet) {
  const struct {
    std::u16string m_Keyword;
    std::u16string m_Options;
    WordSet m_Expected;
  } cases[] = {
      {u"color", Options({}), {u"COLOR"}},
      // COLO?R and the keyword itself.
      {u"color", Options({VARIANT_ONE_MORE}), {u"COLOR", u"COLOUR"}},
      // C?LOR; the keyword itself is not among the substitutions, but
      // ?OLOR and others match it.
      {u"color", Options({VARIANT_ONE_DIFFERENT}), {u"COLOR", u"CALOR"}},
      // Both, keeping only the words one edit away.
      {u"color", Options({VARIANT_ONE_DIFFERENT, VARIANT_ONE_MORE, VARIANT_KEEP_DISTANCE_1}), {u"COLOUR", u"CALOR"}},
      // The full-width asterisk completes as the ASCII one does.
      {u"COL＊", Options({}), {u"COLOR", u"COLOUR"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Scan(c.m_Keyword, c.m_Options), c.m_Expected);
}

// Entries that fall, or pass the end of the file (a table that does not
// belong to the file), skip their bucket; the other buckets are still read.
TEST_F(VariantSpellingTest, ConcurrentScan_BucketsOfDamagedEntriesAreSkipped) {
  const int32_t colourBucket = BucketOf(u"COLOUR");
  const int32_t colorBucket = BucketOf(u"COLOR");
  ASSERT_NE(colourBucket, colorBucket);
  const std::u16string options = Options({VARIANT_ONE_MORE});

  // COLOUR's bucket starts past its end, which also makes the bucket
  // before it end past the file's end.
  const int64_t colourStart = TableEntry(colourBucket);
  SetTableEntry(colourBucket, TableEntry(colourBucket + 1) + 1);
  EXPECT_EQ(Scan(u"color", options), (WordSet{u"COLOR"}));
  SetTableEntry(colourBucket, colourStart);

  const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(m_Folder / "_lv_index/BinaryDB_00000.cdb"));
  SetTableEntry(colorBucket + 1, fileSize + 100);
  EXPECT_EQ(Scan(u"color", options), (WordSet{u"COLOUR"}));
}

// The scan only reads: a file that has gone since the table was loaded
// finds nothing and is not created again.
TEST_F(VariantSpellingTest, ConcurrentScan_MissingFileFindsNothingAndCreatesNothing) {
  const std::string path = m_Folder / "_lv_index/BinaryDB_00000.cdb";
  std::filesystem::remove(path);
  EXPECT_TRUE(Scan(u"color", Options({VARIANT_ONE_MORE})).empty());
  int64_t done = 0, total = 0;
  GetVariantProgress(m_Scanner, done, total);
  EXPECT_EQ(done, total);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A rewrite of the index while a scan runs changes nothing that the scan
// sees: it reads the file and the table it started with, together.
TEST(VariantScanRewriteTest, ConcurrentRewriteDuringAScan_ScanSeesTheIndexItStartedWith) {
  CTempProgramFolder folder;
  std::filesystem::create_directory(folder / "_lv_index");
  CKeyBitDB index;
  const auto fill = [&index](char16_t first, int32_t count) {
    std::set<std::u16string> words;
    for (int32_t i = 0; i < count; ++i) {
      std::u16string word(1, first);
      for (int32_t n = i, digits = 0; digits < 4; ++digits, n /= 36)
        word += static_cast<char16_t>(n % 36 < 10 ? u'0' + n % 36 : u'A' + n % 36 - 10);
      index.AddWord(word.data(), static_cast<int32_t>(word.size()));
      words.insert(word);
    }
    EXPECT_EQ(index.WriteBinaryDB(), 0);
    return words;
  };
  constexpr int32_t kWords = 40000;
  const std::set<std::u16string> firstWords = fill(u'A', kWords);
  CParallelScanner scanner;
  CVariantResults results;
  scanner.m_KeyBitDB = &index;
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(scanner.StartVariantSearch(u"A*", Options({}), &results), 1);
    // The tree reads the words while the threads add them: each comes whole,
    // with its pattern.
    std::atomic<int32_t> halfWords{0};
    std::thread tree([&] {
      while (scanner.IsFinished() == 0) {
        const int32_t count = results.GetCount();
        std::u16string word, pattern;
        for (int32_t i = 0; i < count; ++i)
          if (!results.GetAt(i, word, pattern) || word.size() != 5 || pattern != u"A*") halfWords.fetch_add(1);
      }
    });
    // The same words under other letters: a scan that read the new file
    // through the old table, or the reverse, would find fragments.
    fill(round % 2 == 0 ? u'B' : u'A', kWords);
    while (scanner.IsFinished() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tree.join();
    EXPECT_EQ(halfWords.load(), 0);
    scanner.StopThreads();
    const std::vector<std::u16string> found = results.GetWords();
    const std::set<std::u16string> foundSet(found.begin(), found.end());
    EXPECT_EQ(foundSet.size(), found.size());
    EXPECT_EQ(foundSet, round % 2 == 0 ? firstWords : std::set<std::u16string>{});
  }
}

// Whoever asks for a rewrite of the key-bit index stops the scan that reads
// it first.
TEST(VariantScanRewriteTest, ConcurrentKeyBitJobRequest_StopsTheRunningScanFirst) {
  CTempProgramFolder folder;
  std::filesystem::create_directory(folder / "_lv_index");
  CFoundationState workers;
  CIndexerState index;
  CSearchState search;
  WriteIndex(folder, index.m_KeyBitDB);
  lv::test::CRecordingMessageBox boxes;
  ASSERT_GT(StartVariantScan(search, index.m_KeyBitDB, u"A", Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE})), 0);
  EXPECT_EQ(RequestKeyBitIndex(workers, index, search, true), KEYBIT_JOB_NOT_LOCK_HOLDER);
  index.m_IndexOpenMode = static_cast<int32_t>(kIndexOpenReadWrite);
  EXPECT_EQ(RequestKeyBitIndex(workers, index, search, true), KEYBIT_JOB_REQUESTED);
  // Stopped and joined, its view of the index let go.
  EXPECT_TRUE(search.m_pScanner->IsFinished());
  EXPECT_EQ(search.m_pScanner->m_KeyBitReader, nullptr);
  EXPECT_EQ(workers.m_BuildCtl.m_JobKind.load(), BUILD_JOB_KEY_BIT);
  EXPECT_EQ(workers.m_BuildCtl.m_Request.load(), 1);
  // The worker is busy now: a second request is refused.
  EXPECT_EQ(RequestKeyBitIndex(workers, index, search, true), KEYBIT_JOB_WORKER_BUSY);
}

TEST(VariantScanMissingIndexTest, ConcurrentScan_MissingIndexFindsNothing) {
  CTempProgramFolder folder;
  CKeyBitDB empty;
  CParallelScanner scanner;
  CVariantResults results;
  scanner.m_KeyBitDB = &empty;
  EXPECT_EQ(scanner.StartVariantSearch(u"AB", Options({VARIANT_COMPLETE_BACK}), &results), 1);
  while (scanner.IsFinished() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(results.GetCount(), 0);
}

// The search state goes while its scan still adds words (the window closed
// during a scan): the scan stops and its threads are joined before the found
// words and the cancel flag they use go.
TEST(VariantScanStateTest, ConcurrentDestroyDuringAScan_StopsTheScanBeforeItsResultsGo) {
  CTempProgramFolder folder;
  std::filesystem::create_directory(folder / "_lv_index");
  CKeyBitDB index;
  constexpr int32_t kWords = 10000;
  for (int32_t i = 0; i < kWords; ++i) {
    std::u16string word(1, u'A');
    for (int32_t n = i, digits = 0; digits < 4; ++digits, n /= 36)
      word += static_cast<char16_t>(n % 36 < 10 ? u'0' + n % 36 : u'A' + n % 36 - 10);
    index.AddWord(word.data(), static_cast<int32_t>(word.size()));
  }
  ASSERT_EQ(index.WriteBinaryDB(), 0);
  lv::test::CRecordingMessageBox boxes;
  auto search = std::make_unique<CSearchState>();
  // Every pattern matches every word, so the threads go on adding the words
  // they find again until the scan is stopped.
  ASSERT_GT(StartVariantScan(*search, index, u"**", Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE})), 1);
  while (search->m_VariantResults.GetCount() < kWords) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  search.reset();
}

TEST(VariantScanStateTest, ConcurrentStartVariantScan_PublishesInTheSearchState) {
  CTempProgramFolder folder;
  CKeyBitDB writer;
  WriteIndex(folder, writer);
  CKeyBitDB reader;
  lv::test::CRecordingMessageBox boxes;
  CSearchState search;
  EXPECT_EQ(StartVariantScan(search, reader, u"HEL*", Options({})), 1);
  while (search.m_pScanner->IsFinished() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<std::u16string> words = search.m_VariantResults.GetWords();
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::u16string>{u"HELLO", u"HELP"}));
  EXPECT_TRUE(boxes.Shown().empty());

  EXPECT_EQ(StartVariantScan(search, reader, std::u16string(139, u'A'), Options({VARIANT_ONE_MORE, VARIANT_TWO_MORE})),
            -1);
  EXPECT_EQ(search.m_VariantResults.GetCount(), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].m_Text, u"条件が多すぎます。");
}

}  // namespace
