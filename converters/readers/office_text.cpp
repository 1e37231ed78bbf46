#include "converters/readers/office_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "converters/readers/output_limits.h"
#include "converters/readers/text_out.h"
#include "converters/readers/xml_part.h"

namespace lv::convert {

namespace {

struct CRelationship {
  std::string m_Id;
  std::string m_Type;    // a URI
  std::string m_Target;  // the part it names
};

// The relationships of `part`, from its relationships part; none when that
// is missing.
std::vector<CRelationship> RelationshipsOf(CZipContainer& container, const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  std::vector<CRelationship> relationships;
  const std::optional<CXmlPart> xml = ReadXmlPart(container, folder + "_rels/" + name + ".rels");
  if (!xml) return relationships;
  for (xmlNode* node = xml->Root()->children; node; node = node->next) {
    if (ElementName(node) != "Relationship") continue;
    const auto id = AttributeOf(node, "Id");
    const auto target = AttributeOf(node, "Target");
    if (id && target) {
      relationships.push_back({*id, AttributeOf(node, "Type").value_or(""), ResolvePartTarget(part, *target)});
    }
  }
  return relationships;
}

// Relationship id to target part, from the relationships part of `part`.
std::map<std::string, std::string> Relationships(CZipContainer& container, const std::string& part) {
  std::map<std::string, std::string> targets;
  for (CRelationship& relationship : RelationshipsOf(container, part)) {
    targets[relationship.m_Id] = std::move(relationship.m_Target);
  }
  return targets;
}

// Whether `a` comes before `b` when runs of digits compare by their value:
// header2.xml before header10.xml. Names equal so (a run with leading
// zeros) keep the order of their bytes.
bool NaturallyBefore(std::string_view a, std::string_view b) {
  const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const auto number = [&](std::string_view text, size_t* at) {
    const size_t start = *at;
    while (*at < text.size() && isDigit(text[*at])) ++*at;
    std::string_view digits = text.substr(start, *at - start);
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    return digits;
  };
  size_t atA = 0, atB = 0;
  while (atA < a.size() && atB < b.size()) {
    if (isDigit(a[atA]) && isDigit(b[atB])) {
      const std::string_view numberA = number(a, &atA), numberB = number(b, &atB);
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
    } else {
      if (a[atA] != b[atB]) return static_cast<unsigned char>(a[atA]) < static_cast<unsigned char>(b[atB]);
      ++atA;
      ++atB;
    }
  }
  if (a.size() - atA != b.size() - atB) return a.size() - atA < b.size() - atB;
  return a < b;
}

// The parts that `relationships` of `type` (the last segment of its URI)
// name, each once, in natural order: the order of the numbers that writers
// give such parts.
std::vector<std::string> PartsOfType(const std::vector<CRelationship>& relationships, std::string_view type) {
  std::vector<std::string> parts;
  for (const CRelationship& relationship : relationships) {
    const std::string_view uri = relationship.m_Type;
    if (uri.ends_with(type) && uri.size() > type.size() && uri[uri.size() - type.size() - 1] == '/') {
      parts.push_back(relationship.m_Target);
    }
  }
  std::sort(parts.begin(), parts.end(), NaturallyBefore);
  parts.erase(std::unique(parts.begin(), parts.end()), parts.end());
  return parts;
}

// A part that holds text beside the body: nothing when the document has no
// such part, and read as the body is when it has one, so that a broken or
// refused one fails the document.
std::optional<CXmlPart> ReadPresentPart(CZipContainer& container, const std::string& name) {
  if (!container.Has(name)) return std::nullopt;
  return ReadXmlPart(container, name, true);
}

// Parts named `prefix` + number + `suffix`, by number: the order to fall
// back on when the document's own list cannot be read.
std::vector<std::string> NumberedParts(const CZipContainer& container, const std::string& prefix,
                                       const std::string& suffix) {
  std::vector<std::pair<unsigned long, std::string>> numbered;
  for (const std::string& name : container.MemberNames()) {
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    numbered.emplace_back(std::strtoul(digits.c_str(), nullptr, 10), name);
  }
  // An archive may hold a name twice; its part is read once.
  std::sort(numbered.begin(), numbered.end());
  numbered.erase(std::unique(numbered.begin(), numbered.end()), numbered.end());
  std::vector<std::string> parts;
  for (auto& item : numbered) parts.push_back(std::move(item.second));
  return parts;
}

// The r:id of a list entry; its plain id attribute (a number) is another.
std::optional<std::string> RelationshipId(const xmlNode* node) {
  for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
    if (attribute->ns && attribute->name && std::string_view(reinterpret_cast<const char*>(attribute->name)) == "id") {
      return AttributeOf(node, "id", reinterpret_cast<const char*>(attribute->ns->href));
    }
  }
  return std::nullopt;
}

// Parts listed by `listElement` entries (each with an r:id) in `list`, the
// parsed `mainPart`, with the name attribute of each entry when it has one.
// A part listed again is left out: its text is there already, and a list
// that names one part over and over would have it read each time.
std::vector<std::pair<std::string, std::string>> ListedParts(CZipContainer& container, const std::string& mainPart,
                                                             const CXmlPart& list, std::string_view listElement) {
  std::vector<std::pair<std::string, std::string>> parts;
  std::set<std::string> listed;
  const std::map<std::string, std::string> targets = Relationships(container, mainPart);
  std::vector<xmlNode*> pending = {list.Root()};
  while (!pending.empty()) {
    xmlNode* node = pending.back();
    pending.pop_back();
    if (ElementName(node) == listElement) {
      const auto id = RelationshipId(node);
      const auto target = id ? targets.find(*id) : targets.end();
      if (target != targets.end() && listed.insert(target->second).second) {
        parts.emplace_back(target->second, AttributeOf(node, "name").value_or(""));
      }
      continue;
    }
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child; child = child->next) children.push_back(child);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return parts;
}

// The text of Office Open XML markup (word processing and drawing): runs,
// tabs and breaks, paragraphs on lines of their own, table cells apart.
// Deleted text, field codes and the fallback copies of alternate content
// (which repeat what the chosen content holds) are left out.
void AppendMarkup(const xmlNode* node, int cellDepth, CTextOut* out) {
  for (const xmlNode* child = node->children; child && !out->Full(); child = child->next) {
    if (child->type == XML_TEXT_NODE) continue;
    const std::string_view name = ElementName(child);
    if (name.empty() || name == "delText" || name == "instrText" || name == "Fallback" || name == "rPh") continue;
    if (name == "t") {
      out->Append(TextOf(child));
    } else if (name == "tab") {
      out->Append("\t");
    } else if (name == "br" || name == "cr") {
      out->Append("\n");
    } else {
      const bool cell = name == "tc";
      AppendMarkup(child, cellDepth + (cell ? 1 : 0), out);
      if (name == "p") cellDepth > 0 ? out->Space() : out->EndLine();
      if (cell) out->EndCell();
      if (name == "tr") out->EndLine();
    }
  }
}

// Whether `element` is a child of the root.
bool InRoot(const xmlNode* element) {
  const xmlNode* parent = element->parent;
  return parent && parent->type == XML_ELEMENT_NODE && parent->parent && parent->parent->type != XML_ELEMENT_NODE;
}

// The shared strings of a workbook, read as a stream, one <si> of the root
// at a time: a workbook may hold millions.
class CSharedStringsReader final : public CXmlStreamReader {
 public:
  explicit CSharedStringsReader(std::vector<std::string>* strings) : m_Strings(strings) {}
  bool Opened(xmlNode* element) override { return InRoot(element) && ElementName(element) == "si"; }
  // The text of each <si>, without the phonetic guides (<rPh>).
  void Closed(xmlNode* element) override {
    if (!InRoot(element) || ElementName(element) != "si") return;
    CTextOut text;
    AppendMarkup(element, 1, &text);
    m_Strings->push_back(text.TakeValue());
  }

