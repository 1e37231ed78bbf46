// The keyword and file-name searches over a corpus in mixed encodings that
// the index build reads at test time. Every hit list is checked against a
// brute-force scan of the texts the test wrote: both sides cut the texts
// into the same words over the character tables, the index through its
// tokenizer and this file through its own plain reading of the rules.
#include "search/keyword_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/char_tables.h"
#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/date_tokens.h"
#include "indexer/file_name_db.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "storage/word_db.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// The time of the corpus files (seconds since 1970).
constexpr int64_t kCorpusTime = 1700000000;

// --- The corpus ---

struct CCorpusFile {
  // Compared byte for byte with what RelativePath returns and handed to a case's m_Passes test, so
  // it has to use the same forward-slash form that the index's names take once m_CorpusRoot is
  // stripped.
  std::string m_Path;       // below the corpus folder
  // The converter name passed to EncodeText. It decides the bytes the build reads. The brute-force
  // scan never sees it, because the scan works on m_Text directly.
  const char* m_Converter;  // ICU converter of the bytes on disk
  // When true, Encode puts U+FEFF in front before encoding, so the mark exists only on disk.
  // m_Text never holds it, so the scan gets no word from it.
  bool m_ByteOrderMark;
  // The one source of a file's content: the bytes on disk are encoded from it and the scan cuts
  // its words from it, so changing it changes both sides together.
  std::u16string m_Text;
};

// Gives the exact bytes SetUp writes. With UTF-16LE and the mark, U+FEFF comes out as FF FE ahead
// of the text.
std::string Encode(const CCorpusFile& file) {
  // The mark is added to a copy, so m_Text stays without it.
  std::u16string source = file.m_ByteOrderMark ? u"\uFEFF" + file.m_Text : file.m_Text;
  return lv::test::EncodeText(file.m_Converter, source);
}

// Seven files in five encodings. Several tests name these paths or count their hits directly, for
// example the katakana test, the file-name test and the table test's two empty cases. Adding or
// changing a file can change those expectations.
std::vector<CCorpusFile> MixedCorpus() {
  return {
      {"utf8/日記.txt", "UTF-8", false,
       u"今日は東京都で会議がありました。議題は来期の予算についてです。\n"
       u"Project meeting notes: alpha beta\n"
       u"alpha会議の資料を作成しました。\n"},
      {"sjis/memo.txt", "windows-31j", false,
       u"会議の議事録です。東京の支社についての報告をまとめました。\r\n"
       u"ﾃｽﾄ結果は良好でした。引き続き確認をお願いします。\r\n"
       u"gamma delta ａｌｐｈａ版\r\n"},
      {"sjis/カタカナ.md", "windows-31j", false,
       u"カタカナのテストを行います。ひらがなとの違いを確かめます。\n"
       u"alpha beta\n"},
      {"eucjp/report.log", "EUC-JP", false,
       u"報告書：テストの結果について記載します。\n"
       u"京都と大阪の会議について説明します。詳しくは別紙を参照してください。\n"
       u"ALPHA version\n"},
      {"utf16/le_bom.txt", "UTF-16LE", true,
       u"てすとの文書です。\n"
       u"東京都庁の近くで会議があります。\n"
       u"beta gamma\n"},
      {"utf16/le_nobom.md", "UTF-16LE", false,
       u"Notes for the meeting of the team\n"
       u"会議があり、東京都に行きました。\n"
       u"alpha\n"},
      {"sub/deep/english.txt", "UTF-8", false,
       u"hello world alpha\n"
       u"Gamma Delta meeting\n"},
  };
}

// --- The brute-force scan ---

// The words of a line by the tokenizer's rules: a token is a run of word
// characters or any other single unit; a word is every run of one to three
// tokens without a control character, compared in its normalised form.
std::vector<std::u16string> Tokens(std::u16string_view line) {
  // Builds tokens by growing the last one while consecutive units are both of word class. Every
  // other unit becomes a one-unit token. If a and b are word characters and the space is not, "ab
  // c" gives ab, " " and c.
  std::vector<std::u16string> tokens;
  for (size_t i = 0; i < line.size(); ++i) {
    // The token stores the normalised unit. That makes forms the table maps to one unit compare
    // equal, as the katakana, hiragana and half-width cases rely on.
    const char16_t unit = g_CharNorm[line[i]];
    // The class is read from the raw unit, not the normalised one, so grouping is decided before
    // normalisation.
    const bool word = g_CharClass[line[i]] == CHARCLASS_WORD;
    // Looks at the previous raw unit. A word unit after a non-word unit starts a new token. i > 0
    // means a token was already pushed, so back() exists.
    if (word && i > 0 && g_CharClass[line[i - 1]] == CHARCLASS_WORD)
      tokens.back().push_back(unit);
    else
      tokens.emplace_back(1, unit);
  }
  // Tokens are in line order, which AddWords needs to build consecutive runs.
  return tokens;
}

// Only a single space-class unit other than U+0020 counts as control. A plain space can sit inside
// a word, which lets the phrase "gamma delta" be one three-token word.
bool IsControlToken(const std::u16string& token) {
  // Word runs are never control tokens, since a control token must be one unit of space class.
  return token.size() == 1 && g_CharClass[token[0]] == CHARCLASS_SPACE && token[0] != u' ';
}

