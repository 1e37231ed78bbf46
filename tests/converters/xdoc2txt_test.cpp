// The document converter: real conversions of small documents made here,
// through the Debian tools and the helper behind the wrapper.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// Encodes bytes the way a quoted-printable body part carries them. Each byte at or above 0x80, and
// each '=', becomes '=' and two uppercase hex digits; every other byte passes as it stands. No
// line breaks are added, so a long line stays one line. For example the bytes 0x82 0xA0 become
// "=82=A0", and "a=b" becomes "a=3Db".
std::string QuotedPrintable(const std::string& bytes) {
  // Indexed only by a four-bit value, 0 to 15, so the string's closing null is never reached.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    // A bare '=' would start an escape when the part is decoded, so it is escaped like the high
    // bytes.
    if (byte >= 0x80 || byte == '=') {
      out += '=';
      // High four bits first. For 0xE3, 0xE3 >> 4 is 14, giving 'E', and 0xE3 & 0xF is 3, giving
      // '3'.
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

// A mail whose From and Subject use encoded words. The Subject is folded onto a continuation line,
// where an ISO-2022-JP word is followed by a UTF-8 Q word. The body offers a base64 ISO-2022-JP
// plain part and an HTML part. The mail.eml case wants the decoded header lines and the plain text
// but not the HTML part's words, so only one alternative may be read.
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

// A saved web page in a multipart/related wrapper. The page is encoded to CP932 and then
// quoted-printable under a shift_jis charset. The saved.mht case wants the paragraph but not the
// script's text.
std::string WebArchive() {
  const std::string html =
      "<html><head><title>保存</title></head><body><p>保存されたページ</p>"
      "<script>hidden()</script></body></html>";
  // The boundary itself starts with "----=", so each delimiter line reads "------=_NextPart_000"
  // and the closing one adds "--".
  return "From: <Saved by a browser>\r\nSubject: page\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----=_NextPart_000\"\r\n\r\n"
         "------=_NextPart_000\r\nContent-Type: text/html; charset=\"shift_jis\"\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
         QuotedPrintable(Encoded("CP932", html)) + "\r\n------=_NextPart_000--\r\n";
}

// One document to convert: its file name, whose extension travels with it, the bytes written under
// that name, the pieces its text must hold and those it must not.
struct CDocumentCase {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::string> m_Expected;  // in this order
  // Each of these must be missing from the whole text, not only from the part after the expected
  // pieces.
  std::vector<std::string> m_Absent;
};

// `bytes` saved as `name` in `folder` and converted by `program` (XDoc2txt
// or Fieldpluck) as the document reader runs it.
CConversion Converted(const CTempProgramFolder& folder, const std::string& program, const std::string& name,
                      const std::string& bytes) {
  // Every call writes into the same folder and reads the same "out.txt", so a case must be checked
  // before the next conversion runs.
  WriteFile(folder / name, bytes);
  // Only kFieldpluck gets its own options; any other program name gets the XDoc2txt ones. The
  // document path always goes last, after the options.
  std::vector<std::string> arguments = program == kFieldpluck ? kFieldpluckOptions : kXDoc2txtOptions;
  arguments.push_back(folder / name);
  return RunConverter(program, arguments, folder / "out.txt");
}

// Each of `expected` in `text`, in this order; with `once`, none twice; and
// none of `absent`.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& expected,
                   const std::vector<std::string>& absent, bool once = false) {
  // Where the search for the next piece starts: just past the end of the previous match. With "ab"
  // then "b" in "ab b", "ab" ends at 2, so "b" is found at 3 and not inside "ab".
  size_t at = 0;
  for (const std::string& piece : expected) {
    const size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      ADD_FAILURE() << "missing \"" << piece << "\" in:\n" << text;
      // The first missing piece ends the order check, because later pieces would be searched from
      // a position with no meaning. The absent pieces below are still checked.
      break;
    }
    if (once) {
      // A second copy is sought from one byte past the match just found.
      EXPECT_EQ(text.find(piece, found + 1), std::string::npos) << "repeated \"" << piece << "\" in:\n" << text;
    }
    // The next piece must begin after this one ends, so overlapping matches do not count.
    at = found + piece.size();
  }
  // This runs even when an expected piece was missing.
  for (const std::string& piece : absent) EXPECT_EQ(text.find(piece), std::string::npos) << text;
}