 private:
  std::vector<std::string>* m_Strings;
};

std::vector<std::string> SharedStrings(CZipContainer& container) {
  std::vector<std::string> strings;
  CSharedStringsReader reader(&strings);
  StreamXmlPart(container, "xl/sharedStrings.xml", &reader);
  return strings;
}

// The text that `cell` shows: a shared string where it points to one (not
// copied: a row may show one long string in every cell), else its value,
// kept in `own`.
std::string_view CellText(xmlNode* cell, const std::vector<std::string>& shared, std::string* own) {
  const std::string type = AttributeOf(cell, "t").value_or("");
  const xmlNode* valueNode = FindElement(cell, "v");
  *own = valueNode ? TextOf(valueNode) : "";
  if (type == "s") {
    const unsigned long index = own->empty() ? shared.size() : std::strtoul(own->c_str(), nullptr, 10);
    return index < shared.size() ? std::string_view(shared[index]) : std::string_view();
  }
  if (type == "inlineStr") {
    CTextOut inlineText;
    if (const xmlNode* is = FindElement(cell, "is")) AppendMarkup(is, 1, &inlineText);
    *own = inlineText.TakeValue();
  } else if (type == "b") {
    *own = *own == "1" ? "TRUE" : "FALSE";
  }
  return *own;
}

// A worksheet, read as a stream: the rows of its first sheetData (at any
// depth below the root), and the cells of each row, kept whole while each is
// read and freed after, so that a sheet of any number of cells costs little
// more than its text. The cap is checked at every cell: one row may hold a
// million cells.
class CSheetReader final : public CXmlStreamReader {
 public:
  CSheetReader(const std::vector<std::string>& shared, CTextOut* out) : m_Shared(shared), m_Out(out) {}

