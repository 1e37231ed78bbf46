/*
 * Tests the path filters of a search. PassesPathFilter and MatchPathFilter check one path against
 * a CFilterPattern in include, exclude or regex mode, using a shared CWildMatcher. SetPattern
 * reports invalid expressions, and the pattern flags a runaway match. CheckFileFilters combines a
 * folder filter and a name filter per file number, reads paths through a callback and keeps
 * per-file verdicts in a CFilterVerdictCache keyed by filter text and mode. FilterNameOfPath gives
 * the name that a part of a large file is filtered under.
 */
#include "search/filter_pattern.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace {

// One row of the table: a filter text, its mode, a path, and whether that path should pass.
struct CFilterCase {
  std::u16string m_Filter;
  int32_t m_Mode;
  std::u16string m_Path;
  bool m_Passes;
};

TEST(PathFilter, NameFiltersPassByModeAsTheUserExpects) {
  const CFilterCase cases[] = {
      {u"*;", FILTER_INCLUDE, u"/d/a.txt", true},
      {u"*;", FILTER_EXCLUDE, u"/d/a.txt", false},
      {u"*.txt;*.md", FILTER_INCLUDE, u"/d/a.TXT", true},
      {u"*.txt;*.md", FILTER_INCLUDE, u"/d/a.md", true},
      {u"*.txt;*.md", FILTER_INCLUDE, u"/d/a.doc", false},
      {u"*.txt;*.md", FILTER_EXCLUDE, u"/d/a.doc", true},
      {u"\\.txt$", FILTER_REGEX, u"/d/a.txt", true},
      {u"\\.txt$", FILTER_REGEX, u"/d/a.txt.bak", false},
      {u"x", FILTER_INCLUDE, u"/d/x", true},
      {u"x", FILTER_EXCLUDE, u"/d/x", false},
      {u"a?c;", FILTER_INCLUDE, u"/d/abc", true},
      {u"検索*;", FILTER_INCLUDE, u"/d/検索結果.txt", true},
      {u"", FILTER_INCLUDE, u"/d/a.txt", true},
      {u"", FILTER_EXCLUDE, u"/d/a.txt", true},
      {u"", FILTER_REGEX, u"/d/a.txt", true},
      {u"*.txt", FILTER_INCLUDE, u"a.txt", true},  // a path without '/' is tested whole
  };
  // A fresh CFilterPattern is made for each case, so no case inherits the text or flags of an
  // earlier one.
  CWildMatcher matcher;
  for (const CFilterCase& item : cases) {
    CFilterPattern filter;
    filter.SetPattern(item.m_Filter);
    EXPECT_EQ(PassesPathFilter(item.m_Path, filter, FILTER_PART_NAME, item.m_Mode, matcher), item.m_Passes)
        << lv::Utf16ToUtf8(item.m_Filter) << " mode " << item.m_Mode << " on " << lv::Utf16ToUtf8(item.m_Path);
  }
}

TEST(PathFilter, InvalidExpressionFailsInRegexModeAndIsWildcardsOtherwise) {
  CWildMatcher matcher;
  CFilterPattern filter;
  // An unbalanced parenthesis makes SetPattern return -1 and raise m_RegexInvalid. The same text
  // then fails every path in regex mode but still passes in include mode, where it is treated as
  // wildcards.
  EXPECT_EQ(filter.SetPattern(u"a(b"), -1);
  EXPECT_EQ(filter.m_RegexInvalid.load(), 1);
  EXPECT_FALSE(PassesPathFilter(u"/d/a(b", filter, FILTER_PART_NAME, FILTER_REGEX, matcher));
  EXPECT_TRUE(PassesPathFilter(u"/d/a(b", filter, FILTER_PART_NAME, FILTER_INCLUDE, matcher));
}