// Adds every run of one, two or three consecutive tokens to the set. For 東京都, whose three units
// are separate tokens, that gives 東, 京, 都, 東京, 京都 and 東京都: the six keys the caption test counts.
void AddWords(std::u16string_view line, std::set<std::u16string>& words) {
  const std::vector<std::u16string> tokens = Tokens(line);
  // n stops at 3, so a longer key such as 東京都庁 splits into several words. A file matches it only
  // if it holds all of them.
  for (size_t n = 1; n <= 3; ++n) {
    // When the line has fewer than n tokens, this loop does nothing. An empty line adds no word.
    for (size_t k = 0; k + n <= tokens.size(); ++k) {
      std::u16string word;
      bool control = false;
      for (size_t t = k; t < k + n; ++t) {
        // One control token anywhere in the run drops the whole run. Runs that avoid it are still
        // added.
        control = control || IsControlToken(tokens[t]);
        word += tokens[t];
      }
      // The set removes duplicates, so repeating a word in a file or a key adds nothing.
      if (!control) words.insert(word);
    }
  }
}

// Cuts the text at every CR or LF and adds the words of each piece, so no word crosses a line. A
// CRLF produces an empty piece between CR and LF, which adds no words.
std::set<std::u16string> WordsOfText(std::u16string_view text) {
  std::set<std::u16string> words;
  size_t start = 0;
  // Using <= also handles the piece after the last line end. For "a\n", the pieces are "a" and ""
  // and the loop ends with start at 3. An empty text gives one empty piece and an empty set.
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    AddWords(text.substr(start, end - start), words);
    // Skips exactly one unit, so each of CR and LF ends a piece on its own.
    start = end + 1;
  }
  return words;
}

// --- The search case table ---

using CPathTest = std::function<bool(const std::string& path)>;

// One row of the search table. The defaults are an include-mode filter of "*;" on both boxes,
// which stands for an empty box, and no AND scope.
struct CSearchCase {
  const char* m_Name;
  std::u16string m_Search;
  std::u16string m_And = u"";
  // Only the same-line and same-file scopes make BruteForceHits add the AND words as keys.
  int32_t m_AndScope = AND_SCOPE_NONE;
  std::u16string m_DirFilter = u"*;";
  int32_t m_DirMode = FILTER_INCLUDE;
  std::u16string m_NameFilter = u"*;";
  int32_t m_NameMode = FILTER_INCLUDE;
  // Which files the two filters pass (by their path below the corpus); null
  // passes every file.
  CPathTest m_Passes = nullptr;
};

// Case-sensitive. So the predicate for the "*.MD;*.log" case checks ".md" in lower case, the form
// the corpus names have.
bool HasSuffix(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// Compares only the name of the immediate parent folder. "sub/deep/english.txt" is in "deep", not
// in "sub".
bool InFolder(const std::string& path, const std::string& folder) {
  return fs::path(path).parent_path().filename() == folder;
}

// The order matters. The concurrent test checks only the last row after an interrupted run, and
// the table test expects exactly two rows, AbsentKanji and AbsentWord, to find nothing. Rows with
// an empty search text run the file-name search.
std::vector<CSearchCase> SearchCases() {
  return {
      {"OneKanji", u"会"},
      {"TwoKanji", u"会議"},
      {"ThreeKanji", u"東京都"},
      {"FourKanji", u"東京都庁"},
      {"FiveCharactersMixedScripts", u"会議があり"},
      {"Katakana", u"テスト"},
      {"HiraganaFindsKatakana", u"てすと"},
      {"HalfWidthKatakana", u"ﾃｽﾄ"},
      {"AsciiWord", u"alpha"},
      {"AsciiWordUpperCase", u"ALPHA"},
      {"AsciiPhrase", u"gamma delta"},
      {"FullWidthAscii", u"ａｌｐｈａ"},
      {"AsciiAndKanjiTogether", u"alpha会議"},
      {"AbsentKanji", u"麒麟"},
      {"AbsentWord", u"zzzunknown"},
      {"AndSameLine", u"会議", u"東京", AND_SCOPE_SAME_LINE},
      {"AndSameFile", u"会議", u"alpha", AND_SCOPE_SAME_FILE},
      {"AndWithoutScopeAddsNoKey", u"会議", u"alpha", AND_SCOPE_NONE},
      {"AndExpressionAddsNoKey", u"会議", u"alpha", AND_SCOPE_REGEX},
      {"AndStringAlone", u"", u"meeting", AND_SCOPE_SAME_LINE},
      {"FolderWildcard", u"会議", u"", AND_SCOPE_NONE, u"*/sjis;*/utf8", FILTER_INCLUDE, u"*;", FILTER_INCLUDE,
       [](const std::string& p) { return InFolder(p, "sjis") || InFolder(p, "utf8"); }},
      {"FolderExclusion", u"会議", u"", AND_SCOPE_NONE, u"*/sjis", FILTER_EXCLUDE, u"*;", FILTER_INCLUDE,
       [](const std::string& p) { return !InFolder(p, "sjis"); }},
      {"FolderExpression", u"alpha", u"", AND_SCOPE_NONE, u"/(utf16|deep)$", FILTER_REGEX, u"*;", FILTER_INCLUDE,
       [](const std::string& p) { return InFolder(p, "utf16") || InFolder(p, "deep"); }},
      {"NameWildcards", u"alpha", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"*.MD;*.log", FILTER_INCLUDE,
       [](const std::string& p) { return HasSuffix(p, ".md") || HasSuffix(p, ".log"); }},
      {"NameExclusion", u"会議", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"*.txt", FILTER_EXCLUDE,
       [](const std::string& p) { return !HasSuffix(p, ".txt"); }},
      {"NameExpression", u"会議", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"^(le_|日)", FILTER_REGEX,
       [](const std::string& p) {
         // Only the file name is tested. The expression "^(le_|日)" is matched against names, not
         // folders.
         const std::string name = fs::path(p).filename().string();
         // rfind(x, 0) == 0 is a prefix test, which matches the expression's ^ anchor.
         return name.rfind("le_", 0) == 0 || name.rfind("日", 0) == 0;
       }},
      {"FileNameModeWildcard", u"", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"*.md", FILTER_INCLUDE,
       [](const std::string& p) { return HasSuffix(p, ".md"); }},
      {"FileNameModeExclusion", u"", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"*.txt", FILTER_EXCLUDE,
       [](const std::string& p) { return !HasSuffix(p, ".txt"); }},
      {"FileNameModeExpression", u"", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"カ|report", FILTER_REGEX,
       [](const std::string& p) { return p.find("カ") != std::string::npos || p.find("report") != std::string::npos; }},
      {"FileNameModeFolderOnly", u"", u"", AND_SCOPE_NONE, u"*/deep;*/utf8", FILTER_INCLUDE, u"", FILTER_INCLUDE,
       [](const std::string& p) { return InFolder(p, "deep") || InFolder(p, "utf8"); }},
  };
}

// --- The harness ---

// Stops in the middle of a build until the test lets it go on.
class CBuildGate : public IIndexBuildObserver {
 public:
  // phase is the activity code at which OnBuildActivity blocks the build.
  explicit CBuildGate(int32_t phase) : m_Phase(phase) {}
  // Runs on the build thread. It returns at once for other activities. At the chosen one, it marks
  // the gate reached and waits until Release. If the phase is reported again after Release, it
  // passes straight through.
  void OnBuildActivity(int32_t activity) override {
    if (activity != m_Phase) return;
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Reached = true;
    // Notifies before waiting so that WaitUntilReached wakes up. The wait releases m_Lock, so
    // Release can take it.
    m_Changed.notify_all();
    m_Changed.wait(lock, [this] { return m_Released; });
  }
  // Blocks the test thread until the build reports the phase. If the phase is never reported, it
  // waits forever.
  void WaitUntilReached() {
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Reached; });
  }
  // Sets m_Released under the lock, so the waiting build thread sees it when it wakes. Without
  // this call, the build never finishes and join blocks.
  void Release() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Released = true;
    m_Changed.notify_all();
  }

 private:
  int32_t m_Phase;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  bool m_Reached = false;
  bool m_Released = false;
};

