// Word, Excel and PowerPoint 97-2003 files built into the index through the
// real document converter of the program folder and searched with the
// keyword search: a word typed anywhere in such a file (a comment, a
// footnote, a cell comment, a text box, speaker notes) finds that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/search/converter_search_test.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"

namespace lv::test {
namespace {

using CDocumentCase = CWordsCase;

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

using BinaryOfficeSearchTest = CConverterSearchTest;

TEST_F(BinaryOfficeSearchTest, WordsOfEveryPlaceOfTheDocument_FindIt) {
  ExpectEachWordFindsItsFileAlone(DocumentCases());
}

}  // namespace
}  // namespace lv::test
