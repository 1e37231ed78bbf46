// PDF files that look like documents and are none: a catalog without a page
// tree, dates that no calendar has, forms nested to draw a word a hundred
// million times. The converters fail the first with one line on standard
// error, leave the second out of the metadata and end the third at their
// memory limit, and a real PDF beside them converts as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// One page that draws form 1, form n drawing form n + 1 twice and the last
// form showing a word: a file of a few kilobytes whose page shows the word
// 2^(depth - 1) times.
std::string NestedFormsPdf(int depth) {
  const auto stream = [](const std::string& dictionary, const std::string& content) {
    return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
  };
  constexpr int kFirstForm = 7;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /X " +
          std::to_string(kFirstForm) + " 0 R >> >> >>",
      stream("", "/X Do"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Title (Nested forms) >>",
  };
  for (int form = 1; form <= depth; ++form) {
    const std::string kind = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
    objects.push_back(
        form < depth
            ? stream(kind + "/Resources << /XObject << /X " + std::to_string(kFirstForm + form) + " 0 R >> >>",
                     "/X Do /X Do")
            : stream(kind + "/Resources << /Font << /F1 5 0 R >> >>", "BT /F1 12 Tf 72 700 Td (Nested) Tj ET"));
  }
  return PdfFile("%PDF-1.4\n", objects, 6);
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

// Poppler keeps every character of a page while it draws the page, well
// over a hundred bytes each (here also a font for every form drawn), so such
// a page meets the memory limit long before its text could reach the most
// XDoc2txt writes; the limit is what ends it. Depending on where the memory
// ran out, poppler throws (and XDoc2txt says "out of memory") or aborts
// (saying "Out of memory" itself): either way a failed conversion that
// says why, never a run that goes on to the time limit. A real PDF converts
// within the same limit.
TEST(HostilePdf, FormsNestedToDrawAWordMillionsOfTimes_FailAtTheMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory counts against the limit";
#endif
  CTempProgramFolder folder;
  WriteFile(folder / "nested.pdf", NestedFormsPdf(28));
  const CConversion conversion = RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "nested.pdf"),
                                                           folder / "out", uint64_t{96} << 20);
  EXPECT_TRUE(conversion.m_Result.m_End == EProcessEnd::Exited || conversion.m_Result.m_End == EProcessEnd::Signalled)
      << int(conversion.m_Result.m_End);
  EXPECT_FALSE(conversion.m_Result.ExitedWith(0));
  EXPECT_EQ(Utf16LeToUtf8(conversion.m_Output).find("Nested"), std::string::npos);
  EXPECT_NE(conversion.m_Output.find(" of memory\n"), std::string::npos) << conversion.m_Output.substr(0, 200);

  WriteFile(folder / "real.pdf", MinimalPdf("Pages of a real document", "本物"));
  const CConversion text = RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "real.pdf"),
                                                     folder / "out", uint64_t{96} << 20);
  ASSERT_TRUE(text.m_Result.ExitedWith(0));
  EXPECT_NE(Utf16LeToUtf8(text.m_Output).find("Pages of a real document"), std::string::npos);
}

}  // namespace
}  // namespace lv::test