// Records what the search tells the window and can act inside a key step.
class CRecordingObserver : public ISearchObserver {
 public:
  // Records each key-step request value. Then it hands the search text by reference to
  // m_OnKeyStep, so a test can replace the text or change shared state in the middle of a job.
  void StepSearchKey(int32_t keyStepRequest, std::u16string& searchText) override {
    m_KeySteps.push_back(keyStepRequest);
    if (m_OnKeyStep) m_OnKeyStep(searchText);
  }
  void ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) override {
    m_SearchCaption = searchCaption;
    m_AndCaption = andCaption;
  }
  // Counted so the file-name test can check that an empty search text took the file-name path
  // once.
  void OnFileNameSearch() override { ++m_FileNameSearches; }
  void OnHitListStarted() override { ++m_HitListsStarted; }

  // Left empty unless a test sets it. Key steps are then only recorded.
  std::function<void(std::u16string&)> m_OnKeyStep;
  std::vector<int32_t> m_KeySteps;
  std::u16string m_SearchCaption;
  std::u16string m_AndCaption;
  int m_FileNameSearches = 0;
  int m_HitListsStarted = 0;
};

class KeywordSearchTest : public lv::test::CSearchEngineTest {
 protected:
  // The corpus must be on disk before OpenIndex and Build, or the build would index an empty
  // folder. An ASSERT failure in SetUp ends the test before its body runs.
  void SetUp() override {
    CSearchEngineTest::SetUp();
    m_Files = MixedCorpus();
    // Dated well before the build, as a user's files: a file read within the
    // second of its date counts as changed at every update.
    for (const CCorpusFile& file : m_Files) lv::test::WriteFileAt(m_Corpus / file.m_Path, Encode(file), kCorpusTime);
    // The search's key parser goes to OpenIndex, so the keys of later searches are parsed together
    // with the index just opened.
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
    ASSERT_EQ(Build(), BUILD_DONE);
    // The trailing slash makes RelativePath strip "…/" and leave "sjis/memo.txt". RelativePath
    // compares this root byte for byte with the stored names; if they differed, every path would
    // keep its prefix and no comparison would match.
    m_CorpusRoot = fs::canonical(m_Corpus.Path()).string() + "/";
  }
  // Copies a table row into a request. The filter modes go into the *Reverse fields, and the kind
  // and key-step fields keep the request's defaults.
  static CSearchRequest RequestOf(const CSearchCase& c) {
    CSearchRequest request;
    request.m_SearchText = c.m_Search;
    request.m_AndText = c.m_And;
    request.m_AndScope = c.m_AndScope;
    request.m_DirFilterText = c.m_DirFilter;
    request.m_FilterDirReverse = c.m_DirMode;
    request.m_NameFilterText = c.m_NameFilter;
    request.m_FilterNameReverse = c.m_NameMode;
    return request;
  }

