// A small pull reader of XML for the text parts of office documents: start
// and end tags with their attributes, and character data with entities
// decoded. It checks nothing beyond what reading needs (no namespaces, no
// validation); comments, processing instructions and DOCTYPE are skipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lv::convert {

// Decodes character references and the predefined entities of XML; with
// `html`, also the common named entities of HTML (a no-break space becomes a
// plain space). Unknown entities stay as written.
std::string DecodeEntities(std::string_view text, bool html = false);

class CXmlReader {
 public:
  enum class EEvent { StartElement, EndElement, Text, End };

  explicit CXmlReader(std::string_view xml) : m_Xml(xml) {}

  EEvent Next();
  // The qualified name of the element of the last start or end event.
  std::string_view Name() const { return m_Name; }
  // An attribute of the last start element, decoded.
  std::optional<std::string> Attribute(std::string_view name) const;
  // The character data of the last text event, decoded.
  const std::string& Text() const { return m_Text; }

 private:
  void SkipPast(std::string_view terminator);

  std::string_view m_Xml;
  size_t m_At = 0;
  std::string_view m_Name;
  std::string_view m_Attributes;
  std::string m_Text;
  bool m_PendingEnd = false;  // an empty element's end event comes next
};

}  // namespace lv::convert
