// The output encodings of the converters (UTF-16LE of XDoc2txt and
// Fieldpluck, code page 932 of the OCR wrapper's helper): nothing is lost
// for one bad byte or one character that the target code page lacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "converters/readers/text_encoding.h"
#include "tests/converters/converter_fixtures.h"

namespace lv::test {
namespace {

TEST(OutputEncoding, Utf16le_InvalidBytesBecomeReplacementCharactersAndThePrefixStartsEveryLine) {
  const std::string utf16 = convert::Utf8ToUtf16Le("first \xFF line\nsecond 行\n\xE3\x81", "META:");
  EXPECT_EQ(Utf16LeToUtf8(utf16), "META:first \uFFFD line\nMETA:second 行\nMETA:\uFFFD");
}

TEST(OutputEncoding, Utf16le_EveryCharacterOfValidText_IsWrittenAsIconvWritesIt) {
  std::string text;
  for (uint32_t codePoint = 1; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint < 0xD800 || codePoint > 0xDFFF) convert::AppendUtf8(&text, codePoint);
  }
  const std::string ours = convert::Utf8ToUtf16Le(text);
  const std::string iconvs = Encoded("UTF-16LE", text);
  // Compared by hand: a failure prints where, not four megabytes.
  ASSERT_EQ(ours.size(), iconvs.size());
  const size_t first = std::mismatch(ours.begin(), ours.end(), iconvs.begin()).first - ours.begin();
  EXPECT_EQ(first, ours.size()) << "first difference at byte " << first;
}

TEST(OutputEncoding, Cp932_CharactersTheCodePageLacksBecomeQuestionMarks) {
  EXPECT_EQ(convert::Utf8ToCodePage932("あ①\xF0\x9F\x98\x80z\xFF"), "\x82\xA0\x87\x40?z?");
}

}  // namespace
}  // namespace lv::test
