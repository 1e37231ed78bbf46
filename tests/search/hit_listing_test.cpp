// The AND condition over a text held in a reader, and the hit-line listing
// over a small indexed corpus: which files and lines become rows, what the
// file list shows, and how a listing ends.
#include "search/hit_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/file64.h"
#include "foundation/foundation_state.h"
#include "foundation/md5.h"
#include "foundation/settings.h"
#include "indexer/code_page.h"
#include "indexer/converter_run.h"
#include "indexer/doc_text.h"
#include "indexer/file_types.h"
#include "indexer/folder_walk.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/format.h"
#include "platform/ui_thread.h"
#include "platform/utf16.h"
#include "search/grid_classification.h"
#include "search/hit_line_scan.h"
#include "search/keyword_search.h"
#include "search/variant_search.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// --- The AND condition ---

class AndConditionTest : public ::testing::Test {
 protected:
  // Lines 0-6 of the text; the AND string "beta" stands on line 3 only.
  void SetUp() override {
    m_Doc.m_Text.SetString(u"zero\none\ntwo\nalpha beta\nfour\nfive\nsix");
    m_And.SetPatternTextOnly(u"beta");
  }
  bool Test(int32_t line, int32_t scope, int32_t andKeyCount = 1) {
    return TestAndCondition(m_Doc, line, m_And, andKeyCount, scope, m_Matcher);
  }
  CDocText m_Doc;
  CFilterPattern m_And;
  CWildMatcher m_Matcher;
};

TEST_F(AndConditionTest, LineScopes_LookOnlyAtTheirLinesAroundTheHitLine) {
  struct CCase {
    int32_t m_Scope;
    std::vector<int32_t> m_HoldingLines;  // hit lines for which the condition holds
  };
  const CCase cases[] = {
      {AND_SCOPE_SAME_LINE, {3}},
      {AND_SCOPE_LINE_AND_NEIGHBOURS, {2, 3, 4}},
      {AND_SCOPE_LINE_AND_TWO_AROUND, {1, 2, 3, 4, 5}},
      {AND_SCOPE_LINE_AND_BEFORE, {3, 4}},
      {AND_SCOPE_LINE_AND_TWO_BEFORE, {3, 4, 5}},
      {AND_SCOPE_LINE_AND_AFTER, {2, 3}},
      {AND_SCOPE_LINE_AND_TWO_AFTER, {1, 2, 3}},
  };
  for (const CCase& c : cases) {
    std::vector<int32_t> holding;
    for (int32_t line = 0; line <= 6; ++line) {
      if (Test(line, c.m_Scope)) holding.push_back(line);
    }
    EXPECT_EQ(holding, c.m_HoldingLines) << "scope " << c.m_Scope;
  }
}

TEST_F(AndConditionTest, NoneAndSameFile_AlwaysHold_UnknownScopesFail) {
  for (int32_t line : {0, 3, 6}) {
    EXPECT_TRUE(Test(line, AND_SCOPE_NONE));
    EXPECT_TRUE(Test(line, AND_SCOPE_SAME_FILE));
    EXPECT_FALSE(Test(line, -1));
    EXPECT_FALSE(Test(line, 10));
  }
}

TEST_F(AndConditionTest, NeighboursOutsideTheText_ArePassedOver) {
  m_Doc.m_Text.SetString(u"beta\nalpha");
  m_Doc.m_LineStarts.SetIntCount(0);
  EXPECT_TRUE(Test(0, AND_SCOPE_LINE_AND_BEFORE));  // line 0 itself
  EXPECT_FALSE(Test(1, AND_SCOPE_LINE_AND_AFTER));  // nothing after the last line
  EXPECT_TRUE(Test(1, AND_SCOPE_LINE_AND_TWO_BEFORE));
  EXPECT_FALSE(Test(2, AND_SCOPE_SAME_LINE));  // past the end
}

TEST_F(AndConditionTest, OneWordKey_MustStandAsAWholeWord_NormalisedWithoutCase) {
  m_Doc.m_Text.SetString(u"alphabetagamma\nBeTa version");
  m_Doc.m_LineStarts.SetIntCount(0);
  EXPECT_FALSE(Test(0, AND_SCOPE_SAME_LINE, 1));  // only inside a longer word
  EXPECT_TRUE(Test(0, AND_SCOPE_SAME_LINE, 2));   // several keys: any occurrence
  EXPECT_TRUE(Test(1, AND_SCOPE_SAME_LINE, 1));   // compared without case
}

TEST_F(AndConditionTest, Expression_NeedsANonEmptyMatchInTheHitLine) {
  struct CCase {
    std::u16string m_Expression;
    int32_t m_Line;
    bool m_Holds;
  };
  const CCase cases[] = {
      {u"al.ha\\s+BETA", 3, true},  // case-insensitive, found in the hit line
      {u"beta", 2, false},          // only the hit line counts
      {u"x*", 3, false},            // matches only the empty string
      {u"^$|be", 3, true},          // an empty match first, then a real one
      {u"beta", 7, false},          // no such line
  };
  for (const CCase& c : cases) {
    ASSERT_EQ(m_And.SetPattern(c.m_Expression), 0);
    EXPECT_EQ(Test(c.m_Line, AND_SCOPE_REGEX), c.m_Holds) << lv::Utf16ToUtf8(c.m_Expression);
  }
}

TEST_F(AndConditionTest, Expression_InvalidOrRunaway_FailsWithoutThrowing) {
  EXPECT_EQ(m_And.SetPattern(u"(unclosed"), -1);
  EXPECT_FALSE(Test(3, AND_SCOPE_REGEX));

  // Catastrophic backtracking makes the engine give up with an exception.
  std::u16string line(40, u'a');
  line += u'!';
  m_Doc.m_Text.SetString(line.c_str());
  m_Doc.m_LineStarts.SetIntCount(0);
  ASSERT_EQ(m_And.SetPattern(u"(a|aa)*(a|aa)*(a|aa)*$x"), 0);
  EXPECT_FALSE(Test(0, AND_SCOPE_REGEX));
}

// --- The listing ---

class CRecordingListingObserver : public IListingObserver {
 public:
  bool IsGridCellSelected(int32_t cell) override { return m_Selected.count(cell) == 0 || m_Selected[cell]; }
  void AddGridHit(int32_t cell) override { ++m_GridHits[cell]; }
  void OnListingReset() override { ++m_Resets; }
  void PostBatchNext() override { ++m_BatchNext; }

  std::map<int32_t, bool> m_Selected;
  std::map<int32_t, int32_t> m_GridHits;
  int m_Resets = 0;
  int m_BatchNext = 0;
};

const std::string kEnglishLine = "This part of the file is written in English and holds no Japanese at all.\n";

// English lines of exactly `bytes` bytes, the last one made up with dots.
std::string EnglishLines(size_t bytes) {
  std::string head;
  while (head.size() + kEnglishLine.size() < bytes) head += kEnglishLine;
  return head + std::string(bytes - head.size() - 1, '.') + "\n";
}

const std::u16string kProse[] = {
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。",
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    u"大阪府の会議資料を確認しました。明日の午後に担当者へ連絡します。",
};

// Whether `indexed`, a name below the corpus, is the file `name` or a part of it.
bool IsFileOrPartOf(const std::string& indexed, const std::string& name) {
  return indexed == name || indexed.rfind(name + "/" + name + "<", 0) == 0;
}

// A text file written line by line in one character set, which keeps the
// lines that hold its word: the rows a listing of the word gives.
struct CLinedText {
  const char* m_Charset;
  std::u16string m_Word;
  std::string m_Bytes = {};
  std::vector<std::string> m_WordLines = {};

  void Add(const std::u16string& line, std::u16string_view lineEnd = u"\n") {
    m_Bytes += lv::test::EncodeText(m_Charset, line + std::u16string(lineEnd));
    if (line.find(m_Word) != std::u16string::npos) m_WordLines.push_back(lv::Utf16ToUtf8(line));
  }
};

class HitListingTest : public lv::test::CSearchEngineTest {
 protected:
  void WriteCorpusFile(const std::string& name, const std::string& text) {
    lv::test::WriteFile(m_Corpus.Path() + "/" + name, text);
  }

  void BuildIndex() {
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
    ASSERT_EQ(Build(), BUILD_DONE);
    m_Root = lv::Utf8ToUtf16(fs::canonical(m_Corpus.Path()).string() + "/");
  }

