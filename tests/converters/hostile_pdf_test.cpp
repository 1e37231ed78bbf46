// PDF files that look like documents and are none: a catalog without a page
// tree, dates that no calendar has, forms nested to draw a word a hundred
// million times. The converters fail the first with one line on standard
// error, leave the second out of the metadata and, past a bound, draw each
// form of the third only once, saying so in one line; a real PDF beside
// them, a page of many forms and a page whose plot reaches the bound keep
// every word.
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

// A stream object of `dictionary` entries and `content`.
std::string Stream(const std::string& dictionary, const std::string& content) {
  return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// A one-page PDF whose information dictionary is `info`.
std::string OnePagePdfWithInfo(const std::string& info) {
  return PdfFile("%PDF-1.4\n",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> >>",
                  Stream("", "BT /F1 24 Tf 72 700 Td (Page text) Tj ET"),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", info},
                 6);
}

// How the nested forms are drawn: by reference, the first by the page or as
// the appearance of an annotation over the page; or each as the soft mask of
// a graphics state that the page or the form before sets.
enum class EDrawnBy { Page, Annotation, SoftMask };

// One page that shows "Above" and "Below" around form 1, form n drawing form
// n + 1 twice and the last form showing a word: a file of a few kilobytes
// whose page shows the word 2^(depth - 1) times.
std::string NestedFormsPdf(int depth, EDrawnBy drawnBy) {
  constexpr int kFirstForm = 8;
  const int firstState = kFirstForm + depth;  // the graphics state of form n masks with form n + 1
  const bool masks = drawnBy == EDrawnBy::SoftMask;
  const std::string drawNext = masks ? "q /X gs Q" : "/X Do";
  // The resources of form n (the page for 0) that name what draws form n + 1.
  const auto namingNext = [&](int form) {
    return masks ? "/ExtGState << /X " + std::to_string(firstState + form) + " 0 R >>"
                 : "/XObject << /X " + std::to_string(kFirstForm + form) + " 0 R >>";
  };
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " +
          std::string(drawnBy == EDrawnBy::Annotation ? "/Annots [7 0 R] " : "") +
          "/Resources << /Font << /F1 5 0 R >> " + namingNext(0) + " >> >>",
      Stream("", "BT /F1 12 Tf 72 740 Td (Above) Tj ET " +
                     (drawnBy == EDrawnBy::Annotation ? std::string() : drawNext + " ") +
                     "BT /F1 12 Tf 72 40 Td (Below) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Title (Nested forms) >>",
      "<< /Type /Annot /Subtype /Square /Rect [0 0 612 792] /AP << /N " + std::to_string(kFirstForm) + " 0 R >> >>",
  };
  const std::string kind =
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + std::string(masks ? "/Group << /S /Transparency >> " : "");
  for (int form = 1; form <= depth; ++form) {
    objects.push_back(
        form < depth
            ? Stream(kind + "/Resources << " + namingNext(form) + " >>", drawNext + " " + drawNext)
            : Stream(kind + "/Resources << /Font << /F1 5 0 R >> >>", "BT /F1 12 Tf 72 400 Td (Nested) Tj ET"));
  }
  for (int form = 0; form < depth; ++form) {
    objects.push_back("<< /Type /ExtGState /SMask << /S /Luminosity /G " + std::to_string(kFirstForm + form) +
                      " 0 R >> >>");
  }
  return PdfFile("%PDF-1.4\n", objects, 6);
}

// One page that draws `count` forms of its own, form n showing "form" and n
// on a line of its own.
std::string FlatFormsPdf(int count) {
  constexpr int kFirstForm = 7, kRows = 500;
  const std::string box = "[0 0 5000 5000]";
  std::string names, content;
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "",  // the page, once its forms are named
      "",  // its content
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Title (Flat forms) >>",
  };
  for (int form = 0; form < count; ++form) {
    const std::string name = "/X" + std::to_string(form);
    names += name + " " + std::to_string(kFirstForm + form) + " 0 R ";
    content += name + " Do ";
    const std::string at = std::to_string(20 + form / kRows * 120) + " " + std::to_string(4990 - form % kRows * 10);
    objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox " + box,
                             "BT /F1 8 Tf " + at + " Td (form" + std::to_string(form) + ") Tj ET"));
  }
  // The forms take the font from the page's resources.
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox " + box +
               " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << " + names + ">> >> >>";
  objects[3] = Stream("", content);
  return PdfFile("%PDF-1.4\n", objects, 6);
}

// A page printed two up: it draws a placed page (a form), which draws a
// scatter plot's marker (a form of its own) `markers` times and then the
// second figure, a form holding its title and legend, which draws the marker
// again beside the legend, and its axis labels as a form of their own: by
// reference, or as the soft mask of a graphics state.
std::string PlacedPageOfMarkersPdf(int markers, EDrawnBy axisLabelsDrawnBy) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";
  const bool masks = axisLabelsDrawnBy == EDrawnBy::SoftMask;
  return PdfFile("%PDF-1.4\n",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> /XObject << /P 7 0 R >> >> >>",
                  Stream("", "/P Do BT /F1 10 Tf 72 20 Td (Printed two up) Tj ET"),
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Title (Two up) >>",
                  Stream(form + "/Resources << /XObject << /M 8 0 R /F 9 0 R >> >>",
                         "q 0.5 0 0 0.5 0 396 cm " + Repeat("/M Do ", markers) + "Q /F Do"),
                  Stream(form, "0 0 m 2 0 l 2 2 l h f"),
                  Stream(form + "/Resources << /Font << /F1 5 0 R >> /XObject << /M 8 0 R /A 10 0 R >> " +
                             "/ExtGState << /S 11 0 R >> >>",
                         "BT /F1 12 Tf 72 380 Td (Second figure title) Tj ET /M Do "
                         "BT /F1 8 Tf 90 300 Td (Legend entry) Tj ET " +
                             std::string(masks ? "q /S gs Q" : "/A Do")),
                  Stream(form + "/Group << /S /Transparency >> /Resources << /Font << /F1 5 0 R >> >>",
                         "BT /F1 8 Tf 72 60 Td (Axis label) Tj ET"),
                  "<< /Type /ExtGState /SMask << /S /Luminosity /G 10 0 R >> >>"},
                 6);
}

