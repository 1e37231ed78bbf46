/*
 * Writes the Japanese PDF test files. PredefinedCMapPdf hands eight fixed objects straight to
 * PdfFile. JapanesePagePdf and FormPdf build on CJapaneseFile, which starts with the font objects
 * in place and takes new page, content, field, widget and appearance objects through Add. As
 * content strings are composed, Glyphs numbers each new character's glyph. File then fills in the
 * catalog, the page tree and the one ToUnicode map, so it has to come after the last Glyphs call,
 * or the map would lack characters drawn later.
 */
#include "tests/support/doc_writer/japanese_pdf.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

// Two upper-case hex digits per byte, high half first: the bytes 0x3F 0x0A give "3F0A".
std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0xF]);
  }
  return hex;
}

// /Length counts only the bytes of `content`; the newlines around it belong to the stream
// keywords, not to the data.
std::string Stream(const std::string& dictionary, const std::string& content) {
  return "<< " + dictionary + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

// Always two decimals, so 17.6 is written "17.60".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string Reference(size_t object) { return std::to_string(object) + " 0 R"; }

// A file in the making whose Japanese text is drawn in fonts of its own:
// Type0 fonts over TrueType CID fonts that are not embedded, the glyph of
// each character numbered in the order of first use, and one ToUnicode map
// for all of them. Objects 1 to kFirstFree hold the catalog, the page tree,
// the information dictionary and the fonts.
class CJapaneseFile {
 public:
  // Object numbers, one more than their index in m_Objects. Objects 1, 2 and 10 start empty and
  // are written by File, and Add hands out numbers from kFirstFree on.
  static constexpr size_t kCatalog = 1, kPages = 2, kToUnicode = 10, kHelvetica = 11, kFirstFree = 12;
  // The fonts as a page or an appearance names them: full-width characters
  // on a line (H) or down a column (V), half-width ones on a line (L),
  // Helvetica (E).
  static constexpr const char* kFonts = "/Font << /H 4 0 R /V 5 0 R /L 6 0 R /E 11 0 R >>";
  static constexpr double kAscent = 0.88;  // of a character's cell, above its baseline

  // Object n sits at index n - 1; the empty strings hold the places of the catalog, page tree and
  // ToUnicode map until File writes them.
  CJapaneseFile()
      : m_Objects{
            "",
            "",
            "<< /Title (Japanese) >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /MSMincho /Encoding /Identity-H /DescendantFonts [7 0 R] "
            "/ToUnicode 10 0 R >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /MSMincho /Encoding /Identity-V /DescendantFonts [7 0 R] "
            "/ToUnicode 10 0 R >>",
            "<< /Type /Font /Subtype /Type0 /BaseFont /MSGothic /Encoding /Identity-H /DescendantFonts [8 0 R] "
            "/ToUnicode 10 0 R >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSMincho /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 1000 /CIDToGIDMap /Identity >>",
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /MSGothic /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 9 0 R /DW 500 /CIDToGIDMap /Identity >>",
            "<< /Type /FontDescriptor /FontName /MSMincho /Flags 6 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
            "/Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
            "",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        } {}

  // The vector's size after the push is the new object's 1-based number.
  size_t Add(std::string object) {
    m_Objects.push_back(std::move(object));
    return m_Objects.size();
  }
  void Set(size_t object, std::string text) { m_Objects[object - 1] = std::move(text); }

  // `text` as a hexadecimal string of its glyphs in the fonts H, V and L.
  std::string Glyphs(std::u16string_view text) {
    std::string hex = "<";
    for (char16_t character : text) {
      // A character seen before keeps its number in all three fonts and across calls; a new one is
      // appended, its position being its glyph number less one.
      size_t glyph = m_Characters.find(character);
      if (glyph == std::u16string::npos) {
        glyph = m_Characters.size();
        m_Characters.push_back(character);
      }
      // Glyphs count from 1, leaving CID 0 (.notdef) unused: on a fresh file u"xyx" gives
      // "<000100020001>".
      hex += Hex4(static_cast<uint32_t>(glyph + 1));
    }
    return hex + ">";
  }

  // The file of `pages` (page objects), the catalog holding `catalogEntries`.
  std::string File(const std::vector<size_t>& pages, const std::string& catalogEntries = "") {
    Set(kCatalog, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + ">>");
    std::string kids;
    for (size_t page : pages) kids += Reference(page) + " ";
    Set(kPages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    std::string map;
    // One bfchar line per glyph, mapping its code to the UTF-16 unit it shows, e.g. "<0001>
    // <0078>" for x.
    for (size_t glyph = 0; glyph < m_Characters.size(); ++glyph) {
      map += "<" + Hex4(static_cast<uint32_t>(glyph + 1)) + "> <" + Hex4(m_Characters[glyph]) + ">\n";
    }
    // Every Type0 font names object 10 as its ToUnicode map; its two-byte codespace covers every
    // four-digit code Glyphs writes.
    Set(kToUnicode,
        Stream("",
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry "
               "(Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def "
               "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
                   std::to_string(m_Characters.size()) + " beginbfchar\n" + map +
                   "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end"));
    return PdfFile("%PDF-1.7\n", m_Objects, 3);
  }

 private:
  std::vector<std::string> m_Objects;
  std::u16string m_Characters;  // glyph n + 1 shows character n
};

// Also true for an empty text, which Shown then writes as an empty Helvetica string.
bool IsAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Backslash-escapes the three characters a literal string cannot hold bare; each unit is cut to
// one byte, so the text must be ASCII.
std::string Escaped(std::u16string_view ascii) {
  std::string escaped;
  for (char16_t c : ascii) {
    if (c == '(' || c == ')' || c == '\\') escaped.push_back('\\');
    escaped.push_back(static_cast<char>(c));
  }
  return escaped;
}

// Every character upright in its cell down the column, each placed on its
// own; a run of ASCII turned a quarter clockwise, its baseline near the
// column's left edge, running down in half-width characters.
std::string PlacedOneByOne(CJapaneseFile& file, const CPlacedText& text) {
  // At the default size 20 the descent is 2.40 points and the ascent 17.60.
  const double size = text.m_Size, descent = (1 - CJapaneseFile::kAscent) * size;
  std::string content = "BT ";
  double top = text.m_Y;
  for (size_t at = 0; at < text.m_Text.size();) {
    size_t end = at + 1;
    if (text.m_Text[at] < 0x80) {
      while (end < text.m_Text.size() && text.m_Text[end] < 0x80) ++end;
      // The matrix 0 -1 1 0 points the text's direction straight down with glyph tops facing
      // right. The baseline lies `descent` right of the column's edge, so descenders reach just to
      // it. Font L's glyphs are 500 units wide, half the size, hence the step below: "ab" at size
      // 20 lowers `top` by 20.
      content += "/L " + Number(size) + " Tf 0 -1 1 0 " + Number(text.m_X + descent) + " " + Number(top) + " Tm " +
                 file.Glyphs(text.m_Text.substr(at, end - at)) + " Tj ";
      top -= static_cast<double>(end - at) * size / 2;
    } else {
      // The cell's top stays at `top`, so the baseline is an ascent lower: with m_Y 700 and size
      // 20 it lies at 700 - 20 + 2.40 = 682.40.
      content += "/H " + Number(size) + " Tf 1 0 0 1 " + Number(text.m_X) + " " + Number(top - size + descent) +
                 " Tm " + file.Glyphs(text.m_Text.substr(at, 1)) + " Tj ";
      top -= size;
    }
    at = end;
  }
  return content + "ET ";
}

std::string Shown(CJapaneseFile& file, const CPlacedText& text) {
  const std::string size = Number(text.m_Size);
  switch (text.m_Setting) {
    case ESetting::Horizontal:
      if (IsAscii(text.m_Text)) {
        return "BT /E " + size + " Tf " + Number(text.m_X) + " " + Number(text.m_Y) + " Td (" + Escaped(text.m_Text) +
               ") Tj ET ";
      }
      return "BT /H " + size + " Tf " + Number(text.m_X) + " " + Number(text.m_Y) + " Td " + file.Glyphs(text.m_Text) +
             " Tj ET ";
    case ESetting::VerticalFont:
      // A vertical font's characters hang from the middle of their top edge.
      return "BT /V " + size + " Tf 1 0 0 1 " + Number(text.m_X + text.m_Size / 2) + " " + Number(text.m_Y) + " Tm " +
             file.Glyphs(text.m_Text) + " Tj ET ";
    case ESetting::PlacedOneByOne:
      return PlacedOneByOne(file, text);
  }
  return "";
}

// A byte order mark and then big-endian units, the form PDF text strings take: u"A" gives
// "<FEFF0041>".
std::string Utf16BeHexWithMark(std::u16string_view text) {
  std::string hex = "<FEFF";
  for (char16_t unit : text) hex += Hex4(unit);
  return hex + ">";
}

}  // namespace

// `cmap` goes unescaped into two names and the title string, so it must hold only plain name
// characters. With no ToUnicode map, the characters can be recovered only through the CMap. Object
// 8 is the information dictionary.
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

// Every text is composed before any object is added, so all glyph numbers are assigned; the
// contents stream becomes object 12 and the page object 13.
std::string JapanesePagePdf(const std::vector<CPlacedText>& texts) {
  CJapaneseFile file;
  std::string content;
  for (const CPlacedText& text : texts) content += Shown(file, text);
  const size_t contents = file.Add(Stream("", content));
  const size_t page = file.Add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + Reference(contents) +
                               " /Resources << " + CJapaneseFile::kFonts + " >> >>");
  return file.File({page});
}

