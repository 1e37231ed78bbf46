// Japanese PDFs through the document converter, made the ways Japanese
// documents are made (tests/support/doc_writer/japanese_pdf.h).
#include "tests/support/doc_writer/japanese_pdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

// The text XDoc2txt gives of `bytes` saved as `name` in `folder`.
std::string PdfText(const CTempProgramFolder& folder, const std::string& name, const std::string& bytes) {
  WriteFile(folder / name, bytes);
  std::vector<std::string> arguments = kXDoc2txtOptions;
  arguments.push_back(folder / name);
  const CConversion conversion = RunConverter(kXDoc2txt, arguments, folder / "out.txt");
  EXPECT_TRUE(conversion.m_Result.ExitedWith(0)) << name;
  return Utf16LeToUtf8(conversion.m_Output);
}

// Acrobat Distiller, older office suites and many public offices left the
// fonts out and drew the text through a predefined CMap, with no ToUnicode
// map: poppler reads such text only with its CMap and CID data, Debian's
// poppler-data, which the set-up installs. Without it every page is empty.
TEST(JapanesePdf, TextThroughAPredefinedCMapWithoutItsFont_IsReadWhole) {
  CTempProgramFolder folder;
  const struct {
    const char* m_CMap;
    const char* m_Charset;
    std::u16string m_Text;
  } cases[] = {
      {"90ms-RKSJ-H", "windows-31j", u"日本語の申請書と錦糸町"},
      {"UniJIS-UCS2-H", "UTF-16BE", u"御茶ノ水の会議室"},
      {"EUC-H", "EUC-JP", u"浅草橋の見積書"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_CMap);
    const std::string text =
        PdfText(folder, "cmap.pdf", PredefinedCMapPdf(item.m_CMap, EncodeText(item.m_Charset, item.m_Text)));
    EXPECT_NE(text.find(Utf16ToUtf8(item.m_Text) + "\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace lv::test