  // Runs one search job on this thread, as the search worker would.
  void RunSearch(const CSearchRequest& request, ISearchObserver* observer = nullptr) {
    // PrepareSearchRequest must come first, because it turns the texts into the keys and filters
    // the job uses.
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search, observer);
    // Cleared by hand here because the job runs on this thread. Later RunSearch calls and the
    // polling loops then see the control as idle.
    m_Workers->m_SearchCtl.m_Request = 0;
  }

  // Keeps the job's order, so the table test can check that hits are ascending.
  std::vector<int32_t> HitNumbers() {
    std::vector<int32_t> hits;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) hits.push_back(m_Search->m_HitFiles.GetInt(i));
    return hits;
  }

  // Reads the stored UTF-16 name and converts it to UTF-8. A name outside m_CorpusRoot comes back
  // whole, so it can never equal a corpus path.
  std::string RelativePath(int32_t fileNumber) {
    std::u16string path;
    m_Index->m_fileNameDB.GetName(fileNumber, path);
    const std::string full = lv::Utf16ToUtf8(path);
    return full.rfind(m_CorpusRoot, 0) == 0 ? full.substr(m_CorpusRoot.size()) : full;
  }

  // Sorted, so the comparison with BruteForceHits does not depend on the order of the postings.
  std::vector<std::string> HitPaths() {
    std::vector<std::string> paths;
    for (int32_t n : HitNumbers()) paths.push_back(RelativePath(n));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // The files whose words hold every key of the request, by the scan.
  std::vector<std::string> BruteForceHits(const CSearchCase& c) {
    std::set<std::u16string> keys = WordsOfText(c.m_Search);
    if (c.m_AndScope != AND_SCOPE_NONE && c.m_AndScope != AND_SCOPE_REGEX) {
      const std::set<std::u16string> andKeys = WordsOfText(c.m_And);
      keys.insert(andKeys.begin(), andKeys.end());
    }
    std::vector<std::string> paths;
    for (const CCorpusFile& file : m_Files) {
      const std::set<std::u16string> words = WordsOfText(file.m_Text);
      // std::includes needs both ranges sorted, which std::set gives. With no keys, it is always
      // true, so for an empty search only m_Passes decides. The file-name cases rely on this.
      const bool holdsAll = std::includes(words.begin(), words.end(), keys.begin(), keys.end());
      if (holdsAll && (!c.m_Passes || c.m_Passes(file.m_Path))) paths.push_back(file.m_Path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // A linear scan over every file number, checking the stored name. Returns -1 if no name matches.
  // A deleted file keeps its number, which the file-name test uses.
  int32_t FileNumberOf(const std::string& relativePath) {
    for (int32_t n = 0; n < m_Index->m_fileNameDB.GetFileCount(); ++n)
      if (RelativePath(n) == relativePath) return n;
    return -1;
  }

  lv::test::CRecordingMessageBox m_Boxes;
  std::vector<CCorpusFile> m_Files;
  std::string m_CorpusRoot;
};

TEST_F(KeywordSearchTest, EverySearchOfTheTableFindsWhatABruteForceScanFinds) {
  int withHits = 0;
  for (const CSearchCase& c : SearchCases()) {
    SCOPED_TRACE(c.m_Name);
    RunSearch(RequestOf(c));
    // Every job has to mark itself done, whatever the row, including rows with no hits or with
    // filters.
    EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
    const std::vector<int32_t> numbers = HitNumbers();
    // Equal numbers also count as sorted, so this checks order, not uniqueness.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "hits follow the posting order";
    EXPECT_EQ(HitPaths(), BruteForceHits(c));
    if (!numbers.empty()) ++withHits;
  }
  // Only the two absent keys find nothing.
  EXPECT_EQ(withHits, static_cast<int>(SearchCases().size()) - 2);
  // Checked once after all rows: none of them, including the expression filters, may open a
  // message box.
  EXPECT_TRUE(m_Boxes.Shown().empty());
}

TEST_F(KeywordSearchTest, KatakanaHiraganaAndHalfWidthFormsFindTheSameFiles) {
  // A row with only the search text set, so the filters are "*;" in include mode.
  RunSearch(RequestOf({"", u"テスト"}));
  const std::vector<int32_t> katakana = HitNumbers();
  RunSearch(RequestOf({"", u"てすと"}));
  // The same numbers in the same order, not just the same set of files.
  EXPECT_EQ(HitNumbers(), katakana);
  RunSearch(RequestOf({"", u"ﾃｽﾄ"}));
  EXPECT_EQ(HitNumbers(), katakana);
  // Written as katakana, hiragana and half-width katakana in four encodings.
  EXPECT_EQ(HitPaths(),
            (std::vector<std::string>{"eucjp/report.log", "sjis/memo.txt", "sjis/カタカナ.md", "utf16/le_bom.txt"}));
}

TEST_F(KeywordSearchTest, SearchRequestsTheListingAndPublishesKeysAndCaptions) {
  CRecordingObserver observer;
  // Set beforehand, so the zero checked below shows that the search itself cleared the display
  // stop when it requested the listing.
  m_Workers->m_DisplayCtl.m_Stop = 1;
  RunSearch(RequestOf({"", u"東京都", u"alpha", AND_SCOPE_SAME_LINE}), &observer);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 1);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Stop.load(), 0);
  EXPECT_EQ(observer.m_HitListsStarted, 1);
  // The captions are compared as exact strings, including the full-width parentheses.
  EXPECT_EQ(observer.m_SearchCaption, u"検索文字列（東京都）");
  EXPECT_EQ(observer.m_AndCaption, u"（ALPHA）");
  // 東, 京, 都, 東京, 京都, 東京都 and the AND string's ALPHA.
  EXPECT_EQ(m_Search->m_SearchKeyCount.load(), 6);
  EXPECT_EQ(m_Search->m_AndKeyCount.load(), 1);
  // One file list per key: six search keys plus one AND key.
  EXPECT_EQ(m_Search->m_KeyFileLists.size(), 7u);
  // After a normal job, the activity stays at the matching code.
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_SEARCH_MATCHING);

  RunSearch(RequestOf({"", u"会議"}), &observer);
  // Without AND text, the AND caption falls back to its label, and the AND key count goes to 0.
  EXPECT_EQ(observer.m_AndCaption, u" AND文字列");
  EXPECT_EQ(m_Search->m_AndKeyCount.load(), 0);
}