  bool Opened(xmlNode* element) override {
    if (m_Done) return false;
    const std::string_view name = ElementName(element);
    if (m_Row && element->parent == m_Row) {
      if (name != "c") return false;
      if (m_Out->Full()) {
        m_Out->EndLine();
        m_Done = true;
        return false;
      }
      return true;
    }
    if (m_SheetData && element->parent == m_SheetData) {
      m_Done = m_Out->Full();
      if (name == "row" && !m_Done) m_Row = element;
    } else if (!m_SheetDataFound && name == "sheetData" && element->parent &&
               element->parent->type == XML_ELEMENT_NODE) {
      m_SheetDataFound = true;
      m_SheetData = element;
    }
    return false;
  }

  void Closed(xmlNode* element) override {
    if (m_Done) return;
    if (element == m_Row) {
      m_Out->EndLine();
      m_Row = nullptr;
    } else if (element == m_SheetData) {
      m_SheetData = nullptr;
    } else if (m_Row && element->parent == m_Row && ElementName(element) == "c") {
      const std::string_view text = CellText(element, m_Shared, &m_Own);
      if (text.empty()) return;
      m_Out->Append(text);
      m_Out->EndCell();
    }
  }

 private:
  const std::vector<std::string>& m_Shared;
  CTextOut* m_Out;
  bool m_SheetDataFound = false;
  xmlNode* m_SheetData = nullptr;  // while open
  xmlNode* m_Row = nullptr;        // the open row of m_SheetData
  bool m_Done = false;             // the text is full
  std::string m_Own;               // the text of the last cell, unless shared
};

// The comments on a worksheet's cells, read as a stream, one <comment> at a
// time, each on a line of its own, but for those on `leftOutCells`. The
// list of their authors is no text that the sheet shows.
class CCellCommentsReader final : public CXmlStreamReader {
 public:
  CCellCommentsReader(const std::set<std::string>& leftOutCells, CTextOut* out)
      : m_LeftOutCells(leftOutCells), m_Out(out) {}
  bool Opened(xmlNode* element) override { return IsReadComment(element); }
  void Closed(xmlNode* element) override {
    if (!IsReadComment(element)) return;
    AppendMarkup(element, 0, m_Out);
    m_Out->EndLine();
  }

 private:
  bool IsReadComment(const xmlNode* element) const {
    return ElementName(element) == "comment" && ElementName(element->parent) == "commentList" &&
           !m_LeftOutCells.contains(AttributeOf(element, "ref").value_or(""));
  }
  const std::set<std::string>& m_LeftOutCells;
  CTextOut* m_Out;
};

// The threaded comments on a worksheet's cells (comments and the replies
// to them, each a <threadedComment> of the root), read as a stream, each on
// a line of its own; the cells they stand on go to `cells`. Excel keeps a
// copy of each thread in the legacy comments part for older readers, headed
// by a notice that their version of Excel can read the thread but not edit
// it: those copies are left out for the cells found here. The people and
// the mentions of a thread are no text that the sheet shows.
class CThreadedCommentsReader final : public CXmlStreamReader {
 public:
  CThreadedCommentsReader(std::set<std::string>* cells, CTextOut* out) : m_Cells(cells), m_Out(out) {}
  bool Opened(xmlNode* element) override { return IsThreadedComment(element); }
  void Closed(xmlNode* element) override {
    if (!IsThreadedComment(element)) return;
    if (const std::optional<std::string> cell = AttributeOf(element, "ref")) m_Cells->insert(*cell);
    for (const xmlNode* child = element->children; child; child = child->next) {
      if (ElementName(child) == "text") m_Out->Append(TextOf(child));
    }
    m_Out->EndLine();
  }