// Each document is converted by XDoc2txt, which must exit with 0. The output is UTF-16LE text and
// must not open with the FF FE byte-order mark. Names with an upper-case extension (macro.DOCM)
// and RTF bytes saved under .doc must still give their text.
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
      {"saved.doc", "{\\rtf1\\ansi RTF saved as a Word document\\par}", {"RTF saved as a Word document"}, {}},
      {"page.htm", shiftJisPage, {"日本語のページ", "A & B"}, {}},
      {"mail.eml",
       MailWithAlternatives(),
       {"Subject: 会議の件\n", "From: 山田 <yamada@example.com>\n", "明日は十時から"},
       {"HTMLの版"}},
      {"saved.mht", WebArchive(), {"保存されたページ"}, {"hidden()"}},
  };
  // One folder serves every case; each file has its own name, but the output file is shared.
  for (const CDocumentCase& item : cases) {
    SCOPED_TRACE(item.m_Name);
    const CConversion conversion = Converted(folder, kXDoc2txt, item.m_Name, item.m_Bytes);
    // On failure, prints how the process ended, as a number, and its exit code.
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0))
        << static_cast<int>(conversion.m_Result.m_End) << " " << conversion.m_Result.m_ExitCode;
    // The output must have at least two bytes so the substr below has a whole mark to compare; an
    // empty output fails here.
    ASSERT_GE(conversion.m_Output.size(), 2u);
    // FF FE is the UTF-16LE byte-order mark; the output must start with the text itself.
    EXPECT_NE(conversion.m_Output.substr(0, 2), "\xFF\xFE");
    ExpectInOrder(Utf16LeToUtf8(conversion.m_Output), item.m_Expected, item.m_Absent);
  }
}

// A file whose relative name begins with "--" must be converted as a file and not taken for an
// option. workIn is given the folder for the rest of the test, and that bare name must be found
// there.
TEST(XDoc2txt, RelativePathThatLooksLikeAnOption_IsReadAsAFile) {
  CTempProgramFolder folder;
  CWorkIn workIn(folder.Path());
  WriteFile(folder / "--raw.odt", OdtWith("先頭がダッシュ"));
  // The arguments are given by hand rather than through Converted, which would pass folder / name
  // and so no leading dashes.
  const CConversion conversion = RunConverter(kXDoc2txt, {"-u", "-z=256000000", "--raw.odt"}, folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  EXPECT_NE(Utf16LeToUtf8(conversion.m_Output).find("先頭がダッシュ"), std::string::npos);
}

// In each case the process must exit on its own, not be ended some other way, and return a
// non-zero code.
TEST(XDoc2txt, WhatCannotBeConverted_ExitsNonZero) {
  CTempProgramFolder folder;
  WriteFile(folder / "scan.xdw", "DocuWorks bytes");
  WriteFile(folder / "old.jaw", "word processor bytes");
  WriteFile(folder / "broken.pdf", "%PDF-1.4\nnot really a PDF\n");
  WriteFile(folder / "broken.xlsx", "not a zip archive");
  WriteFile(folder / "broken.pptx", "not a zip archive");
  WriteFile(folder / "plain.xls", "not an OLE file");
  // "{\rtf1\ansi " is 12 bytes, so this file is 12 + 300 + 1 = 313 bytes, past the 100 that -z=100
  // allows in its case.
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
    // Output goes to out.txt as for any conversion, but only how the process ended is checked
    // here.
    const CConversion conversion = RunConverter(kXDoc2txt, item.m_Arguments, folder / "out.txt");
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << item.m_Why;
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << item.m_Why;
  }
}

// Declares the w prefix that every Word part built below uses.
const std::string kWordNamespace = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// A part of a Word document with root `root` holding `inside`.
std::string WordPart(const std::string& root, const std::string& inside) {
  // The root start tag carries the w namespace declaration, so the w: names inside `inside`
  // resolve.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + root + " " + kWordNamespace + ">" + inside +
         "</" + root + ">";
}

// `text` goes in as markup, not escaped, so an entity reference in it reaches the parser as a
// reference.
std::string WordParagraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// Footnotes or endnotes (`kind`) as Word writes them: the separator and
// continuation separator first, then a note of `text` behind its mark.
std::string WordNotes(const std::string& kind, const std::string& text) {
  // The root is the plural of `kind`: "footnote" gives w:footnotes holding w:footnote elements
  // with ids -1, 0 and 1. Only the note with id 1 holds words: a reference-mark run, a preserved
  // single space, then `text`. The cases want those words once, so the separator notes must add
  // none.
  return WordPart("w:" + kind + "s",
                  "<w:" + kind +
                      " w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>"
                      "<w:r><w:separator/></w:r></w:p></w:" +
                      kind + "><w:" + kind +
                      " w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p>"
                      "</w:" +
                      kind + "><w:" + kind + " w:id=\"1\"><w:p><w:r><w:" + kind +
                      "Ref/></w:r><w:r>"
                      "<w:t xml:space=\"preserve\"> </w:t></w:r><w:r><w:t>" +
                      text + "</w:t></w:r></w:p></w:" + kind + ">");
}

