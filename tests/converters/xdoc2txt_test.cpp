// The document converter: real conversions of small documents made here,
// through the Debian tools and the helper behind the wrapper.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

std::string QuotedPrintable(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    if (byte >= 0x80 || byte == '=') {
      out += '=';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string MailWithAlternatives() {
  return "From: =?UTF-8?B?" + Base64("山田") + "?= <yamada@example.com>\r\n" +
         "To: team@example.com\r\n"
         "Subject: =?ISO-2022-JP?B?" +
         Base64(Encoded("ISO-2022-JP", "会議の")) +
         "?=\r\n =?UTF-8?Q?=E4=BB=B6?=\r\n"
         "Date: Mon, 1 Jun 2026 10:00:00 +0900\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         Base64(Encoded("ISO-2022-JP", "明日は十時から")) + "\r\n" +
         "--b1\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<html><body><p>HTMLの版</p></body></html>\r\n"
         "--b1--\r\n";
}

std::string WebArchive() {
  const std::string html =
      "<html><head><title>保存</title></head><body><p>保存されたページ</p>"
      "<script>hidden()</script></body></html>";
  return "From: <Saved by a browser>\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----=_NextPart_000\"\r\n\r\n"
         "------=_NextPart_000\r\nContent-Type: text/html; charset=\"shift_jis\"\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
         QuotedPrintable(Encoded("CP932", html)) + "\r\n------=_NextPart_000--\r\n";
}

struct CDocumentCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::string> m_Expected;  // in this order
  std::vector<std::string> m_Absent;
};

TEST(XDoc2txt, DocumentsOfEachKind_GiveTheirTextAsUtf16WithoutByteOrderMark) {
  CTempProgramFolder folder;
  const std::string shiftJisPage =
      Encoded("CP932",
              "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\"></head>"
              "<body><h1>日本語のページ</h1><p>A &amp; B</p></body></html>");
  const CDocumentCase cases[] = {
      {"report.pdf", MinimalPdf("Quarterly figures from a PDF", "四半期"), {"Quarterly figures from a PDF"}, {}},
      {"letter.docx", DocxWith("文書のテキスト &amp; more"), {"文書のテキスト & more"}, {}},
      {"macro.DOCM", DocxWith("マクロ付き文書"), {"マクロ付き文書"}, {}},
      {"sales.xlsx", XlsxWith("売上", "東京支店", "12345"), {"売上\n", "東京支店\t12345"}, {"ヨミ"}},
      {"deck.pptx", PptxWith("最初のスライド", "二枚目のスライド"), {"最初のスライド\n", "二枚目のスライド\n"}, {}},
      {"note.odt", OdtWith("オープン文書の本文"), {"オープン文書の本文"}, {}},
      {"book.xls", XlsWith("東京支店", 12345), {"東京支店", "12345"}, {}},
      {"memo.rtf", "{\\rtf1\\ansi Hello from RTF\\par}", {"Hello from RTF"}, {}},
      {"page.htm", shiftJisPage, {"日本語のページ", "A & B"}, {}},
      {"mail.eml",
       MailWithAlternatives(),
       {"Subject: 会議の件\n", "From: 山田 <yamada@example.com>\n", "明日は十時から"},
       {"HTMLの版"}},
      {"saved.mht", WebArchive(), {"保存されたページ"}, {"hidden()"}},
  };
  for (const CDocumentCase& item : cases) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    std::vector<std::string> arguments = kXDoc2txtOptions;
    arguments.push_back(folder / item.m_Name);
    const CConversion conversion = RunConverter(kXDoc2txt, arguments, folder / "out.txt");
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0))
        << static_cast<int>(conversion.m_Result.m_End) << " " << conversion.m_Result.m_ExitCode;
    ASSERT_GE(conversion.m_Output.size(), 2u);
    EXPECT_NE(conversion.m_Output.substr(0, 2), "\xFF\xFE");
    const std::string text = Utf16LeToUtf8(conversion.m_Output);
    size_t at = 0;
    for (const std::string& expected : item.m_Expected) {
      const size_t found = text.find(expected, at);
      EXPECT_NE(found, std::string::npos) << "missing \"" << expected << "\" in:\n" << text;
      if (found != std::string::npos) at = found + expected.size();
    }
    for (const std::string& absent : item.m_Absent) EXPECT_EQ(text.find(absent), std::string::npos) << text;
  }
}

