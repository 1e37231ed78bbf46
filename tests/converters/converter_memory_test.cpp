// The runner gives every converter a memory limit. A document that needs
// more ends as a failed conversion of that document that says so in one
// line, wherever the memory ran out: in the XML parser, which then hands
// back what it had read as if the part ended there, or in our own code.
// Workbooks of any number of cells convert within the least limit there is.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converters/readers/output_limits.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

constexpr int kExitFailed = 3;

// What the runner gives each converter on a machine of 8 GiB
// (ConverterMemoryLimitFor), the least that any machine gives.
constexpr uint64_t kLeastMemoryLimit = uint64_t{512} << 20;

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

// A workbook of one sheet "S" with `sharedStrings` (the <si> items) and
// `sheetData` (its rows).
std::string Workbook(const std::string& sharedStrings, const std::string& sheetData) {
  return XlsxOfParts("<?xml version=\"1.0\"?><sst>" + sharedStrings + "</sst>",
                     "<?xml version=\"1.0\"?><worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
}

// A workbook of `rows` rows of ten cells, each with its reference as
// spreadsheet programs write it: every cell a shared string of its own, or
// numbers and shared strings by turns; with the text it gives.
std::pair<std::string, std::string> WorkbookOfCells(int rows, bool numbersBetween) {
  constexpr int kColumns = 10;
  std::string sharedStrings, sheetData, text = "S\n";
  int strings = 0;
  for (int row = 1; row <= rows; ++row) {
    sheetData += "<row r=\"" + std::to_string(row) + "\">";
    for (int column = 0; column < kColumns; ++column) {
      const std::string reference = std::string(1, static_cast<char>('A' + column)) + std::to_string(row);
      const std::string number = std::to_string(row * kColumns + column);
      if (numbersBetween && column % 2 == 0) {
        sheetData += "<c r=\"" + reference + "\"><v>" + number + "</v></c>";
        text += number;
      } else {
        sheetData += "<c r=\"" + reference + "\" t=\"s\"><v>" + std::to_string(strings++) + "</v></c>";
        sharedStrings += "<si><t>語" + number + "</t></si>";
        text += "語" + number;
      }
      text += column + 1 < kColumns ? "\t" : "\n";
    }
    sheetData += "</row>";
  }
  return {Workbook(sharedStrings, sheetData), text};
}

TEST(ConverterMemory, WorkbooksOfAMillionCells_ConvertWholeWithinTheLeastLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  const struct {
    std::string m_Name;
    int m_Rows;
    bool m_NumbersBetween;
  } cases[] = {
      {"numbers.xlsx", 80000, true},    // 800,000 cells
      {"strings.xlsx", 120000, false},  // 1,200,000 strings
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    const auto [bytes, text] = WorkbookOfCells(item.m_Rows, item.m_NumbersBetween);
    const std::string path = folder / item.m_Name;
    WriteFile(path, bytes);
    const CConversion run = ConvertWithin(folder, path, kLeastMemoryLimit);
    EXPECT_TRUE(run.m_Result.ExitedWith(0)) << "end " << int(run.m_Result.m_End) << ", code " << run.m_Result.m_ExitCode
                                            << ": " << run.m_Output.substr(0, 200);
    EXPECT_TRUE(Utf16LeToUtf8(run.m_Output) == text);
  }
}

// Expects the text of a workbook whose sheet "S" shows a long string of
// 's' in every cell, cut at the cap with the note that says so.
void ExpectSheetSCutAtTheCap(const CConversion& run) {
  ASSERT_TRUE(run.m_Result.ExitedWith(0)) << "end " << int(run.m_Result.m_End) << ", code " << run.m_Result.m_ExitCode
                                          << ": " << run.m_Output.substr(0, 200);
  // The note on standard error comes before the text it speaks of.
  const size_t noteEnd = run.m_Output.find('\n') + 1;
  const std::string text = run.m_Output.substr(noteEnd);
  EXPECT_EQ(run.m_Output.substr(0, noteEnd),
            "XDoc2txt: text cut at " + std::to_string(text.size()) + " bytes, the most XDoc2txt writes\n");
  EXPECT_LE(text.size(), convert::kMaxDocumentTextBytes);
  EXPECT_GE(text.size(), convert::kMaxDocumentTextBytes - 2);
  EXPECT_EQ(Utf16LeToUtf8(text.substr(0, 32)), "S\nssssssssssssss");
}

TEST(ConverterMemory, RowShowingAMegabyteStringInAMillionCells_IsCutAtTheCapWithinTheLeastLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  // A blank after about one cell in eight keeps the sheet within the
  // packing ratio a member may have: a file of some 300 KB.
  std::string cells;
  uint32_t random = 12345;
  for (int cell = 0; cell < 1000000; ++cell) {
    cells += "<c t=\"s\"><v>0</v></c>";
    random = random * 1103515245 + 12345;
    if ((random >> 16) % 8 == 0) cells += " \n\t\r"[(random >> 8) % 4];
  }
  const std::string path = folder / "row.xlsx";
  WriteFile(path, Workbook("<si><t>" + std::string(1000000, 's') + "</t></si>", "<row r=\"1\">" + cells + "</row>"));
  ExpectSheetSCutAtTheCap(ConvertWithin(folder, path, kLeastMemoryLimit));
}

TEST(ConverterMemory, BinaryWorkbookShowingALongStringInEveryCell_IsCutAtTheCapWithinTheLeastLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  // 8,000 cells of one shared string of 32,767 characters, the most a cell
  // holds: 500 MB of UTF-16 from a file of 150 KB.
  CWorkbookWriter book;
  book.Sheet("S");
  for (uint16_t row = 0; row < 8000; ++row) book.SharedString(row, 0, std::string(32767, 's'));
  const std::string path = folder / "cells.xls";
  WriteFile(path, book.File());
  ExpectSheetSCutAtTheCap(ConvertWithin(folder, path, kLeastMemoryLimit));
}

}  // namespace
}  // namespace lv::test