// A notes slide as PowerPoint writes it: the slide's picture, the notes
// `text`, and the slide number (42) and date fields it fills in.
std::string NotesSlide(const std::string& text) {
  // A shape whose name and placeholder type are both `type`. With an empty body it has no text
  // body at all, like the slide picture placeholder.
  const auto placeholder = [](const std::string& type, const std::string& body) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"" + type + "\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"" + type +
           "\"/></p:nvPr></p:nvSpPr>" + (body.empty() ? "" : "<p:txBody><a:p>" + body + "</a:p></p:txBody>") +
           "</p:sp>";
  };
  // notes.pptx wants the field texts 2024/01/02 and 42 missing. So the dt and sldNum placeholders
  // must give no text, while the body placeholder gives its run.
  return "<?xml version=\"1.0\"?><p:notes xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree>" + placeholder("sldImg", "") +
         placeholder("body", "<a:r><a:t>" + text + "</a:t></a:r>") +
         placeholder("dt", "<a:fld id=\"{1}\" type=\"datetime1\"><a:t>2024/01/02</a:t></a:fld>") +
         placeholder("sldNum", "<a:fld id=\"{2}\" type=\"slidenum\"><a:t>42</a:t></a:fld>") +
         "</p:spTree></p:cSld></p:notes>";
}

// A comments part of a workbook: the author's name, and a comment on A1
// that begins with it, as spreadsheet programs write it.
std::string CellComments(const std::string& text) {
  // The author's name appears twice in the part: in the authors list and as the comment's bold
  // first run. comment.xlsx still wants it once in the text, after the body.
  return "<?xml version=\"1.0\"?><comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
         "<authors><author>筆者名</author></authors><commentList><comment ref=\"A1\" authorId=\"0\"><text><r><rPr><b/>"
         "</rPr><t>筆者名:</t></r><r><t xml:space=\"preserve\">\n" +
         text + "</t></r></text></comment></commentList></comments>";
}

// The styles part of an OpenDocument file (or, with `oldNamespaces`, of an
// OpenOffice.org 1 file) whose master page holds `regions`.
std::string MasterPageStyles(const std::string& regions, bool oldNamespaces = false) {
  // With `oldNamespaces`, each prefix is bound to its OpenOffice.org 1 URI instead; the element
  // names stay the same.
  const std::string office =
      oldNamespaces ? "http://openoffice.org/2000/office" : "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
  const std::string style =
      oldNamespaces ? "http://openoffice.org/2000/style" : "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
  const std::string text =
      oldNamespaces ? "http://openoffice.org/2000/text" : "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
  // The master page "Standard" points at page layout pm1, declared among the automatic styles.
  // `regions` becomes the master page's content, that is, its header and footer elements.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-styles xmlns:office=\"" + office +
         "\" xmlns:style=\"" + style + "\" xmlns:text=\"" + text +
         "\"><office:automatic-styles><style:page-layout style:name=\"pm1\"><style:header-style/></style:page-layout>"
         "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Standard\" "
         "style:page-layout-name=\"pm1\">" +
         regions + "</style:master-page></office:master-styles></office:document-styles>";
}

