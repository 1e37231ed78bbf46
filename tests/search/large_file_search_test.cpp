// Large files with lines too long for a part, read as parts that cannot
// start at a line end: a word that the fixed cut offset falls into is indexed
// whole in the part before the cut and found by a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "indexer/file_name_db.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "platform/code_page_detector.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "storage/file_part_registry.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/text_encoding.h"

namespace {

constexpr size_t kMiB = 0x100000;
// The first part after the first MiB starts this far into the file when no
// line end follows the boundary within reach.
constexpr size_t kFirstFixedOffset = kMiB + 0x80000;

class LargeFileSearchTest : public lv::test::CSearchEngineTest {
 protected:
  void TearDown() override {
    CSearchEngineTest::TearDown();
    g_FilePartRegistry.Reset();
  }

  // The paths of the files the search for `key` finds, as the search worker runs it.
  std::vector<std::u16string> Search(const std::u16string& key) {
    CSearchRequest request;
    request.m_SearchText = key;
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search, nullptr);
    m_Workers->m_SearchCtl.m_Request = 0;
    std::vector<std::u16string> paths;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      std::u16string path;
      m_Index->m_fileNameDB.GetName(m_Search->m_HitFiles.GetInt(i), path);
      paths.push_back(path);
    }
    return paths;
  }

  // The part table of a large file.
  std::vector<int64_t> Table(const std::u16string& file) {
    auto container = g_FilePartRegistry.OpenPart(file + u"/*", 1);
    if (!container) return {};
    std::vector<int64_t> table = g_FilePartRegistry.GetTable(container.get());
    g_FilePartRegistry.ClosePart(std::move(container));
    return table;
  }

  // The code page in the part table of a large file.
  int64_t TableCodePage(const std::u16string& file) {
    const std::vector<int64_t> table = Table(file);
    return table.size() > PARTTABLE_CODE_PAGE ? table[PARTTABLE_CODE_PAGE] : -1;
  }
};

// Just over 10 MiB: a head for the detection, then Japanese without a
// separator or a line end from before the MiB boundary `firstCut` to past
// the fixed cut offset of the boundary two after it, then lines. Around the
// offset of each of these three boundaries the text holds a word between
// separators, the offset falling into the second byte of the word's first
// character. The filler holds 瓔, whose EUC-JP bytes E0 FD tell EUC-JP from
// Shift-JIS. The first characters of the words end in EUC-JP with a byte
// that Shift-JIS reads as a half-width 。, 、 or ・: EUC-JP cut as Shift-JIS
// is cut right there.
const std::u16string kWordsAtCuts[] = {u"亜鉛", u"阿蘇山", u"哀愁"};

std::string FileWithWordsAtCuts(const char* charset, const std::u16string& head, size_t firstCut) {
  const std::u16string separators[][2] = {{u" ", u" "}, {u"「", u"」"}, {u"、", u"。"}};
  const std::string filler = lv::test::EncodeText(charset, u"東京都の会議資料を確認しました瓔珞");
  std::string bytes = lv::test::EncodeText(charset, head);
  for (size_t w = 0; w < std::size(kWordsAtCuts); ++w) {
    const std::string open = lv::test::EncodeText(charset, separators[w][0]);
    const size_t wordStart = (firstCut + w) * kMiB + 0x80000 - 1;
    while (bytes.size() + filler.size() + open.size() <= wordStart) bytes += filler;
    bytes += std::string(wordStart - open.size() - bytes.size(), 'x') + open;
    bytes += lv::test::EncodeText(charset, kWordsAtCuts[w] + separators[w][1]);
  }
  bytes += filler + "\r\n";
  const std::string line = lv::test::EncodeText(charset, u"東京都の会議資料を確認しました。\r\n");
  while (bytes.size() < 10 * kMiB + 0x10000) bytes += line;
  return bytes;
}

// Words across cuts without a line end in UTF-8, Shift-JIS and EUC-JP, and
// in an EUC-JP text whose start reads as Shift-JIS (one Japanese word, then
// English past the 3 MiB the detection sees): its parts are decoded as
// EUC-JP, and cut so.
TEST_F(LargeFileSearchTest, WordsAcrossCutsWithoutALineEnd_AreFoundInThePartBeforeTheCut) {
  std::u16string japaneseHead;
  while (japaneseHead.size() < 60000) japaneseHead += u"東京都の会議資料を確認しました。\r\n";
  std::u16string englishHead = u"東京 ";
  for (int line = 0; englishHead.size() < 0x300100; ++line) {
    englishHead += u"line " + lv::Utf8ToUtf16(std::to_string(line)) + u" of the English notes\r\n";
  }
  const struct {
    const char* m_Name;
    const char* m_Charset;
    const std::u16string& m_Head;
    size_t m_FirstCut;
    int64_t m_TableCodePage;
  } cases[] = {
      {"utf8.log", "UTF-8", japaneseHead, 1, lv::kCodePageUtf8},
      {"sjis.log", "windows-31j", japaneseHead, 1, lv::kCodePageShiftJis},
      {"eucjp.log", "EUC-JP", japaneseHead, 1, lv::kCodePageEucJp},
      {"eucjp-english-head.log", "EUC-JP", englishHead, 4, lv::kCodePageShiftJis},
  };
  for (const auto& c : cases) {
    lv::test::WriteFile(m_Corpus / c.m_Name, FileWithWordsAtCuts(c.m_Charset, c.m_Head, c.m_FirstCut));
  }
  ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  ASSERT_EQ(Build(), BUILD_DONE);

  for (const auto& c : cases) {
    const std::u16string file = lv::Utf8ToUtf16(m_Corpus / c.m_Name);
    EXPECT_EQ(TableCodePage(file), c.m_TableCodePage) << c.m_Name;
    for (size_t w = 0; w < std::size(kWordsAtCuts); ++w) {
      const std::vector<std::u16string> hits = Search(kWordsAtCuts[w]);
      const std::u16string part = lv::MakePartPath(file, int32_t(c.m_FirstCut + w - 1));
      EXPECT_NE(std::find(hits.begin(), hits.end(), part), hits.end()) << c.m_Name << " word " << w;
    }
  }
}

