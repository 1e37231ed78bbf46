// The text of RTF documents, read by a parser of our own. The body comes
// first, then the text of text boxes, headers, footers, footnotes, endnotes
// and comments, each kind in the order it stands in the document. Bytes of
// text, escaped (\'hh) or not, are read in the code page of the character
// set of their font (\fcharsetN), else of the document (\ansicpgN), a
// double-byte character from its lead and trail byte; a \uN character
// stands for itself, and the \ucN fallback bytes behind it are skipped.
// Destinations that hold no text are left out: the font, colour and style
// tables, the document information (Fieldpluck reads its fields), pictures,
// the data of embedded objects, field instructions (their results are
// read), \bin data, the authors and dates of comments, the list numbers
// that readers compute, and every destination marked \* that the parser
// does not know. Paragraph, line, row, section and page ends end lines;
// tabs and cell ends become tabs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lv::convert {

// Groups nest no deeper: far beyond what any writer nests, and far below
// what would exhaust the parser's memory.
inline constexpr size_t kMaxRtfGroupDepth = 4096;

// UTF-8 text; nothing when `document` is no RTF document or its groups nest
// deeper than kMaxRtfGroupDepth, with `*failure` saying why. A document cut
// short gives its text up to the cut. Reading stops once the text is longer
// than XDoc2txt writes.
std::optional<std::string> RichTextText(std::string_view document, std::string* failure);

}  // namespace lv::convert