// Words outside the body, in headers, footers, notes, comments and threads of each format, must
// follow the body's words and appear exactly once.
TEST(XDoc2txt, TextBesideTheBody_ComesOnceAfterTheBodysWords) {
  CTempProgramFolder folder;
  const std::string body = "本文の語";
  // Kept in a variable so that all.docx can link it twice and still expect its words once.
  const CLinkedPart header = {"header", "header1.xml", WordPart("w:hdr", WordParagraph("ヘッダーの語"))};
  // An OpenOffice.org 1 text document's content, in the old namespaces that MasterPageStyles(…,
  // true) also uses.
  const std::string oldContent =
      "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"http://openoffice.org/2000/office\" "
      "xmlns:text=\"http://openoffice.org/2000/text\" office:class=\"text\"><office:body><text:p>" +
      body + "</text:p></office:body></office:document-content>";
  // A spreadsheet whose only cell holds the body words. Its styles carry a header and footer that
  // the sheet.ods case wants left out.
  const std::string sheetContent =
      "<?xml version=\"1.0\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"S\"><table:table-row><table:table-cell><text:p>" +
      body +
      "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
      "</office:document-content>";
  // A spreadsheet's page header and footer hold fields, not words.
  const CCommentThread thread = {"A1", {"スレッドの語", "返信の語", "二つ目の返信"}};
  // A thread on another cell. The legacy part then holds copies of two threads besides its own
  // note on C3.
  const CCommentThread otherThread = {"B2", {"別のスレッド"}};
  const std::string sheetStyles = MasterPageStyles(
      "<style:header><text:p><text:sheet-name>Sheet1</text:sheet-name></text:p></style:header><style:footer><text:p>"
      "Page <text:page-number>1</text:page-number></text:p></style:footer>");
  // Each case is checked with once set: every expected piece appears in order and none twice. In
  // all.docx the headers come out as header1, header2, header10, in number order, where plain
  // string order would put header10 before header2. header1.xml, listed twice, gives its words
  // once.
  const struct {
    std::string m_Name;
    std::string m_Bytes;
    std::vector<std::string> m_Expected;  // in this order, each once
    std::vector<std::string> m_Absent;
  } cases[] = {
      {"header.docx", DocxLinking(body, {header}), {body, "ヘッダーの語"}, {}},
      {"footer.docx",
       DocxLinking(body, {{"footer", "footer1.xml", WordPart("w:ftr", WordParagraph("フッターの語"))}}),
       {body, "フッターの語"},
       {}},
      {"footnote.docx",
       DocxLinking(body, {{"footnotes", "footnotes.xml", WordNotes("footnote", "脚注の語")}}),
       {body, "脚注の語"},
       {}},
      {"endnote.docx",
       DocxLinking(body, {{"endnotes", "endnotes.xml", WordNotes("endnote", "文末脚注の語")}}),
       {body, "文末脚注の語"},
       {}},
      {"comment.docx",
       DocxLinking(body, {{"comments", "comments.xml",
                           WordPart("w:comments", "<w:comment w:id=\"0\" w:author=\"筆者名\" w:initials=\"H\">" +
                                                      WordParagraph("コメントの語") + "</w:comment>")}}),
       {body, "コメントの語"},
       {"筆者名"}},
      // Each kind in the natural order of its parts' names, whatever order
      // the relationships list them in; a part linked twice is read once.
      {"all.docx",
       DocxLinking(body,
                   {{"comments", "comments.xml",
                     WordPart("w:comments", "<w:comment w:id=\"0\">" + WordParagraph("コメント") + "</w:comment>")},
                    {"endnotes", "endnotes.xml", WordNotes("endnote", "巻末の注")},
                    {"footnotes", "footnotes.xml", WordNotes("footnote", "足元の注")},
                    {"footer", "footer1.xml", WordPart("w:ftr", WordParagraph("フッター"))},
                    {"header", "header10.xml", WordPart("w:hdr", WordParagraph("十番目"))},
                    header,
                    {"header", "header2.xml", WordPart("w:hdr", WordParagraph("二番目"))},
                    header}),
       {body, "ヘッダーの語", "二番目", "十番目", "フッター", "足元の注", "巻末の注", "コメント"},
       {}},
      {"macro.docm", DocxLinking(body, {header}), {body, "ヘッダーの語"}, {}},
      {"notes.pptx", PptxWithNotes({{body, NotesSlide("ノートの語")}}), {body, "ノートの語"}, {"42", "2024"}},
      {"order.pptx",
       PptxWithNotes({{"表紙", NotesSlide("前置きの話")}, {"目次", ""}, {"結び", NotesSlide("締めの話")}}),
       {"表紙", "目次", "結び", "前置きの話", "締めの話"},
       {}},
      {"macro.pptm", PptxWithNotes({{body, NotesSlide("ノートの語")}}), {body, "ノートの語"}, {}},
      {"comment.xlsx", XlsxWithComments(body, CellComments("セルの注記")), {body, "筆者名", "セルの注記"}, {}},
      {"macro.xlsm", XlsxWithComments(body, CellComments("セルの注記")), {body, "セルの注記"}, {}},
      // Threads come from their own part, each comment and reply once; of
      // the legacy part, which holds a copy of each thread under Excel's
      // notice, only the notes on other cells.
      {"threaded.xlsx",
       XlsxWithComments(body, LegacyCommentsPart({thread, otherThread}, {{"C3", "セルのメモ"}}),
                        ThreadedCommentsPart({thread, otherThread})),
       {body, "スレッドの語", "返信の語", "二つ目の返信", "別のスレッド", "セルのメモ"},
       {"[Threaded comment]", "Your version of Excel", "Comment:", "Reply:"}},
      {"header.odt",
       OdtWithStyles(body, MasterPageStyles("<style:header><text:p>ページ上の語</text:p></style:header>")),
       {body, "ページ上の語"},
       {}},
      {"footer.odt",
       OdtWithStyles(body, MasterPageStyles("<style:header-left style:display=\"false\"/><style:footer><text:p>"
                                            "ページ下の語</text:p></style:footer>")),
       {body, "ページ下の語"},
       {}},
      {"old.sxw",
       StoredZip({{"content.xml", oldContent},
                  {"styles.xml", MasterPageStyles("<style:header><text:p>旧ヘッダー</text:p></style:header>", true)}}),
       {body, "旧ヘッダー"},
       {}},
      {"sheet.ods",
       StoredZip({{"content.xml", sheetContent}, {"styles.xml", sheetStyles}}),
       {body},
       {"Sheet1", "Page"}},
  };
  // The same folder and output file serve every case, each document under its own name.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    const CConversion conversion = Converted(folder, kXDoc2txt, item.m_Name, item.m_Bytes);
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
    // Unlike the first test, once is set here, so a repeated piece fails.
    ExpectInOrder(Utf16LeToUtf8(conversion.m_Output), item.m_Expected, item.m_Absent, true);
  }
}