TEST(PathFilter, FolderPartsAreCutAtTheLastSeparator) {
  CWildMatcher matcher;
  CFilterPattern filter;
  filter.SetPattern(u"*/src");
  EXPECT_TRUE(MatchPathFilter(u"/home/u/src/main.cpp", filter, FILTER_PART_FOLDER, false, matcher));
  filter.SetPattern(u"*/src/");
  EXPECT_TRUE(MatchPathFilter(u"/home/u/src/main.cpp", filter, FILTER_PART_FOLDER_SLASH, false, matcher));
  EXPECT_FALSE(MatchPathFilter(u"/home/u/src/main.cpp", filter, FILTER_PART_FOLDER, false, matcher));
}

TEST(PathFilter, LoneSurrogateInAPathNeverThrowsOutOfTheMatcher) {
  CWildMatcher matcher;
  CFilterPattern filter;
  ASSERT_EQ(filter.SetPattern(u"\uFFFD"), 0);
  // The path ends in the lone low surrogate 0xDC81. The test expects a pass with no runaway flag,
  // not an exception escaping the matcher.
  const std::u16string path{u'/', u'd', u'/', u'a', 0xDC81};
  EXPECT_TRUE(PassesPathFilter(path, filter, FILTER_PART_NAME, FILTER_REGEX, matcher));
  EXPECT_EQ(filter.m_RegexRunaway.load(), 0);
}

TEST(PathFilter, RunawayExpressionFailsAtOnceAndIsFlagged) {
  CWildMatcher matcher;
  CFilterPattern filter;
  // The nested stars backtrack over 3000 'a's hunting for a 'z' that never comes. The filter must
  // give up, fail the path and set m_RegexRunaway.
  ASSERT_EQ(filter.SetPattern(u"(a*)*(b*)*(c*)*(d*)*(e*)*z"), 0);
  const std::u16string path = u"/d/" + std::u16string(3000, u'a');
  EXPECT_FALSE(PassesPathFilter(path, filter, FILTER_PART_NAME, FILTER_REGEX, matcher));
  EXPECT_EQ(filter.m_RegexRunaway.load(), 1);
}

class CheckFileFiltersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Paths = {u"/r/docs/a.txt", u"/r/docs/b.md", u"/r/src/c.txt", u"/r/src/d.cpp"};
    // Each path read is counted, so a test can prove that cached verdicts were used without
    // reading paths again.
    m_Cache.m_GetPath = [this](int32_t n) {
      ++m_PathReads;
      return m_Paths.at(n);
    };
  }
  // Collects the file numbers 0 to 3 for which CheckFileFilters returns 1 with the current folder
  // and name patterns.
  std::vector<int32_t> Passing(int32_t dirMode, int32_t nameMode) {
    std::vector<int32_t> passing;
    for (int32_t n = 0; n < static_cast<int32_t>(m_Paths.size()); ++n)
      if (CheckFileFilters(m_Cache, n, &m_Dir, &m_Name, dirMode, nameMode, m_Matcher) == 1) passing.push_back(n);
    return passing;
  }

  std::vector<std::u16string> m_Paths;
  int m_PathReads = 0;
  CFilterVerdictCache m_Cache;
  CFilterPattern m_Dir;
  CFilterPattern m_Name;
  CWildMatcher m_Matcher;
};