  // Runs the search and sorts every hit into `cellOf` its name (default 1).
  void Search(const std::u16string& text, const std::u16string& andText = u"", int32_t scope = AND_SCOPE_NONE,
              const std::map<std::string, int32_t>& cellOf = {}) {
    CSearchRequest request;
    request.m_SearchText = text;
    request.m_AndText = andText;
    request.m_AndScope = scope;
    ASSERT_EQ(PrepareSearchRequest(*m_Search, request), 0);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
    m_Workers->m_SearchCtl.m_Request = 0;
    ASSERT_EQ(m_Search->m_SearchDone.load(), 1);
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      const int32_t f = m_Search->m_HitFiles.GetInt(i);
      const auto found = cellOf.find(NameOf(f));
      m_Search->m_FileGridCell.SetIntZeroFill(f, found == cellOf.end() ? 1 : found->second);
    }
  }

  void List() { ListingWorkerJob(*m_Workers, *m_Index, *m_Search, m_Results, &m_Observer); }
  // Loads file f into the listing's own reader, as an earlier listing whose
  // worker loaded the file itself leaves it.
  void LoadIntoTheListingsReader(int32_t f) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(f, path);
    CDocText& reader = m_Index->m_ListDoc;
    ASSERT_EQ(reader.Load(reader.MapPath(path), CFile64::shareDenyNone, CACHE_NONE), LOAD_DONE);
  }

  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : m_Boxes.Shown()) texts.push_back(box.m_Text);
    return texts;
  }

  std::string NameOf(int32_t f) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(f, path);
    return lv::Utf16ToUtf8(path.substr(m_Root.size()));
  }

  // "name:line:text" per row.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const CListingRow& row : m_Results.RowsCopy()) {
      EXPECT_EQ(row.m_Info, kListingKeywordInfo);
      rows.push_back(NameOf(row.m_FileNo) + ":" + std::to_string(row.m_LineNo) + ":" + lv::Utf16ToUtf8(row.m_Text));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The texts of the rows listed from the file `name` or its parts, sorted.
  std::vector<std::string> RowTextsOf(const std::string& name) {
    std::vector<std::string> texts;
    for (const CListingRow& row : m_Results.RowsCopy()) {
      if (IsFileOrPartOf(NameOf(row.m_FileNo), name)) texts.push_back(lv::Utf16ToUtf8(row.m_Text));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  // The result of the file's read (FSTAT_INDEXED, FSTAT_BINARY ...); -1 when it is not listed.
  int32_t ResultOf(const std::string& name) {
    for (int32_t f = 0; f < m_Index->m_fileNameDB.GetFileCount(); ++f) {
      if (NameOf(f) == name) return m_Index->m_fileNameDB.GetStatus(f) & kStatusResultMask;
    }
    return -1;
  }

  std::u16string m_Root;
  CListingResults m_Results;
  CRecordingListingObserver m_Observer;
  lv::test::CRecordingMessageBox m_Boxes;
};

TEST_F(HitListingTest, KeywordListing_RowsOfMatchingLines_FilesAndCompletionTexts) {
  WriteCorpusFile("a.txt", "alpha one\nnothing\nALPHA two\n");
  WriteCorpusFile("b.txt", "beta\n\nalpha three\n");
  WriteCorpusFile("c.txt", "gamma\n");
  BuildIndex();
  Search(u"alpha");
  m_Workers->m_Activity = ACT_SEARCH_MATCHING;
  List();

  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha one", "a.txt:3:ALPHA two", "b.txt:3:alpha three"}));
  EXPECT_EQ(m_Results.m_ListedLines.load(), 3);
  EXPECT_EQ(m_Results.m_LargestLineNo, 3);
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 2);
  EXPECT_EQ(m_Search->m_ListedFiles.GetIntCount(), 2);
  const std::u16string fileList = m_Results.FileListTextCopy();
  EXPECT_NE(fileList.find(m_Root + u"a.txt\r\n"), std::u16string::npos);
  EXPECT_NE(fileList.find(m_Root + u"b.txt\r\n"), std::u16string::npos);
  EXPECT_EQ(m_Results.m_FileCountText, u"ファイル数  HIT:2(file)");
  EXPECT_EQ(m_Results.m_LineCountText, u"ライン数  HIT:3(line)");
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
  EXPECT_EQ(m_Observer.m_GridHits[1], 2);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(HitListingTest, FileInUnselectedCell_AddsNothing_ListingGoesOn) {
  WriteCorpusFile("a.txt", "alpha one\n");
  WriteCorpusFile("b.md", "alpha two\n");
  BuildIndex();
  Search(u"alpha", u"", AND_SCOPE_NONE, {{"a.txt", 1}, {"b.md", 2}});
  m_Observer.m_Selected[1] = false;
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b.md:1:alpha two"}));
  EXPECT_EQ(m_Observer.m_GridHits[1], 0);
  EXPECT_EQ(m_Observer.m_GridHits[2], 1);
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 1);
}

TEST_F(HitListingTest, OneWordKey_InsideLongerWord_GivesNoRow) {
  WriteCorpusFile("a.txt", "alpha\nalphabet soup\n");
  BuildIndex();
  Search(u"alpha");
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha"}));
}

TEST_F(HitListingTest, AndScopes_DecideWhichHitLinesBecomeRows) {
  WriteCorpusFile("a.txt", "alpha first\nfiller\nbeta\nalpha second beta\n");
  BuildIndex();
  struct CCase {
    int32_t m_Scope;
    std::vector<std::string> m_Rows;
  };
  const CCase cases[] = {
      {AND_SCOPE_SAME_LINE, {"a.txt:4:alpha second beta"}},
      {AND_SCOPE_LINE_AND_NEIGHBOURS, {"a.txt:4:alpha second beta"}},
      {AND_SCOPE_LINE_AND_TWO_AROUND, {"a.txt:1:alpha first", "a.txt:4:alpha second beta"}},
      {AND_SCOPE_SAME_FILE, {"a.txt:1:alpha first", "a.txt:4:alpha second beta"}},
  };
  for (const CCase& c : cases) {
    Search(u"alpha", u"beta", c.m_Scope);
    List();
    EXPECT_EQ(Rows(), c.m_Rows) << "scope " << c.m_Scope;
  }
}

TEST_F(HitListingTest, EmptySearchString_OneDashRowPerFile_EveryFileListed) {
  WriteCorpusFile("a.txt", "alpha\n");
  WriteCorpusFile("b.txt", "beta\n");
  BuildIndex();
  Search(u"");
  ASSERT_EQ(m_Search->m_HitFiles.GetIntCount(), 2);
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:0:-", "b.txt:0:-"}));
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 2);
  EXPECT_EQ(m_Search->m_ListedFiles.GetIntCount(), 2);
}

TEST_F(HitListingTest, FileGoneSinceIndexing_GivesOpenErrorRow_NotListedAsFile) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  fs::remove(m_Corpus.Path() + "/a.txt");
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:0:ファイルオープンエラー"}));
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 0);
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
}

TEST_F(HitListingTest, FileViewOffset_CutsTheShownPath) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  m_Results.m_FileViewOffset = static_cast<int32_t>(m_Root.size());
  List();
  EXPECT_EQ(m_Results.FileListTextCopy(), u"a.txt\r\n");
}

// The listing worker holds its lock for the whole job: its message must not
// wait for the user. Runs in a child process because it makes the test
// thread the UI thread for good.
TEST_F(HitListingTest, RowLimit_EndsListingAtOnce_ItsMessageQueuedToTheUiThreadWithoutWaiting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lv::SetUiThread(nullptr);
        std::string text;
        for (int i = 0; i < kListingRowLimit + 1; ++i) text += "alpha\n";
        WriteCorpusFile("big.txt", text);
        WriteCorpusFile("z.txt", "alpha\n");
        BuildIndex();
        Search(u"alpha");
        m_Workers->m_Activity = ACT_SEARCH_MATCHING;
        std::thread listing([this] { List(); });
        listing.join();  // would never return if the listing waited for the box
        const bool shownByWorker = !BoxTexts().empty();
        lv::DrainUiCalls();
        const bool boxOnce = BoxTexts() == std::vector<std::u16string>{std::u16string(kListingLimitMessage)};
        const bool capped = m_Results.m_ListedLines.load() == kListingRowLimit &&
                            m_Results.m_LineCountText == lv::FormatText(kListingLineCountFormat, kListingRowLimit);
        // Ended at once: no batch advance, no completion, the activity kept.
        const bool endedAtOnce = m_Observer.m_BatchNext == 0 && m_Workers->m_Activity.load() == ACT_SEARCH_MATCHING;
        std::exit(!shownByWorker && boxOnce && capped && endedAtOnce ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HitListingTest, RunawayAndExpression_EndsTheListingAtItsFirstFailureWithItsActivity) {
  WriteCorpusFile("a.txt", "alpha " + std::string(40, 'a') + "!\nalpha plain\n");
  WriteCorpusFile("b.txt", "alpha again\n");
  BuildIndex();
  Search(u"alpha", u"(a|aa)*(a|aa)*(a|aa)*$x", AND_SCOPE_REGEX);
  m_Workers->m_Activity = ACT_SEARCH_MATCHING;
  List();
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_SEARCH_REGEX_RUNAWAY);
  EXPECT_EQ(m_Observer.m_BatchNext, 0);

  // The next listing starts without the old failure.
  Search(u"alpha", u"again", AND_SCOPE_REGEX);
  m_Workers->m_Activity = ACT_SEARCH_MATCHING;
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"b.txt:1:alpha again"}));
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY);
}