// A Word document with words in every story, in 8-bit and 16-bit pieces,
// behind field codes, in a table, around pictures and a comment's anchor.
CWordStories WordStoriesOfEveryPlace() {
  // Control characters mark fields, cells and objects in the stories, as the expected text shows.
  // A field's code lies between 0x13 and 0x14 and is dropped; its result lies between 0x14 and
  // 0x15 and stays. In the nested IF, the inner MERGEFIELD and its result 差し込み sit inside the
  // outer code, so all of it goes and only 外の語 outside remains. A single 0x07 ends a cell and
  // reads as a tab; a doubled one ends the row and reads as a newline.
  CWordStories stories;
  stories.m_Main =
      u"Main body café’s €5 本文の語\r"
      u"\x13 HYPERLINK \"http://example.com/コード\" \x14リンクの結果 link result\x15\r"
      u"\x13 IF \x13 MERGEFIELD 名前 \x14差し込み\x15 = 1 \x14\x15外の語 outside\r"
      u"セル一\x07"
      u"cell two\x07\x07行二\x07row two\x07\x07"
      u"\x01\x08画像の後 after picture\x02 noted\r"
      u"コメント前の語 before comment\x05 after comment\r";
  stories.m_Footnotes = u"\x02 脚注の語 footnote words\r";
  stories.m_Headers = u"\x03\r\x04\rヘッダーの語 header words\rフッターの語 footer words\r";
  stories.m_Comments = u"\x05コメントの語 comment words\r";
  stories.m_Endnotes = u"\x02文末脚注の語 endnote words\r";
  stories.m_TextBoxes = u"テキストボックスの語 text box words\r";
  stories.m_HeaderTextBoxes = u"ヘッダー内の枠 header box words\r";
  return stories;
}

// The pieces in the order the text must hold them: main body, footnotes, headers and footers,
// comments, endnotes, text boxes, then header text boxes. Each \r of a story reads as \n.
const std::vector<std::string> kWordWordsOfEveryPlace = {"Main body café’s €5 本文の語\n",
                                                         "リンクの結果 link result\n",
                                                         "外の語 outside\n",
                                                         "セル一\tcell two\n行二\trow two\n",
                                                         "画像の後 after picture noted\n",
                                                         "コメント前の語 before comment after comment\n",
                                                         "脚注の語 footnote words\n",
                                                         "ヘッダーの語 header words\nフッターの語 footer words\n",
                                                         "コメントの語 comment words\n",
                                                         "文末脚注の語 endnote words\n",
                                                         "テキストボックスの語 text box words\n",
                                                         "ヘッダー内の枠 header box words\n"};

