// The output encodings of lv_convert_helper, which every wrapper's text
// passes through: nothing is lost for one bad byte or one character that the
// target code page lacks.
#include <gtest/gtest.h>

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
  const std::string helper =
      std::string(LV_PROGRAM_BINARY_DIR) + "/lumenvale_xdoc2txt_wrapper/XDoc2txt/lv_convert_helper";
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

TEST(ConvertHelper, Utf16le_InvalidBytesBecomeReplacementCharactersAndThePrefixStartsEveryLine) {
  CTempProgramFolder folder;
  const CConversion conversion = RunHelper(folder, {"utf16le", "META:"}, "first \xFF line\nsecond 行\n\xE3\x81");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  EXPECT_EQ(Utf16LeToUtf8(conversion.m_Output), "META:first \uFFFD line\nMETA:second 行\nMETA:\uFFFD");
}

TEST(ConvertHelper, Cp932_CharactersTheCodePageLacksBecomeQuestionMarks) {
  CTempProgramFolder folder;
  const CConversion conversion = RunHelper(folder, {"cp932"}, "あ①\xF0\x9F\x98\x80z\xFF");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  EXPECT_EQ(conversion.m_Output, "\x82\xA0\x87\x40?z?");
}

}  // namespace
}  // namespace lv::test