TEST_F(HitListingTest, StopFlag_EndsListingWaitingForHits_AsComplete) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  m_Search->m_SearchDone = 0;  // the search still runs: the listing waits
  std::thread stopper([this] {
    while (m_Search->m_DisplayBusy.load() != 0 || m_Results.m_ListedLines.load() <= 0) std::this_thread::yield();
    m_Workers->m_DisplayCtl.m_Stop = 1;
  });
  List();
  stopper.join();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha"}));
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
}

TEST_F(HitListingTest, HitWithoutPath_ShowsItsMessage_ListingGoesOn) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  const int32_t f = m_Search->m_HitFiles.GetInt(0);
  m_Search->m_HitFiles.SetIntCount(0);
  m_Search->m_HitFiles.AddInt(9999);  // no such record in the file list
  m_Search->m_HitFiles.AddInt(f);
  List();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{std::u16string(kListingNoPathMessage)}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha"}));
}

// The variant search lists what the keyword search lists: the listing reads
// nothing of the variant scanner, whose patterns the UI thread replaces
// whenever the user starts another scan.
TEST_F(HitListingTest, VariantKind_ListsTheKeywordRowsWhileTheScannerRestarts_Concurrent) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  m_Search->m_SearchKind = SEARCH_VARIANT;
  StartVariantScan(*m_Search, m_Index->m_KeyBitDB, u"alpha", u"");
  std::atomic<bool> listed{false};
  std::thread restarting([this, &listed] {
    for (int i = 0; !listed.load(); ++i) StartVariantScan(*m_Search, m_Index->m_KeyBitDB, i % 2 ? u"al" : u"ph", u"");
  });
  for (int i = 0; i < 5; ++i) {
    List();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha"}));
  }
  listed = true;
  restarting.join();
  StopVariantScan(*m_Search);
}

TEST_F(HitListingTest, CacheSetting_LoadsThroughTheStoredDigestsCacheFile) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  const int32_t f = m_Search->m_HitFiles.GetInt(0);
  lv::CMD5Digest digest{};
  m_Index->m_fileNameDB.GetMD5(f, digest.data());
  // Named by the content digest and the converter type (a text file is decoded).
  const fs::path cacheFile = fs::path(m_Program.Path()) / "_lv_cache" /
                             lv::Utf16ToUtf8(lv::MD5NameOfText(lv::MD5DigestToName(digest), TYPE_TEXT));

  List();
  EXPECT_FALSE(fs::exists(cacheFile));

  m_Results.m_CacheFlag = 1;
  m_Index->m_ListDoc.ClearPath();  // the reader would keep the text of the same path
  List();
  EXPECT_TRUE(fs::exists(cacheFile));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha"}));
}

// --- Heat-map listing ---

class HeatMapListingTest : public HitListingTest {
 protected:
  // The file number of `name` (every file is a hit of the empty search).
  int32_t FileNumber(const std::string& name) {
    Search(u"");
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      if (NameOf(m_Search->m_HitFiles.GetInt(i)) == name) return m_Search->m_HitFiles.GetInt(i);
    }
    ADD_FAILURE() << name;
    return -1;
  }
  void StartRecords(int32_t kind, const std::u16string& searchText) {
    CSearchRequest request;
    request.m_SearchText = searchText;
    m_Search->SetRequest(request);
    m_Search->m_SearchKind = kind;
    m_Search->m_SearchKeyCount = searchText.empty() ? 0 : 1;
    m_Search->m_AndKeyCount = 0;
    for (CGrowBuffer* buffer : {&m_Search->m_HitFiles, &m_Search->m_HitValue, &m_Search->m_HitValue2,
                                &m_Search->m_HitValue3, &m_Search->m_HitValue4})
      buffer->SetIntCount(0);
    m_Search->m_SearchDone = 1;
    m_Search->m_HeatMapReady = 1;
  }
  void AddRecord(int32_t f, int32_t value, int32_t line, int32_t start, int32_t length) {
    m_Search->m_HitValue.AddInt(value);
    m_Search->m_HitValue2.AddInt(line);
    m_Search->m_HitValue3.AddInt(start);
    m_Search->m_HitValue4.AddInt(length);
    m_Search->m_HitFiles.AddInt(f);
  }
  std::vector<std::string> RawRows() {
    std::vector<std::string> rows;
    for (const CListingRow& row : m_Results.RowsCopy()) {
      rows.push_back(std::to_string(row.m_LineNo) + "|" + lv::Utf16ToUtf8(row.m_Info) + "|" +
                     lv::Utf16ToUtf8(row.m_Text));
    }
    return rows;
  }
};

TEST_F(HeatMapListingTest, DateRecords_RowsWithValueAndPosition_GoneLineIsPassedOver) {
  WriteCorpusFile("a.txt", "meeting 2024/05/06\nother 2024/01/01\nmeeting again\n");
  BuildIndex();
  const int32_t f = FileNumber("a.txt");
  StartRecords(SEARCH_DATE_HEATMAP, u"meeting");
  AddRecord(f, 20240506, 0, 8, 10);
  AddRecord(f, 20240101, 1, 6, 10);  // its line lacks the search string
  AddRecord(f, 20240506, 2, 0, 7);
  AddRecord(f, 19990101, 9, 0, 8);  // the line is gone: nothing to show for it
  AddRecord(f, 20240506, 0, 8, 10);
  m_Workers->m_Activity = ACT_SEARCH_MATCHING;
  List();
  EXPECT_EQ(RawRows(), (std::vector<std::string>{"1|0008/0010|2024/05/06 meeting 2024/05/06",
                                                 "3|0000/0007|2024/05/06 meeting again",
                                                 "1|0008/0010|2024/05/06 meeting 2024/05/06"}));
  // Each listed record appends its file again.
  EXPECT_EQ(m_Results.FileListTextCopy(), m_Root + u"a.txt\r\n" + m_Root + u"a.txt\r\n" + m_Root + u"a.txt\r\n");
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY);
  EXPECT_EQ(m_Results.m_LineCountText, u"ライン数  HIT:3(line)");
}

// The heat-map listing loads each record's file with the listing's reader,
// which may still hold the file as an earlier listing found it.
TEST_F(HeatMapListingTest, FileChangedSinceAnEarlierListing_ShowsItsLineAsItIsNow) {
  WriteCorpusFile("a.txt", "meeting 2024/05/06\n");
  BuildIndex();
  const int32_t f = FileNumber("a.txt");
  LoadIntoTheListingsReader(f);
  WriteCorpusFile("a.txt", "meeting moved 2024/05/06\n");
  StartRecords(SEARCH_DATE_HEATMAP, u"meeting");
  AddRecord(f, 20240506, 0, 14, 10);
  List();
  EXPECT_EQ(RawRows(), (std::vector<std::string>{"1|0014/0010|2024/05/06 meeting moved 2024/05/06"}));
}

TEST_F(HeatMapListingTest, BodyRecordOfUnreadableFile_ValueWithOpenError_FileStillListed) {
  WriteCorpusFile("a.txt", "170 60 90\n");
  BuildIndex();
  const int32_t f = FileNumber("a.txt");
  StartRecords(SEARCH_BODY_HEATMAP, u"");
  AddRecord(f, 170060090, 0, 0, 9);
  fs::remove(m_Corpus.Path() + "/a.txt");
  List();
  EXPECT_EQ(RawRows(), (std::vector<std::string>{"0|0000/0009|170/ 60/ 90 ファイルオープンエラー"}));
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 1);
  EXPECT_EQ(m_Observer.m_GridHits[1], 1);
}

// --- The drill-down ---

class DrillDownTest : public HitListingTest {
 protected:
  // The file number of the hit named `name`.
  int32_t HitNamed(const std::string& name) {
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      if (NameOf(m_Search->m_HitFiles.GetInt(i)) == name) return m_Search->m_HitFiles.GetInt(i);
    }
    ADD_FAILURE() << "no hit " << name;
    return -1;
  }
  void DrillDown(int32_t f) {
    RequestDrillDown(*m_Workers, m_Results, f);
    List();
  }
};