std::string FormPdf(const std::vector<CFormField>& fields, EFieldAppearance appearance) {
  CJapaneseFile file;
  // At least one page, more if a field names a higher one; page numbers count from 1 and must be 1
  // or more, since `pages` is indexed by them less one.
  int pageCount = 1;
  for (const CFormField& field : fields) {
    for (int page : field.m_Pages) pageCount = std::max(pageCount, page);
  }
  std::vector<size_t> pages;
  // Reserved empty so that widgets can name their page before the page dictionaries, which list
  // those widgets, are written. The field object below is reserved for the same reason.
  for (int page = 0; page < pageCount; ++page) pages.push_back(file.Add(""));
  std::vector<std::string> widgetsOfPage(pages.size());
  std::string fieldList;
  for (size_t index = 0; index < fields.size(); ++index) {
    const CFormField& field = fields[index];
    const size_t fieldObject = file.Add("");
    fieldList += Reference(fieldObject) + " ";
    // Fields stack down the page 40 points apart: field 2's rectangle is [72 600.00 372 620.00] on
    // every page it stands on.
    const std::string top = Number(680 - 40.0 * static_cast<double>(index));
    std::string kids;
    for (int page : field.m_Pages) {
      std::string widget = "<< /Type /Annot /Subtype /Widget /Parent " + Reference(fieldObject) + " /P " +
                           Reference(pages[page - 1]) + " /Rect [72 " + top + " 372 " +
                           Number(700 - 40.0 * static_cast<double>(index)) + "] /F 4 ";
      if (appearance == EFieldAppearance::DrawnByTheWriter) {
        // The appearance draws one line, so line breaks become spaces; /V below keeps them.
        std::u16string line = field.m_Value;
        std::replace_if(
            line.begin(), line.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
        widget += "/AP << /N " +
                  Reference(file.Add(Stream("/Type /XObject /Subtype /Form /BBox [0 0 300 20] /Resources << " +
                                                std::string(CJapaneseFile::kFonts) + " >>",
                                            "/Tx BMC BT /H 10 Tf 2 5 Td " + file.Glyphs(line) + " Tj ET EMC"))) +
                  " >> ";
      }
      const size_t widgetObject = file.Add(widget + ">>");
      kids += Reference(widgetObject) + " ";
      widgetsOfPage[page - 1] += Reference(widgetObject) + " ";
    }
    // The name goes into a literal string unescaped, so it must not hold parentheses or
    // backslashes. A field on no page gets no /Kids but still stands in /Fields.
    file.Set(fieldObject, "<< /FT /Tx /T (" + field.m_Name + ") /V " + Utf16BeHexWithMark(field.m_Value) +
                              " /DA (/Helv 10 Tf 0 g) " + (kids.empty() ? "" : "/Kids [" + kids + "] ") + ">>");
  }
  for (size_t page = 0; page < pages.size(); ++page) {
    const size_t contents =
        file.Add(Stream("", "BT /E 12 Tf 72 740 Td (Application form page " + std::to_string(page + 1) + ") Tj ET"));
    file.Set(pages[page], "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + Reference(contents) +
                              " /Annots [" + widgetsOfPage[page] + "] /Resources << " + CJapaneseFile::kFonts +
                              " >> >>");
  }
  // /Helv in the form's resources is object 11. /NeedAppearances is written only when the widgets
  // carry no /AP of their own.
  return file.File(pages,
                   "/AcroForm << /Fields [" + fieldList + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 11 0 R >> >> " +
                       (appearance == EFieldAppearance::MadeByTheViewer ? "/NeedAppearances true " : "") + ">> ");
}

}  // namespace lv::test
