// Japanese PDFs through the document converter, made the ways Japanese
// documents are made (tests/support/doc_writer/japanese_pdf.h).
#include "tests/support/doc_writer/japanese_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

// The text XDoc2txt gives of `bytes` saved as `name` in `folder`.
std::string PdfText(const CTempProgramFolder& folder, const std::string& name, const std::string& bytes) {
  WriteFile(folder / name, bytes);
  std::vector<std::string> arguments = kXDoc2txtOptions;
  arguments.push_back(folder / name);
  const CConversion conversion = RunConverter(kXDoc2txt, arguments, folder / "out.txt");
  EXPECT_TRUE(conversion.m_Result.ExitedWith(0)) << name;
  return Utf16LeToUtf8(conversion.m_Output);
}

// Acrobat Distiller, older office suites and many public offices left the
// fonts out and drew the text through a predefined CMap, with no ToUnicode
// map: poppler reads such text only with its CMap and CID data, Debian's
// poppler-data, which the set-up installs. Without it every page is empty.
TEST(JapanesePdf, TextThroughAPredefinedCMapWithoutItsFont_IsReadWhole) {
  CTempProgramFolder folder;
  const struct {
    const char* m_CMap;
    const char* m_Charset;
    std::u16string m_Text;
  } cases[] = {
      {"90ms-RKSJ-H", "windows-31j", u"日本語の申請書と錦糸町"},
      {"UniJIS-UCS2-H", "UTF-16BE", u"御茶ノ水の会議室"},
      {"EUC-H", "EUC-JP", u"浅草橋の見積書"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_CMap);
    const std::string text =
        PdfText(folder, "cmap.pdf", PredefinedCMapPdf(item.m_CMap, EncodeText(item.m_Charset, item.m_Text)));
    EXPECT_NE(text.find(Utf16ToUtf8(item.m_Text) + "\n"), std::string::npos) << text;
  }
}

// The text of each page that holds any, as the form feeds part them.
std::vector<std::string> PagesOf(const std::string& text) {
  std::vector<std::string> pages;
  size_t start = 0;
  for (size_t end = text.find('\f'); start <= text.size(); end = text.find('\f', start)) {
    if (end == std::string::npos) end = text.size();
    const std::string page = text.substr(start, end - start);
    if (page.find_first_not_of('\n') != std::string::npos) pages.push_back(page);
    start = end + 1;
  }
  return pages;
}

// Application forms are filled in as PDF forms, whose values stand in the
// fields (/V). Where the form asks the viewer to make the widgets'
// appearances, poppler made them in the field's Helvetica and dropped every
// Japanese character; the value is read from the field instead, once, with
// the page of its first widget, lines as typed. A widget that shows the
// value in an appearance of the writer's is read as drawn, on every page
// that shows it, and its value not again. A field that no page shows is read
// with the last page.
TEST(JapanesePdf, FormFieldValues_AreReadOnceWithThePageTheyStandOn) {
  CTempProgramFolder folder;
  const std::vector<CFormField> fields = {
      {"applicant", u"錦糸町の山田太郎"}, {"city", u"Springfield"},      {"note", u"御茶ノ水 meeting\r\n浅草橋にて"},
      {"office", u"神保町出張所", {2}},   {"seal", u"押印済み", {1, 2}}, {"receipt", u"控え番号", {}},
  };
  const struct {
    EFieldAppearance m_Appearance;
    const char* m_Name;
    std::vector<std::string> m_Pages;
  } cases[] = {
      {EFieldAppearance::MadeByTheViewer,
       "appearances made by the viewer",
       {"Application form page 1\n錦糸町の山田太郎\nSpringfield\n御茶ノ水 meeting\n浅草橋にて\n押印済み\n",
        "Application form page 2\n神保町出張所\n控え番号\n"}},
      {EFieldAppearance::DrawnByTheWriter,
       "appearances drawn by the writer",
       {"Application form page 1\n錦糸町の山田太郎\nSpringfield\n御茶ノ水 meeting 浅草橋にて\n押印済み\n",
        "Application form page 2\n神保町出張所\n押印済み\n控え番号\n"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    EXPECT_EQ(PagesOf(PdfText(folder, "form.pdf", FormPdf(fields, item.m_Appearance))), item.m_Pages);
  }
}

// LibreOffice places each character of vertical writing on its own, upright,
// and turns runs of Latin letters to run down the column; other writers set
// it in a vertical font (Identity-V). Each column reads as one line, in its
// order from the top, the columns from the right.
TEST(JapanesePdf, VerticalWriting_ReadsEachColumnAsOneLine) {
  CTempProgramFolder folder;
  for (ESetting setting : {ESetting::VerticalFont, ESetting::PlacedOneByOne}) {
    SCOPED_TRACE(setting == ESetting::VerticalFont ? "vertical font" : "placed one by one");
    const std::string pdf = JapanesePagePdf(
        {{u"錦糸町の会議室とZanzibar Islandの資料", 500, 760, setting}, {u"第3四半期の御茶ノ水", 470, 760, setting}});
    EXPECT_EQ(PagesOf(PdfText(folder, "vertical.pdf", pdf)),
              std::vector<std::string>{"錦糸町の会議室とZanzibar Islandの資料\n第3四半期の御茶ノ水\n"});
  }
}

// A heading set vertically beside horizontal text: the heading reads as one
// line, and the horizontal lines, a table of one-character cells written
// column by column and two columns of lines read as before, line by line.
TEST(JapanesePdf, VerticalHeadingBesideHorizontalText_LeavesTheHorizontalLinesAsTheyWere) {
  CTempProgramFolder folder;
  auto line = [](std::u16string text, double x, double y) { return CPlacedText{text, x, y, ESetting::Horizontal, 12}; };
  const std::string pdf = JapanesePagePdf({
      {u"浅草橋の見積書", 560, 760, ESetting::PlacedOneByOne},
      line(u"本文の一行目です", 72, 700),
      line(u"二行目の文章です", 72, 684),
      line(u"Horizontal English line", 72, 660),
      line(u"甲", 72, 600),
      line(u"乙", 72, 582),
      line(u"丙", 72, 564),
      line(u"1", 120, 600),
      line(u"2", 120, 582),
      line(u"3", 120, 564),
      line(u"左の段の一行目です", 72, 500),
      line(u"左の段の二行目です", 72, 484),
      line(u"右の段の一行目です", 320, 500),
      line(u"右の段の二行目です", 320, 484),
  });
  EXPECT_EQ(PagesOf(PdfText(folder, "heading.pdf", pdf)),
            std::vector<std::string>{"浅草橋の見積書\n本文の一行目です\n二行目の文章です\nHorizontal English line\n"
                                     "甲\n乙\n丙\n1\n2\n3\n左の段の一行目です\n左の段の二行目です\n"
                                     "右の段の一行目です\n右の段の二行目です\n"});
}

}  // namespace
}  // namespace lv::test