 private:
  static bool IsThreadedComment(const xmlNode* element) {
    return InRoot(element) && ElementName(element) == "threadedComment";
  }
  std::set<std::string>* m_Cells;
  CTextOut* m_Out;
};

// Fields whose values a notes page fills in itself, the slide's number and
// the date: every notes page shows them, and they are no words of its notes.
void DropFilledInFields(xmlNode* node) {
  for (xmlNode* child = node->children; child;) {
    xmlNode* const next = child->next;
    if (ElementName(child) == "fld") {
      const std::string type = AttributeOf(child, "type").value_or("");
      if (type == "slidenum" || type.starts_with("datetime")) {
        xmlUnlinkNode(child);
        xmlFreeNode(child);
      }
    } else {
      DropFilledInFields(child);
    }
    child = next;
  }
}

// OpenDocument text elements: paragraphs and headings on lines of their
// own, spaces (<text:s text:c="n"/>), tabs and line breaks, table cells
// apart; deleted text of tracked changes is left out.
void AppendOpenDocument(const xmlNode* node, int cellDepth, CTextOut* out) {
  for (const xmlNode* child = node->children; child && !out->Full(); child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) out->Append(reinterpret_cast<const char*>(child->content));
      continue;
    }
    const std::string_view name = ElementName(child);
    if (name.empty() || name == "tracked-changes") continue;
    if (name == "s") {
      const long count = std::strtol(AttributeOf(child, "c").value_or("1").c_str(), nullptr, 10);
      out->Append(std::string(static_cast<size_t>(std::clamp(count, 1L, 64L)), ' '));
    } else if (name == "tab") {
      out->Append("\t");
    } else if (name == "line-break") {
      out->Append("\n");
    } else {
      const bool cell = name == "table-cell" || name == "covered-table-cell";
      AppendOpenDocument(child, cellDepth + (cell ? 1 : 0), out);
      if (name == "p" || name == "h") cellDepth > 0 ? out->Space() : out->EndLine();
      if (cell) out->EndCell();
      if (name == "table-row") out->EndLine();
    }
  }
}

// Whether `content` is a text document's, whose page headers and footers
// hold words of its own; those of spreadsheets are fields (the sheet's
// name, the page number). OpenDocument holds a <text> in the body,
// OpenOffice.org 1 names the class on the root.
bool IsTextDocument(const xmlNode* content, const xmlNode* body) {
  if (AttributeOf(content, "class") == "text") return true;
  for (const xmlNode* child = body ? body->children : nullptr; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) return ElementName(child) == "text";
  }
  return false;
}

// The page headers and footers of the master pages in `styles`, in the
// order they stand.
void AppendPageHeadersAndFooters(const xmlNode* styles, CTextOut* out) {
  static const std::set<std::string_view> kRegions = {"header", "header-left", "header-first",
                                                      "footer", "footer-left", "footer-first"};
  for (const xmlNode* masters = styles->children; masters; masters = masters->next) {
    if (ElementName(masters) != "master-styles") continue;
    for (const xmlNode* page = masters->children; page; page = page->next) {
      if (ElementName(page) != "master-page") continue;
      for (const xmlNode* region = page->children; region; region = region->next) {
        if (kRegions.contains(ElementName(region))) AppendOpenDocument(region, 0, out);
      }
    }
  }
}

}  // namespace

std::string ResolvePartTarget(const std::string& sourcePart, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> segments;
  const auto push = [&](std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      const std::string_view segment = path.substr(start, slash - start);
      if (segment == "..") {
        if (!segments.empty()) segments.pop_back();
      } else if (!segment.empty() && segment != ".") {
        segments.emplace_back(segment);
      }
      start = slash + 1;
    }
  };
  const size_t slash = sourcePart.rfind('/');
  push(std::string_view(sourcePart).substr(0, slash == std::string::npos ? 0 : slash));
  push(target);
  std::string path;
  for (const std::string& segment : segments) path += (path.empty() ? "" : "/") + segment;
  return path;
}

std::string_view MainPartOf(EDocumentKind kind) {
  switch (kind) {
    case EDocumentKind::Word:
      return "word/document.xml";
    case EDocumentKind::Spreadsheet:
      return "xl/workbook.xml";
    case EDocumentKind::Presentation:
      return "ppt/presentation.xml";
    case EDocumentKind::OpenDocument:
      return "content.xml";
    default:
      return {};
  }
}

std::optional<std::string> WordDocumentText(CZipContainer& container) {
  const std::string body(MainPartOf(EDocumentKind::Word));
  CTextOut out;
  {
    const std::optional<CXmlPart> document = ReadXmlPart(container, body, true);
    if (!document) return std::nullopt;
    AppendMarkup(document->Root(), 0, &out);
  }
  // The separators that Word writes among the footnotes and endnotes hold
  // marks and no text, so they add no line.
  const std::vector<CRelationship> relationships = RelationshipsOf(container, body);
  std::set<std::string> read = {body};
  for (const std::string_view type : {"header", "footer", "footnotes", "endnotes", "comments"}) {
    for (const std::string& part : PartsOfType(relationships, type)) {
      if (out.Full() || !read.insert(part).second) continue;
      if (const std::optional<CXmlPart> xml = ReadPresentPart(container, part)) AppendMarkup(xml->Root(), 0, &out);
    }
  }
  if (!container.Failure().empty()) return std::nullopt;
  return out.Take();
}