// Cells are given as row and column counted from 0. The Rk call with true holds 314 and must read
// 3.14. The date, time and exponent cells must read as the expected line shows: 45292 as 2024/1/1,
// and 0.75 of a day as 18:00:00. The reading given with the first shared string must not appear.
std::string WorkbookOfEveryPlace() {
  CWorkbookWriter book;
  book.Sheet("売上 Sales");
  book.SharedString(0, 0, "東京支店 Tokyo", "トウキョウシテン");
  book.Number(0, 1, 12345.5);
  book.Rk(0, 2, 42);
  book.Rk(0, 3, 314, true);
  book.Label(1, 0, "ラベル label");
  book.MulRk(1, 1, {7, 8});
  book.FormulaNumber(2, 0, 0.1);
  book.FormulaString(2, 1, "式の結果 formula");
  book.FormulaBoolean(2, 2, true);
  book.Boolean(3, 0, false);
  book.Error(3, 1, 0x07);
  book.Number(4, 0, 45292, CWorkbookWriter::kDateXf);
  book.Number(4, 1, 45293.5, CWorkbookWriter::kJapaneseDateXf);
  book.Number(4, 2, 0.75, CWorkbookWriter::kTimeXf);
  book.Number(4, 3, 12345, CWorkbookWriter::kExponentXf);
  book.Comment(0, 0, "注記の語 comment words");
  book.Sheet("第二 Second");
  book.SharedString(0, 0, "長い共有文字列は次のレコードへ続く long shared string");
  book.Comment(0, 0, "二枚目の注記 second note");
  // Strings go on in CONTINUE records, characters cut apart.
  book.SetSharedStringRecordBytes(40);
  return book.File();
}

// Each sheet gives its name on one line, then its rows with cells joined by tabs. The comments of
// both sheets come after the last sheet, in sheet order.
const std::vector<std::string> kWorkbookWordsOfEveryPlace = {
    "売上 Sales\n東京支店 Tokyo\t12345.5\t42\t3.14\nラベル label\t7\t8\n0.1\t式の結果 formula\tTRUE\n"
    "FALSE\t#DIV/0!\n2024/1/1\t2024/1/2\t18:00:00\t12345\n",
    "第二 Second\n長い共有文字列は次のレコードへ続く long shared string\n",
    "注記の語 comment words\n二枚目の注記 second note\n"};

// Built with the writer's Biff5 version and 932 as its second argument. Its label and comment must
// still read as the Japanese text written.
std::string Workbook95OfEveryPlace() {
  CWorkbookWriter book(CWorkbookWriter::EVersion::Biff5, 932);
  book.Sheet("表一");
  book.Label(0, 0, "旧形式の表 old sheet");
  book.Number(0, 1, 3);
  book.Comment(0, 0, "古い注記の語 old note");
  return book.File();
}

// Slides as PowerPoint writes them (placeholder texts in the slide list,
// the shapes pointing at them) and as other programs do (the same text in
// the list and in the drawing), with text boxes, tables and groups, a
// slide number and notes.
std::string PresentationOfEveryPlace() {
  // The first slide mixes shapes that point into the list texts by index (0 and 1) with a text
  // box, a two-cell table and a group holding a shape. The second slide repeats its title in the
  // list and in a shape, yet the title must come once. The third slide has only a listed title.
  // The notes of slides 0 and 2 come after every slide's text.
  std::vector<CSlide> slides(3);
  slides[0].m_Page.m_ListTexts = {"表題の語 Title words", "本文の語\nbody words"};
  slides[0].m_Page.m_Shapes = {
      {"", 0, {}, false},
      {"", 1, {}, false},
      {"テキストボックス text box", {}, {}, false},
      {"", {}, {}, true},
      {"", {}, {{"表のセル一 cell one", {}, {}, false}, {"表のセル二 cell two", {}, {}, false}}, false},
      {"", {}, {{"", {}, {{"入れ子の図形 nested shape", {}, {}, false}}, false}}, false}};
  // The notes hold a shape with the last flag set and a shape with words; only the words are
  // expected.
  slides[0].m_Notes = CSlidePage{{}, {{"", {}, {}, true}, {"ノートの語 notes words", {}, {}, false}}};
  slides[1].m_Page.m_ListTexts = {"二枚目の表題 second title"};
  slides[1].m_Page.m_Shapes = {{"二枚目の表題 second title", {}, {}, false},
                               {"二枚目の本文 second body", {}, {}, false}};
  slides[2].m_Page.m_ListTexts = {"図形のない表題 listed only"};
  slides[2].m_Notes = CSlidePage{{}, {{"三枚目のノート third notes", {}, {}, false}}};
  CPresentationOptions options;
  // Text of an earlier version of the first slide. every.ppt wants "古い版" missing, so only the
  // current text may be read.
  options.m_EarlierFirstSlideText = "古い版の語 superseded";
  return PresentationFile(slides, options);
}

// Slide texts in slide order, then the notes. every.ppt also wants "Click to edit" and "*"
// missing.
const std::vector<std::string> kPresentationWordsOfEveryPlace = {
    "表題の語 Title words\n",      "本文の語\nbody words\n",      "テキストボックス text box\n",
    "表のセル一 cell one\n",       "表のセル二 cell two\n",       "入れ子の図形 nested shape\n",
    "二枚目の表題 second title\n", "二枚目の本文 second body\n",  "図形のない表題 listed only\n",
    "ノートの語 notes words\n",    "三枚目のノート third notes\n"};

