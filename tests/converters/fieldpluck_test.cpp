// The metadata reader: exiftool's fields, each line behind the prefix given
// with -h, as UTF-16LE without byte-order mark.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// Writes a PDF titled "四半期の報告" and checks the reader's whole output: it has no byte-order mark,
// holds the title line, has the prefix on every line, and shows neither a file-name field nor the
// folder's path.
TEST(Fieldpluck, DocumentMetadata_ComesAsPrefixedLinesWithoutFileSystemFields) {
  CTempProgramFolder folder;
  WriteFile(folder / "report.pdf", MinimalPdf("body text", "四半期の報告"));
  std::vector<std::string> arguments = kFieldpluckOptions;
  arguments.push_back(folder / "report.pdf");
  const CConversion conversion = RunConverter(kFieldpluck, arguments, folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  ASSERT_GE(conversion.m_Output.size(), 2u);
  // FF FE would be the UTF-16LE byte-order mark; the text must begin at once.
  EXPECT_NE(conversion.m_Output.substr(0, 2), "\xFF\xFE");
  const std::string text = Utf16LeToUtf8(conversion.m_Output);
  EXPECT_NE(text.find("LVMETA:Title: 四半期の報告\n"), std::string::npos) << text;
  std::istringstream lines(text);
  // getline splits at each '\n', so the final line break yields no empty line that would fail the
  // prefix check.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with("LVMETA:")) << line;
  EXPECT_EQ(text.find("FileName"), std::string::npos) << text;
  EXPECT_EQ(text.find(folder.Path()), std::string::npos) << text;
}

TEST(Fieldpluck, MissingFileOrWrongArguments_ExitNonZero) {
  CTempProgramFolder folder;
  WriteFile(folder / "report.pdf", MinimalPdf("body text", "title"));
  // Three calls that must fail: a file that does not exist, the prefix with no file, and an option
  // the reader does not take.
  const std::vector<std::string> cases[] = {
      {"-h", "LVMETA:", folder / "missing.pdf"},
      {"-h", "LVMETA:"},
      {"-x", folder / "report.pdf"},
  };
  for (const auto& arguments : cases) {
    const CConversion conversion = RunConverter(kFieldpluck, arguments, folder / "out.txt");
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited);
    // arguments.back() names the case in a failure; in the second case it is the prefix itself.
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << arguments.back();
  }
}

}  // namespace
}  // namespace lv::test
