/*
 * Decodes entity references, and reads XML as a pull reader. Next moves m_At through the source
 * one event at a time. It leaves either the element's name and raw attribute text, both views into
 * the source, or decoded character data; these stay readable through Name, Attribute and Text
 * until the following call. Attribute parses the saved attribute text only when asked. The source
 * must outlive the reader, since names and attributes point into it.
 */
#include "converters/helper/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "converters/helper/text_encoding.h"

namespace lv::convert {

namespace {

struct CNamedEntity {
  std::string_view m_Name;
  uint32_t m_CodePoint;
};

// Both tables are searched with the decoded flag, so the first match wins; the XML names are tried
// before the HTML ones, and the HTML table only when `html` is set.
constexpr CNamedEntity kXmlEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};

constexpr CNamedEntity kHtmlEntities[] = {
    {"nbsp", ' '},     {"copy", 0xA9},    {"reg", 0xAE},     {"yen", 0xA5},      {"times", 0xD7},   {"divide", 0xF7},
    {"middot", 0xB7},  {"laquo", 0xAB},   {"raquo", 0xBB},   {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},  {"bull", 0x2022},  {"trade", 0x2122},
    {"euro", 0x20AC},  {"deg", 0xB0},     {"plusmn", 0xB1},  {"sect", 0xA7},     {"para", 0xB6},    {"eacute", 0xE9},
};

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

}  // namespace

std::string DecodeEntities(std::string_view text, bool html) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t semicolon = text[at] == '&' ? text.find(';', at) : std::string_view::npos;
    // A reference needs a semicolon within 12 bytes of the '&'; otherwise the '&' is copied as a
    // plain character, as is any '&' without a later ';'.
    if (semicolon == std::string_view::npos || semicolon - at > 12) {
      out.push_back(text[at++]);
      continue;
    }
    const std::string_view name = text.substr(at + 1, semicolon - at - 1);
    bool decoded = false;
    // A numeric reference decodes only when every digit parses: "&#x41;" gives 0x41, while
    // "&#12a;" stays as written; values above 0x10FFFF become U+FFFD.
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      const unsigned long value = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (!digits.empty() && *end == 0) {
        AppendUtf8(&out, value > 0x10FFFF ? 0xFFFD : static_cast<uint32_t>(value));
        decoded = true;
      }
    } else {
      for (const CNamedEntity& entity : kXmlEntities) {
        if (!decoded && entity.m_Name == name) AppendUtf8(&out, entity.m_CodePoint), decoded = true;
      }
      for (const CNamedEntity& entity : kHtmlEntities) {
        if (html && !decoded && entity.m_Name == name) AppendUtf8(&out, entity.m_CodePoint), decoded = true;
      }
    }
    if (decoded) {
      at = semicolon + 1;
    } else {
      // Only the '&' is copied on failure, and scanning resumes right after it, so the unknown
      // name follows as ordinary text.
      out.push_back(text[at++]);
    }
  }
  return out;
}

void CXmlReader::SkipPast(std::string_view terminator) {
  const size_t found = m_Xml.find(terminator, m_At);
  m_At = found == std::string_view::npos ? m_Xml.size() : found + terminator.size();
}

CXmlReader::EEvent CXmlReader::Next() {
  // The end event of an empty element like "<br/>" comes on the call after its start, with Name
  // still holding "br".
  if (m_PendingEnd) {
    m_PendingEnd = false;
    return EEvent::EndElement;
  }
  for (;;) {
    if (m_At >= m_Xml.size()) return EEvent::End;
    if (m_Xml[m_At] != '<') {
      const size_t end = std::min(m_Xml.find('<', m_At), m_Xml.size());
      m_Text = DecodeEntities(m_Xml.substr(m_At, end - m_At));
      m_At = end;
      return EEvent::Text;
    }
    const std::string_view rest = m_Xml.substr(m_At);
    if (rest.starts_with("<!--")) {
      SkipPast("-->");
    } else if (rest.starts_with("<![CDATA[")) {
      // Nine is the length of "<![CDATA["; the section's text is returned undecoded. After
      // SkipPast, subtracting three drops the "]]>", and the max keeps that length from going
      // below zero.
      const size_t start = m_At + 9;
      SkipPast("]]>");
      m_Text = std::string(m_Xml.substr(start, std::max(m_At, start + 3) - start - 3));
      return EEvent::Text;
    } else if (rest.starts_with("<?")) {
      SkipPast("?>");
    } else if (rest.starts_with("<!")) {
      // A '[' before the first '>' marks a DOCTYPE with an internal subset, which ends at "]>"
      // rather than at the first '>'.
      const size_t bracket = rest.find('[');
      SkipPast(bracket != std::string_view::npos && bracket < rest.find('>') ? "]>" : ">");
    } else {
      const bool closing = rest.starts_with("</");
      size_t at = m_At + (closing ? 2 : 1);
      const size_t nameStart = at;
      while (at < m_Xml.size() && !IsNameEnd(m_Xml[at])) ++at;
      m_Name = m_Xml.substr(nameStart, at - nameStart);
      const size_t attributesStart = at;
      char quote = 0;
      // A '>' inside a quoted attribute value does not end the tag.
      while (at < m_Xml.size() && (quote || m_Xml[at] != '>')) {
        if (quote && m_Xml[at] == quote) {
          quote = 0;
        } else if (!quote && (m_Xml[at] == '"' || m_Xml[at] == '\'')) {
          quote = m_Xml[at];
        }
        ++at;
      }
      m_Attributes = m_Xml.substr(attributesStart, at - attributesStart);
      // The min leaves m_At at the end of the source when a tag has no closing '>'.
      m_At = std::min(at + 1, m_Xml.size());
      if (closing) return EEvent::EndElement;
      // A trailing '/' stays in the attribute text, so "<a x='1'/>" has attributes " x='1'/" and a
      // pending end event.
      m_PendingEnd = !m_Attributes.empty() && m_Attributes.back() == '/';
      return EEvent::StartElement;
    }
  }
}

// Splits the saved attribute text into name=value pairs. Because IsNameEnd counts '/' and '>' as
// blanks, a trailing '/' is skipped. Values may be quoted or bare; the first pair whose name
// matches is decoded with XML entities only.
std::optional<std::string> CXmlReader::Attribute(std::string_view name) const {
  const std::string_view text = m_Attributes;
  size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsNameEnd(text[at])) ++at;
  };
  for (;;) {
    skipBlanks();
    if (at >= text.size()) return std::nullopt;
    const size_t nameStart = at;
    while (at < text.size() && text[at] != '=' && !IsNameEnd(text[at])) ++at;
    const std::string_view found = text.substr(nameStart, at - nameStart);
    skipBlanks();
    // The name was consumed, so the loop still advances past a bare attribute such as "checked".
    if (at >= text.size() || text[at] != '=') continue;  // an attribute without a value
    ++at;
    skipBlanks();
    if (at >= text.size()) return std::nullopt;
    size_t valueStart = at;
    size_t valueEnd;
    if (text[at] == '"' || text[at] == '\'') {
      valueStart = at + 1;
      // An unclosed quote makes the value run to the end of the text; `at` then lies past the end
      // and the next pass stops.
      valueEnd = std::min(text.find(text[at], valueStart), text.size());
      at = valueEnd + 1;
    } else {
      while (at < text.size() && !IsNameEnd(text[at])) ++at;
      valueEnd = at;
    }
    if (found == name) return DecodeEntities(text.substr(valueStart, valueEnd - valueStart));
  }
}

}  // namespace lv::convert