TEST_F(KeywordSearchTest, VariantKindSearchesLikeTheKeywordKindAndHeatMapKindsLeaveTheHitList) {
  CSearchRequest request = RequestOf({"", u"会議"});
  RunSearch(request);
  const std::vector<int32_t> keyword = HitNumbers();
  ASSERT_FALSE(keyword.empty());
  request.m_SearchKind = SEARCH_VARIANT;
  RunSearch(request);
  EXPECT_EQ(HitNumbers(), keyword);

  // Set to 1 first, so the 0 checked below shows that the heat-map job cleared it.
  m_Search->m_HeatMapComplete = 1;
  request.m_SearchKind = SEARCH_DATE_HEATMAP;
  PrepareSearchRequest(*m_Search, request);
  // Called with no RequestSearch and no observer. The hit list from the keyword search must stay
  // as it was.
  SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
  EXPECT_EQ(HitNumbers(), keyword);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
}

TEST_F(KeywordSearchTest, SearchStringOfControlCharactersOnlyLeavesTheHitListAsItWas) {
  RunSearch(RequestOf({"", u"alpha"}));
  const std::vector<int32_t> before = HitNumbers();
  ASSERT_FALSE(before.empty());
  CSearchRequest request = RequestOf({"", u"\t\x01"});
  PrepareSearchRequest(*m_Search, request);
  // Cleared after the first search's listing request, so a 1 here could only come from this job.
  m_Workers->m_DisplayCtl.m_Request = 0;
  SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
  EXPECT_EQ(HitNumbers(), before);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 0);
}

TEST_F(KeywordSearchTest, KeyStepReplacesTheSearchedTextAndTheListingSeesIt) {
  CRecordingObserver observer;
  // Replaces the text while the job is inside its key step. The hits must then be gamma's, and the
  // stored request must show gamma too.
  observer.m_OnKeyStep = [](std::u16string& text) { text = u"gamma"; };
  CSearchRequest request = RequestOf({"", u"alpha"});
  request.m_KeyStepRequest = 40;
  RunSearch(request, &observer);
  EXPECT_EQ(observer.m_KeySteps, std::vector<int32_t>{40});
  EXPECT_EQ(HitPaths(), BruteForceHits({"", u"gamma"}));
  EXPECT_EQ(m_Search->GetRequest().m_SearchText, u"gamma");
}

TEST_F(KeywordSearchTest, StopDuringTheKeyStepKeepsThePreviousHitsAndRequestsNoListing) {
  RunSearch(RequestOf({"", u"alpha"}));
  const std::vector<int32_t> before = HitNumbers();
  CRecordingObserver observer;
  // Sets the stop flag from inside the key step, in the middle of the job.
  observer.m_OnKeyStep = [this](std::u16string&) { m_Workers->m_SearchCtl.m_Stop = 1; };
  CSearchRequest request = RequestOf({"", u"会議"});
  request.m_KeyStepRequest = 38 + 0x80;
  PrepareSearchRequest(*m_Search, request);
  m_Workers->m_DisplayCtl.m_Request = 0;
  // Cleared just before the job, so only the hook's stop takes effect.
  m_Workers->m_SearchCtl.m_Stop = 0;
  SearchWorkerJob(*m_Workers, *m_Index, *m_Search, &observer);
  // A stopped job leaves the previous search's hits and starts no hit list.
  EXPECT_EQ(HitNumbers(), before);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 0);
  EXPECT_EQ(observer.m_HitListsStarted, 0);
}

TEST_F(KeywordSearchTest, RunningSearchKeepsTheRequestItStartedWith) {
  CRecordingObserver observer;
  // A new request stored while the job runs does not reach the running job.
  observer.m_OnKeyStep = [this](std::u16string&) {
    // A different request stored while the job runs.
    CSearchRequest other = RequestOf({"", u"gamma"});
    m_Search->SetRequest(other);
  };
  CSearchRequest request = RequestOf({"", u"東京都"});
  request.m_KeyStepRequest = 38;
  RunSearch(request, &observer);
  // The hits are those of 東京都, not gamma: the job reads the request it was prepared with.
  EXPECT_EQ(HitPaths(), BruteForceHits({"", u"東京都"}));
}