TEST_F(DrillDownTest, EveryLineWithTheText_WithoutTheAndCondition_ReplacesOnlyTheRowsAndLineCount) {
  WriteCorpusFile("a.txt", "alpha one\nbeta\nalpha two\n");
  WriteCorpusFile("b.txt", "alpha one\n");
  BuildIndex();
  Search(u"alpha", u"one", AND_SCOPE_SAME_LINE);
  List();
  ASSERT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha one", "b.txt:1:alpha one"}));
  const std::u16string fileList = m_Results.FileListTextCopy();
  const std::u16string fileCount = m_Results.m_FileCountText;
  const uint32_t generation = m_Results.m_Generation.load();
  const uint32_t rowsGeneration = m_Results.m_RowsGeneration.load();

  DrillDown(HitNamed("a.txt"));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha one", "a.txt:3:alpha two"}));
  EXPECT_EQ(m_Results.m_ListedLines.load(), 2);
  EXPECT_EQ(m_Results.m_LargestLineNo, 3);
  EXPECT_EQ(m_Results.m_LineCountText, u"ライン数 HIT:2(line) ");
  EXPECT_NE(m_Results.m_RowsGeneration.load(), rowsGeneration);
  // The next drill-down maps the caret through the same file list.
  EXPECT_EQ(m_Results.FileListTextCopy(), fileList);
  EXPECT_EQ(m_Results.m_FileCountText, fileCount);
  EXPECT_EQ(m_Results.m_ListedFileCount.load(), 2);
  EXPECT_EQ(m_Search->m_ListedFiles.GetIntCount(), 2);
  EXPECT_EQ(m_Results.m_Generation.load(), generation);
  EXPECT_EQ(m_Observer.m_BatchNext, 1);

  // The job took its kind: the next request lists the hits again.
  m_Workers->m_DisplayCtl.m_Stop = 0;
  List();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha one", "b.txt:1:alpha one"}));
  EXPECT_EQ(m_Results.m_LargestLineNo, 1) << "the new rows' largest";
}

TEST_F(DrillDownTest, FileChangedGoneOrSearchedWithoutText_ShowsWhatTheFileHoldsNow) {
  WriteCorpusFile("kept.txt", "alpha one\n\nbeta\nalpha two\n");
  WriteCorpusFile("emptied.txt", "alpha\n");
  WriteCorpusFile("gone.txt", "alpha\n");
  BuildIndex();
  struct CCase {
    const char* m_Name;
    std::u16string m_SearchText;
    std::string m_File;
    std::string m_NewText;  // "-": the file is removed
    std::vector<std::string> m_Rows;
    std::u16string m_LineCount;
  };
  const std::vector<CCase> cases = {
      {"an empty line is passed over",
       u"alpha",
       "kept.txt",
       "",
       {"kept.txt:1:alpha one", "kept.txt:4:alpha two"},
       u"ライン数 HIT:2(line) "},
      {"an empty search string is in every line",
       u"",
       "kept.txt",
       "",
       {"kept.txt:1:alpha one", "kept.txt:2:", "kept.txt:3:beta", "kept.txt:4:alpha two"},
       u"ライン数 HIT:4(line) "},
      {"no line holds the text any more", u"alpha", "emptied.txt", "beta\n", {}, u"ライン数 HIT:0(line) "},
      {"the file is gone", u"alpha", "gone.txt", "-", {"gone.txt:0:ファイルオープンエラー"}, u"ライン数 HIT:1(line) "},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    Search(c.m_SearchText);
    const int32_t f = HitNamed(c.m_File);
    if (c.m_NewText == "-") {
      fs::remove(m_Corpus.Path() + "/" + c.m_File);
    } else if (!c.m_NewText.empty()) {
      WriteCorpusFile(c.m_File, c.m_NewText);
    }
    DrillDown(f);
    EXPECT_EQ(Rows(), c.m_Rows);
    EXPECT_EQ(m_Results.m_LineCountText, c.m_LineCount);
  }
  EXPECT_TRUE(BoxTexts().empty());
}

