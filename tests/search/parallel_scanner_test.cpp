/*
 * Tests the scanner's name-filter job. StartNameFilter hands a list of names, a verdict buffer, a
 * filter and a mode to worker threads. WaitForVerdict blocks until one name's verdict is in, and
 * WaitThreads, StopThreads or the destructor end the job. Each verdict is checked against
 * PassesPathFilter run on the test thread. The cases cover every mode, verdicts already known,
 * buffer sizing, waits outside the names, abort, cancel flags, a runaway expression, two jobs on
 * one scanner and two scanners side by side.
 */
#include "search/parallel_scanner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "platform/utf16.h"

namespace {

// The names cycle through five extensions by index, so upper-case and unmatched extensions mix in:
// index 8 takes kExtensions[3] and gives "file8.TXT".
std::vector<std::u16string> NumberedNames(int count) {
  static const char* const kExtensions[] = {".txt", ".md", ".cpp", ".TXT", ".log"};
  std::vector<std::u16string> names;
  for (int i = 0; i < count; ++i) names.push_back(lv::AsciiToUtf16("file" + std::to_string(i) + kExtensions[i % 5]));
  return names;
}

// The verdict one name must get, computed on this thread.
uint8_t ExpectedVerdict(const std::u16string& name, const CFilterPattern& filter, int32_t mode) {
  // A local matcher for each call keeps the expected verdict apart from any matcher the scanner's
  // threads use.
  CWildMatcher matcher;
  return PassesPathFilter(name, filter, FILTER_PART_NAME, mode, matcher) ? VERDICT_PASSES : VERDICT_FAILS;
}

// Waits on the names in order and checks the value WaitForVerdict returns twice: against the
// single-threaded result, and against the byte the threads left in the buffer. ASSERT stops at the
// first mismatch, so a wrong job reports one name rather than thousands.
void ExpectEveryVerdict(CParallelScanner& scanner, const std::vector<std::u16string>& names,
                        const std::vector<uint8_t>& verdicts, const CFilterPattern& filter, int32_t mode) {
  for (int32_t n = 0; n < static_cast<int32_t>(names.size()); ++n) {
    const uint8_t verdict = scanner.WaitForVerdict(n);
    ASSERT_EQ(verdict, ExpectedVerdict(names[n], filter, mode)) << lv::Utf16ToUtf8(names[n]);
    ASSERT_EQ(verdicts[n], verdict);
  }
}

// One instance of the mode test. m_Expected holds raw buffer bytes, compared as they are with the
// first four bytes of the verdicts.
struct CModeCase {
  const char* m_Name;
  const char16_t* m_Filter;
  int32_t m_Mode;
  std::vector<uint8_t> m_Expected;  // for a.txt, b.TXT, a.txt.bak, c.md
};

class ScannerModes : public ::testing::TestWithParam<CModeCase> {};

TEST_P(ScannerModes, NameFilterGivesTheVerdictOfEachMode) {
  const CModeCase& param = GetParam();
  const std::vector<std::u16string> names = {u"a.txt", u"b.TXT", u"a.txt.bak", u"c.md"};
  CFilterPattern filter;
  // Only the expression mode parses the text with SetPattern; the other modes set it with
  // SetPatternTextOnly.
  if (param.m_Mode == FILTER_REGEX)
    filter.SetPattern(param.m_Filter);
  else
    filter.SetPatternTextOnly(param.m_Filter);
  std::vector<uint8_t> verdicts;
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, param.m_Mode);
  // The whole buffer must be written before it is read, so the threads are awaited first.
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  // The buffer may come back longer than the names, so only its first names.size() bytes are
  // compared.
  ASSERT_GE(verdicts.size(), names.size());
  EXPECT_EQ(std::vector<uint8_t>(verdicts.begin(), verdicts.begin() + names.size()), param.m_Expected);
}