TEST_F(CheckFileFiltersTest, BothFiltersDecideAndOnlyTheCurrentTextsKeepVerdicts) {
  m_Dir.SetPattern(u"*;");
  m_Name.SetPattern(u"*.txt");
  // "*;" passes every folder and "*.txt" keeps a.txt and c.txt, so files 0 and 2 pass.
  EXPECT_EQ(Passing(FILTER_INCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{0, 2}));
  m_Dir.SetPattern(u"*/src");
  EXPECT_EQ(Passing(FILTER_INCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{2}));
  // The same text in another mode is another key, with the opposite verdicts.
  EXPECT_EQ(Passing(FILTER_EXCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{0}));
  EXPECT_EQ(m_Cache.m_FilterCacheDirKeys, std::vector<std::u16string>{u"*/src 1"});
  ASSERT_EQ(m_Cache.m_FilterCacheDir.size(), 1u);
  EXPECT_EQ(m_Cache.m_FilterCacheDir[0][0], VERDICT_PASSES);
  EXPECT_EQ(m_Cache.m_FilterCacheDir[0][2], VERDICT_FAILS);

  // The current texts' verdicts are reused without reading paths.
  const int readsBefore = m_PathReads;
  EXPECT_EQ(Passing(FILTER_EXCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{0}));
  EXPECT_EQ(m_PathReads, readsBefore);
  // An earlier filter is tested afresh, with the right verdicts.
  m_Dir.SetPattern(u"*;");
  EXPECT_EQ(Passing(FILTER_INCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(m_Cache.m_FilterCacheDirKeys, std::vector<std::u16string>{u"*; 0"});
}

// Every filter text typed while searching used to keep a verdict byte per
// file until a reset: the cache grew without bound.
TEST_F(CheckFileFiltersTest, ManyFilterTexts_KeepOneKeyPerFilter) {
  m_Dir.SetPattern(u"*;");
  for (int i = 0; i < 200; ++i) {
    // Name texts cycle through 7 star lengths, 2 extensions and 2 modes. Whatever the text, each
    // cache still ends with one key and one verdict row.
    m_Name.SetPattern(u"*" + std::u16string(static_cast<size_t>(i % 7 + 1), u'x') + u"*;*." + (i % 2 ? u"txt" : u"md"));
    Passing(FILTER_INCLUDE, i % 3 == 0 ? FILTER_EXCLUDE : FILTER_INCLUDE);
  }
  EXPECT_EQ(m_Cache.m_FilterCacheNameKeys.size(), 1u);
  EXPECT_EQ(m_Cache.m_FilterCacheName.size(), 1u);
  EXPECT_EQ(m_Cache.m_FilterCacheDirKeys.size(), 1u);
  EXPECT_EQ(m_Cache.m_FilterCacheDir.size(), 1u);
}

TEST_F(CheckFileFiltersTest, ResetEmptiesEveryVerdictAndTheNameCache) {
  m_Dir.SetPattern(u"*;");
  m_Name.SetPattern(u"*.md");
  EXPECT_EQ(Passing(FILTER_INCLUDE, FILTER_INCLUDE), (std::vector<int32_t>{1}));
  // File number -2 with null patterns resets the cache and returns 0. After the reset, file 1 is
  // renamed to b.txt, and "*.md" then passes nothing, so its verdict was worked out again from the
  // new path.
  EXPECT_EQ(CheckFileFilters(m_Cache, -2, nullptr, nullptr, 0, 0, m_Matcher), 0);
  EXPECT_TRUE(m_Cache.m_FilterCacheFileNames.empty());
  EXPECT_EQ(m_Cache.m_FilterNameKeyIndex, -1);
  m_Paths[1] = u"/r/docs/b.txt";
  EXPECT_EQ(Passing(FILTER_INCLUDE, FILTER_INCLUDE), std::vector<int32_t>{});
}

TEST_F(CheckFileFiltersTest, WithoutFiltersOnlyTheNameIsCached) {
  // With no patterns, the call still stores the file's plain name at its number, which grows the
  // name cache to at least 4 entries.
  EXPECT_EQ(CheckFileFilters(m_Cache, 3, nullptr, nullptr, 0, 0, m_Matcher), 0);
  ASSERT_GE(m_Cache.m_FilterCacheFileNames.size(), 4u);
  EXPECT_EQ(m_Cache.m_FilterCacheFileNames[3], u"d.cpp");
}

TEST(FilterNameOfPath, PartOfALargeFileIsFilteredUnderThePlainName) {
  lv::test::CTempProgramFolder folder;
  lv::test::WriteFile(folder / "big.log", "x");
  const std::u16string big = folder.Path16() + u"/big.log";
  // Because big.log exists as a file, "big.log<00001>" under it is a part and is filtered as
  // "big.log". With no such file, "a<1>.txt" keeps its brackets.
  EXPECT_EQ(FilterNameOfPath(big + u"/big.log<00001>"), u"big.log");
  EXPECT_EQ(FilterNameOfPath(folder.Path16() + u"/a<1>.txt"), u"a<1>.txt");
}

}  // namespace