TEST(XDoc2txt, RelativePathThatLooksLikeAnOption_IsReadAsAFile) {
  CTempProgramFolder folder;
  CWorkIn workIn(folder.Path());
  WriteFile(folder / "--raw.odt", OdtWith("先頭がダッシュ"));
  const CConversion conversion = RunConverter(kXDoc2txt, {"-u", "-z=256000000", "--raw.odt"}, folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  EXPECT_NE(Utf16LeToUtf8(conversion.m_Output).find("先頭がダッシュ"), std::string::npos);
}

TEST(XDoc2txt, WhatCannotBeConverted_ExitsNonZero) {
  CTempProgramFolder folder;
  WriteFile(folder / "scan.xdw", "DocuWorks bytes");
  WriteFile(folder / "old.jaw", "word processor bytes");
  WriteFile(folder / "broken.pdf", "%PDF-1.4\nnot really a PDF\n");
  WriteFile(folder / "broken.xlsx", "not a zip archive");
  WriteFile(folder / "broken.pptx", "not a zip archive");
  WriteFile(folder / "plain.xls", "not an OLE file");
  WriteFile(folder / "big.rtf", "{\\rtf1\\ansi " + std::string(300, 'x') + "}");
  struct {
    std::vector<std::string> m_Arguments;
    std::string m_Why;
  } const cases[] = {
      {{"-u", "-i", "-z=256000000", folder / "scan.xdw"}, "DocuWorks has no converter here"},
      {{"-u", "-z=256000000", folder / "old.jaw"}, "no converter for the type"},
      {{"-u", "-z=256000000", folder / "broken.pdf"}, "damaged PDF"},
      {{"-u", "-z=256000000", folder / "broken.xlsx"}, "workbook that is no archive"},
      {{"-u", "-z=256000000", folder / "broken.pptx"}, "presentation that is no archive"},
      {{"-u", "-z=256000000", folder / "plain.xls"}, "spreadsheet that is no OLE file"},
      {{"-u", "-z=100", folder / "big.rtf"}, "larger than -z allows"},
      {{"-u", "-z=256000000", folder / "missing.pdf"}, "missing file"},
      {{"-u", "-z=256000000"}, "no path"},
  };
  for (const auto& item : cases) {
    const CConversion conversion = RunConverter(kXDoc2txt, item.m_Arguments, folder / "out.txt");
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << item.m_Why;
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << item.m_Why;
  }
}

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

std::string WordBody(const std::string& text) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
         "<w:t>" +
         text + "</w:t></w:r></w:p></w:body></w:document>";
}

std::string CoreTitle(const std::string& title) {
  return "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
         title + "</dc:title></cp:coreProperties>";
}

// A Word document of the two parts as given.
std::string DocxOfParts(const std::string& document, const std::string& core) {
  return StoredZip({{"word/document.xml", document}, {"docProps/core.xml", core}});
}

TEST(OfficePartPadding, BlanksAndControlCharactersAroundTheMarkup_CostNoWord) {
  CTempProgramFolder folder;
  const std::string body = kDeclaration + WordBody("本文の言葉");
  const std::string core = kDeclaration + CoreTitle("表題の言葉");
  const std::string utf16Body =
      "\xFF\xFE" + Encoded("UTF-16LE", "\r\n<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + WordBody("本文の言葉"));
  const std::string odtContent =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:text><text:p>本文の言葉"
      "</text:p></office:text></office:body></office:document-content>";
  const std::string sheet =
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>本文の言葉</t></is></c></row></sheetData></worksheet>";
  const std::string shared = kDeclaration + "<sst/>";
  const std::string bodyText = "本文の言葉\n";
  const std::string titleLine = "LVMETA:Title: 表題の言葉\n";
  const struct {
    std::string m_Name;
    std::string m_Program;
    std::string m_Bytes;
    std::string m_Output;  // empty: the conversion fails
  } cases[] = {
      {"newline.docx", kXDoc2txt, DocxOfParts("\n" + body, core), bodyText},
      {"bom.docx", kXDoc2txt, DocxOfParts("\xEF\xBB\xBF\r\n\t " + body, core), bodyText},
      {"controls.docx", kXDoc2txt, DocxOfParts(std::string("\x1A\0\x7F\n", 4) + body, core), bodyText},
      {"ctrl-z.docx", kXDoc2txt, DocxOfParts(body + "\x1A", core), bodyText},
      {"both.docx", kXDoc2txt, DocxOfParts("\r\n" + body + "\r\n\x1A\x04", core), bodyText},
      {"utf16.docx", kXDoc2txt, DocxOfParts(utf16Body, core), bodyText},
      {"sheet.xlsx", kXDoc2txt, XlsxOfParts("\n" + shared, "\n" + kDeclaration + sheet + "\x1A"), "S\n" + bodyText},
      {"content.odt", kXDoc2txt, StoredZip({{"content.xml", "\n" + kDeclaration + odtContent + "\x1A"}}), bodyText},
      {"newline.docx", kFieldpluck, DocxOfParts(body, "\n" + core), titleLine},
      {"ctrl-z.docx", kFieldpluck, DocxOfParts(body, core + "\x1A"), titleLine},
      // An unescaped '&' costs the text after it; so does text after the root.
      {"ampersand.docx", kXDoc2txt, DocxOfParts(kDeclaration + WordBody("A & B"), core), ""},
      {"after.docx", kXDoc2txt, DocxOfParts(body + "\x1A後ろの言葉", core), ""},
      {"ampersand.docx", kFieldpluck, DocxOfParts(body, kDeclaration + CoreTitle("A & B")), ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Program + " " + item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    std::vector<std::string> arguments = item.m_Program == kFieldpluck ? kFieldpluckOptions : kXDoc2txtOptions;
    arguments.push_back(folder / item.m_Name);
    const CConversion conversion = RunConverter(item.m_Program, arguments, folder / "out.txt");
    ASSERT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited);
    if (item.m_Output.empty()) {
      EXPECT_EQ(conversion.m_Result.m_ExitCode, 3);
      continue;
    }
    EXPECT_EQ(conversion.m_Result.m_ExitCode, 0);
    EXPECT_EQ(Utf16LeToUtf8(conversion.m_Output), item.m_Output);
  }
}

}  // namespace
}  // namespace lv::test
