// Word, Excel and PowerPoint 97-2003 files built into the index through the
// real document converter of the program folder and searched with the
// keyword search: a word typed anywhere in such a file (a comment, a
// footnote, a cell comment, a text box, speaker notes) finds that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "indexer/index_open.h"
#include "search/keyword_search.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"

namespace lv::test {
namespace {

namespace fs = std::filesystem;

struct CDocumentCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::u16string> m_Words;  // each found in this file alone
};

std::vector<CDocumentCase> DocumentCases() {
  CWordStories stories;
  stories.m_Main = u"Minutes of the meeting 議事録\r";
  stories.m_Comments =
      u"\x05"
      u"commentary 注釈文\r";
  stories.m_Footnotes = u"\x02 footnoted 脚注文\r";
  CWorkbookWriter book;
  book.Sheet("Budget");
  book.SharedString(0, 0, "spreadsheet 予算表");
  book.Comment(0, 0, "annotation 備考欄");
  std::vector<CSlide> slides(1);
  slides[0].m_Page.m_ListTexts = {"headline 見出語"};
  slides[0].m_Page.m_Shapes = {{"", 0, {}, false}, {"textbox 囲み枠", {}, {}, false}};
  slides[0].m_Notes = CSlidePage{{}, {{"speaker 話者原稿", {}, {}, false}}};
  return {
      {"minutes.doc", WordDocument(stories), {u"議事録", u"commentary", u"注釈文", u"footnoted", u"脚注文"}},
      {"budget.xls", book.File(), {u"予算表", u"spreadsheet", u"annotation", u"備考欄"}},
      {"deck.ppt", PresentationFile(slides), {u"headline", u"見出語", u"textbox", u"囲み枠", u"speaker", u"話者原稿"}},
  };
}

class BinaryOfficeSearchTest : public CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    for (const char* folder : {"lumenvale_xdoc2txt_wrapper", "lumenvale_Fieldpluck_wrapper"}) {
      fs::create_directory_symlink(std::string(LV_PROGRAM_BINARY_DIR) + "/" + folder, m_Program / folder);
    }
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
  }

  // The names of the files holding `word`.
  std::vector<std::string> HitNames(const std::u16string& word) {
    CSearchRequest request;
    request.m_SearchText = word;
    PrepareSearchRequest(*m_Search, request);
    RequestSearch(*m_Workers, *m_Search);
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
    m_Workers->m_SearchCtl.m_Request = 0;
    std::vector<std::string> names;
    std::u16string path;
    for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
      m_Index->m_fileNameDB.GetName(m_Search->m_HitFiles.GetInt(i), path);
      names.push_back(fs::path(Utf16ToUtf8(path)).filename().string());
    }
    return names;
  }
};

TEST_F(BinaryOfficeSearchTest, WordsOfEveryPlaceOfTheDocument_FindIt) {
  const std::vector<CDocumentCase> cases = DocumentCases();
  for (const CDocumentCase& document : cases) WriteFile(m_Corpus / document.m_Name, document.m_Bytes);
  ASSERT_EQ(Build(), BUILD_DONE);
  for (const CDocumentCase& document : cases) {
    for (const std::u16string& word : document.m_Words) {
      SCOPED_TRACE(document.m_Name + ": " + Utf16ToUtf8(word));
      EXPECT_EQ(HitNames(word), std::vector<std::string>{document.m_Name});
    }
  }
}

}  // namespace
}  // namespace lv::test
