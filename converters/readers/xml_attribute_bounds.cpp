#include "converters/readers/xml_attribute_bounds.h"

#include <utility>
#include <vector>

namespace lv::convert {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNamespaceDeclaration(std::string_view name) { return name == "xmlns" || name.starts_with("xmlns:"); }

// The position after the first `end` from `from` on; the end of `text` when
// there is none.
size_t After(std::string_view text, size_t from, std::string_view end) {
  const size_t at = text.find(end, from);
  return at == std::string_view::npos ? text.size() : at + end.size();
}

struct CStartTag {
  size_t m_End;  // after its '>'
  size_t m_Attributes = 0;
  size_t m_Namespaces = 0;
  bool m_Empty = false;  // <name/> closes itself
};

// The start tag whose name begins at `at`, just after its '<'. Each
// attribute has one '=' outside the quoted values; a '>' inside a value ends
// no tag.
CStartTag ReadStartTag(std::string_view text, size_t at) {
  CStartTag tag{text.size()};
  size_t wordStart = at;
  size_t wordEnd = at;  // the last name read is [wordStart, wordEnd)
  char quote = 0;
  for (size_t index = at; index < text.size(); ++index) {
    const char c = text[index];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.m_End = index + 1;
      tag.m_Empty = text[index - 1] == '/';
      return tag;
    } else if (c == '=') {
      ++tag.m_Attributes;
      if (IsNamespaceDeclaration(text.substr(wordStart, wordEnd - wordStart))) ++tag.m_Namespaces;
    } else if (!IsBlank(c)) {
      if (wordEnd != index) wordStart = index;
      wordEnd = index + 1;
    }
  }
  return tag;
}

}  // namespace

std::string AttributeBoundPassed(std::string_view text) {
  // The open elements that declare namespaces, innermost last: their depth
  // and how many they declare. Its length is bounded by the declarations in
  // scope, however deep the elements nest.
  std::vector<std::pair<size_t, size_t>> declaring;
  size_t depth = 0;
  size_t inScope = 0;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    const std::string_view rest = text.substr(++at);
    if (rest.starts_with("!--")) {
      at = After(text, at, "-->");
    } else if (rest.starts_with("![")) {
      at = After(text, at, "]]>");
    } else if (rest.starts_with('?')) {
      at = After(text, at, "?>");
    } else if (rest.starts_with('!')) {
      at = After(text, at, ">");  // the document type declaration, or one inside it
    } else if (rest.starts_with('/')) {
      // The parser closes the innermost open element at every end tag,
      // whatever name it gives.
      if (!declaring.empty() && declaring.back().first == depth) {
        inScope -= declaring.back().second;
        declaring.pop_back();
      }
      if (depth > 0) --depth;
      at = After(text, at, ">");
    } else {
      const CStartTag tag = ReadStartTag(text, at);
      if (tag.m_Attributes > kMaxAttributesOfAnElement) {
        return "an element with more than " + std::to_string(kMaxAttributesOfAnElement) + " attributes";
      }
      if (inScope + tag.m_Namespaces > kMaxNamespacesInScope) {
        return "more than " + std::to_string(kMaxNamespacesInScope) + " namespace declarations in scope";
      }
      if (!tag.m_Empty) {
        ++depth;
        if (tag.m_Namespaces > 0) {
          declaring.emplace_back(depth, tag.m_Namespaces);
          inScope += tag.m_Namespaces;
        }
      }
      at = tag.m_End;
    }
  }
  return {};
}

}  // namespace lv::convert
