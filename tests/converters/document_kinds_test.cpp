// Every kind of document the document converter reads, each run the way the
// document reader runs it (XDoc2txt, then the metadata reader appending): the
// words of the text and of the searchable properties (title, author,
// subject, keywords, comments), under a file name that a shell would act on;
// the damaged file of each kind and a file one byte over the size limit exit
// non-zero.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

const CDocumentProperties kProperties = {"表題の語", "著者の語", "主題の語", "鍵語甲,鍵語乙", "備考の語"};

// The cell text whose last character a table layout once cut apart.
const std::string kCellText = "選択したテーマを削除する";

std::string WebPage(const std::string& head, const std::string& body) {
  return "<!DOCTYPE html>\n<html>\n<head>\n" + head + "</head>\n<body>\n" + body + "\n</body>\n</html>\n";
}

std::string PageHead(const std::string& charsetLine) {
  return charsetLine + "<title>表題の語</title>\n<meta name=\"author\" content=\"著者の語\">\n" +
         "<meta name=\"description\" content=\"備考の語\">\n<meta name=\"keywords\" content=\"鍵語甲,鍵語乙\">\n";
}

const std::string kTableBody = "<h1>見出しの語</h1>\n<table><tr><td>" + kCellText +
                               "</td><td>隣のセル</td></tr><tr><td>短い</td><td>x</td></tr></table>\n"
                               "<script>hiddenScript()</script>";

std::string MailWithHtmlBody() {
  return "From: sender@example.com\r\nSubject: =?UTF-8?B?5Lya6K2w?=\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/html; charset=UTF-8\r\n\r\n<html><body><table><tr><td>" +
         kCellText + "</td><td>隣のセル</td></tr></table></body></html>\r\n";
}

std::string WebArchive() {
  return "From: <Saved by a browser>\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----=_NextPart_000\"\r\n\r\n"
         "------=_NextPart_000\r\nContent-Type: text/html; charset=\"shift_jis\"\r\n\r\n" +
         Encoded("CP932", "<html><body><p>保存されたページ</p><script>hiddenScript()</script></body></html>") +
         "\r\n------=_NextPart_000--\r\n";
}

struct CKindCase {
  std::string m_Extension;
  std::string m_Bytes;
  std::vector<std::string> m_Text;      // words of the converted text
  std::vector<std::string> m_Metadata;  // lines the metadata reader writes, prefix included
  std::vector<std::string> m_Absent;    // neither in the text nor in the metadata
  std::string m_Damaged;                // bytes that must fail to convert; empty: every byte string reads
};

std::vector<std::string> OfficeOpenXmlLines() {
  return {"LVMETA:Title: 表題の語", "LVMETA:Subject: 主題の語", "LVMETA:Creator: 著者の語",
          "LVMETA:Keywords: 鍵語甲,鍵語乙", "LVMETA:Description: 備考の語"};
}

// The words of a page with kTableBody and the lines of its PageHead.
const std::vector<std::string> kTableWords = {"見出しの語", kCellText, "隣のセル"};
const std::vector<std::string> kPageHeadLines = {"LVMETA:Title: 表題の語", "LVMETA:Author: 著者の語",
                                                 "LVMETA:Description: 備考の語", "LVMETA:Keywords: 鍵語甲,鍵語乙"};

// A page that declares no charset, in `charset`: it is read in the one its
// bytes tell.
CKindCase UndeclaredPage(const std::string& charset) {
  return {"html",
          Encoded(charset, "<html><head><title>表題の語</title></head><body><p>宣言のない頁です</p></body></html>"),
          {"宣言のない頁です"},
          {"LVMETA:Title: 表題の語"},
          {},
          ""};
}