// Just over 10 MiB (so that the file is read as parts) of UTF-8 without a line end: Japanese first, for the detection,
// then runs of letters with 紫陽花 placed so that the first fixed cut offset
// falls into the second of the three bytes of 花.
TEST_F(LargeFileSearchTest, WordEndingInTheCharacterAtACutWithoutALineEnd_IsFound) {
  std::string bytes = lv::test::EncodeText("UTF-8", std::u16string(300, u'あ') + u" ");
  const std::string word = lv::test::EncodeText("UTF-8", u" 紫陽花 ");
  const size_t wordStart = kFirstFixedOffset - 1 - 7;  // the space, 紫 and 陽 before 花
  bytes += std::string(wordStart - bytes.size(), 'a');
  bytes += word;
  bytes += std::string(10 * kMiB + 0x10000 - bytes.size(), 'a');
  lv::test::WriteFile(m_Corpus / "one-line.log", bytes);
  ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  ASSERT_EQ(Build(), BUILD_DONE);

  const std::u16string file = lv::Utf8ToUtf16(m_Corpus / "one-line.log");
  const std::vector<std::u16string> hits = Search(u"紫陽花");
  ASSERT_EQ(hits.size(), 1u);
  std::u16string hitFile;
  int32_t partNumber = -1;
  ASSERT_TRUE(lv::ParsePartPath(hits[0], &hitFile, &partNumber));
  EXPECT_EQ(lv::Utf16ToUtf8(hitFile), lv::Utf16ToUtf8(file));
  EXPECT_EQ(partNumber, 0);
}

// A file of about 4.2 MiB on one line, a head in its language (for the
// detection) and then English: the cut after the first MiB boundary decodes
// its part, those after the next two boundaries lie in runs of ASCII bytes,
// which a text in UTF-16 has none of. The cuts, the table's code page
// included, are those that decoding and walking every part gives, and fall
// on UTF-16 units in a text decoded as UTF-16.
TEST_F(LargeFileSearchTest, CutsWithoutALineEnd_AreTheSameWithAndWithoutTheAsciiRunShortcut) {
  const std::u16string japanese = u"東京都の会議資料 meeting notes を確認しました ";
  const std::u16string chinese = u"中国的首都是北京 meeting notes 今天确认了会议资料 ";
  const std::u16string french = u"Le café est très bon à Paris ";
  const struct {
    const char* m_Name;
    const char* m_Charset;
    const std::u16string& m_HeadSentence;
    std::string m_Mark;
    bool m_Utf16;
  } cases[] = {
      {"utf8", "UTF-8", japanese, "", false},         {"sjis", "windows-31j", japanese, "", false},
      {"eucjp", "EUC-JP", japanese, "", false},       {"gbk", "windows-936", chinese, "", false},
      {"western", "windows-1252", french, "", false}, {"utf16le-bom", "UTF-16LE", japanese, "\xFF\xFE", true},
      {"utf16le", "UTF-16LE", japanese, "", true},    {"utf16be-bom", "UTF-16BE", japanese, "\xFE\xFF", true},
      {"utf16be", "UTF-16BE", japanese, "", true},
  };
  for (const auto& c : cases) {
    std::u16string text;
    while (text.size() < 30000) text += c.m_HeadSentence;
    std::string bytes = c.m_Mark + lv::test::EncodeText(c.m_Charset, text);
    const std::string english = lv::test::EncodeText(c.m_Charset, u"the quick brown fox jumps over the lazy dog ");
    while (bytes.size() < 4 * kMiB + kMiB / 5) bytes += english;
    lv::test::WriteFile(m_Corpus / (std::string(c.m_Name) + "-shortcut.txt"), bytes);
    lv::test::WriteFile(m_Corpus / (std::string(c.m_Name) + "-walked.txt"), bytes);
  }
  ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);

  // The two files' times may differ.
  const auto withoutTime = [](std::vector<int64_t> table) {
    if (table.size() > PARTTABLE_FILE_TIME) table.erase(table.begin() + PARTTABLE_FILE_TIME);
    return table;
  };
  for (const auto& c : cases) {
    const std::vector<int64_t> shortcut = Table(lv::Utf8ToUtf16(m_Corpus / (std::string(c.m_Name) + "-shortcut.txt")));
    g_FilePartRegistry.SetAsciiRunShortcut(false);
    const std::vector<int64_t> walked = Table(lv::Utf8ToUtf16(m_Corpus / (std::string(c.m_Name) + "-walked.txt")));
    g_FilePartRegistry.SetAsciiRunShortcut(true);
    ASSERT_EQ(walked.size(), size_t(PARTTABLE_FIRST_START + 5)) << c.m_Name;
    EXPECT_EQ(withoutTime(shortcut), withoutTime(walked)) << c.m_Name;
    for (size_t k = PARTTABLE_FIRST_START; c.m_Utf16 && k + 1 < walked.size(); ++k) {
      EXPECT_EQ(walked[k] % 2, 0) << c.m_Name << " part " << k - PARTTABLE_FIRST_START;
    }
  }
}

}  // namespace
