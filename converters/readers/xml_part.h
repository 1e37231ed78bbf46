// An XML part of an office document (a member of its zip container) parsed
// by libxml2 into a tree, or read as a stream when it may hold more elements
// than a tree of them would fit in memory, with the few questions the office
// readers and the metadata reader ask of its nodes. Elements are matched by
// their local name: the parts use fixed namespaces, and real files vary their
// prefixes. The parser loads nothing from outside the part (no network, no
// external entities) and substitutes no entities of a DTD. A part is read
// whole or not at all: one nested deeper than libxml2 reads (257 levels)
// fails, so the walks below recurse at most that deep.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "converters/readers/zip_container.h"

namespace lv::convert {

struct CFreeXmlDocument {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using CXmlDocument = std::unique_ptr<xmlDoc, CFreeXmlDocument>;

class CXmlPart {
 public:
  // False when `xml` is not well-formed enough to give a root element, or
  // when it is refused (see Problem).
  bool Parse(std::string_view xml);
  xmlNode* Root() const { return m_Document ? xmlDocGetRootElement(m_Document.get()) : nullptr; }

  // Why the last Parse refused a part that is XML, in words; empty when it
  // read the part whole or found no XML at all. libxml2 recovers from broken
  // markup, but what it gives back may lack text: after some errors it reads
  // text as markup, and where it stops (elements nested too deep, memory run
  // out, a part cut off by a character XML cannot hold) it gives what it had
  // read as if the part ended there. A part is refused when
  // - it declares a document type with declarations of its own (entities,
  //   attribute defaults, elements): office parts never need them, and an
  //   entity used over and over costs the parser its whole length at every
  //   use. A bare declaration that names an outside DTD, as OpenOffice.org 1
  //   parts carry, is read (the DTD is not);
  // - it passes a bound on attributes (xml_attribute_bounds.h);
  // - the parser ran out of memory;
  // - or an error may have cost text. The errors that cost none are let
  //   through, so that slightly broken parts still convert: characters XML
  //   does not allow, references to entities nobody declared, an attribute
  //   given twice, an end tag of another name, a part that ends with
  //   elements open, and blanks or control characters before the first
  //   markup (the XML declaration) or after the root.
  const std::string& Problem() const { return m_Problem; }

 private:
  CXmlDocument m_Document;
  std::string m_Problem;
};

// The XML part `name` of `container`, parsed; nothing when it is missing,
// cannot be read or is no XML. A refused part fails the whole document (the
// container's Failure says why), and so does whatever keeps a `required`
// part (one the document cannot do without) from being read.
std::optional<CXmlPart> ReadXmlPart(CZipContainer& container, const std::string& name, bool required = false);

// What a part read as a stream (StreamXmlPart) is handed to: its elements in
// document order, as they open and as they close. Each element is freed once
// it has closed, so a part of any number of elements costs what the reader
// keeps of it.
class CXmlStreamReader {
 public:
  virtual ~CXmlStreamReader() = default;
  // `element` opened: its name and attributes are read, its content is not;
  // its parent is the open element that holds it (the document for the
  // root). True keeps it whole: it comes to Closed with all it holds, as a
  // tree of the part would hold it, and nothing inside it comes here. Other
  // elements come without their text.
  virtual bool Opened(xmlNode* element) = 0;
  // `element` closed; or, once the whole part is read, the part ended with
  // it open (the open elements come innermost first). The reader keeps no
  // pointer into it: it may be freed after this with all it holds.
  virtual void Closed(xmlNode* element) = 0;
};

// The XML part `name` of `container` read as a stream into `reader`, parsed
// and refused as ReadXmlPart parses and refuses a part, a `required` one
// failing the document as there; false when it is missing, refused or no
// XML. The reader may already have been handed the
// elements before the point where a part is refused: the document fails then
// (the container's Failure says why), and the caller drops what it made of
// them. What the reader throws stops the parse and comes out of here.
bool StreamXmlPart(CZipContainer& container, const std::string& name, CXmlStreamReader* reader, bool required = false);

// The local name of an element ("t" for <w:t>); empty for other nodes.
std::string_view ElementName(const xmlNode* node);

// The value of the attribute with local name `name`, whatever its prefix;
// with `namespaceUri`, only the one in that namespace.
std::optional<std::string> AttributeOf(const xmlNode* node, std::string_view name, const char* namespaceUri = nullptr);

// All character data below `node`, in document order, gathered into one
// string however deep it lies.
std::string TextOf(const xmlNode* node);

// The first element below `node` (depth first) with local name `name`.
xmlNode* FindElement(xmlNode* node, std::string_view name);

}  // namespace lv::convert
