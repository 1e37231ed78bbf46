// RTF and Windows Write documents through the document converter: RTF files
// of every form in which writers put their characters (code page bytes
// named by the document or a font, Unicode characters with fallbacks), the
// places beside the body where authors type (footnotes, endnotes,
// comments, headers, footers, table cells), destinations that hold no
// text, and Write files in English and Japanese, beside files that are
// neither and files cut short. Every cut and damaged byte of them reads, or
// fails with a reason, within the file's bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "converters/readers/rtf_text.h"
#include "converters/readers/write_text.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

constexpr int kExitFailed = 3;

// `bytes` as RTF text: bytes above 0x7F as \'hh, the RTF special characters
// behind a backslash.
std::string RtfBytes(const std::string& bytes) {
  std::string rtf;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\'%02x", byte);
      rtf += escape;
    } else {
      if (c == '\\' || c == '{' || c == '}') rtf += '\\';
      rtf += c;
    }
  }
  return rtf;
}

// Each character of `text` (UTF-16 units) as \uN with N a signed 16-bit
// number, as Word writes it, followed by `fallback`.
std::string RtfUnicode(const std::u16string& text, const std::string& fallback) {
  std::string rtf;
  for (const char16_t unit : text) {
    rtf += "\\u" + std::to_string(static_cast<int16_t>(unit)) + (fallback.empty() ? " " : fallback);
  }
  return rtf;
}

std::string Sjis(const std::string& utf8) { return Encoded("CP932", utf8); }

// The English and Japanese paragraphs of the Write files, and a picture
// between them whose data must not read as text.
std::vector<CWriteParagraph> WriteParagraphs(const std::string& english, const std::string& japanese) {
  return {
      {english + "\r\n"},
      {std::string("\xE4\0\x10\0PICTUREDATA{\\rtf}\r\n\x83\x41", 22), true},
      {japanese + "\r\n"},
  };
}

struct CRtfWriteCase {
  std::string m_Name;
  std::string m_Bytes;
  std::string m_Text;          // the whole text written; empty: the conversion fails
  std::string m_Failure = "";  // what the failure's one line says
};

std::vector<CRtfWriteCase> Cases() {
  const std::string fonts = "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 " +
                            RtfBytes(Sjis("ＭＳ 明朝")) + ";}{\\f2\\fnil Default Set;}}";
  const std::string write = WindowsWriteFile(WriteParagraphs("Windows Write words", "Second paragraph"));
  return {
      // WordPad's form: the document's code page, the font of no character set.
      {"ansicpg932.rtf",
       "{\\rtf1\\ansi\\ansicpg932\\deff2" + fonts +
           "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal Style;}}"
           "{\\info{\\title Hidden Title}{\\author Hidden Author}}\\f2 " +
           RtfBytes(Sjis("日本語の本文")) + " and English words\\par}",
       "日本語の本文 and English words\n"},
      // The font's character set decides over the document's; a trail byte
      // written as it is (the '\' of 表, the 'A' of ア) or escaped.
      {"fcharset128.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0" + fonts + "\\f0 caf\\'e9 {\\f1 " + RtfBytes(Sjis("表示")) +
           "\\'83A\\'83C}\\par}",
       "café 表示アイ\n"},
      // Bytes left unescaped, a trail byte '\\' among them (表, ソ).
      {"raw932.rtf", "{\\rtf1\\ansi\\ansicpg932 " + Sjis("表示とソフト") + " words\\par}", "表示とソフト words\n"},
      // Word's form: high-ANSI marked, double-byte characters in the \dbch font.
      {"dbch.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0" + fonts + "\\loch\\af0\\hich\\af0\\dbch\\af1\\loch\\f0 Word " +
           RtfBytes(Sjis("文書")) + " \\hich\\f0 \\'93\\loch\\f0 quoted\\hich\\f0 \\'94\\loch\\f0\\par}",
       "Word 文書 \u201Cquoted\u201D\n"},
      // Characters from U+8000 on are negative; the fallbacks are skipped.
      {"unicode-uc1.rtf",
       "{\\rtf1\\ansi\\uc1 " + RtfUnicode(u"見語設錦電開関", "?") + " " + RtfUnicode(u"あ日", "?") + "\\par}",
       "見語設錦電開関 あ日\n"},
      // Two fallback bytes each, within their group only: behind it one.
      {"unicode-uc2.rtf",
       "{\\rtf1\\ansi\\ansicpg932" + fonts + "\\f1{\\uc2 " + RtfUnicode(u"見", RtfBytes(Sjis("見"))) +
           RtfUnicode(u"語", RtfBytes(Sjis("語"))) + "}" + RtfUnicode(u"日", "?") + "words\\par}",
       "見語日words\n"},
      // A character beyond the 16-bit range as a surrogate pair.
      {"surrogates.rtf", "{\\rtf1\\ansi\\uc1 " + RtfUnicode(u"𠮷野家", "?") + "\\par}", "𠮷野家\n"},
      // Binary data of any bytes, in a picture and in the body.
      {"bin.rtf",
       "{\\rtf1\\ansi Before {\\pict\\bin7 " + std::string("}{\\'\0{\\", 7) + "}binary\\bin4 }{\\x and after\\par}",
       "Before binary and after\n"},
      // A destination marked \* that the reader does not know, field codes,
      // bookmarks and list numbers hold no text; field results do.
      {"unknown-destination.rtf",
       "{\\rtf1\\ansi Visible {\\*\\futuredestination Invisible words}text "
       "{\\*\\bkmkstart mark}{\\field{\\*\\fldinst HYPERLINK \"https://example.com\"}{\\fldrslt " +
           RtfUnicode(u"リンクの語", "?") + "}}{\\listtext 1.\\tab}\\par}",
       "Visible text リンクの語\n"},
      {"footnote.rtf",
       "{\\rtf1\\ansi\\ansicpg932 " + RtfBytes(Sjis("本文の語")) +
           "{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} " + RtfBytes(Sjis("脚注の語")) +
           "} continued.\\par{\\footnote\\ftnalt\\pard Endnote words}\\par}",
       "本文の語 continued.\n 脚注の語\nEndnote words\n"},
      // A comment keeps its text, not its author's name nor initials.
      {"annotation.rtf",
       "{\\rtf1\\ansi Commented text{\\*\\atnid HT}{\\*\\atnauthor Hanako Tanaka}\\chatn{\\*\\annotation"
       "{\\*\\atnref 1}{\\*\\atndate 1234}\\pard " +
           RtfUnicode(u"注釈の語", "?") + "} after\\par}",
       "Commented text after\n注釈の語\n"},
      {"header-footer.rtf",
       "{\\rtf1\\ansi{\\header\\pard Header words\\par}{\\footerf\\pard " + RtfUnicode(u"フッターの語", "?") +
           "\\par}Body text\\par}",
       "Body text\nHeader words\nフッターの語\n"},
      {"table.rtf",
       "{\\rtf1\\ansi\\trowd\\cellx1000\\cellx2000\\pard\\intbl One\\cell " + RtfUnicode(u"二", "?") +
           "\\cell\\row\\trowd\\pard\\intbl Three\\cell Four\\cell\\row}",
       "One\t二\nThree\tFour\n"},
      // A text box's text comes once, not again from the picture that
      // stands in for the shape.
      {"textbox.rtf",
       "{\\rtf1\\ansi Anchor{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Box words\\par}}"
       "{\\shprslt{\\*\\do\\dobxcolumn{\\dptxbx{\\pard Box words\\par}}}}} paragraph\\par}",
       "Anchor paragraph\nBox words\n"},
      {"truncated.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Cut short {\\b here", "Cut short here\n"},
      {"plain.rtf", "Plain text saved under the name of an RTF file\n", "", "no RTF document"},
      {"english.wri", write, "Windows Write words\nSecond paragraph\n"},
      {"japanese.wri", WindowsWriteFile(WriteParagraphs(Sjis("日本語のライト文書"), Sjis("ｶﾀｶﾅ\tと表"))),
       "日本語のライト文書\nｶﾀｶﾅ\tと表\n"},
      // Accented letters are no Shift-JIS: the text is read in 1252.
      {"french.wri",
       WindowsWriteFile({{"Cr\xE8me br\xFBl\xE9"
                          "e \xE0 la carte\r\n"}}),
       "Crème brûlée à la carte\n"},
      {"not-write.wri", "Random bytes under the name of a Write file" + std::string(200, 'x'), "", "no Write document"},
      {"cut-in-text.wri", write.substr(0, 150), "", "damaged Write document: its text runs past"},
      {"cut-in-pages.wri", write.substr(0, write.size() - 200), "", "damaged Write document: its paragraph pages"},
  };
}