TEST_F(KeywordSearchTest, MisorderedPostingListNeverDropsAHit) {
  // The postings of a frequent key, turned into descending file order.
  const std::u16string key = u"の";
  // Looks up the one-unit key の. The assert requires the word to be in the index.
  const int32_t record = m_Index->m_WordDB.Find(key.data(), 1);
  ASSERT_GE(record, 0);
  CGrowBuffer word;
  CGrowBuffer postings;
  ASSERT_TRUE(m_Index->m_WordDB.GetRecord(record, word, postings));
  // Postings hold two ints per file entry, so the entry count is half the int count.
  const int32_t pairs = postings.GetIntCount() / 2;
  ASSERT_GE(pairs, 3);
  std::vector<int32_t> values;
  // Reverses the order of the entries but keeps each entry's two ints together. a0 b0 a1 b1 a2 b2
  // becomes a2 b2 a1 b1 a0 b0.
  for (int32_t p = pairs - 1; p >= 0; --p) {
    values.push_back(postings.GetInt(2 * p));
    values.push_back(postings.GetInt(2 * p + 1));
  }
  CGrowBuffer reversed;
  for (int32_t value : values) reversed.AddInt(value);
  // Writes the reversed list back. The assert expects 0 as the result.
  ASSERT_EQ(m_Index->m_WordDB.SetPostings(record, reversed), 0);

  // 会議の: の is probed, not walked, since 会議の is rarer.
  const CSearchCase c{"", u"会議の"};
  RunSearch(RequestOf(c));
  EXPECT_EQ(HitPaths(), BruteForceHits(c));
  // At least two files, so the result really tests an intersection with more than one entry.
  EXPECT_GE(HitPaths().size(), 2u);
  // Walked itself, the list keeps its (descending) order and loses nothing.
  const CSearchCase alone{"", u"の"};
  RunSearch(RequestOf(alone));
  EXPECT_EQ(HitPaths(), BruteForceHits(alone));
}

TEST_F(KeywordSearchTest, LookupsGiveFileNumbersOfWordsAndWholeRecordsOfDateKeys) {
  std::vector<int32_t> files;
  // The key is given as ALPHA, the form the AND caption shows for alpha. It must give the same
  // files as the scan does for alpha.
  LookupKeyFiles(*m_Index, u"ALPHA", files);
  std::vector<std::string> paths;
  for (int32_t n : files) paths.push_back(RelativePath(n));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, BruteForceHits({"", u"alpha"}));
  LookupKeyFiles(*m_Index, u"ZZZUNKNOWN", files);
  // files held ALPHA's hits before this call, so an empty result shows the lookup replaces the
  // vector instead of appending to it.
  EXPECT_TRUE(files.empty());

  // The time index is turned on before the rebuild, so the new dated line produces date records.
  m_Settings.m_TimeIndexFLG = 1;
  lv::test::WriteFile(m_Corpus / "dated.txt", "meeting 2020/1/2 here\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  std::vector<int32_t> records;
  LookupKeyRecords(*m_Index, kDateContextWord, records);
  // A single date group is expected, because only dated.txt holds a date.
  ASSERT_EQ(records.size(), static_cast<size_t>(kDateGroupInts));
  EXPECT_EQ(records[DATEGROUP_KIND_VALUE], 1020200102);
  EXPECT_EQ(records[DATEGROUP_FILE], FileNumberOf("dated.txt"));
  // 0 is the file's first and only line.
  EXPECT_EQ(records[DATEGROUP_LINE], 0);
}

TEST_F(KeywordSearchTest, InvalidFilterExpressionFindsNothing) {
  CSearchCase c{"", u"会議", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"([", FILTER_REGEX};
  // An invalid expression makes PrepareSearchRequest return -1.
  EXPECT_EQ(PrepareSearchRequest(*m_Search, RequestOf(c)), -1);
  RunSearch(RequestOf(c));
  // The job still runs: it finds nothing and marks itself done.
  EXPECT_TRUE(HitNumbers().empty());
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
  // The same "([" read as a wildcard pattern is valid, so preparing it succeeds.
  c.m_NameMode = FILTER_INCLUDE;  // the same text as wildcards
  EXPECT_EQ(PrepareSearchRequest(*m_Search, RequestOf(c)), 0);
}