// The listing's worker loads a hit itself when no read-ahead thread took
// it, so its reader may still hold the file as it was.
TEST_F(DrillDownTest, FileTheListingsReaderHoldsAsItWas_IsReadAgain) {
  WriteCorpusFile("a.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  const int32_t f = HitNamed("a.txt");
  LoadIntoTheListingsReader(f);
  WriteCorpusFile("a.txt", "beta\n");
  DrillDown(f);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(m_Results.m_LineCountText, u"ライン数 HIT:0(line) ");
}

TEST_F(DrillDownTest, StoppedBeforeItLists_LeavesTheRowsToWhatStoppedIt) {
  WriteCorpusFile("a.txt", "alpha one\nalpha two\n");
  WriteCorpusFile("b.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  List();
  const std::vector<std::string> listed = Rows();
  const uint32_t rowsGeneration = m_Results.m_RowsGeneration.load();
  RequestDrillDown(*m_Workers, m_Results, HitNamed("a.txt"));
  m_Workers->m_DisplayCtl.m_Stop = 1;
  List();
  EXPECT_EQ(Rows(), listed);
  EXPECT_EQ(m_Results.m_RowsGeneration.load(), rowsGeneration);
}

// A converter may run for minutes: a newer click or search stops the
// drill-down while its file is still being converted.
TEST_F(DrillDownTest, StopFlagEndsTheConversionOfTheFile) {
  const std::string converter = m_Program.Path() + "/" + lv::Utf16ToUtf8(lv::kXDoc2txtProgram);
  const auto installConverter = [&converter](const std::string& body) {
    lv::test::WriteFile(converter, "#!/bin/sh\n" + body);
    chmod(converter.c_str(), 0755);
  };
  // "alpha" in UTF-16LE with its byte-order mark.
  installConverter("printf '\\377\\376a\\000l\\000p\\000h\\000a\\000\\n\\000'\n");
  WriteCorpusFile("a.docx", "x");
  BuildIndex();
  Search(u"alpha");
  const int32_t f = HitNamed("a.docx");
  const std::string started = m_Program.Path() + "/converter_started";
  installConverter("echo > '" + started + "'\nexec sleep 1000\n");
  // Converted again, not read from the cache.
  m_Index->m_FileTypes.m_CacheFlag[TYPE_XDOC2TXT] = 0;

  auto drilling = std::async(std::launch::async, [this, f] { DrillDown(f); });
  while (!fs::exists(started) && drilling.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
  }
  ASSERT_TRUE(fs::exists(started)) << "the converter did not run";
  m_Workers->m_DisplayCtl.m_Stop = 1;
  // Not cancelled, the load would wait for the converter's time limit.
  EXPECT_EQ(drilling.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  drilling.get();
  EXPECT_EQ(m_Results.m_RowsGeneration.load(), 0u);
}

// As the listing's: the message is queued, never waited for by the worker.
TEST_F(DrillDownTest, RowLimit_EndsTheDrillDownWithItsMessageQueuedToTheUiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lv::SetUiThread(nullptr);
        WriteCorpusFile("big.txt", "alpha\n");
        BuildIndex();
        Search(u"alpha");
        std::string text;
        for (int i = 0; i < kListingRowLimit + 1; ++i) text += "alpha\n";
        WriteCorpusFile("big.txt", text);
        const int32_t f = HitNamed("big.txt");
        std::thread listing([this, f] { DrillDown(f); });
        listing.join();  // would never return if the drill-down waited for the box
        const bool shownByWorker = !BoxTexts().empty();
        lv::DrainUiCalls();
        const bool boxOnce = BoxTexts() == std::vector<std::u16string>{std::u16string(kListingLimitMessage)};
        const bool capped = m_Results.m_ListedLines.load() == kListingRowLimit &&
                            m_Results.m_LineCountText == lv::FormatText(kDrillDownLineCountFormat, kListingRowLimit);
        std::exit(!shownByWorker && boxOnce && capped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The UI thread reads the rows by index while the drill-down replaces them.
TEST_F(DrillDownTest, RowsReadWhileTheDrillDownReplacesThem_Concurrent) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "alpha " + std::to_string(i) + "\n";
  WriteCorpusFile("a.txt", text);
  WriteCorpusFile("b.txt", "alpha\n");
  BuildIndex();
  Search(u"alpha");
  List();
  const int32_t f = HitNamed("a.txt");
  std::atomic<bool> done{false};
  std::thread drilling([&] {
    DrillDown(f);
    done = true;
  });
  CListingRow row;
  for (bool last = false; !last;) {
    last = done.load();
    // A row below the count stays readable until the rows begin again.
    const CListingResults::CSnapshot snapshot = m_Results.Snapshot(0, 0);
    for (int32_t r = std::max(snapshot.m_ListedLines - 5, 0); r < snapshot.m_ListedLines; ++r)
      EXPECT_TRUE(m_Results.RowAt(r, row) || m_Results.m_RowsGeneration.load() != snapshot.m_RowsGeneration);
  }
  drilling.join();
  EXPECT_EQ(m_Results.m_ListedLines.load(), 2000);
  EXPECT_EQ(m_Results.m_LineCountText, u"ライン数 HIT:2000(line) ");
}

// --- The listing while the search and the refresh still run ---

// A grid click before any search (an empty saved search box, the first
// build) requests a listing that no search will ever feed: it must end at
// once, and the build, which takes the listing's lock to replace the
// stores, must not wait for it.
TEST_F(HitListingTest, ListingWithNoSearchBehindIt_EndsAtOnce_AndTheBuildGetsItsLock_Concurrent) {
  WriteCorpusFile("a.txt", "alpha\n");
  ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  m_Workers->m_Activity = ACT_SEARCH_IN_FILES;
  auto listing = std::async(std::launch::async, [this] { List(); });
  auto building = std::async(std::launch::async, [this] { return Build(); });
  const bool listingEnded = listing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Frees a listing that waits for ever, so that the test ends.
  if (!listingEnded) m_Workers->m_DisplayCtl.m_Stop = 1;
  listing.get();
  EXPECT_TRUE(listingEnded) << "the listing waited for a search that never comes";
  EXPECT_EQ(building.get(), BUILD_DONE);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
  EXPECT_EQ(m_Results.m_FileCountText, u"ファイル数  HIT:0(file)");
}

TEST_F(HitListingTest, ListingFollowsGrowingHitListAndLateGridCells_Concurrent) {
  WriteCorpusFile("a.txt", "alpha a\n");
  WriteCorpusFile("b.txt", "alpha b\n");
  WriteCorpusFile("c.txt", "alpha c\n");
  BuildIndex();
  Search(u"alpha");
  std::vector<int32_t> hits;
  for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) hits.push_back(m_Search->m_HitFiles.GetInt(i));
  ASSERT_EQ(hits.size(), 3u);
  m_Search->m_HitFiles.SetIntCount(0);
  m_Search->m_FileGridCell.SetIntCount(0);
  m_Search->m_SearchDone = 0;

  std::thread listing([this] { List(); });
  for (int32_t f : hits) {
    m_Search->m_HitFiles.AddInt(f);
    std::this_thread::yield();
    m_Search->m_FileGridCell.SetIntZeroFill(f, 1);  // the refresh sorts it in later
  }
  m_Search->m_SearchDone = 1;
  listing.join();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha a", "b.txt:1:alpha b", "c.txt:1:alpha c"}));
  EXPECT_EQ(m_Observer.m_BatchNext, 1);
  EXPECT_EQ(m_Search->m_DisplayBusy.load(), 1);
}

// Without a refresh to sort the hits into the grid (headless, or before the
// next tick) the listing classifies them itself, as the refresh would: its
// first rows need no refresh tick.
TEST_F(HitListingTest, HitsNotSortedIntoTheGrid_TheListingClassifiesThemItself_Concurrent) {
  WriteCorpusFile("a.txt", "alpha one\n");
  WriteCorpusFile("b.md", "alpha two\n");
  BuildIndex();
  m_Search->m_SeparationGrid.BuildColumns({}, {});
  m_Search->m_SeparationGrid.StartSearch();
  Search(u"alpha");
  m_Search->m_FileGridCell.SetIntCount(0);  // no hit sorted in yet
  auto listing = std::async(std::launch::async, [this] { List(); });
  const bool listed = listing.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Frees a listing that waits for a refresh that never comes.
  if (!listed) m_Workers->m_DisplayCtl.m_Stop = 1;
  listing.get();
  ASSERT_TRUE(listed) << "the listing waited for the refresh";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a.txt:1:alpha one", "b.md:1:alpha two"}));
  const CSeparationGrid& grid = m_Search->m_SeparationGrid;
  EXPECT_EQ(grid.Total(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t f = m_Search->m_HitFiles.GetInt(i);
    const std::u16string extension = NameOf(f) == "a.txt" ? u"TXT" : u"MD";
    EXPECT_EQ(grid.RowExtension(GridCellRow(m_Search->m_FileGridCell.GetInt(f))), extension);
  }
}

// The listing decodes a file with the code page the build detected in it
// only while the file holds the very bytes the build read: a file rewritten
// in another code page since is detected again.
TEST_F(HitListingTest, FileRewrittenInAnotherCodePageSinceIndexing_IsDecodedByItsOwnDetection) {
  const std::u16string text = u"見出し\n全文検索の索引です。\nもう一行の検索結果。\n";
  WriteCorpusFile("a.txt", lv::test::EncodeText("EUC-JP", text));
  BuildIndex();
  Search(u"検索");
  List();
  const std::vector<std::string> rows = {"a.txt:2:全文検索の索引です。", "a.txt:3:もう一行の検索結果。"};
  EXPECT_EQ(Rows(), rows);
  WriteCorpusFile("a.txt", lv::test::EncodeText("windows-31j", text));
  m_Index->m_ListDoc.ClearPath();
  List();
  EXPECT_EQ(Rows(), rows);
}

// The listing knows a file unchanged by the time and size the build
// recorded only when that time lies before the second the build read the
// file in. A file rewritten with the same size is decoded by its own
// detection: with a new time, and with the recorded time when the build
// read the file within that second.
TEST_F(HitListingTest, FileRewrittenWithTheSameSizeSinceIndexing_IsDecodedByItsOwnDetection) {
  const std::u16string text = u"見出し\n全文検索の索引です。\nもう一行の検索結果。\n";
  const std::string eucJp = lv::test::EncodeText("EUC-JP", text);
  const std::string shiftJis = lv::test::EncodeText("windows-31j", text);
  ASSERT_EQ(eucJp.size(), shiftJis.size());
  const int64_t time = 1600000000;
  const std::string path = m_Corpus.Path() + "/a.txt";
  lv::test::WriteFileAt(path, eucJp, time);
  BuildIndex();
  Search(u"検索");
  ASSERT_EQ(m_Search->m_HitFiles.GetIntCount(), 1);
  const int32_t f = m_Search->m_HitFiles.GetInt(0);
  List();
  const std::vector<std::string> rows = {"a.txt:2:全文検索の索引です。", "a.txt:3:もう一行の検索結果。"};
  ASSERT_EQ(Rows(), rows);

  lv::test::WriteFileAt(path, shiftJis, time + 1);
  m_Index->m_ListDoc.ClearPath();
  List();
  EXPECT_EQ(Rows(), rows);

  // As if the build had read the file within the second of its time, which a
  // rewrite in that second keeps.
  m_Index->m_fileNameDB.SetMKDate(f, static_cast<int32_t>(time));
  lv::test::WriteFileAt(path, shiftJis, time);
  m_Index->m_ListDoc.ClearPath();
  List();
  EXPECT_EQ(Rows(), rows);
}

// Converters that rewrite a file in place and keep its time leave the time
// and size the build recorded, long before the second of the build's read:
// EUC-JP becomes Shift-JIS (no half-width kana), UTF-16BE becomes UTF-16LE
// with its byte-order mark. The start of each file no longer agrees with the
// code pages the build detected, and the listing detects them again.
TEST_F(HitListingTest, FileConvertedInPlaceKeepingItsTimeAndSize_IsDecodedByItsOwnDetection) {
  struct CCase {
    const char* m_Name;
    const char* m_Before;
    const char* m_After;
    std::u16string m_Mark;
  };
  const CCase cases[] = {
      {"eucjp.txt", "EUC-JP", "windows-31j", u""},
      {"utf16.txt", "UTF-16BE", "UTF-16LE", u"\uFEFF"},
  };
  const std::u16string text = u"見出し\n全文検索の索引です。\nもう一行の検索結果。\n";
  const int64_t time = 1600000000;
  for (const CCase& c : cases) {
    const std::string before = lv::test::EncodeText(c.m_Before, c.m_Mark + text);
    ASSERT_EQ(before.size(), lv::test::EncodeText(c.m_After, c.m_Mark + text).size()) << c.m_Name;
    lv::test::WriteFileAt(m_Corpus.Path() + "/" + c.m_Name, before, time);
  }
  BuildIndex();
  Search(u"検索");
  List();
  const std::vector<std::string> rows = {"eucjp.txt:2:全文検索の索引です。", "eucjp.txt:3:もう一行の検索結果。",
                                         "utf16.txt:2:全文検索の索引です。", "utf16.txt:3:もう一行の検索結果。"};
  ASSERT_EQ(Rows(), rows);

  for (const CCase& c : cases) {
    lv::test::WriteFileAt(m_Corpus.Path() + "/" + c.m_Name, lv::test::EncodeText(c.m_After, c.m_Mark + text), time);
  }
  m_Index->m_ListDoc.ClearPath();
  List();
  EXPECT_EQ(Rows(), rows);
}

// ICU's statistics see a sample of the text: a sample of ASCII alone (an
// English half of a README, a long licence, a log) says nothing of the
// UTF-8 Japanese body after it, which must be found by its words.
TEST_F(HitListingTest, Utf8BodyAfterALongAsciiHead_IsFoundByItsJapaneseWords) {
  const std::u16string body = u"全文検索の索引です。\n日本語の本文が続きます。\n";
  std::vector<std::string> rows;
  for (const size_t headBytes : {size_t{70000}, size_t{1000000}}) {
    std::string head;
    int32_t headLines = 0;
    for (; head.size() < headBytes; ++headLines) head += kEnglishLine;
    const std::string name = "head" + std::to_string(headBytes) + ".txt";
    WriteCorpusFile(name, head + lv::test::EncodeText("UTF-8", body));
    rows.push_back(name + ":" + std::to_string(headLines + 1) + ":全文検索の索引です。");
  }
  BuildIndex();
  Search(u"全文検索");
  EXPECT_EQ(m_Search->m_HitFiles.GetIntCount(), 2);
  List();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(Rows(), rows);
}

// Ordinary files that hold a word in every part, or in their body: Windows
// exports in UTF-16 over 10 MiB, read as parts (on one line, which is cut
// without a line end, or with line ends, in either byte order); Japanese
// after an English head that gives the detection little (a first Japanese
// line across the end of the first sample's worth, a stray Latin-1 copyright
// sign in a long head); EUC-JP prose without a byte that Shift-JIS cannot
// hold, after a Japanese title and English, and UTF-8 prose with one Latin-1
// byte, read as parts. The listing shows the word from every part of each,
// and from each small file.
TEST_F(HitListingTest, WordInEveryPartOfOrdinaryFiles_IsListedFromEveryPart) {
  constexpr size_t kMiB = 0x100000;
  const std::u16string sentence = u"the quick brown fox jumps over the lazy dog ";
  std::u16string oneLine;
  while (oneLine.size() * 2 < 10 * kMiB + kMiB / 2) oneLine += sentence;
  std::u16string lines;
  while (lines.size() * 2 < 10 * kMiB + kMiB / 2) {
    for (int i = 0; i < 1150; ++i) lines += sentence;
    lines += u"\r\n";
  }

  const std::u16string keySentence = u"全文検索の索引です。";
  // Japanese lines of about 1,000 bytes in UTF-8, each holding the word.
  std::u16string body;
  for (int line = 0; line < 40; ++line) {
    body += keySentence;
    for (int i = 0; i < 9; ++i) body += kProse[(line + i) % std::size(kProse)];
    body += u"\n";
  }
  std::string stray = EnglishLines(1000000);
  stray.insert(kEnglishLine.size() * 2, "Copyright \xA9 2024 the authors of these notes.\n");
  // Prose lines with the word on every hundredth, to 12 MB.
  const auto proseLines = [&](const char* charset, std::string bytes) {
    for (int line = 0; bytes.size() < 12000000; ++line) {
      const std::u16string text = (line % 100 == 0 ? keySentence : u"") + kProse[line % std::size(kProse)] +
                                  kProse[(line + 1) % std::size(kProse)] + u"\n";
      bytes += lv::test::EncodeText(charset, text);
    }
    return bytes;
  };
  const std::string eucJp =
      proseLines("EUC-JP", lv::test::EncodeText("EUC-JP", u"会議の記録\n") + EnglishLines(230000));
  ASSERT_EQ(eucJp.find_first_of("\xFD\xFE"), std::string::npos);
  // A name in Latin-1 on one line of UTF-8 prose, which a new file of these
  // bytes is decoded as all the same.
  const std::string utf8 = proseLines("UTF-8", lv::test::EncodeText("UTF-8", kProse[0]) + " Jos\xE9 " +
                                                   lv::test::EncodeText("UTF-8", kProse[1] + u"\n"));

  const struct {
    const char* m_Name;
    std::string m_Bytes;
    std::u16string m_Word;
  } cases[] = {
      {"export-utf16le-bom.txt", "\xFF\xFE" + lv::test::EncodeText("UTF-16LE", oneLine), u"quick"},
      {"export-utf16le.txt", lv::test::EncodeText("UTF-16LE", oneLine), u"quick"},
      {"export-utf16be-bom.txt", "\xFE\xFF" + lv::test::EncodeText("UTF-16BE", lines), u"quick"},
      {"head65000.txt", EnglishLines(65000) + lv::test::EncodeText("UTF-8", body), u"全文検索"},
      {"head65400.txt", EnglishLines(65400) + lv::test::EncodeText("UTF-8", body), u"全文検索"},
      {"stray-copyright-utf8.txt", stray + lv::test::EncodeText("UTF-8", body), u"全文検索"},
      {"stray-copyright-eucjp.txt", stray + lv::test::EncodeText("EUC-JP", body), u"全文検索"},
      {"eucjp-prose.txt", eucJp, u"全文検索"},
      {"utf8-prose-latin1-name.txt", utf8, u"全文検索"},
  };
  for (const auto& c : cases) WriteCorpusFile(c.m_Name, c.m_Bytes);
  BuildIndex();

  // The file itself, or each of its parts, as the file list names them.
  const auto partsOf = [this](const std::string& name) {
    std::set<std::string> parts;
    for (int32_t f = 0; f < m_Index->m_fileNameDB.GetFileCount(); ++f) {
      const std::string indexed = NameOf(f);
      if (IsFileOrPartOf(indexed, name)) parts.insert(indexed);
    }
    return parts;
  };
  std::map<std::u16string, std::set<std::string>> listedFor;
  for (const auto& c : cases) {
    if (listedFor.count(c.m_Word)) continue;
    Search(c.m_Word);
    List();
    for (const CListingRow& row : m_Results.RowsCopy()) listedFor[c.m_Word].insert(NameOf(row.m_FileNo));
  }
  for (const auto& c : cases) {
    const std::set<std::string> parts = partsOf(c.m_Name);
    ASSERT_FALSE(parts.empty()) << c.m_Name;
    if (c.m_Bytes.size() > 10 * kMiB) {
      EXPECT_GT(parts.size(), 1u) << c.m_Name;
    }
    std::set<std::string> listed;
    for (const std::string& part : parts) {
      if (listedFor[c.m_Word].count(part)) listed.insert(part);
    }
    EXPECT_EQ(listed, parts) << c.m_Name << ": " << listed.size() << " of " << parts.size() << " listed";
  }
}

// The detection sees the first 3 MiB of a text. Where that window ends
// inside a character, the window cut it, not the text: files over 3 MiB are
// found by the words of their Japanese lines when the window ends 1 to 5
// bytes into a line of three-byte UTF-8 characters, inside a four-byte one,
// inside a Japanese line of a UTF-8 log (one such line in 100 or 400), or
// inside a Shift-JIS or EUC-JP character; so is a file read in parts, whose
// table records the code page of the same window. A file shorter than the
// window that ends inside a UTF-8 character really ends there: such bytes
// are no UTF-8, and its words are not found.
TEST_F(HitListingTest, JapaneseLinesAcrossTheEndOfTheDetectionWindow_AreListedByTheirWords) {
  constexpr size_t kWindow = lv::kDetectionBytes;
  const std::u16string& prose = kProse[2];
  // Three Japanese lines, then `crossing`, which begins `into` bytes before
  // the window's end, then three more; English lines before them.
  const auto acrossTheWindow = [&](const char* charset, const std::u16string& word, const std::u16string& crossing,
                                   size_t into) {
    CLinedText japanese{charset, word};
    for (int i = 0; i < 3; ++i) japanese.Add(word + prose);
    CLinedText text{charset, word, EnglishLines(kWindow - into - japanese.m_Bytes.size()) + japanese.m_Bytes,
                    japanese.m_WordLines};
    text.Add(crossing + word);
    for (int i = 0; i < 3; ++i) text.Add(prose + word);
    return text;
  };
  // A server log of `size` bytes or more, one line in every `period` in
  // Japanese with the word; the window ends 4 bytes into the Japanese of
  // such a line.
  const auto log = [&](const std::u16string& word, int period, size_t size) {
    const auto line = [&](int n, bool japanese) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "[%02d:%02d:%02d] ", n / 3600 % 24, n / 60 % 60, n % 60);
      const std::u16string item = lv::Utf8ToUtf16(std::to_string(100000 + n));
      return lv::Utf8ToUtf16(stamp) + (japanese ? u"WARN " + word + u"の在庫を確認できませんでした item=" + item
                                                : u"INFO GET /api/items/" + item + u" 200 12 ms");
    };
    const std::string first = lv::test::EncodeText("UTF-8", line(0, true));
    const size_t ascii =
        size_t(std::find_if(first.begin(), first.end(), [](char c) { return c & 0x80; }) - first.begin());
    const size_t crossingStart = kWindow - ascii - 4;
    CLinedText text{"UTF-8", word};
    int n = 0;
    for (; text.m_Bytes.size() + 256 < crossingStart; ++n) text.Add(line(n, n % period == 0));
    text.m_Bytes += std::string(crossingStart - text.m_Bytes.size() - 1, '-') + "\n";
    text.Add(line(n++, true));
    for (; text.m_Bytes.size() < size; ++n) text.Add(line(n, n % period == 0));
    return text;
  };
  // The same read in parts: English lines past the size of a file read
  // whole, and a last Japanese line.
  CLinedText parts = acrossTheWindow("UTF-8", u"熊本", prose, 2);
  parts.m_Bytes += EnglishLines(size_t(CFileFindLV::kPartUnconvertedSize) - parts.m_Bytes.size() + 0x10000);
  parts.Add(prose + parts.m_Word);
  CLinedText cutShort{"UTF-8", u"那覇"};
  for (int i = 0; i < 3; ++i) cutShort.Add(cutShort.m_Word + prose);
  cutShort.m_Bytes += lv::test::EncodeText("UTF-8", cutShort.m_Word + prose);
  cutShort.m_Bytes.pop_back();

  const struct {
    const char* m_Name;
    CLinedText m_Text;
    bool m_Found;
  } cases[] = {
      {"utf8-1.txt", acrossTheWindow("UTF-8", u"札幌", prose, 1), true},
      {"utf8-2.txt", acrossTheWindow("UTF-8", u"仙台", prose, 2), true},
      {"utf8-3.txt", acrossTheWindow("UTF-8", u"新潟", prose, 3), true},
      {"utf8-4.txt", acrossTheWindow("UTF-8", u"金沢", prose, 4), true},
      {"utf8-5.txt", acrossTheWindow("UTF-8", u"静岡", prose, 5), true},
      {"utf8-4-byte.txt", acrossTheWindow("UTF-8", u"岡山", u"𠮷𠮷𠮷野家の𠮷田さん" + prose, 6), true},
      {"log-100.log", log(u"広島", 100, kWindow + 0x10000), true},
      {"log-400.log", log(u"高松", 400, kWindow + 0x10000), true},
      {"utf8-parts.txt", parts, true},
      {"shift-jis.txt", acrossTheWindow("windows-31j", u"函館", prose, 3), true},
      {"euc-jp.txt", acrossTheWindow("EUC-JP", u"盛岡", prose, 3), true},
      {"utf8-cut-short.txt", cutShort, false},
  };
  for (const auto& c : cases) WriteCorpusFile(c.m_Name, c.m_Text.m_Bytes);
  BuildIndex();

  for (const auto& c : cases) {
    Search(c.m_Text.m_Word);
    List();
    std::vector<std::string> lines = c.m_Found ? c.m_Text.m_WordLines : std::vector<std::string>{};
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(RowTextsOf(c.m_Name), lines) << c.m_Name;
  }
}

// Ordinary Japanese files in the encodings people keep are found by their
// words and counted as text: UTF-16 without a byte-order mark in either
// byte order, its paragraphs indented with the ideographic space (a unit
// with a zero low byte) or 300 characters long, with CR LF or LF; short
// EUC-JP notes each with one supplementary kanji of JIS X 0212 (three bytes
// behind 0x8F); short Shift-JIS notes with a 0x8F lead byte, one of them
// before bytes that read as such a kanji. A UTF-8 text is still no UTF-16,
// and binary files stay binary.
TEST_F(HitListingTest, OrdinaryJapaneseFiles_AreFoundByTheirWordsAndCountedAsText) {
  const auto paragraphs = [](const char* charset, const std::u16string& word, bool indented,
                             std::u16string_view lineEnd) {
    const size_t length = indented ? 100 : 300;
    CLinedText text{charset, word};
    for (size_t p = 0; p < 4; ++p) {
      std::u16string paragraph = std::u16string(indented ? u"\u3000" : u"") + (p % 2 == 1 ? word : u"");
      for (size_t i = p; paragraph.size() < length; ++i) paragraph += kProse[i % std::size(kProse)];
      paragraph.resize(length);
      text.Add(paragraph, lineEnd);
    }
    return text;
  };
  const auto note = [](const char* charset, const std::u16string& word, const std::u16string& line) {
    CLinedText text{charset, word};
    text.Add(line);
    return text;
  };
  const struct {
    const char* m_Name;
    CLinedText m_Text;
  } cases[] = {
      {"le-indented-crlf.txt", paragraphs("UTF-16LE", u"青森", true, u"\r\n")},
      {"le-indented-lf.txt", paragraphs("UTF-16LE", u"秋田", true, u"\n")},
      {"le-long-crlf.txt", paragraphs("UTF-16LE", u"山形", false, u"\r\n")},
      {"le-long-lf.txt", paragraphs("UTF-16LE", u"福島", false, u"\n")},
      {"be-indented-crlf.txt", paragraphs("UTF-16BE", u"水戸", true, u"\r\n")},
      {"be-indented-lf.txt", paragraphs("UTF-16BE", u"前橋", true, u"\n")},
      {"be-long-crlf.txt", paragraphs("UTF-16BE", u"甲府", false, u"\r\n")},
      {"be-long-lf.txt", paragraphs("UTF-16BE", u"長野", false, u"\n")},
      {"utf8-indented.txt", paragraphs("UTF-8", u"岐阜", true, u"\n")},
      {"euc-ogai.txt", note("EUC-JP", u"鷗外", u"森鷗外と鴎外")},
      {"euc-cheek.txt", note("EUC-JP", u"頰", u"頰が赤い子どもの写真")},
      {"euc-thin.txt", note("EUC-JP", u"瘦せ", u"瘦せた猫を見かけた")},
      {"euc-soy.txt", note("EUC-JP", u"醬油", u"醬油を買ってくる")},
      {"sjis-documents.txt", note("windows-31j", u"書類", u"書類の確認をお願いします")},
      {"sjis-size.txt", note("windows-31j", u"ｻｲｽﾞ", u"小ｻｲｽﾞｾｯﾄ")},
  };
  // Counters as 16-bit integers after a name; and Japanese records in
  // UTF-16, each ended by a zero unit and its 16-bit number.
  std::string counters = "COUNTERS";
  for (int i = 0; i < 2000; ++i) counters += {char(i & 0xFF), char(i >> 8)};
  std::string records;
  for (int i = 0; i < 200; ++i) {
    records += lv::test::EncodeText("UTF-16LE", kProse[i % std::size(kProse)].substr(0, 12));
    records += {'\0', '\0', char(i & 0xFF), char(i >> 8)};
  }
  const std::pair<const char*, std::string> binaries[] = {{"counters.dat", counters}, {"records.dat", records}};

  ASSERT_EQ(lv::test::EncodeText("EUC-JP", u"鷗"), "\x8F\xEC\xBF");
  ASSERT_NE(lv::test::EncodeText("windows-31j", u"小ｻ").find("\x8F\xAC\xBB"), std::string::npos);
  for (const auto& c : cases) WriteCorpusFile(c.m_Name, c.m_Text.m_Bytes);
  for (const auto& [name, bytes] : binaries) WriteCorpusFile(name, bytes);
  BuildIndex();

  for (const auto& c : cases) {
    Search(c.m_Text.m_Word);
    List();
    std::vector<std::string> lines = c.m_Text.m_WordLines;
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(RowTextsOf(c.m_Name), lines) << c.m_Name;
    EXPECT_EQ(ResultOf(c.m_Name), FSTAT_INDEXED) << c.m_Name;
  }
  for (const auto& [name, bytes] : binaries) EXPECT_EQ(ResultOf(name), FSTAT_BINARY) << name;
}

// --- The read-ahead ---

// Lines of many hit files in every code page the reader decodes, with their
// three kinds of line end, listed by the read-ahead threads while the
// search still fills the hit list: the rows are those of the listing as it
// was (every hit in order through one reader that detects each file's code
// page, every line tested), in the same order. Files of a cell that is not
// selected are not listed.
TEST_F(HitListingTest, ReadAheadOverEveryCodePage_GivesTheSequentialRowsInOrder_Concurrent) {
  const char* const kCharsets[] = {"UTF-8", "windows-31j", "EUC-JP", "UTF-16LE", "UTF-16BE"};
  const std::u16string kLines[] = {
      u"全文検索の索引", u"ｱﾙﾌｧ alpha ベータ",  u"alphabet soup", u"",      u"ＡＬＰＨＡ 検索", u"gamma",
      u"検 索 分かれた", u"x-alpha-y 検索結果", u"東京 ALPHA_1",  u"alpha", u"けんさく 検索",   u"末尾の検索",
  };
  const std::u16string kLineEnds[] = {u"\n", u"\r\n", u"\r"};
  constexpr int kFiles = 36;
  for (int i = 0; i < kFiles; ++i) {
    std::u16string text;
    for (int line = 0; line < 40; ++line) {
      text += kLines[(i * 7 + line * 5) % std::size(kLines)];
      if (line == 20 + i % 7) text += std::u16string(1200, u'x') + u" 検索 alpha";
      text += kLineEnds[(i + line) % std::size(kLineEnds)];
    }
    const char* charset = kCharsets[i % std::size(kCharsets)];
    // A byte-order mark before half of the UTF-16 files.
    const std::string mark = std::string(charset) == "UTF-16LE" && i % 2 == 0 ? "\xFF\xFE" : "";
    WriteCorpusFile("f" + std::to_string(i) + (i % 5 == 4 ? ".md" : ".txt"),
                    mark + lv::test::EncodeText(charset, text));
  }
  BuildIndex();
  CSeparationGrid& grid = m_Search->m_SeparationGrid;
  grid.BuildColumns({}, {});
  // The files in hit-list order, as the listing was: one reader, each file
  // decoded after detecting its code page, each line tested on its own.
  const auto sequentialRows = [this](const std::u16string& key, const std::u16string& andText, int32_t scope) {
    std::vector<std::string> rows;
    CDocText reader;
    reader.SetCharTables(&m_Index->m_WildMatcher);
    reader.m_pFileTypes = &m_Index->m_FileTypes;
    const bool wordMode = m_Search->m_SearchKeyCount.load() == 1;
    for (int32_t w = 0; w < m_Search->m_HitFiles.GetIntCount(); ++w) {
      const int32_t f = m_Search->m_HitFiles.GetInt(w);
      if (NameOf(f).ends_with(".md")) continue;
      std::u16string path;
      m_Index->m_fileNameDB.GetName(f, path);
      reader.Load(path, CFile64::shareDenyNone, CACHE_NONE);
      std::u16string_view line;
      for (int32_t n = 0; LineAt(reader, n, line); ++n) {
        if (!ContainsKey(m_Index->m_WildMatcher, line, key, wordMode)) continue;
        if (!TestAndCondition(reader, n, m_Search->m_AndFilter, m_Search->m_AndKeyCount.load(), scope,
                              m_Index->m_WildMatcher)) {
          continue;
        }
        rows.push_back(NameOf(f) + ":" + std::to_string(n + 1) + ":" + lv::Utf16ToUtf8(line));
      }
    }
    return rows;
  };
  struct CCase {
    std::u16string m_Key;
    std::u16string m_AndText;
    int32_t m_Scope;
  };
  const CCase cases[] = {
      {u"検索", u"", AND_SCOPE_NONE},
      {u"alpha", u"", AND_SCOPE_NONE},  // one word key: whole words only
      {u"検索", u"alpha", AND_SCOPE_LINE_AND_TWO_AROUND},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(c.m_Key + u" / " + c.m_AndText));
    CSearchRequest request;
    request.m_SearchText = c.m_Key;
    request.m_AndText = c.m_AndText;
    request.m_AndScope = c.m_Scope;
    ASSERT_EQ(PrepareSearchRequest(*m_Search, request), 0);
    grid.SelectAll();
    grid.StartSearch();
    // The first file is a .txt, the first .md comes later: rows 1 and 2.
    m_Observer.m_Selected[GridCell(2, kGridAnyPathColumn)] = false;
    RequestSearch(*m_Workers, *m_Search);
    std::thread searching([this] {
      SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
      m_Workers->m_SearchCtl.m_Request = 0;
    });
    while (m_Workers->m_DisplayCtl.m_Request.load() == 0) std::this_thread::yield();
    List();
    searching.join();
    m_Workers->m_DisplayCtl.m_Request = 0;
    ASSERT_EQ(grid.RowExtension(2), u"MD");
    std::vector<std::string> listed;
    for (const CListingRow& row : m_Results.RowsCopy())
      listed.push_back(NameOf(row.m_FileNo) + ":" + std::to_string(row.m_LineNo) + ":" + lv::Utf16ToUtf8(row.m_Text));
    const std::vector<std::string> expected = sequentialRows(c.m_Key, c.m_AndText, c.m_Scope);
    EXPECT_GT(expected.size(), 50u);
    EXPECT_EQ(listed, expected);
  }
}

// A converter may run for minutes: a stop of the listing ends the
// conversion of a hit file, whichever thread reads it, and the listing with
// its read-ahead threads ends at once.
TEST_F(HitListingTest, StopFlagEndsTheConversionOfAHitFile_Concurrent) {
  const std::string converter = m_Program.Path() + "/" + lv::Utf16ToUtf8(lv::kXDoc2txtProgram);
  const auto installConverter = [&converter](const std::string& body) {
    lv::test::WriteFile(converter, "#!/bin/sh\n" + body);
    chmod(converter.c_str(), 0755);
  };
  // "alpha" in UTF-16LE with its byte-order mark.
  installConverter("printf '\\377\\376a\\000l\\000p\\000h\\000a\\000\\n\\000'\n");
  for (const char* name : {"a.docx", "b.docx", "c.docx"}) WriteCorpusFile(name, name);
  BuildIndex();
  Search(u"alpha");
  ASSERT_EQ(m_Search->m_HitFiles.GetIntCount(), 3);
  const std::string started = m_Program.Path() + "/converter_started";
  installConverter("echo > '" + started + "'\nexec sleep 1000\n");
  m_Index->m_FileTypes.m_CacheFlag[TYPE_XDOC2TXT] = 0;

  auto listing = std::async(std::launch::async, [this] { List(); });
  while (!fs::exists(started) && listing.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
  }
  ASSERT_TRUE(fs::exists(started)) << "no converter ran";
  m_Workers->m_DisplayCtl.m_Stop = 1;
  EXPECT_EQ(listing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  listing.get();
  EXPECT_TRUE(Rows().empty());
}

// The listing worker, the search worker and the UI thread at once: the UI
// thread classifies the arriving hits into the grid and reads what the
// window shows (rows, file list, counts) while both workers write them.
TEST_F(HitListingTest, ListingWhileTheUiThreadClassifiesAndReadsTheResults_Concurrent) {
  constexpr int kFiles = 30;
  for (int i = 0; i < kFiles; ++i) {
    WriteCorpusFile("f" + std::to_string(i) + (i % 2 != 0 ? ".txt" : ".md"), "alpha one\nbeta\nalpha two\n");
  }
  BuildIndex();
  CSeparationGrid& grid = m_Search->m_SeparationGrid;
  grid.BuildColumns({}, {});
  grid.SelectAll();
  grid.StartSearch();
  class CGridObserver : public IListingObserver {
   public:
    explicit CGridObserver(CSeparationGrid& grid) : m_Grid(grid) {}
    bool IsGridCellSelected(int32_t cell) override { return m_Grid.IsSelected(cell); }
    void AddGridHit(int32_t cell) override { m_Grid.AddHit(cell); }
    CSeparationGrid& m_Grid;
  } observer(grid);
  CSearchRequest request;
  request.m_SearchText = u"alpha";
  ASSERT_EQ(PrepareSearchRequest(*m_Search, request), 0);
  RequestSearch(*m_Workers, *m_Search);

  std::atomic<bool> listed{false};
  std::thread searching([this] {
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
    m_Workers->m_SearchCtl.m_Request = 0;
  });
  std::thread listing([&] {
    while (m_Workers->m_DisplayCtl.m_Request.load() == 0) std::this_thread::yield();
    ListingWorkerJob(*m_Workers, *m_Index, *m_Search, m_Results, &observer);
    listed = true;
  });
  uint32_t generation = m_Results.m_Generation.load();
  std::u16string fileList;
  int64_t shownCounts = 0;
  CListingRow row;
  for (bool last = false; !last;) {
    last = listed.load();
    ClassifyHitFiles(*m_Search, m_Index->m_fileNameDB);
    const CListingResults::CSnapshot snapshot = m_Results.Snapshot(generation, fileList.size());
    if (snapshot.m_NewGeneration) fileList.clear();
    generation = snapshot.m_Generation;
    fileList += snapshot.m_FileListTail;
    for (int32_t r = 0; r < snapshot.m_ListedLines; ++r) ASSERT_TRUE(m_Results.RowAt(r, row));
    for (int32_t r = 0; r < grid.RowCount(); ++r) shownCounts += grid.Files(r, 1) + grid.Hits(r, 1);
  }
  searching.join();
  listing.join();
  EXPECT_GT(shownCounts, 0);
  EXPECT_EQ(m_Results.m_ListedLines.load(), 2 * kFiles);
  EXPECT_EQ(fileList, m_Results.FileListTextCopy());
  int32_t files = 0;
  int32_t hits = 0;
  for (int32_t r = 0; r < grid.RowCount(); ++r) {
    files += grid.Files(r, 1);
    hits += grid.Hits(r, 1);
  }
  EXPECT_EQ(files, kFiles);
  EXPECT_EQ(hits, kFiles);
  EXPECT_EQ(grid.RowCount(), 3);  // *, MD and TXT
}

}  // namespace
