// Japanese PDF files made the ways Japanese documents are made, for the
// converter and search tests: text in a font that is not embedded, drawn
// through one of Adobe's predefined CMaps over the Adobe-Japan1 collection,
// as Acrobat Distiller, older office suites and many public offices wrote
// them.
#pragma once

#include <string>

namespace lv::test {

// A one-page PDF that draws `encoded`, the bytes of a text in the encoding
// of the predefined CMap `cmap` ("90ms-RKSJ-H" Shift_JIS, "EUC-H" EUC-JP,
// "UniJIS-UCS2-H" UCS-2 big-endian), in a Type0 font over a CIDFontType0 of
// Adobe-Japan1 without a font file or a ToUnicode map: poppler finds the
// text's characters only through its CMap and CID data (poppler-data).
std::string PredefinedCMapPdf(const std::string& cmap, const std::string& encoded);

}  // namespace lv::test
