#include "converters/readers/xml_part.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "converters/readers/xml_attribute_bounds.h"

namespace lv::convert {

namespace {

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

class CXmlStream;

// What one parse met, reached from the parser's callbacks through its
// _private pointer. The callbacks run inside libxml2, so they let no
// exception out: memory they cannot have counts as the parser's own.
struct CParseWatch {
  std::string m_BoundPassed;  // what the attribute scan found
  bool m_TextLost = false;
  std::string m_Loss;  // the first error that may have cost text, in words
  bool m_OutOfMemory = false;
  bool m_DeclaresItsOwn = false;   // the document type declares things
  CXmlStream* m_Stream = nullptr;  // where the part is read as a stream
};

CParseWatch& WatchOf(void* context) {
  return *static_cast<CParseWatch*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// Stops the parse at the first declaration of a document type's own, before
// anything it declares is used.
void Refuse(void* context) {
  WatchOf(context).m_DeclaresItsOwn = true;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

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

// Errors after which the parser goes on over the same text: it drops
// markup, a reference to an entity that nobody declared, or a character
// that XML does not allow (bytes that are no UTF-8 it reads as Latin-1).
// A part that ends with elements open, or whose root ends before the part
// does, lacks text only where text is left unread, which StoppedEarly sees.
// Validity errors (an xml:id given twice) change nothing the parser reads.
// After any other error the parser may have read text as markup.
bool CostsNoText(const xmlError& error) {
  if (error.level == XML_ERR_WARNING || error.domain == XML_FROM_NAMESPACE || error.domain == XML_FROM_VALID) {
    return true;
  }
  switch (error.code) {
    case XML_ERR_INVALID_CHAR:
    case XML_ERR_UNDECLARED_ENTITY:
    case XML_WAR_UNDECLARED_ENTITY:
    case XML_ERR_ATTRIBUTE_REDEFINED:
    case XML_ERR_TAG_NAME_MISMATCH:
    case XML_ERR_TAG_NOT_FINISHED:
    case XML_ERR_DOCUMENT_END:
      return true;
    default:
      return false;
  }
}

std::string InWords(const xmlError& error) {
  std::string message = error.message ? error.message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return "XML broken at line " + std::to_string(error.line) + ": " + message;
}

void RecordError(void* context, xmlErrorPtr error) {
  const auto* parser = static_cast<xmlParserCtxtPtr>(context);
  CParseWatch& watch = WatchOf(context);
  // Once the parser has stopped, what it says concerns no text of the part.
  if (!error || parser->disableSAX || watch.m_TextLost || CostsNoText(*error)) return;
  watch.m_TextLost = true;
  const bool tooDeep = error->code == XML_ERR_INTERNAL_ERROR && parser->nameNr > static_cast<int>(xmlParserMaxDepth);
  try {
    // libxml2 refuses an element opened inside more than xmlParserMaxDepth
    // others: a part may nest one level more than that.
    watch.m_Loss =
        tooDeep ? "elements nested deeper than " + std::to_string(xmlParserMaxDepth + 1) + " levels" : InWords(*error);
  } catch (const std::bad_alloc&) {
    watch.m_OutOfMemory = true;
  }
}

// The parser decodes a part in another encoding than UTF-8 as it reads on;
// this decodes the rest of it at once, as the parser would, into the
// parser's own buffer.
void DecodeTheRest(xmlParserInput* input) {
  constexpr int kDecodeStep = 1 << 20;
  xmlParserInputBuffer* buffer = input->buf;
  while (buffer && buffer->encoder && buffer->raw && xmlBufUse(buffer->raw) > 0) {
    const size_t offset = input->cur - input->base;
    const int decoded = xmlParserInputBufferGrow(buffer, kDecodeStep);
    input->base = xmlBufContent(buffer->buffer);
    input->cur = input->base + offset;
    input->end = xmlBufEnd(buffer->buffer);
    if (decoded <= 0) break;
  }
}

// At the start of the document, after the XML declaration and before any
// element: the attribute bounds are checked on the whole text, in the
// encoding the parser reads it in, before the parser pays for an element
// past them.
void StartDocument(void* context) {
  xmlSAX2StartDocument(context);
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlParserInput* input = parser->input;
  if (!input || !input->cur || !input->end) return;
  DecodeTheRest(input);
  const std::string_view text(reinterpret_cast<const char*>(input->cur), input->end - input->cur);
  CParseWatch& watch = WatchOf(context);
  try {
    watch.m_BoundPassed = AttributeBoundPassed(text);
  } catch (const std::bad_alloc&) {
    watch.m_OutOfMemory = true;
  }
  if (!watch.m_BoundPassed.empty() || watch.m_OutOfMemory) xmlStopParser(parser);
}

// Blanks and control characters: some writers pad a part with them (a line
// break before the XML declaration, a Ctrl-Z or NUL bytes after the root),
// and they hold no text.
bool IsNoText(unsigned char c) { return c <= ' ' || c == 0x7F; }

// Whether [at, end) holds character data: markup, blanks and control
// characters hold none.
bool HoldsText(const xmlChar* at, const xmlChar* end) {
  for (; at < end; ++at) {
    if (*at == '<') {
      at = std::find(at, end, '>');
      if (at == end) break;
    } else if (!IsNoText(*at)) {
      return true;
    }
  }
  return false;
}

// `xml` from its first markup on, where only a byte-order mark, blanks and
// control characters stand before it. libxml2 takes an XML declaration after
// a line break for a misplaced processing instruction, which it reports as
// an error and whose encoding it ignores, and finds no root after a control
// character. A part in UTF-16 is cut only where a declaration follows, from
// which libxml2 tells its byte order again, and never inside a character:
// without a byte-order mark, the first character of a big-endian part is
// 00 3C, which the cut keeps whole.
std::string_view FromFirstMarkup(std::string_view xml) {
  if (xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF")) {
    // The byte of each unit that holds an ASCII character.
    const size_t low = xml[0] == '\xFF' ? 0 : 1;
    size_t at = 2;
    while (at + 1 < xml.size() && IsNoText(static_cast<unsigned char>(xml[at + low])) && xml[at + 1 - low] == 0) {
      at += 2;
    }
    const std::string_view rest = xml.substr(at);
    const std::string_view declaration = low == 0 ? std::string_view("<\0?\0", 4) : std::string_view("\0<\0?", 4);
    return at > 2 && rest.starts_with(declaration) ? rest : xml;
  }
  const size_t start = xml.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  size_t at = start;
  while (at < xml.size() && IsNoText(static_cast<unsigned char>(xml[at]))) ++at;
  if (at == start || at == xml.size() || xml[at] != '<') return xml;
  const bool bigEndianUnit =
      start == 0 && at % 2 == 1 && xml[at - 1] == '\0' && at + 1 < xml.size() && xml[at + 1] == '\0';
  return xml.substr(bigEndianUnit ? at - 1 : at);
}

// Whether `xml`, from its first markup on, is in UTF-16: it starts with a
// byte-order mark or, without one, with "<?" in either byte order.
bool IsUtf16(std::string_view xml) {
  return xml.starts_with("\xFF\xFE") || xml.starts_with("\xFE\xFF") || xml.starts_with(std::string_view("<\0?\0", 4)) ||
         xml.starts_with(std::string_view("\0<\0?", 4));
}

// `xml` without the one Ctrl-Z byte that some writers put after a part in
// any encoding: after a part in UTF-16 it is half a character, which the
// parser leaves undecoded as if the part were cut short.
std::string_view WithoutTrailingCtrlZ(std::string_view xml) {
  if (xml.size() % 2 == 1 && xml.back() == '\x1A' && IsUtf16(xml)) xml.remove_suffix(1);
  return xml;
}

// Whether the parser left text of the part unread: it stopped (at elements
// nested too deep, or memory run out), could not decode all of it, or ended
// the document early (at a NUL byte, or where an end tag too many closed the
// root) with text after that point.
bool StoppedEarly(const xmlParserCtxt& parser) {
  if (parser.disableSAX) return true;
  const xmlParserInput* input = parser.input;
  if (!input) return false;
  if (input->buf && input->buf->raw && xmlBufUse(input->buf->raw) > 0) return true;
  return input->cur && HoldsText(input->cur, input->end);
}

// The tree of a part read as a stream: the elements open where the parser
// is, and all that the one kept whole holds; every other element is freed
// once closed. Content outside the kept element (text, comments, processing
// instructions, references) never becomes a node, so an element outside it
// holds elements alone: freeing one never leaves a text node last in an
// open element, which libxml2 would take for the text node it is filling
// and extend at the length of another.
class CXmlStream {
 public:
  explicit CXmlStream(CXmlStreamReader* reader) : m_Reader(reader) {}
  void Install(xmlSAXHandler* handler) const;
  bool KeepsContent() const { return m_Kept != nullptr; }
  // libxml2 made `parser->node`, below `parent`, or has closed `element`.
  void Opened(xmlParserCtxt* parser, xmlNode* parent);
  void Closed(xmlParserCtxt* parser, xmlNode* element);
  // After the parse: the first exception of the reader, thrown again.
  void RethrowFromTheReader() const {
    if (m_Thrown) std::rethrow_exception(m_Thrown);
  }
  // After a parse that read the part whole: the elements still open.
  void CloseTheOpen();

 private:
  // No exception may cross libxml2's frames: the first stops the parse.
  template <typename CCall>
  void Call(xmlParserCtxt* parser, CCall call) {
    try {
      call();
    } catch (...) {
      m_Thrown = std::current_exception();
      xmlStopParser(parser);
    }
  }

  CXmlStreamReader* m_Reader;
  std::vector<xmlNode*> m_Open;  // outermost first, down to the kept one
  xmlNode* m_Kept = nullptr;
  std::exception_ptr m_Thrown;
};

CXmlStream& StreamOf(void* context) { return *WatchOf(context).m_Stream; }

void StreamStartElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                        int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                        const xmlChar** attributes) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlNode* const parent = parser->node;
  xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                        attributes);
  StreamOf(context).Opened(parser, parent);
}

void StreamEndElement(void* context, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  xmlNode* const element = parser->node;
  xmlSAX2EndElementNs(context, localName, prefix, uri);
  StreamOf(context).Closed(parser, element);
}

void StreamCharacters(void* context, const xmlChar* text, int length) {
  if (StreamOf(context).KeepsContent()) xmlSAX2Characters(context, text, length);
}

void StreamCData(void* context, const xmlChar* text, int length) {
  if (StreamOf(context).KeepsContent()) xmlSAX2CDataBlock(context, text, length);
}

void StreamComment(void* context, const xmlChar* text) {
  if (StreamOf(context).KeepsContent()) xmlSAX2Comment(context, text);
}

void StreamInstruction(void* context, const xmlChar* target, const xmlChar* data) {
  if (StreamOf(context).KeepsContent()) xmlSAX2ProcessingInstruction(context, target, data);
}

void StreamReference(void* context, const xmlChar* name) {
  if (StreamOf(context).KeepsContent()) xmlSAX2Reference(context, name);
}

void CXmlStream::Install(xmlSAXHandler* handler) const {
  handler->startElementNs = StreamStartElement;
  handler->endElementNs = StreamEndElement;
  // One function for both, as for a tree: libxml2 then takes no blanks for
  // ignorable.
  handler->characters = StreamCharacters;
  handler->ignorableWhitespace = StreamCharacters;
  handler->cdataBlock = StreamCData;
  handler->comment = StreamComment;
  handler->processingInstruction = StreamInstruction;
  handler->reference = StreamReference;
}

void CXmlStream::Opened(xmlParserCtxt* parser, xmlNode* parent) {
  if (m_Kept) return;
  xmlNode* const element = parser->node;
  // libxml2 makes an element unless its memory runs out.
  if (!element || element == parent) {
    WatchOf(parser).m_OutOfMemory = true;
    xmlStopParser(parser);
    return;
  }
  Call(parser, [&] {
    m_Open.push_back(element);
    if (m_Reader->Opened(element)) m_Kept = element;
  });
}

void CXmlStream::Closed(xmlParserCtxt* parser, xmlNode* element) {
  if (m_Kept && element != m_Kept) return;
  // libxml2 closes the elements it opened, innermost first. One it did not
  // open here it may still hold: it is not freed, and the part, cut short,
  // is refused.
  if (m_Open.empty() || m_Open.back() != element) {
    xmlStopParser(parser);
    return;
  }
  m_Open.pop_back();
  m_Kept = nullptr;
  Call(parser, [&] { m_Reader->Closed(element); });
  if (element->parent && element->parent->type == XML_ELEMENT_NODE) {
    xmlUnlinkNode(element);
    xmlFreeNode(element);
  }
}

void CXmlStream::CloseTheOpen() {
  for (auto open = m_Open.rbegin(); open != m_Open.rend(); ++open) m_Reader->Closed(*open);
  m_Open.clear();
  m_Kept = nullptr;
}

// `xml` parsed into a tree, or with `stream` read as a stream into it, by
// the rules that CXmlPart::Problem gives; nothing, and why in `problem`, when
// the part is refused.
CXmlDocument ParseWatched(std::string_view xml, CXmlStream* stream, std::string* problem) {
  problem->clear();
  if (xml.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  CountParserAllocations();
  xmlSetGenericErrorFunc(nullptr, Silent);
  const uint64_t failedBefore = g_FailedAllocations.load(std::memory_order_relaxed);
  const std::unique_ptr<xmlParserCtxt, CFreeParser> parser(xmlNewParserCtxt());
  if (!parser) return nullptr;
  CParseWatch watch;
  watch.m_Stream = stream;
  parser->_private = &watch;
  parser->sax->startDocument = StartDocument;
  parser->sax->serror = RecordError;
  parser->sax->entityDecl = RefuseEntity;
  parser->sax->unparsedEntityDecl = RefuseUnparsedEntity;
  parser->sax->attributeDecl = RefuseAttribute;
  parser->sax->elementDecl = RefuseElement;
  if (stream) stream->Install(parser->sax);
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_RECOVER;
  const std::string_view markup = WithoutTrailingCtrlZ(FromFirstMarkup(xml));
  CXmlDocument document(
      xmlCtxtReadMemory(parser.get(), markup.data(), static_cast<int>(markup.size()), nullptr, nullptr, kOptions));
  if (stream) stream->RethrowFromTheReader();
  const bool rooted = document && xmlDocGetRootElement(document.get());
  if (!watch.m_BoundPassed.empty()) {
    *problem = watch.m_BoundPassed;
  } else if (watch.m_OutOfMemory || g_FailedAllocations.load(std::memory_order_relaxed) != failedBefore) {
    *problem = "out of memory while it was parsed";
  } else if (watch.m_DeclaresItsOwn) {
    *problem = "declares a document type with declarations of its own";
  } else if (rooted && watch.m_TextLost) {
    *problem = watch.m_Loss;
  } else if (rooted && StoppedEarly(*parser)) {
    // The last error says where the parser left off.
    *problem = parser->lastError.code != XML_ERR_OK ? InWords(parser->lastError) : "XML cut short";
  }
  if (!problem->empty()) document.reset();
  return document;
}

}  // namespace

bool CXmlPart::Parse(std::string_view xml) {
  m_Document.reset();  // before the next tree is built
  m_Document = ParseWatched(xml, nullptr, &m_Problem);
  return Root() != nullptr;
}

namespace {

// Fails `container` for its part `name`, which gave no root: refused by the
// parse for `parseProblem`, or, where the part is `required`, not read (for
// `readProblem`, when there are no `xml` bytes) or no XML.
void FailForPart(CZipContainer& container, const std::string& name, const std::optional<std::string>& xml,
                 const std::string& readProblem, const std::string& parseProblem, bool required) {
  if (!parseProblem.empty()) {
    container.SetFailure(name + ": " + parseProblem);
  } else if (required) {
    container.SetFailure(name + ": " + (xml ? "no XML" : readProblem));
  }
}

}  // namespace

bool StreamXmlPart(CZipContainer& container, const std::string& name, CXmlStreamReader* reader, bool required) {
  std::string readProblem;
  const std::optional<std::string> xml = container.Read(name, &readProblem);
  CXmlStream stream(reader);
  std::string problem;
  const CXmlDocument document = xml ? ParseWatched(*xml, &stream, &problem) : nullptr;
  if (!document || !xmlDocGetRootElement(document.get())) {
    FailForPart(container, name, xml, readProblem, problem, required);
    return false;
  }
  stream.CloseTheOpen();
  return true;
}

std::optional<CXmlPart> ReadXmlPart(CZipContainer& container, const std::string& name, bool required) {
  std::string problem;
  const std::optional<std::string> xml = container.Read(name, &problem);
  CXmlPart part;
  if (xml && part.Parse(*xml)) return part;
  FailForPart(container, name, xml, problem, part.Problem(), required);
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