TEST(XDoc2txtRtfAndWrite, EachFormAndPlaceOfText_GivesItsWordsOnceAndNothingElse) {
  CTempProgramFolder folder;
  for (const CRtfWriteCase& item : Cases()) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    std::vector<std::string> arguments = kXDoc2txtOptions;
    arguments.push_back(folder / item.m_Name);
    const CObservedConversion run = ObserveConverter(kXDoc2txt, arguments);
    ASSERT_TRUE(run.m_Finished);
    if (item.m_Text.empty()) {
      EXPECT_EQ(run.m_ExitCode, kExitFailed);
      EXPECT_EQ(run.m_Output, "");
      EXPECT_NE(run.m_Errors.find(item.m_Failure), std::string::npos) << run.m_Errors;
      continue;
    }
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Errors;
    EXPECT_EQ(Utf16LeToUtf8(run.m_Output), item.m_Text);
    EXPECT_EQ(run.m_Errors, "");
  }
}

// The readers run in this process, so that the sanitizers watch every read.
TEST(RtfAndWriteReaders, EveryCutAndEveryDamagedByte_ReadsOrFailsWithAReason) {
  for (const CRtfWriteCase& item : Cases()) {
    SCOPED_TRACE(item.m_Name);
    const bool rtf = item.m_Name.ends_with(".rtf");
    // The bytes in a block of their own size, past whose end nothing may read.
    const auto read = [&](std::string_view bytes) {
      const std::vector<char> block(bytes.begin(), bytes.end());
      const std::string_view file(block.data(), block.size());
      std::string failure;
      const std::optional<std::string> text =
          rtf ? convert::RichTextText(file, &failure) : convert::WriteDocumentText(file, &failure);
      EXPECT_NE(text.has_value(), !failure.empty());
      return text.has_value();
    };
    for (size_t size = 0; size < item.m_Bytes.size(); ++size) {
      const bool hasText = read(std::string_view(item.m_Bytes).substr(0, size));
      // An RTF document cut short reads up to the cut.
      if (rtf && !item.m_Text.empty() && size >= 5) {
        EXPECT_TRUE(hasText) << size;
      }
    }
    for (size_t at = 0; at < item.m_Bytes.size(); ++at) {
      for (const char damage : {'\0', '{', '}', '\\', '\x7F', '\x81', '\xFF'}) {
        std::string damaged = item.m_Bytes;
        damaged[at] = damage;
        read(damaged);
      }
    }
  }
}

}  // namespace
}  // namespace lv::test
