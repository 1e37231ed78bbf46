// The output encodings of the converters (UTF-16LE of XDoc2txt and
// Fieldpluck, code page 932 of the OCR wrapper's helper): nothing is lost
// for one bad byte or one character that the target code page lacks.
#include <gtest/gtest.h>

#include <algorithm>

#include "converters/readers/text_encoding.h"
#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// Runs the helper with `input` on its standard input (the test feeds it
// through sh, whose script is fixed and takes the paths as arguments).
CConversion RunHelper(const CTempProgramFolder& folder, const std::vector<std::string>& modeArguments,
                      const std::string& input) {
  WriteFile(folder / "input.txt", input);
  const std::string helper = std::string(LV_PROGRAM_BINARY_DIR) + "/lumenvale_OCR_wrapper/lv_convert_helper";
  CProcessRequest request;
  request.m_Arguments = {
      u"/bin/sh",         u"-c", u"input=$1; shift; exec \"$@\" < \"$input\"", u"sh", Utf8ToUtf16(folder / "input.txt"),
      Utf8ToUtf16(helper)};
  for (const std::string& argument : modeArguments) request.m_Arguments.push_back(Utf8ToUtf16(argument));
  request.m_OutputPath = Utf8ToUtf16(folder / "out.bin");
  CConversion conversion;
  conversion.m_Result = RunProcess(request);
  conversion.m_Output = ReadFile(folder / "out.bin");
  return conversion;
}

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

TEST(ConvertHelper, Cp932_CharactersTheCodePageLacksBecomeQuestionMarks) {
  CTempProgramFolder folder;
  const CConversion conversion = RunHelper(folder, {"cp932"}, "あ①\xF0\x9F\x98\x80z\xFF");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  EXPECT_EQ(conversion.m_Output, "\x82\xA0\x87\x40?z?");
}

}  // namespace
}  // namespace lv::test