// An empty filter box passes every file in every mode; "*;" stands for it
// only in include mode, where it means the same. In exclude mode "*;" would
// fail every file, and in expression mode it is no valid expression.
TEST_F(KeywordSearchTest, EmptyFilterBox_PassesEveryFileInEveryMode) {
  struct CCase {
    std::u16string m_Search;
    int32_t m_DirMode;
    int32_t m_NameMode;
  };
  const CCase cases[] = {
      {u"会議", FILTER_INCLUDE, FILTER_INCLUDE}, {u"会議", FILTER_EXCLUDE, FILTER_EXCLUDE},
      {u"会議", FILTER_REGEX, FILTER_REGEX},     {u"会議", FILTER_EXCLUDE, FILTER_REGEX},
      {u"", FILTER_EXCLUDE, FILTER_EXCLUDE},     {u"", FILTER_REGEX, FILTER_INCLUDE},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(lv::Utf16ToUtf8(c.m_Search) + " modes " + std::to_string(c.m_DirMode) + "/" +
                 std::to_string(c.m_NameMode));
    CSearchRequest request = RequestOf({"", c.m_Search});
    request.m_DirFilterText.clear();
    request.m_NameFilterText.clear();
    request.m_FilterDirReverse = c.m_DirMode;
    request.m_FilterNameReverse = c.m_NameMode;
    EXPECT_EQ(PrepareSearchRequest(*m_Search, request), 0);
    EXPECT_FALSE(AnyRegexInvalid(*m_Search));
    // Preparing turns an empty include-mode box into "*;" and leaves the other modes empty.
    EXPECT_EQ(m_Search->GetRequest().m_DirFilterText, c.m_DirMode == FILTER_INCLUDE ? u"*;" : u"");
    EXPECT_EQ(m_Search->GetRequest().m_NameFilterText, c.m_NameMode == FILTER_INCLUDE ? u"*;" : u"");
    RunSearch(request);
    std::vector<std::string> every;
    for (const CCorpusFile& file : m_Files) every.push_back(file.m_Path);
    std::sort(every.begin(), every.end());
    // An empty search text runs the file-name search, so every corpus file is expected.
    EXPECT_EQ(HitPaths(), c.m_Search.empty() ? every : BruteForceHits({"", c.m_Search}));
  }
}

TEST_F(KeywordSearchTest, FileNameSearchCachesNamesOnceAndSkipsDeletedFiles) {
  CRecordingObserver observer;
  const CSearchCase all{"", u"", u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"*.txt", FILTER_INCLUDE};
  // A name-only search. The observer's file-name count and the cache's ready flag show it took the
  // file-name path.
  RunSearch(RequestOf(all), &observer);
  EXPECT_EQ(observer.m_FileNameSearches, 1);
  EXPECT_EQ(m_Search->m_FilterCache.m_FilterCacheNamesReady.load(), 1);
  const std::vector<std::string> before = HitPaths();
  EXPECT_EQ(before,
            (std::vector<std::string>{"sjis/memo.txt", "sub/deep/english.txt", "utf16/le_bom.txt", "utf8/日記.txt"}));

  // Deleted on disk, then rebuilt. The file keeps its number, now with a deleted status.
  fs::remove(m_Corpus / "sjis/memo.txt");
  ASSERT_EQ(Build(), BUILD_DONE);
  const int32_t deleted = FileNumberOf("sjis/memo.txt");
  // Only the result bits of the cached status are compared.
  ASSERT_EQ(m_Index->m_fileNameDB.GetCachedStatus(deleted) & kStatusResultMask, FSTAT_DELETED);
  RunSearch(RequestOf(all), &observer);
  // The deleted file is left out, although its stored name still ends in .txt.
  EXPECT_EQ(HitPaths(), (std::vector<std::string>{"sub/deep/english.txt", "utf16/le_bom.txt", "utf8/日記.txt"}));
}