// What XDoc2txt says on standard error of a page that reaches the bound on
// forms drawn inside forms.
const std::string kPastTheBound =
    "XDoc2txt: PDF: page 1 draws forms inside forms more than 16384 times: past that, forms already drawn and soft "
    "masks inside soft masks left out\n";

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

// Drawn out, such a page would hold the word a hundred million times, and
// poppler keeps every character of a page (well over a hundred bytes each,
// here also a font for every form drawn) until the page ends: the
// conversion ran into the memory limit after tens of seconds. Past a bound
// the page leaves out the forms inside forms that it has drawn before, keeps
// its other text and says so, whether the page itself or an annotation's
// appearance draws the first form, or the forms are soft masks. A real PDF
// converts within the same limit.
TEST(HostilePdf, FormsNestedToDrawAWordMillionsOfTimes_AreLeftOutPastABoundKeepingThePageText) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const uint64_t memoryLimit = 0;  // a sanitizer's shadow memory counts against the limit
#else
  const uint64_t memoryLimit = uint64_t{512} << 20;
#endif
  CTempProgramFolder folder;
  const struct {
    EDrawnBy m_DrawnBy;
    const char* m_Name;
  } cases[] = {{EDrawnBy::Page, "drawn by the page"},
               {EDrawnBy::Annotation, "drawn by an annotation"},
               {EDrawnBy::SoftMask, "drawn as soft masks"}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / "nested.pdf", NestedFormsPdf(28, item.m_DrawnBy));
    const CConversion conversion = RunConverterShowingErrors(
        kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "nested.pdf"), folder / "out", memoryLimit);
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0))
        << int(conversion.m_Result.m_End) << " " << conversion.m_Result.m_ExitCode << " "
        << conversion.m_Output.substr(0, 200);
    ASSERT_TRUE(conversion.m_Output.starts_with(kPastTheBound)) << conversion.m_Output.substr(0, 200);
    const std::string text = Utf16LeToUtf8(conversion.m_Output.substr(kPastTheBound.size()));
    for (const char* word : {"Above", "Nested", "Below"}) EXPECT_NE(text.find(word), std::string::npos) << word;
  }

  WriteFile(folder / "real.pdf", MinimalPdf("Pages of a real document", "本物"));
  const CConversion text = RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "real.pdf"),
                                                     folder / "out", memoryLimit);
  ASSERT_TRUE(text.m_Result.ExitedWith(0));
  EXPECT_NE(Utf16LeToUtf8(text.m_Output).find("Pages of a real document"), std::string::npos);
}

// Forms drawn by the page itself are bounded by the size of the file: a page
// of more of them than the bound allows inside forms keeps every word.
TEST(HostilePdf, PageDrawingTwentyThousandFormsOfItsOwn_KeepsEveryWord) {
  CTempProgramFolder folder;
  constexpr int kForms = 20000;
  WriteFile(folder / "flat.pdf", FlatFormsPdf(kForms));
  const CConversion conversion =
      RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "flat.pdf"), folder / "out");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0)) << conversion.m_Output.substr(0, 200);
  std::string lines;
  for (int form = 0; form < kForms; ++form) lines += "form" + std::to_string(form) + "\n";
  EXPECT_TRUE(Utf16LeToUtf8(conversion.m_Output).starts_with(lines)) << conversion.m_Output.substr(0, 200);
}

// Plotting programs draw each marker of a scatter plot as a form, and
// printing two up draws each page as a form, so that a plot of 20,000 points
// reaches the bound on forms drawn inside forms. Past it only the forms
// drawn before are left out: the second figure, drawn after the markers,
// keeps its title, its legend and the axis labels drawn inside it, by
// reference or as a soft mask.
TEST(HostilePdf, PlacedPageOfTwentyThousandMarkers_KeepsTheWordsOfFormsDrawnAfterThem) {
  CTempProgramFolder folder;
  const struct {
    EDrawnBy m_AxisLabelsDrawnBy;
    const char* m_Name;
  } cases[] = {{EDrawnBy::Page, "axis labels drawn by reference"}, {EDrawnBy::SoftMask, "axis labels as a soft mask"}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / "two_up.pdf", PlacedPageOfMarkersPdf(20000, item.m_AxisLabelsDrawnBy));
    const CConversion conversion =
        RunConverterShowingErrors(kXDoc2txt, WithPath(kXDoc2txtOptions, folder / "two_up.pdf"), folder / "out");
    ASSERT_TRUE(conversion.m_Result.ExitedWith(0)) << conversion.m_Output.substr(0, 200);
    ASSERT_TRUE(conversion.m_Output.starts_with(kPastTheBound)) << conversion.m_Output.substr(0, 200);
    const std::string text = Utf16LeToUtf8(conversion.m_Output.substr(kPastTheBound.size()));
    for (const char* words : {"Second figure title", "Legend entry", "Axis label", "Printed two up"}) {
      EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace lv::test
