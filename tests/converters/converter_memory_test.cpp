// The runner gives every converter a memory limit. A document that needs
// more ends as a failed conversion of that document that says so in one
// line, wherever the memory ran out: in the XML parser, which then hands
// back what it had read as if the part ended there, or in our own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

constexpr int kExitFailed = 3;

// XDoc2txt on `path` under `memoryLimit` (0: none).
CConversion ConvertWithin(const CTempProgramFolder& folder, const std::string& path, uint64_t memoryLimit) {
  std::vector<std::string> arguments = kXDoc2txtOptions;
  arguments.push_back(path);
  return RunConverterShowingErrors(kXDoc2txt, arguments, folder / "out.txt", memoryLimit);
}

TEST(ConverterMemory, DocumentNeedingMoreThanTheLimit_FailsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  constexpr int kParagraphs = 300000;
  std::string wordBody;
  std::string pageBody;
  for (int i = 0; i < kParagraphs; ++i) {
    const std::string text = "word" + std::to_string(i) + " テキスト";
    if (i > 0) wordBody += "</w:t></w:r></w:p><w:p><w:r><w:t>";
    wordBody += text;
    pageBody += "<p>" + text + "</p>";
  }
  const struct {
    std::string m_Name;
    std::string m_Bytes;
  } documents[] = {
      {"large.docx", DocxWith(wordBody)},
      {"large.html", "<html><head><meta charset=\"utf-8\"></head><body>" + pageBody + "</body></html>"},
  };
  for (const auto& document : documents) {
    const std::string path = folder / document.m_Name;
    WriteFile(path, document.m_Bytes);
    const CConversion whole = ConvertWithin(folder, path, 0);
    ASSERT_TRUE(whole.m_Result.ExitedWith(0)) << document.m_Name;
    EXPECT_NE(Utf16LeToUtf8(whole.m_Output).find("word" + std::to_string(kParagraphs - 1)), std::string::npos)
        << document.m_Name;

    // From the first allocations of the parse to its tree.
    for (const uint64_t mebibytes : {16, 24, 32, 48, 64}) {
      const CConversion cut = ConvertWithin(folder, path, mebibytes << 20);
      const std::string what = document.m_Name + " in " + std::to_string(mebibytes) + " MiB: ";
      EXPECT_TRUE(cut.m_Result.ExitedWith(kExitFailed))
          << what << "end " << int(cut.m_Result.m_End) << ", code " << cut.m_Result.m_ExitCode;
      EXPECT_TRUE(cut.m_Output.starts_with("XDoc2txt: ")) << what << cut.m_Output.substr(0, 200);
      EXPECT_EQ(cut.m_Output.find('\n'), cut.m_Output.size() - 1) << what << cut.m_Output.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace lv::test
