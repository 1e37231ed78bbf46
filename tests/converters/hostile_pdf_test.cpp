// PDF files that look like documents and are none: a catalog without a page
// tree, dates that no calendar has. The converters fail the first with one
// line on standard error and leave the second out of the metadata, and a
// real PDF beside them converts as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// A one-page PDF whose information dictionary is `info`.
std::string OnePagePdfWithInfo(const std::string& info) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Page text) Tj ET";
  return PdfFile("%PDF-1.4\n",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> >>",
                  "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", info},
                 6);
}

std::vector<std::string> WithPath(std::vector<std::string> options, const std::string& path) {
  options.push_back(path);
  return options;
}

TEST(HostilePdf, CatalogWithoutPageTree_FailsInBothConvertersWithOneLineOnStandardError) {
  CTempProgramFolder folder;
  const struct {
    std::string m_Name;
    std::string m_Catalog;
  } cases[] = {
      {"no_pages.pdf", "<< /Type /Catalog >>"},
      {"dangling_pages.pdf", "<< /Type /Catalog /Pages 9 0 R >>"},
      {"pages_not_a_tree.pdf", "<< /Type /Catalog /Pages (none) >>"},
      {"empty_tree.pdf", "<< /Type /Catalog /Pages 3 0 R >>"},
  };
  for (const auto& item : cases) {
    WriteFile(
        folder / item.m_Name,
        PdfFile("%PDF-1.4\n", {item.m_Catalog, "<< /Title (No pages) >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, 2));
    for (const auto& [program, options] : {std::pair{kXDoc2txt, kXDoc2txtOptions}, {kFieldpluck, kFieldpluckOptions}}) {
      const CConversion conversion =
          RunConverterShowingErrors(program, WithPath(options, folder / item.m_Name), folder / "out");
      EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << program << " " << item.m_Name;
      EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << program << " " << item.m_Name;
      // Nothing on standard output; one line on standard error.
      EXPECT_NE(conversion.m_Output.find("page tree"), std::string::npos) << program << " " << item.m_Name;
      EXPECT_EQ(std::count(conversion.m_Output.begin(), conversion.m_Output.end(), '\n'), 1) << conversion.m_Output;
      EXPECT_TRUE(conversion.m_Output.ends_with("\n")) << conversion.m_Output;
    }
  }

  WriteFile(folder / "real.pdf", MinimalPdf("Pages of a real document", "本物"));
  const CConversion text =
      RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "real.pdf"), folder / "out");
  ASSERT_TRUE(text.m_Result.ExitedWith(0));
  EXPECT_NE(Utf16LeToUtf8(text.m_Output).find("Pages of a real document"), std::string::npos);
  const CConversion fields =
      RunConverterShowingErrors(kFieldpluck, WithPath(kFieldpluckOptions, folder / "real.pdf"), folder / "out");
  ASSERT_TRUE(fields.m_Result.ExitedWith(0));
  const std::string lines = Utf16LeToUtf8(fields.m_Output);
  EXPECT_NE(lines.find("LVMETA:PageCount: 1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("LVMETA:Title: 本物\n"), std::string::npos) << lines;
}

TEST(HostilePdf, DateOutsideTheCalendar_IsLeftOutOfTheMetadataAndTheRestKept) {
  CTempProgramFolder folder;
  WriteFile(folder / "dates.pdf", OnePagePdfWithInfo("<< /Title (Dated) /CreationDate (D:20249901000000) "
                                                     "/ModDate (D:20240102030405+09'00') >>"));
  const CConversion conversion =
      RunConverterShowingErrors(kFieldpluck, WithPath(kFieldpluckOptions, folder / "dates.pdf"), folder / "out");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  const std::string text = Utf16LeToUtf8(conversion.m_Output);
  EXPECT_EQ(text.find("CreateDate"), std::string::npos) << text;
  EXPECT_EQ(text.find("99"), std::string::npos) << text;
  EXPECT_NE(text.find("LVMETA:Title: Dated\n"), std::string::npos) << text;
  EXPECT_NE(text.find("LVMETA:ModifyDate: 2024:01:02 03:04:05+09:00\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace lv::test
