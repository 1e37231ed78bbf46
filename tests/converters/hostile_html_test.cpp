// Web pages and mails made to hurt the HTML reader, run through the compiled
// converters: pages that nest elements a million deep, broken markup that
// the parser would note error by error, pages larger than the parser takes,
// and a mail whose HTML part says it is UTF-16 when it is not. Each ends
// quickly with its words, and a normal page beside it converts as before.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "converters/readers/html_text.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

struct CRun {
  CProcessResult m_Result;
  std::vector<std::string> m_Errors;  // the lines the program wrote on standard error
  std::string m_Text;                 // its output as UTF-8
};

// Runs a converter of the program folder on `path` as the document reader
// does, with standard error in the output file, ahead of the text: the
// converters write their messages before their text.
CRun Convert(const std::string& program, const std::string& programName, std::vector<std::string> arguments,
             const std::string& path, const std::string& outputPath) {
  arguments.push_back(path);
  const CConversion conversion = RunConverterShowingErrors(program, arguments, outputPath);
  CRun run;
  run.m_Result = conversion.m_Result;
  std::string output = conversion.m_Output;
  while (output.starts_with(programName + ": ")) {
    const size_t end = output.find('\n');
    run.m_Errors.push_back(output.substr(0, end));
    output.erase(0, end == std::string::npos ? output.size() : end + 1);
  }
  run.m_Text = Utf16LeToUtf8(output);
  return run;
}

CRun ConvertText(const CTempProgramFolder& folder, const std::string& name, const std::string& bytes) {
  WriteFile(folder / name, bytes);
  return Convert(kXDoc2txt, "XDoc2txt", kXDoc2txtOptions, folder / name, folder / "out.txt");
}

// The largest resident size any finished child of this process reached.
long LargestChildKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

TEST(HostileHtml, PagesNestedAMillionDeep_EndQuicklyWithTheirWords) {
  CTempProgramFolder folder;
  const std::string words = "深い頁の言葉";
  const struct {
    std::string m_Name;
    std::string m_Page;
  } cases[] = {
      {"blocks.htm", Repeat("<div>", 100000) + words + Repeat("</div>", 100000)},
      {"inline.htm", "<p>表層</p>" + Repeat("<span>", 1000000) + words},
      {"tables.htm", Repeat("<table><tr><td>", 100000) + words},
      // Each closes the other only where a special element lies between.
      {"lists.htm", Repeat("<dd><li>", 100000) + words},
      // "/>" closes nothing in HTML, and the end tag of an element the
      // parser does not know closes the nearest such one alone, whatever its
      // name.
      {"selfclosing.htm", Repeat("<div/>", 100000) + words},
      {"unknown.htm", Repeat("<x-a><x-b></x-c>", 100000) + words},
      {"drawing.htm", "<svg>" + Repeat("<g>", 1000000) + words},
      // The parser ignores a cell outside a table and its end tag, and
      // reads svg and title inside MathML as MathML: each piece stays open.
      {"cells.htm", Repeat("<td><x></td>", 100000) + words},
      {"formulas.htm", Repeat("<svg><title><math>", 100000) + words},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    const CRun run = ConvertText(folder, item.m_Name, item.m_Page);
    ASSERT_TRUE(run.m_Result.ExitedWith(0))
        << static_cast<int>(run.m_Result.m_End) << " " << run.m_Result.m_ExitCode << " " << run.m_Result.m_Signal;
    EXPECT_NE(run.m_Text.find(words), std::string::npos);
    ASSERT_EQ(run.m_Errors.size(), 1u);
    EXPECT_NE(run.m_Errors[0].find("deeper than"), std::string::npos) << run.m_Errors[0];
  }
  const CRun normal = ConvertText(folder, "normal.htm",
                                  "<html><head><title>題</title></head><body><h1>見出し</h1>"
                                  "<table><tr><td>甲</td><td>乙</td></tr></table><p>本文</p></body></html>");
  ASSERT_TRUE(normal.m_Result.ExitedWith(0));
  EXPECT_TRUE(normal.m_Errors.empty());
  EXPECT_EQ(normal.m_Text, "見出し\n甲\t乙\n本文\n");
}

TEST(HostileHtml, TagWithAHundredThousandAttributes_KeepsItsFirstOnesAndItsText) {
  CTempProgramFolder folder;
  std::string page = "<html><head><meta name=\"author\" content=\"著者\"></head><body><p";
  for (size_t index = 0; index < 100000; ++index) page += " a" + std::to_string(index);
  page += ">属性の多い段落</p></body></html>";
  const CRun text = ConvertText(folder, "attributes.htm", page);
  ASSERT_TRUE(text.m_Result.ExitedWith(0)) << static_cast<int>(text.m_Result.m_End) << " " << text.m_Result.m_Signal;
  EXPECT_EQ(text.m_Text, "属性の多い段落\n");
  ASSERT_EQ(text.m_Errors.size(), 1u);
  EXPECT_NE(text.m_Errors[0].find("only their first"), std::string::npos) << text.m_Errors[0];
  const CRun fields =
      Convert(kFieldpluck, "Fieldpluck", kFieldpluckOptions, folder / "attributes.htm", folder / "out.txt");
  ASSERT_TRUE(fields.m_Result.ExitedWith(0));
  EXPECT_EQ(fields.m_Text, "LVMETA:Author: 著者\n");
}

