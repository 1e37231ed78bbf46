// A Japanese RTF document and a Japanese Windows Write document, built into
// the index through the real document converter of the program folder and
// searched with the keyword search: each word, in the body or beside it, is
// found in its file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/search/converter_search_test.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

std::string Sjis(std::u16string_view text) { return EncodeText("windows-31j", text); }

// `text` as RTF escapes of its code page 932 bytes.
std::string RtfBytes(std::u16string_view text) {
  std::string rtf;
  for (const char c : Sjis(text)) {
    static const char kDigits[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    rtf += std::string("\\'") + kDigits[byte >> 4] + kDigits[byte & 0xF];
  }
  return rtf;
}

// `text` as Word writes characters outside the document's code page.
std::string RtfUnicode(std::u16string_view text) {
  std::string rtf;
  for (const char16_t unit : text) rtf += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
  return rtf;
}

using CDocumentCase = CWordsCase;

std::vector<CDocumentCase> DocumentCases() {
  return {
      {"minutes.rtf",
       "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 Mincho;}}\\f0 " +
           RtfBytes(u"浅草橋の議事録") + "\\par\\uc1 " + RtfUnicode(u"見積書と設計図") + "{\\footnote\\pard " +
           RtfBytes(u"脚注の神保町") + "}\\par}",
       {u"浅草橋", u"見積書", u"設計図", u"神保町"}},
      {"letter.wri",
       WindowsWriteFile({{Sjis(u"御茶ノ水の手紙") + "\r\n"}, {"PICTURE", true}, {"Write letter\r\n"}}),
       {u"御茶ノ水", u"手紙", u"letter"}},
  };
}

using RtfWriteSearchTest = CConverterSearchTest;

TEST_F(RtfWriteSearchTest, JapaneseWordsOfRtfAndWriteDocuments_AreFoundInTheirFile) {
  ExpectEachWordFindsItsFileAlone(DocumentCases());
}

}  // namespace
}  // namespace lv::test
