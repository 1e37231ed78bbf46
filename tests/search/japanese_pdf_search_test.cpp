// Japanese PDFs built into the index through the real document converter
// of the program folder and searched as the window searches: every word is
// found in its file, and the hit-line listing shows it on one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "search/hit_listing.h"
#include "search/keyword_search.h"
#include "tests/search/converter_search_test.h"
#include "tests/support/doc_writer/japanese_pdf.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

namespace fs = std::filesystem;

struct CPdfCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::u16string> m_Words;  // each on one line of this file alone
};

class JapanesePdfSearchTest : public CConverterSearchTest {
 protected:
  // "name: line" for every line that the listing of `word` shows.
  std::vector<std::string> ListedLines(const std::u16string& word) {
    CSearchRequest request;
    request.m_SearchText = word;
    EXPECT_EQ(PrepareSearchRequest(*m_Search, request), 0);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
    m_Workers->m_SearchCtl.m_Request = 0;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      m_Search->m_FileGridCell.SetIntZeroFill(m_Search->m_HitFiles.GetInt(i), 1);
    }
    CListingResults results;
    IListingObserver everyCell;
    ListingWorkerJob(*m_Workers, *m_Index, *m_Search, results, &everyCell);
    std::vector<std::string> lines;
    std::u16string path;
    for (const CListingRow& row : results.RowsCopy()) {
      m_Index->m_fileNameDB.GetName(row.m_FileNo, path);
      lines.push_back(fs::path(Utf16ToUtf8(path)).filename().string() + ": " + Utf16ToUtf8(row.m_Text));
    }
    return lines;
  }

  // Builds the index of `cases` and lists each word: one line, in its file.
  void ExpectEachWordOnOneLine(const std::vector<CPdfCase>& cases) {
    for (const CPdfCase& pdf : cases) WriteFile(m_Corpus / pdf.m_Name, pdf.m_Bytes);
    ASSERT_EQ(Build(), BUILD_DONE);
    for (const CPdfCase& pdf : cases) {
      for (const std::u16string& word : pdf.m_Words) {
        SCOPED_TRACE(pdf.m_Name + ": " + Utf16ToUtf8(word));
        const std::vector<std::string> lines = ListedLines(word);
        ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(lines[0].starts_with(pdf.m_Name + ": ")) << lines[0];
        EXPECT_NE(lines[0].find(Utf16ToUtf8(word)), std::string::npos) << lines[0];
      }
    }
  }
};

// Fonts not embedded, text drawn through a predefined CMap and no ToUnicode
// map: only poppler's CMap and CID data (Debian's poppler-data) tell the
// characters.
TEST_F(JapanesePdfSearchTest, PredefinedCMapWithoutEmbeddedFont_EachWordFound) {
  ExpectEachWordOnOneLine({
      {"shift_jis.pdf",
       PredefinedCMapPdf("90ms-RKSJ-H", EncodeText("windows-31j", u"日本語の申請書と錦糸町")),
       {u"錦糸町", u"申請書"}},
      {"ucs2.pdf",
       PredefinedCMapPdf("UniJIS-UCS2-H", EncodeText("UTF-16BE", u"御茶ノ水の会議室")),
       {u"御茶ノ水", u"会議室"}},
      {"euc.pdf", PredefinedCMapPdf("EUC-H", EncodeText("EUC-JP", u"浅草橋の見積書")), {u"浅草橋", u"見積書"}},
  });
}

// Values typed into a form: made into appearances by the viewer (where
// poppler dropped the Japanese), or drawn by the writer (read as drawn, not
// twice).
TEST_F(JapanesePdfSearchTest, FormFieldValues_EachWordFoundOnce) {
  ExpectEachWordOnOneLine({
      {"made_by_viewer.pdf",
       FormPdf({{"applicant", u"錦糸町の山田太郎"}, {"city", u"Springfield"}, {"room", u"御茶ノ水の会議室"}},
               EFieldAppearance::MadeByTheViewer),
       {u"錦糸町", u"Springfield", u"御茶ノ水"}},
      {"drawn_by_writer.pdf",
       FormPdf({{"subject", u"浅草橋の見積書"}, {"city", u"Shelbyville"}, {"office", u"神保町出張所"}},
               EFieldAppearance::DrawnByTheWriter),
       {u"浅草橋", u"Shelbyville", u"神保町"}},
  });
}

// Vertical writing in a vertical font, and placed one character at a time
// with Latin words turned; a vertical heading beside horizontal lines.
TEST_F(JapanesePdfSearchTest, VerticalWriting_EachWordFoundOnce) {
  ExpectEachWordOnOneLine({
      {"vertical_font.pdf",
       JapanesePagePdf({{u"錦糸町の会議室とZanzibarの資料", 500, 760, ESetting::VerticalFont}}),
       {u"錦糸町", u"会議室", u"Zanzibar"}},
      {"placed_one_by_one.pdf",
       JapanesePagePdf({{u"御茶ノ水の打合せとKilimanjaroの写真", 500, 760, ESetting::PlacedOneByOne}}),
       {u"御茶ノ水", u"打合せ", u"Kilimanjaro"}},
      {"heading.pdf",
       JapanesePagePdf({{u"浅草橋の見積書", 560, 760, ESetting::PlacedOneByOne},
                        {u"神保町の本文です", 72, 700, ESetting::Horizontal, 12},
                        {u"Horizontal English line", 72, 684, ESetting::Horizontal, 12}}),
       {u"浅草橋", u"見積書", u"神保町", u"English"}},
  });
}

}  // namespace
}  // namespace lv::test