TEST(HostileHtml, DeeplyNestedPage_KeepsItsTitleAndMetaFields) {
  CTempProgramFolder folder;
  WriteFile(folder / "deep.htm", "<html><head><title>深い頁</title></head><body>" + Repeat("<div>", 200000) +
                                     "<meta name=\"author\" content=\"山田\">奥</body></html>");
  const CRun run = Convert(kFieldpluck, "Fieldpluck", kFieldpluckOptions, folder / "deep.htm", folder / "out.txt");
  ASSERT_TRUE(run.m_Result.ExitedWith(0)) << static_cast<int>(run.m_Result.m_End) << " " << run.m_Result.m_Signal;
  EXPECT_EQ(run.m_Text, "LVMETA:Title: 深い頁\nLVMETA:Author: 山田\n");
}

TEST(HostileHtml, BrokenMarkupFullOfErrors_ConvertsInLittleMemory) {
  CTempProgramFolder folder;
  // Every stray </p> is an error of the parser, noted with a copy of the
  // 400 elements then open.
  const CRun run = ConvertText(folder, "broken.htm",
                               "<p>壊れた頁</p>" + Repeat("<div>", 400) + Repeat("</p>", 500000) + "<p>末尾</p>");
  ASSERT_TRUE(run.m_Result.ExitedWith(0)) << static_cast<int>(run.m_Result.m_End) << " " << run.m_Result.m_Signal;
  EXPECT_NE(run.m_Text.find("壊れた頁\n"), std::string::npos);
  EXPECT_NE(run.m_Text.find("末尾\n"), std::string::npos);
  EXPECT_LT(LargestChildKilobytes(), 1024L * 1024) << "a converter passed 1 GiB resident";
}

TEST(HostileHtml, PageLargerThanTheParserTakes_KeepsItsTextUpToTheCap) {
  CTempProgramFolder folder;
  const std::string page = "<p>冒頭の言葉</p><p>" + Repeat("filler ", 2500000) + "</p><p>tailword</p>";
  const CRun run = ConvertText(folder, "large.htm", page);
  ASSERT_TRUE(run.m_Result.ExitedWith(0)) << static_cast<int>(run.m_Result.m_End) << " " << run.m_Result.m_Signal;
  EXPECT_TRUE(run.m_Text.starts_with("冒頭の言葉\nfiller filler"));
  EXPECT_EQ(run.m_Text.find("tailword"), std::string::npos);
  ASSERT_EQ(run.m_Errors.size(), 1u);
  EXPECT_NE(run.m_Errors[0].find(std::to_string(page.size()) + " bytes"), std::string::npos) << run.m_Errors[0];
}

TEST(HostileHtml, MailHtmlPartWithoutCharsetWhosePageSaysUtf16_ReadsAsThePageWouldRead) {
  CTempProgramFolder folder;
  const std::string page = "<html><head><meta charset=\"utf-16\"></head><body><p>メールの本文</p></body></html>";
  const struct {
    std::string m_ContentType;
    std::string m_Body;
  } cases[] = {
      {"text/html", page},
      {"text/html; charset=UTF-8", page},
      {"text/html; charset=UTF-16LE", Encoded("UTF-16LE", page)},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_ContentType);
    const CRun run = ConvertText(folder, "letter.eml",
                                 "Subject: letter\r\nMIME-Version: 1.0\r\nContent-Type: " + item.m_ContentType +
                                     "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64(item.m_Body, true));
    ASSERT_TRUE(run.m_Result.ExitedWith(0));
    EXPECT_EQ(run.m_Text, "Subject: letter\nメールの本文\n");
  }
}

TEST(PageText, SiblingsLeftOpenAndNestingBelowTheCap_KeepEveryLine) {
  // Far more siblings left open than elements may nest: each closes the one
  // before it, so none is left out.
  const struct {
    std::string m_Open;
    std::string m_Line;  // '#' stands for the line's number
    size_t m_Count;
    std::string m_Text = "行#\n";
  } cases[] = {
      {"<ul>", "<li>行#", 2000},
      {"<div>", "<p>行#", 2000},
      {"<dl>", "<dt>行#<dd>", 2000},
      {"<table>", "<tr><td>行#", 2000},
      {"", "<p>行#<select><option>甲<option>乙</select>", 2000, "行#甲乙\n"},
      // Formatting left open is reopened in every paragraph; past a few
      // open at once new ones are left out, and no word with them.
      {"", "<p><font color=red><b>行#", 2000},
      {"", "<div>行#", 500},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Line);
    std::string page = item.m_Open;
    std::string expected;
    const auto numbered = [](std::string text, size_t number) {
      for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#')) {
        text.replace(at, 1, std::to_string(number));
      }
      return text;
    };
    for (size_t index = 0; index < item.m_Count; ++index) {
      page += numbered(item.m_Line, index);
      expected += numbered(item.m_Text, index);
    }
    EXPECT_EQ(convert::HtmlToText(page), expected);
  }
}

}  // namespace
}  // namespace lv::test