TEST_F(KeywordSearchTest, RunawayNameExpressionEndsTheSearchWithItsActivity) {
  // 200 a's and ".txt". The name holds no z, so the expression below can never match it.
  const std::string longName = std::string(200, 'a') + ".txt";
  lv::test::WriteFile(m_Corpus / ("long/" + longName), "会議の資料\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  m_Workers->m_Activity = ACT_READY;
  // The keyword path and the file-name path (empty text) must each end with the runaway activity.
  for (const std::u16string& searchText : {std::u16string(u"会議"), std::u16string()}) {
    SCOPED_TRACE(lv::Utf16ToUtf8(searchText));
    const CSearchCase c{
        "", searchText, u"", AND_SCOPE_NONE, u"*;", FILTER_INCLUDE, u"(a*)*(b*)*(c*)*(d*)*(e*)*z", FILTER_REGEX};
    RunSearch(RequestOf(c));
    // Set to ready first, so this code can only come from the search.
    EXPECT_EQ(m_Workers->m_Activity.load(), ACT_SEARCH_REGEX_RUNAWAY);
    EXPECT_EQ(FormatStatusText(m_Workers->m_Activity), u"正規表現が複雑すぎます");
    EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
    // The run that failed leaves no verdict: the same search ends so again.
    RunSearch(RequestOf(c));
    EXPECT_EQ(m_Workers->m_Activity.load(), ACT_SEARCH_REGEX_RUNAWAY);
    // Reset so the next text's check starts again from ready.
    m_Workers->m_Activity = ACT_READY;
  }
}

TEST_F(KeywordSearchTest, ConcurrentSearchWorkerAnswersEachRequestAndOnlyTheLastCounts) {
  CRecordingObserver observer;
  // Starts the worker thread. From here on, jobs run on it, and it clears m_Request when a job
  // ends.
  StartSearchWorker(*m_Workers, *m_Index, *m_Search, &observer);
  // Polls the request flag until the worker has taken and finished the job.
  const auto waitIdle = [this] {
    while (m_Workers->m_SearchCtl.m_Request.load(std::memory_order_acquire) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const std::vector<CSearchCase> cases = SearchCases();
  // As the run-search command does while the user types: stop, wait until
  // idle, prepare, request.
  for (const CSearchCase& c : cases) {
    // Stop, wait, prepare, request: preparing while a job runs could change the request under it.
    m_Workers->m_SearchCtl.m_Stop = 1;
    waitIdle();
    PrepareSearchRequest(*m_Search, RequestOf(c));
    RequestSearch(*m_Workers, *m_Search);
  }
  waitIdle();
  const CSearchCase& last = cases.back();
  // Only the last row is checked, because earlier jobs may have been stopped before they finished.
  EXPECT_EQ(HitPaths(), BruteForceHits(last));
  // Without interruption every search of the table gives its own result.
  for (const CSearchCase& c : cases) {
    SCOPED_TRACE(c.m_Name);
    PrepareSearchRequest(*m_Search, RequestOf(c));
    RequestSearch(*m_Workers, *m_Search);
    // Waiting before the next request lets every job run to its end.
    waitIdle();
    EXPECT_EQ(HitPaths(), BruteForceHits(c));
  }
}

TEST_F(KeywordSearchTest, ConcurrentSearchDuringABuildFindsTheIndexAsItWasBefore) {
  lv::test::WriteFile(m_Corpus / "new/added.txt", "会議に新しい参加者 zzzfresh\n");
  // The build stops at the word-building activity until Release.
  CBuildGate gate(ACT_BUILD_WORDS);
  int32_t result = -1;
  std::thread build([&] { result = Build(&gate); });
  // The search below runs while the build is held at that activity.
  gate.WaitUntilReached();

  const CSearchCase fresh{"", u"zzzfresh"};
  RunSearch(RequestOf(fresh));
  EXPECT_TRUE(HitNumbers().empty());
  const CSearchCase meeting{"", u"会議"};
  RunSearch(RequestOf(meeting));
  // m_Files lacks the new file, so the scan gives the old hits.
  EXPECT_EQ(HitPaths(), BruteForceHits(meeting));
  // The build's activity code is left to the build.
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_BUILD_WORDS);

  // Release before join. Otherwise the build thread never returns.
  gate.Release();
  build.join();
  ASSERT_EQ(result, BUILD_DONE);
  RunSearch(RequestOf(fresh));
  // After the build, the new word is found, and only in the new file.
  EXPECT_EQ(HitPaths(), std::vector<std::string>{"new/added.txt"});
}

TEST_F(KeywordSearchTest, ConcurrentSearchesWhileABuildRunsSeeEitherTheOldOrTheNewIndex) {
  const CSearchCase meeting{"", u"会議"};
  // Computed from m_Files, which does not include the file added below, so this is the result from
  // the old index.
  const std::vector<std::string> before = BruteForceHits(meeting);
  lv::test::WriteFile(m_Corpus / "new/added.txt", "会議に新しい参加者\n");
  std::vector<std::string> after = before;
  after.push_back("new/added.txt");
  std::sort(after.begin(), after.end());

  StartSearchWorker(*m_Workers, *m_Index, *m_Search);
  std::atomic<bool> buildEnded{false};
  int32_t result = -1;
  std::thread build([&] {
    result = Build();
    buildEnded = true;
  });
  int searches = 0;
  // Keeps searching while the build runs, and at least once even if the build ends first.
  while (!buildEnded || searches == 0) {
    PrepareSearchRequest(*m_Search, RequestOf(meeting));
    RequestSearch(*m_Workers, *m_Search);
    while (m_Workers->m_SearchCtl.m_Request.load(std::memory_order_acquire) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<std::string> found = HitPaths();
    // Each search must see one whole index, the old or the new, never a mix.
    EXPECT_TRUE(found == before || found == after) << found.size();
    ++searches;
  }
  build.join();
  ASSERT_EQ(result, BUILD_DONE);
  RunSearch(RequestOf(meeting));
  EXPECT_EQ(HitPaths(), after);
}

TEST(IntersectKeyFileLists, FilesInEveryListInTheWalkedOrderWhateverTheOtherListsOrder) {
  struct CCase {
    std::vector<std::vector<int32_t>> m_Lists;
    size_t m_Walked;
    std::vector<int32_t> m_Expected;
  };
  const std::vector<CCase> cases = {
      {{{1, 3, 5}, {1, 2, 3, 4, 5}}, 0, {1, 3, 5}},
      {{{1, 3, 5}, {5, 4, 3, 2, 1}}, 0, {1, 3, 5}},               // probed list descending
      {{{9, 1, 5}, {1, 5, 9, 11}, {11, 9, 5, 1}}, 0, {9, 1, 5}},  // walked list out of order
      {{{2, 2, 3}, {3, 2}}, 0, {2, 3}},                           // a file twice
      {{{1, 2}, {}}, 0, {}},                                      // an absent key
      {{{7}}, 0, {7}},
  };
  for (const CCase& c : cases) {
    std::vector<int32_t> found;
    // The callback gets a file, its position in the walked list and whether every list holds it.
    // Returning true continues the walk.
    IntersectKeyFileLists(c.m_Lists, c.m_Walked, [&](int32_t file, size_t, bool inEvery) {
      if (inEvery) found.push_back(file);
      return true;
    });
    // Files come in the walked list's order. A file listed twice is reported once, and an empty
    // list gives nothing.
    EXPECT_EQ(found, c.m_Expected);
  }
  std::vector<size_t> positions;
  // Returning position < 1 is true at position 0 and false at position 1. So exactly two calls are
  // made, giving positions 0 and 1, and the walk stops.
  IntersectKeyFileLists({{4, 5, 6}, {4, 5, 6}}, 0, [&](int32_t, size_t position, bool) {
    positions.push_back(position);
    return position < 1;
  });
  EXPECT_EQ(positions, (std::vector<size_t>{0, 1}));
}

}  // namespace