// In every case a.txt and b.TXT get the same value, so both the wildcard and the expression match
// ignore case. a.txt.bak gets a different value from a.txt, so the patterns must match up to the
// end of the name. The last argument names each instance by m_Name.
INSTANTIATE_TEST_SUITE_P(
    ParallelScanner, ScannerModes,
    ::testing::Values(CModeCase{"WildcardsInclude", u"*.txt;*.md", FILTER_INCLUDE, {2, 2, 1, 2}},
                      CModeCase{"WildcardsExclude", u"*.txt;*.md", FILTER_EXCLUDE, {1, 1, 2, 1}},
                      CModeCase{"ExpressionSearchesTheName", u"\\.txt$", FILTER_REGEX, {2, 2, 1, 1}},
                      CModeCase{"InvalidExpressionFailsEveryName", u"([", FILTER_REGEX, {1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<CModeCase>& info) { return std::string(info.param.m_Name); });

TEST(ParallelScanner, TenNamesOnThirtyTwoThreads_EveryNameTestedAndTheJobEnds) {
  const std::vector<std::u16string> names = NumberedNames(10);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*.txt");
  std::vector<uint8_t> verdicts;
  CParallelScanner scanner;
  // The returned thread count is kThreadCount even with only ten names, fewer than there are
  // threads.
  EXPECT_EQ(scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE), CParallelScanner::kThreadCount);
  ExpectEveryVerdict(scanner, names, verdicts, filter, FILTER_INCLUDE);
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  EXPECT_TRUE(scanner.IsFinished());
  EXPECT_GE(scanner.m_Seconds.load(), 0);
}

// a.txt and c.txt pass *.txt, so if they were tested again their stored fails would turn into
// passes; unchanged fails show that only the unknown entry is tested.
TEST(ParallelScanner, VerdictAlreadyKnownIsNotTestedAgain) {
  const std::vector<std::u16string> names = {u"a.txt", u"b.txt", u"c.txt"};
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*.txt");
  // An earlier pass under the same filter key left these verdicts.
  std::vector<uint8_t> verdicts = {VERDICT_FAILS, VERDICT_UNKNOWN, VERDICT_FAILS};
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  EXPECT_EQ(verdicts, (std::vector<uint8_t>{VERDICT_FAILS, VERDICT_PASSES, VERDICT_FAILS}));
}

// The size is checked right after StartNameFilter returns, before any wait. The data pointer is
// compared at the end, so the buffer was never reallocated while the threads wrote into it, and it
// ends exactly as long as the names.
TEST(ParallelScanner, VerdictBufferIsSizedForEveryNameBeforeTheThreadsStart) {
  const std::vector<std::u16string> names = NumberedNames(5000);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*1*");
  std::vector<uint8_t> verdicts;  // empty: every write would grow it
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  ASSERT_GE(verdicts.size(), names.size());
  const uint8_t* block = verdicts.data();
  ExpectEveryVerdict(scanner, names, verdicts, filter, FILTER_INCLUDE);
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  EXPECT_EQ(verdicts.data(), block);
  EXPECT_EQ(verdicts.size(), names.size());
}

TEST(ParallelScanner, WaitForVerdict_FileNumberOutsideTheNames_ReturnsAtOnce) {
  const std::vector<std::u16string> names = NumberedNames(4);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*");
  // Ten slots for four names: slots 4 to 9 exist in the buffer but hold no name.
  std::vector<uint8_t> verdicts(10, VERDICT_UNKNOWN);  // longer than the names
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  // Waits at 7, 10, 1000000 and -1 must not block on names that no thread will ever test.
  EXPECT_EQ(scanner.WaitForVerdict(7), VERDICT_UNKNOWN);
  EXPECT_EQ(scanner.WaitForVerdict(10), VERDICT_UNKNOWN);
  EXPECT_EQ(scanner.WaitForVerdict(1000000), VERDICT_UNKNOWN);
  EXPECT_EQ(scanner.WaitForVerdict(-1), VERDICT_UNKNOWN);
  // Name 3 is "file3.TXT", which passes "*".
  EXPECT_EQ(scanner.WaitForVerdict(3), VERDICT_PASSES);
}

// No StartNameFilter has run, so there is nothing to wait for.
TEST(ParallelScanner, WaitForVerdict_WithoutAFileNameJob_ReturnsAtOnce) {
  CParallelScanner scanner;
  EXPECT_EQ(scanner.WaitForVerdict(0), VERDICT_UNKNOWN);
}

TEST(ParallelScanner, WaitForVerdict_ThreadsEndedWithoutTestingIt_ReturnsUntested) {
  const std::vector<std::u16string> names = NumberedNames(200000);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*9*9*9*");
  std::vector<uint8_t> verdicts;
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  // Stopped early, the job leaves later names untested; the abort flag is
  // cleared again, so only the ended threads can release the wait.
  scanner.Abort();
  // m_Abort reads zero after Abort returns.
  EXPECT_EQ(scanner.m_Abort.load(), 0);
  const int32_t last = static_cast<int32_t>(names.size()) - 1;
  const uint8_t verdict = scanner.WaitForVerdict(last);
  // Whether or not the last name was tested, the wait returns what the buffer holds for it.
  EXPECT_EQ(verdict, verdicts[last]);
  EXPECT_TRUE(scanner.IsFinished());
}

// Name 5 is 3000 'a' characters with no 'z', so the nested groups try very many splits before they
// could fail.
TEST(ParallelScanner, RunawayExpression_LeavesItsNameUntestedAndEndsTheJob) {
  std::vector<std::u16string> names = NumberedNames(64);
  names[5] = std::u16string(3000, u'a');
  CFilterPattern filter;
  // The expression must parse; otherwise the test stops here.
  ASSERT_EQ(filter.SetPattern(u"(a*)*(b*)*(c*)*(d*)*(e*)*z"), 0);
  std::vector<uint8_t> verdicts;
  CParallelScanner scanner;
  scanner.StartNameFilter(names, verdicts, filter, FILTER_REGEX);
  EXPECT_EQ(scanner.WaitForVerdict(5), VERDICT_UNKNOWN);
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  // The runaway count is kept in the scanner's own copy of the filter, m_NameFilter.
  EXPECT_EQ(scanner.m_NameFilter.m_RegexRunaway.load(), 1);
  EXPECT_EQ(verdicts[5], VERDICT_UNKNOWN);
  // The caller's filter is not the one that ran.
  EXPECT_EQ(filter.m_RegexRunaway.load(), 0);
}

// The second job starts on the same scanner while the first may still run. After StopThreads,
// every entry of the first buffer must hold the right verdict, so the second start does not leave
// first-job names untested. For "^file1", 111 of the 1000 names pass: file1, file10 to file19 and
// file100 to file199.
TEST(ParallelScanner, SecondJobOfOneScannerUsesItsOwnFilterAndBuffer) {
  const std::vector<std::u16string> names = NumberedNames(1000);
  CFilterPattern first;
  first.SetPatternTextOnly(u"*.md");
  CFilterPattern second;
  ASSERT_EQ(second.SetPattern(u"^file1"), 0);
  std::vector<uint8_t> firstVerdicts;
  std::vector<uint8_t> secondVerdicts;
  CParallelScanner scanner;
  scanner.StartNameFilter(names, firstVerdicts, first, FILTER_EXCLUDE);
  scanner.StartNameFilter(names, secondVerdicts, second, FILTER_REGEX);
  ExpectEveryVerdict(scanner, names, secondVerdicts, second, FILTER_REGEX);
  scanner.StopThreads();
  for (size_t n = 0; n < names.size(); ++n)
    ASSERT_EQ(firstVerdicts[n], ExpectedVerdict(names[n], first, FILTER_EXCLUDE)) << n;
}

TEST(ParallelScannerConcurrent, CancelFlagStopsTheThreadsAndReleasesTheWait) {
  const std::vector<std::u16string> names = NumberedNames(300000);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*1*2*3*4*5*");
  std::vector<uint8_t> verdicts;
  // The scanner keeps only the flag's address. Declared before the scanner, the flag is destroyed
  // after it.
  std::atomic<int32_t> stop{0};
  CParallelScanner scanner;
  scanner.SetCancelFlag(&stop);
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  // The flag is raised from another thread while the job runs, in a race with the wait below.
  std::thread stopper([&stop] { stop.store(1); });
  // The last name is tested last by its thread, if ever: the wait ends with
  // the stop flag whether or not it got there.
  const uint8_t verdict = scanner.WaitForVerdict(static_cast<int32_t>(names.size()) - 1);
  stopper.join();
  EXPECT_TRUE(verdict == VERDICT_UNKNOWN || verdict == ExpectedVerdict(names.back(), filter, FILTER_INCLUDE));
  scanner.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  EXPECT_TRUE(scanner.IsFinished());
  // Whatever the threads wrote before stopping is right.
  for (size_t n = 0; n < names.size(); ++n) {
    if (verdicts[n] == VERDICT_UNKNOWN) continue;
    ASSERT_EQ(verdicts[n], ExpectedVerdict(names[n], filter, FILTER_INCLUDE)) << n;
  }
}

// The flag is already raised before the job starts. Eleven waits (n = 0, 9973, ..., 99730) must
// each end, with either no verdict or the right one.
TEST(ParallelScannerConcurrent, RaisedCancelFlagEndsEveryWaitOfAJob) {
  const std::vector<std::u16string> names = NumberedNames(100000);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*.txt");
  std::vector<uint8_t> verdicts;
  std::atomic<int32_t> stop{1};
  CParallelScanner scanner;
  scanner.SetCancelFlag(&stop);
  scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
  for (int32_t n = 0; n < 100000; n += 9973) {
    const uint8_t verdict = scanner.WaitForVerdict(n);
    EXPECT_TRUE(verdict == VERDICT_UNKNOWN || verdict == ExpectedVerdict(names[n], filter, FILTER_INCLUDE));
  }
}

TEST(ParallelScannerConcurrent, TwoScannersRunTheirOwnJobsSideBySide) {
  const std::vector<std::u16string> namesA = NumberedNames(20000);
  std::vector<std::u16string> namesB;
  // The "x" prefix keeps the two name lists distinct.
  for (const std::u16string& name : namesA) namesB.push_back(u"x" + name);
  CFilterPattern filterA;
  filterA.SetPatternTextOnly(u"*.txt");
  CFilterPattern filterB;
  ASSERT_EQ(filterB.SetPattern(u"7\\.(md|log)$"), 0);
  std::vector<uint8_t> verdictsA;
  std::vector<uint8_t> verdictsB;
  auto scannerA = std::make_unique<CParallelScanner>();
  CParallelScanner scannerB;
  std::thread ownerA([&] {
    scannerA->StartNameFilter(namesA, verdictsA, filterA, FILTER_INCLUDE);
    ExpectEveryVerdict(*scannerA, namesA, verdictsA, filterA, FILTER_INCLUDE);
    // Scanner A is destroyed on its own thread after all its verdicts are in, while B's job still
    // runs on the main thread.
    scannerA.reset();
  });
  scannerB.StartNameFilter(namesB, verdictsB, filterB, FILTER_REGEX);
  ExpectEveryVerdict(scannerB, namesB, verdictsB, filterB, FILTER_REGEX);
  ownerA.join();
  scannerB.WaitThreads(CParallelScanner::SCANNER_NAME_FILTER);
  EXPECT_TRUE(scannerB.IsFinished());
}

// The scanner goes out of scope while its job is most likely still working through 200000 names.
// verdicts is declared outside the block, so it outlives the scanner. The buffer stays unchanged
// over a 5 ms sleep, so the destructor has joined the threads, in each of three rounds.
TEST(ParallelScannerConcurrent, ScannerDestroyedWhileItsJobRunsJoinsItsThreads) {
  const std::vector<std::u16string> names = NumberedNames(200000);
  CFilterPattern filter;
  filter.SetPatternTextOnly(u"*1*2*3*");
  for (int round = 0; round < 3; ++round) {
    std::vector<uint8_t> verdicts;
    {
      CParallelScanner scanner;
      scanner.StartNameFilter(names, verdicts, filter, FILTER_INCLUDE);
    }
    // Every thread has ended: nothing writes into the buffer any more.
    const std::vector<uint8_t> snapshot = verdicts;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(verdicts, snapshot);
  }
}

}  // namespace