TEST(XDoc2txt, BinaryOfficeDocuments_GiveTheWordsOfEveryPlaceOnce) {
  CTempProgramFolder folder;
  // fastSaved marks the document as fast saved, and bigSectors writes 4096-byte sectors. Both must
  // give the same words as the plain document.
  CWordOptions fastSaved, bigSectors;
  fastSaved.m_FastSaved = true;
  bigSectors.m_SectorBytes = 4096;
  // Word 6 text is given as CP932 bytes, not as the UTF-16 strings the stories above use.
  const std::string word6 = InCharset("旧版の本文 Word six\r二段落目\r", "CP932");
  const std::string word6Notes = InCharset("旧版の脚注 note\r", "CP932");
  const std::vector<std::string> word6Words = {"旧版の本文 Word six\n二段落目\n", "旧版の脚注 note\n"};
  const struct {
    std::string m_Name;
    std::string m_Bytes;
    std::vector<std::string> m_Expected;  // in this order, each once
    std::vector<std::string> m_Absent;
  } cases[] = {
      {"every.doc",
       WordDocument(WordStoriesOfEveryPlace()),
       kWordWordsOfEveryPlace,
       {"HYPERLINK", "http", "コード", "MERGEFIELD", "名前", "差し込み"}},
      {"fast.doc", WordDocument(WordStoriesOfEveryPlace(), fastSaved), kWordWordsOfEveryPlace, {"HYPERLINK"}},
      {"template.dot", WordDocument(WordStoriesOfEveryPlace()), kWordWordsOfEveryPlace, {"HYPERLINK"}},
      {"sectors.doc", WordDocument(WordStoriesOfEveryPlace(), bigSectors), kWordWordsOfEveryPlace, {"HYPERLINK"}},
      {"word95.doc", Word6Document(word6, word6Notes, 0x0411, false), word6Words, {}},
      {"fast95.doc", Word6Document(word6, word6Notes, 0x0411, true), word6Words, {}},
      {"every.xls", WorkbookOfEveryPlace(), kWorkbookWordsOfEveryPlace, {"トウキョウ", "Author"}},
      {"template.xlt", WorkbookOfEveryPlace(), kWorkbookWordsOfEveryPlace, {"トウキョウ"}},
      {"excel95.xls", Workbook95OfEveryPlace(), {"表一\n旧形式の表 old sheet\t3\n", "古い注記の語 old note\n"}, {}},
      {"every.ppt", PresentationOfEveryPlace(), kPresentationWordsOfEveryPlace, {"Click to edit", "古い版", "*"}},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    const CConversion conversion = Converted(folder, kXDoc2txt, item.m_Name, item.m_Bytes);
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0)) << conversion.m_Result.m_ExitCode;
    ExpectInOrder(Utf16LeToUtf8(conversion.m_Output), item.m_Expected, item.m_Absent, true);
  }
}

// A core properties part whose only property is the title.
std::string CoreTitle(const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
         title + "</dc:title></cp:coreProperties>";
}

// A Word document of the two parts as given.
std::string DocxOfParts(const std::string& document, const std::string& core) {
  // A stored archive of just these two parts.
  return StoredZip({{"word/document.xml", document}, {"docProps/core.xml", core}});
}