std::vector<CKindCase> Kinds() {
  const std::string notAZip = "PK\x03\x04 cut short";
  return {
      {"pdf",
       MinimalPdf("Quarterly figures from a PDF", "表題の語", kProperties),
       {"Quarterly figures from a PDF"},
       {"LVMETA:Title: 表題の語", "LVMETA:Author: 著者の語", "LVMETA:Subject: 主題の語",
        "LVMETA:Keywords: 鍵語甲,鍵語乙"},
       {},
       "%PDF-1.4\nnot really a PDF\n"},
      {"docx", DocxWith("文書の本文", kProperties), {"文書の本文"}, OfficeOpenXmlLines(), {}, notAZip},
      {"xlsx",
       XlsxWith("売上", "東京支店", "12345", kProperties),
       {"売上", "東京支店\t12345"},
       OfficeOpenXmlLines(),
       {"ヨミ"},
       notAZip},
      {"pptx",
       PptxWith("最初のスライド", "二枚目のスライド", kProperties),
       {"最初のスライド", "二枚目のスライド"},
       OfficeOpenXmlLines(),
       {},
       notAZip},
      {"odt",
       OdtWith("オープン文書の本文", kProperties),
       {"オープン文書の本文"},
       {"LVMETA:Title: 表題の語", "LVMETA:Subject: 主題の語", "LVMETA:Description: 備考の語",
        "LVMETA:Keywords: 鍵語甲, 鍵語乙", "LVMETA:InitialCreator: 著者の語"},
       {},
       notAZip},
      {"xls", XlsWith("旧形式の表", 3), {"旧形式の表"}, {}, {}, "not an OLE file"},
      {"doc", WordDocument(CWordStories{u"旧形式の文書\r"}), {"旧形式の文書"}, {}, {}, "not an OLE file"},
      {"ppt", PresentationFile({{{{}, {{"旧形式のスライド"}}}, {}}}), {"旧形式のスライド"}, {}, {}, "not an OLE file"},
      {"rtf",
       "{\\rtf1\\ansi{\\info{\\title RtfTitle}{\\author RtfAuthor}{\\subject RtfSubject}{\\keywords RtfKeyword}"
       "{\\doccomm RtfComment}}Text of the RTF\\par}",
       {"Text of the RTF"},
       {"LVMETA:Title: RtfTitle", "LVMETA:Author: RtfAuthor", "LVMETA:Subject: RtfSubject",
        "LVMETA:Keywords: RtfKeyword"},
       {},
       ""},
      {"html",
       WebPage(PageHead("<meta charset=\"utf-8\">\n"), kTableBody),
       kTableWords,
       kPageHeadLines,
       {"hiddenScript"},
       ""},
      // The properties of a Shift_JIS page came out in its raw bytes.
      {"htm",
       Encoded("CP932",
               WebPage(PageHead("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n"),
                       kTableBody)),
       kTableWords,
       kPageHeadLines,
       {"hiddenScript"},
       ""},
      // html2text refused every page that declared Shift_JIS in a meta
      // charset: the page did not convert at all.
      {"htm",
       Encoded("CP932", WebPage(PageHead("<meta charset=\"Shift_JIS\">\n"), "<p>短い宣言の頁</p>")),
       {"短い宣言の頁"},
       {"LVMETA:Title: 表題の語", "LVMETA:Author: 著者の語"},
       {},
       ""},
      // XHTML declares its charset in the XML declaration alone.
      {"htm",
       Encoded(
           "EUC-JP",
           std::string("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">") +
               "<head><title>表題の語</title></head><body><p>拡張可能な頁</p></body></html>\n"),
       {"拡張可能な頁"},
       {"LVMETA:Title: 表題の語"},
       {},
       ""},
      UndeclaredPage("EUC-JP"),
      UndeclaredPage("CP932"),
      {"eml", MailWithHtmlBody(), {"Subject: 会議", kCellText, "隣のセル"}, {}, {}, ""},
      {"mht", WebArchive(), {"保存されたページ"}, {}, {"hiddenScript"}, ""},
  };
}

// The name holds a double quote, a dollar sign and a line break.
const std::string kStem = "報告 \"引用\" $HOME\n改行";

CConversion Convert(const std::vector<std::string>& options, const std::string& path, const std::string& output) {
  std::vector<std::string> arguments = options;
  arguments.push_back(path);
  return RunConverter(kXDoc2txt, arguments, output);
}

TEST(DocumentKinds, EachKind_GivesTheWordsOfItsTextAndOfItsSearchableProperties) {
  CTempProgramFolder folder;
  for (const CKindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.m_Extension + " " + kind.m_Text.front());
    const std::string path = folder / (kStem + "." + kind.m_Extension);
    WriteFile(path, kind.m_Bytes);
    const CConversion text = Convert(kXDoc2txtOptions, path, folder / "text.out");
    std::vector<std::string> metaArguments = kFieldpluckOptions;
    metaArguments.push_back(path);
    const CConversion metadata = RunConverter(kFieldpluck, metaArguments, folder / "meta.out");
    std::filesystem::remove(path);

    ASSERT_TRUE(text.m_Result.ExitedWith(0)) << text.m_Result.m_ExitCode;
    EXPECT_TRUE(metadata.m_Result.ExitedWith(0)) << metadata.m_Result.m_ExitCode;
    const std::string words = Utf16LeToUtf8(text.m_Output);
    const std::string fields = Utf16LeToUtf8(metadata.m_Output);
    for (const std::string& expected : kind.m_Text) EXPECT_NE(words.find(expected), std::string::npos) << words;
    for (const std::string& expected : kind.m_Metadata) {
      EXPECT_NE(fields.find(expected + "\n"), std::string::npos) << fields;
    }
    for (const std::string& absent : kind.m_Absent) {
      EXPECT_EQ((words + fields).find(absent), std::string::npos) << words << fields;
    }
    EXPECT_EQ(words.find("\uFFFD"), std::string::npos) << words;
  }
}

TEST(DocumentKinds, DamagedFileOfEachKind_ExitsNonZero) {
  CTempProgramFolder folder;
  for (const CKindCase& kind : Kinds()) {
    if (kind.m_Damaged.empty()) continue;
    SCOPED_TRACE(kind.m_Extension + " " + kind.m_Text.front());
    const std::string path = folder / (kStem + "." + kind.m_Extension);
    WriteFile(path, kind.m_Damaged);
    const CConversion text = Convert(kXDoc2txtOptions, path, folder / "text.out");
    EXPECT_EQ(text.m_Result.m_End, EProcessEnd::Exited);
    EXPECT_NE(text.m_Result.m_ExitCode, 0);
  }
}

TEST(DocumentKinds, FileOneByteOverTheSizeLimit_ExitsNonZeroAndAtTheLimitConverts) {
  CTempProgramFolder folder;
  for (const CKindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.m_Extension + " " + kind.m_Text.front());
    const std::string path = folder / (kStem + "." + kind.m_Extension);
    WriteFile(path, kind.m_Bytes);
    const std::string size = std::to_string(kind.m_Bytes.size());
    const std::string below = std::to_string(kind.m_Bytes.size() - 1);
    const CConversion over = Convert({"-u", "-z=" + below}, path, folder / "text.out");
    EXPECT_EQ(over.m_Result.m_End, EProcessEnd::Exited);
    EXPECT_NE(over.m_Result.m_ExitCode, 0);
    const CConversion at = Convert({"-u", "-z=" + size}, path, folder / "text.out");
    EXPECT_TRUE(at.m_Result.ExitedWith(0)) << at.m_Result.m_ExitCode;
  }
}

}  // namespace
}  // namespace lv::test
