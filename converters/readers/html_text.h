// Web pages (HTML and XHTML) and the HTML parts of mails and web archives,
// parsed by gumbo as a browser would parse them: the readable text (scripts,
// styles and the head left out, entities decoded, block elements on lines of
// their own, table cells apart by tabs), the page's charset, and its
// searchable properties (title, meta name/content pairs).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lv::convert {

// `html` is UTF-8; so is the result.
std::string HtmlToText(std::string_view html);

// The charset the bytes of a page declare: a byte-order mark, an XML
// declaration, or a meta charset or http-equiv content type near the start;
// empty when none.
std::string DeclaredHtmlCharset(std::string_view html);

// The bytes of a page as UTF-8: in the declared charset, else in the one
// CharsetToUtf8 tells from the bytes.
std::string HtmlBytesToUtf8(std::string_view bytes);

// "Title" with the text of <title>, then each <meta name=... content=...>
// in document order, its name as a field name ("author" becomes "Author").
std::vector<std::pair<std::string, std::string>> HtmlProperties(std::string_view html);

// The tree HtmlToText and HtmlProperties read `html` from: the depth of its
// deepest element (<html> at 1), never beyond kMaxTreeDepth, and how many
// times the page was scanned and parsed to keep it so (1 but for pages whose
// tree came out deeper than the cap).
struct CParsedDepth {
  size_t m_Depth = 0;
  size_t m_Parses = 0;
};
CParsedDepth ParsedDepth(std::string_view html);

}  // namespace lv::convert