std::optional<std::string> SpreadsheetText(CZipContainer& container) {
  std::vector<std::pair<std::string, std::string>> sheets;
  {
    const std::string workbook(MainPartOf(EDocumentKind::Spreadsheet));
    const std::optional<CXmlPart> list = ReadXmlPart(container, workbook, true);
    if (!list) return std::nullopt;
    sheets = ListedParts(container, workbook, *list, "sheet");
  }
  if (sheets.empty()) {
    for (std::string& part : NumberedParts(container, "xl/worksheets/sheet", ".xml")) sheets.emplace_back(part, "");
  }
  const std::vector<std::string> shared = SharedStrings(container);
  CTextOut out;
  for (const auto& [part, name] : sheets) {
    if (out.Full()) break;
    if (!name.empty()) {
      out.Append(name);
      out.EndLine();
    }
    CSheetReader sheet(shared, &out);
    StreamXmlPart(container, part, &sheet);
  }
  std::set<std::string> read;
  for (const auto& sheet : sheets) read.insert(sheet.first);
  for (const auto& [part, name] : sheets) {
    if (out.Full()) break;
    const std::vector<CRelationship> relationships = RelationshipsOf(container, part);
    std::set<std::string> threadedCells;
    for (const std::string& threaded : PartsOfType(relationships, "threadedComment")) {
      if (out.Full() || !read.insert(threaded).second || !container.Has(threaded)) continue;
      CThreadedCommentsReader reader(&threadedCells, &out);
      StreamXmlPart(container, threaded, &reader, true);
    }
    for (const std::string& comments : PartsOfType(relationships, "comments")) {
      if (out.Full() || !read.insert(comments).second || !container.Has(comments)) continue;
      CCellCommentsReader reader(threadedCells, &out);
      StreamXmlPart(container, comments, &reader, true);
    }
  }
  if (!container.Failure().empty()) return std::nullopt;
  return out.Take();
}

std::optional<std::string> PresentationText(CZipContainer& container) {
  std::vector<std::string> slides;
  {
    const std::string presentation(MainPartOf(EDocumentKind::Presentation));
    const std::optional<CXmlPart> list = ReadXmlPart(container, presentation, true);
    if (!list) return std::nullopt;
    for (auto& listed : ListedParts(container, presentation, *list, "sldId")) slides.push_back(std::move(listed.first));
  }
  if (slides.empty()) slides = NumberedParts(container, "ppt/slides/slide", ".xml");
  CTextOut out;
  for (const std::string& part : slides) {
    if (out.Full()) break;
    if (const std::optional<CXmlPart> slide = ReadXmlPart(container, part)) AppendMarkup(slide->Root(), 0, &out);
  }
  std::set<std::string> read(slides.begin(), slides.end());
  for (const std::string& slide : slides) {
    if (out.Full()) break;
    for (const std::string& part : PartsOfType(RelationshipsOf(container, slide), "notesSlide")) {
      if (out.Full() || !read.insert(part).second) continue;
      if (const std::optional<CXmlPart> notes = ReadPresentPart(container, part)) {
        DropFilledInFields(notes->Root());
        AppendMarkup(notes->Root(), 0, &out);
      }
    }
  }
  if (!container.Failure().empty()) return std::nullopt;
  return out.Take();
}

std::optional<std::string> OpenDocumentText(CZipContainer& container) {
  CTextOut out;
  bool textDocument = false;
  {
    const std::optional<CXmlPart> content =
        ReadXmlPart(container, std::string(MainPartOf(EDocumentKind::OpenDocument)), true);
    if (!content) return std::nullopt;
    xmlNode* body = FindElement(content->Root(), "body");
    AppendOpenDocument(body ? body : content->Root(), 0, &out);
    textDocument = IsTextDocument(content->Root(), body);
  }
  if (textDocument && !out.Full()) {
    if (const std::optional<CXmlPart> styles = ReadPresentPart(container, "styles.xml")) {
      AppendPageHeadersAndFooters(styles->Root(), &out);
    }
  }
  if (!container.Failure().empty()) return std::nullopt;
  return out.Take();
}

}  // namespace lv::convert
