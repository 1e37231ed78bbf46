#include "converters/readers/xml_part.h"

#include <libxml/parser.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace lv::convert {

namespace {

// Stops the parse at the first declaration of a document type's own, before
// anything it declares is used.
void Refuse(void* context) { xmlStopParser(static_cast<xmlParserCtxtPtr>(context)); }

void RefuseEntity(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) { Refuse(context); }

void RefuseUnparsedEntity(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(context);
}

void RefuseAttribute(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                     xmlEnumerationPtr values) {
  xmlFreeEnumeration(values);  // handed over to the handler
  Refuse(context);
}

void RefuseElement(void* context, const xmlChar*, int, xmlElementContentPtr) { Refuse(context); }

// Allocations of the parser that failed. libxml2 ends a part where its
// memory ran out, and in recovery a later error takes the place of the
// first, so its error number need not tell; its allocations do.
std::atomic<uint64_t> g_FailedAllocations{0};

void* CountedFailure(void* block) {
  if (!block) g_FailedAllocations.fetch_add(1, std::memory_order_relaxed);
  return block;
}
void* XmlMalloc(size_t size) { return CountedFailure(std::malloc(size)); }
void* XmlRealloc(void* block, size_t size) { return CountedFailure(std::realloc(block, size)); }
char* XmlStrdup(const char* text) { return static_cast<char*>(CountedFailure(strdup(text))); }

// The counting functions stand in for the C library's own, whose free they
// share, so memory from before the switch is freed alike.
void CountParserAllocations() {
  static const bool installed = xmlMemSetup(std::free, XmlMalloc, XmlRealloc, XmlStrdup) == 0;
  (void)installed;
}

// libxml2 writes what went wrong, an allocation that failed among it, on
// standard error through its generic handler, which the parse options do not
// reach; the readers say in one line why a document failed.
void Silent(void*, const char*, ...) {}

struct CFreeParser {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

}  // namespace

bool CXmlPart::Parse(std::string_view xml) {
  m_Document.reset();
  m_Refused = false;
  m_OutOfMemory = false;
  if (xml.size() > static_cast<size_t>(INT_MAX)) return false;
  CountParserAllocations();
  xmlSetGenericErrorFunc(nullptr, Silent);
  const uint64_t failedBefore = g_FailedAllocations.load(std::memory_order_relaxed);
  const std::unique_ptr<xmlParserCtxt, CFreeParser> parser(xmlNewParserCtxt());
  if (!parser) return false;
  parser->sax->entityDecl = RefuseEntity;
  parser->sax->unparsedEntityDecl = RefuseUnparsedEntity;
  parser->sax->attributeDecl = RefuseAttribute;
  parser->sax->elementDecl = RefuseElement;
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER;
  m_Document.reset(
      xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kOptions));
  m_Refused = parser->errNo == XML_ERR_USER_STOP;
  m_OutOfMemory = g_FailedAllocations.load(std::memory_order_relaxed) != failedBefore;
  if (m_Refused || m_OutOfMemory) m_Document.reset();
  return Root() != nullptr;
}

std::optional<CXmlPart> ReadXmlPart(CZipContainer& container, const std::string& name, bool required) {
  std::string problem;
  const std::optional<std::string> xml = container.Read(name, &problem);
  CXmlPart part;
  if (xml && part.Parse(*xml)) return part;
  if (part.Refused()) {
    container.SetFailure(name + ": declares a document type with declarations of its own");
  } else if (part.OutOfMemory()) {
    container.SetFailure(name + ": out of memory while it was parsed");
  } else if (required) {
    container.SetFailure(name + ": " + (xml ? "no XML" : problem));
  }
  return std::nullopt;
}

std::string_view ElementName(const xmlNode* node) {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return {};
  return reinterpret_cast<const char*>(node->name);
}

std::optional<std::string> AttributeOf(const xmlNode* node, std::string_view name, const char* namespaceUri) {
  if (!node || node->type != XML_ELEMENT_NODE) return std::nullopt;
  for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
    if (!attribute->name || reinterpret_cast<const char*>(attribute->name) != name) continue;
    if (namespaceUri && (!attribute->ns || !attribute->ns->href ||
                         std::string_view(reinterpret_cast<const char*>(attribute->ns->href)) != namespaceUri)) {
      continue;
    }
    xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
  }
  return std::nullopt;
}

namespace {

void AppendTextOf(const xmlNode* node, std::string* text) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content) {
      text->append(reinterpret_cast<const char*>(child->content));
    } else if (child->type == XML_ELEMENT_NODE) {
      AppendTextOf(child, text);
    }
  }
}

}  // namespace

std::string TextOf(const xmlNode* node) {
  std::string text;
  if (node) AppendTextOf(node, &text);
  return text;
}

xmlNode* FindElement(xmlNode* node, std::string_view name) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
    if (ElementName(child) == name) return child;
    if (xmlNode* found = FindElement(child, name)) return found;
  }
  return nullptr;
}

}  // namespace lv::convert
