// Japanese PDF files made the ways Japanese documents are made, for the
// converter and search tests: text in a font that is not embedded, drawn
// through one of Adobe's predefined CMaps over the Adobe-Japan1 collection,
// as Acrobat Distiller, older office suites and many public offices wrote
// them; pages of vertical writing, in a vertical font or with every
// character placed on its own as LibreOffice places them; and forms whose
// fields hold typed values.
#pragma once

#include <string>
#include <vector>

namespace lv::test {

// A one-page PDF that draws `encoded`, the bytes of a text in the encoding
// of the predefined CMap `cmap` ("90ms-RKSJ-H" Shift_JIS, "EUC-H" EUC-JP,
// "UniJIS-UCS2-H" UCS-2 big-endian), in a Type0 font over a CIDFontType0 of
// Adobe-Japan1 without a font file or a ToUnicode map: poppler finds the
// text's characters only through its CMap and CID data (poppler-data).
std::string PredefinedCMapPdf(const std::string& cmap, const std::string& encoded);

// How a text is set on a page. Every text but plain ASCII on a horizontal
// line is drawn in a Type0 font of full-width characters (Identity-H, or
// Identity-V for a vertical font) with a ToUnicode map, its font not
// embedded.
enum class ESetting {
  Horizontal,    // one line from left to right (ASCII in Helvetica)
  VerticalFont,  // one column from the top down, in one run of a vertical font
  // One column from the top down, every character placed on its own and
  // upright, runs of ASCII letters turned to run down the column in
  // half-width characters, as LibreOffice sets vertical writing.
  PlacedOneByOne,
};

struct CPlacedText {
  std::u16string m_Text;
  double m_X = 0;  // the left end of a line; the left edge of a column
  double m_Y = 0;  // the baseline of a line; the top of a column
  ESetting m_Setting = ESetting::Horizontal;
  double m_Size = 20;  // points; a full-width character is this wide and tall
};

// A one-page PDF (612 by 792 points, y upwards) that shows `texts` in their
// order.
std::string JapanesePagePdf(const std::vector<CPlacedText>& texts);

// A text field of a form, with the value typed into it and the pages its
// widgets stand on (none: a field that no page shows).
struct CFormField {
  std::string m_Name;  // ASCII
  std::u16string m_Value;
  std::vector<int> m_Pages = {1};
};

enum class EFieldAppearance {
  // None: the form asks the viewer to make them (NeedAppearances), as
  // LibreOffice and many form tools write it.
  MadeByTheViewer,
  // Each widget shows the value in a Japanese font of the file's.
  DrawnByTheWriter,
};

// A PDF form of as many pages as its fields stand on, each page showing
// "Application form page N" and the widgets of its fields.
std::string FormPdf(const std::vector<CFormField>& fields, EFieldAppearance appearance);

}  // namespace lv::test