// Bytes before the XML declaration or after the root's end must not cost the text: blanks, a UTF-8
// mark or control characters. An unescaped '&' or words after the root must fail the conversion.
// Both programs are run.
TEST(OfficePartPadding, BlanksAndControlCharactersAroundTheMarkup_CostNoWord) {
  CTempProgramFolder folder;
  const std::string body = WordDocumentPart("本文の言葉");
  const std::string core = CoreTitle("表題の言葉");
  // The same part declared UTF-16, to be written so.
  std::string utf16Declared = body;
  // Only the first "UTF-8", the one in the declaration, is replaced; 5 is its length.
  utf16Declared.replace(utf16Declared.find("UTF-8"), 5, "UTF-16");
  // FF FE, then UTF-16LE text with a CR LF ahead of the declaration as padding.
  const std::string utf16Body = "\xFF\xFE" + Encoded("UTF-16LE", "\r\n" + utf16Declared);
  // UTF-16 without a byte-order mark: a big-endian part starts 00 3C 00 3F.
  const std::string bigEndianBody = Encoded("UTF-16BE", utf16Declared);
  std::string bigEndianCore = CoreTitle("表題の言葉");
  bigEndianCore.replace(bigEndianCore.find("UTF-8"), 5, "UTF-16");
  bigEndianCore = Encoded("UTF-16BE", bigEndianCore);
  std::string bareAmpersand = WordDocumentPart("A & B");
  // Declared UTF-16 but still holding UTF-8 bytes; its case encodes it to UTF-16BE.
  bareAmpersand.replace(bareAmpersand.find("UTF-8"), 5, "UTF-16");
  const std::string sheet =
      "<?xml version=\"1.0\"?><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>本文の言葉</t></is></c></row>"
      "</sheetData></worksheet>";
  const std::string bodyText = "本文の言葉\n";
  // For these parts Fieldpluck gives the title as this one line.
  const std::string titleLine = "LVMETA:Title: 表題の言葉\n";
  // The controls case passes the length 4 to std::string, because the embedded \0 would otherwise
  // end the literal after one byte.
  const struct {
    std::string m_Name;
    std::string m_Program;
    std::string m_Bytes;
    // Otherwise the output, decoded from UTF-16LE, must equal this in full.
    std::string m_Output;  // empty: the conversion fails
  } cases[] = {
      {"newline.docx", kXDoc2txt, DocxOfParts("\n" + body, core), bodyText},
      {"bom.docx", kXDoc2txt, DocxOfParts("\xEF\xBB\xBF\r\n\t " + body, core), bodyText},
      {"controls.docx", kXDoc2txt, DocxOfParts(std::string("\x1A\0\x7F\n", 4) + body, core), bodyText},
      {"ctrl-z.docx", kXDoc2txt, DocxOfParts(body + "\x1A", core), bodyText},
      {"both.docx", kXDoc2txt, DocxOfParts("\r\n" + body + "\r\n\x1A\x04", core), bodyText},
      {"utf16.docx", kXDoc2txt, DocxOfParts(utf16Body, core), bodyText},
      {"utf16be.docx", kXDoc2txt, DocxOfParts(bigEndianBody, core), bodyText},
      {"padded-utf16be.docx", kXDoc2txt, DocxOfParts(Encoded("UTF-16BE", "\r\n") + bigEndianBody, core), bodyText},
      {"utf16-ctrl-z.docx", kXDoc2txt, DocxOfParts(utf16Body + "\x1A", core), bodyText},
      {"utf16be-ctrl-z.docx", kXDoc2txt, DocxOfParts(bigEndianBody + "\x1A", core), bodyText},
      {"sheet.xlsx", kXDoc2txt, XlsxOfParts("\n<?xml version=\"1.0\"?><sst/>", "\n" + sheet + "\x1A"),
       "S\n" + bodyText},
      {"content.odt", kXDoc2txt, StoredZip({{"content.xml", "\n" + OpenDocumentContent("本文の言葉") + "\x1A"}}),
       bodyText},
      {"newline.docx", kFieldpluck, DocxOfParts(body, "\n" + core), titleLine},
      {"ctrl-z.docx", kFieldpluck, DocxOfParts(body, core + "\x1A"), titleLine},
      {"utf16be.docx", kFieldpluck, DocxOfParts(body, bigEndianCore + "\x1A"), titleLine},
      // An unescaped '&' costs the text after it; so does text after the root.
      {"ampersand.docx", kXDoc2txt, DocxOfParts(WordDocumentPart("A & B"), core), ""},
      {"after.docx", kXDoc2txt, DocxOfParts(body + "\x1A後ろの言葉", core), ""},
      {"ampersand.docx", kFieldpluck, DocxOfParts(body, CoreTitle("A & B")), ""},
      {"ampersand-utf16be.docx", kXDoc2txt, DocxOfParts(Encoded("UTF-16BE", bareAmpersand) + "\x1A", core), ""},
      // After a UTF-16 part, a Ctrl-Z alone is taken for padding.
      {"odd-byte-utf16.docx", kXDoc2txt, DocxOfParts(utf16Body + "A", core), ""},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Program + " " + item.m_Name);
    // Both programs share one folder and one out.txt, so each case is checked before the next
    // runs.
    const CConversion conversion = Converted(folder, item.m_Program, item.m_Name, item.m_Bytes);
    // The process must exit on its own in every case. A failed conversion must return 3, and its
    // output is then not looked at.
    ASSERT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited);
    if (item.m_Output.empty()) {
      EXPECT_EQ(conversion.m_Result.m_ExitCode, 3);
      continue;
    }
    // An expected output must match exactly; a piece found inside extra text would not pass.
    EXPECT_EQ(conversion.m_Result.m_ExitCode, 0);
    EXPECT_EQ(Utf16LeToUtf8(conversion.m_Output), item.m_Output);
  }
}

}  // namespace
}  // namespace lv::test
