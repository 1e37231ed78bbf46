// File names that a shell would act on (quotes, $, ;, backquotes, newlines,
// wildcards, a leading dash) reach every converter as plain names: the text
// comes out right and no command hidden in a name runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// One conversion: the bytes written under each name, the program and options run on them, and text
// its output must contain.
struct CKind {
  std::string m_Extension;
  std::string m_Bytes;
  std::string m_Program;
  std::vector<std::string> m_Options;
  std::string m_Expected;
  bool m_Utf16;  // the converter writes UTF-16LE (else UTF-8)
};

// XDoc2txt on nine kinds, Packlister listing a stored zip, and Fieldpluck giving a PDF's title, so
// every converter meets every name.
std::vector<CKind> Kinds() {
  return {
      {"pdf", MinimalPdf("Text of the PDF", "t"), kXDoc2txt, kXDoc2txtOptions, "Text of the PDF", true},
      {"docx", DocxWith("ワード文書"), kXDoc2txt, kXDoc2txtOptions, "ワード文書", true},
      {"xlsx", XlsxWith("表", "セルの文字", "7"), kXDoc2txt, kXDoc2txtOptions, "セルの文字\t7", true},
      {"pptx", PptxWith("一枚目", "二枚目"), kXDoc2txt, kXDoc2txtOptions, "一枚目\n二枚目", true},
      {"odt", OdtWith("オープン文書"), kXDoc2txt, kXDoc2txtOptions, "オープン文書", true},
      {"rtf", "{\\rtf1\\ansi Text of the RTF\\par}", kXDoc2txt, kXDoc2txtOptions, "Text of the RTF", true},
      {"xls", XlsWith("旧形式の表", 3), kXDoc2txt, kXDoc2txtOptions, "旧形式の表", true},
      {"html", "<html><body><p>ウェブの頁</p></body></html>", kXDoc2txt, kXDoc2txtOptions, "ウェブの頁", true},
      {"eml", "Subject: mail subject\r\n\r\nメール本文\r\n", kXDoc2txt, kXDoc2txtOptions, "メール本文", true},
      {"zip", StoredZip({{"中身.txt", "x"}}), kPacklister, kPacklisterOptions, "中身.txt", false},
      {"pdf", MinimalPdf("x", "表題"), kFieldpluck, kFieldpluckOptions, "LVMETA:Title: 表題", true},
  };
}

TEST(ConverterFileNames, NamesWithShellCharacters_AreConvertedAndRunNoCommand) {
  CTempProgramFolder folder;
  CWorkIn workIn(folder.Path());
  // Each stem holds characters a shell would treat specially; the ones with "touch pwned" would
  // create that file if any part of a name were run as a command.
  const std::string stems[] = {
      "two words",
      "quote\"double",
      "quote'single'",
      "dollar $(touch pwned) ${HOME}",
      "semi; touch pwned;",
      "back`touch pwned`tick | touch pwned &",
      "new\nline\n",
      "-leading dash",
      "star*?[x] ~ {a,b} \\",
  };
  for (const CKind& kind : Kinds()) {
    for (const std::string& stem : stems) {
      SCOPED_TRACE(kind.m_Program + " " + kind.m_Extension + " \"" + stem + "\"");
      // The extension is kept after the hostile stem so the converter still sees the document's
      // kind.
      const std::string path = folder / (stem + "." + kind.m_Extension);
      WriteFile(path, kind.m_Bytes);
      std::vector<std::string> arguments = kind.m_Options;
      arguments.push_back(path);
      const CConversion conversion = RunConverter(kind.m_Program, arguments, folder / "out.txt");
      // The file is removed before any check, so a failed expectation leaves no document behind
      // for the next stem.
      std::filesystem::remove(path);
      EXPECT_TRUE(conversion.m_Result.ExitedWith(0)) << conversion.m_Result.m_ExitCode;
      // Only Packlister writes UTF-8; the other outputs are decoded from UTF-16LE before the
      // search.
      const std::string text = kind.m_Utf16 ? Utf16LeToUtf8(conversion.m_Output) : conversion.m_Output;
      EXPECT_NE(text.find(kind.m_Expected), std::string::npos) << text;
      // ASSERT stops the test at the first name that ran a command, since every later run would
      // find the same file.
      ASSERT_FALSE(std::filesystem::exists(folder / "pwned"));
    }
  }
}

}  // namespace
}  // namespace lv::test
