#include "tests/support/doc_writer/japanese_pdf.h"

#include <vector>

#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

std::string Stream(const std::string& dictionary, const std::string& content) {
  return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace

std::string PredefinedCMapPdf(const std::string& cmap, const std::string& encoded) {
  return PdfFile("%PDF-1.4\n",
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                  "/Resources << /Font << /F1 5 0 R >> >> >>",
                  Stream("", "BT /F1 20 Tf 72 700 Td <" + HexOf(encoded) + "> Tj ET"),
                  "<< /Type /Font /Subtype /Type0 /BaseFont /Ryumin-Light-" + cmap + " /Encoding /" + cmap +
                      " /DescendantFonts [6 0 R] >>",
                  "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ryumin-Light "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> "
                  "/FontDescriptor 7 0 R /DW 1000 >>",
                  "<< /Type /FontDescriptor /FontName /Ryumin-Light /Flags 6 /FontBBox [0 -141 1000 859] "
                  "/ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 69 >>",
                  "<< /Title (" + cmap + ") >>"},
                 8);
}

}  // namespace lv::test
