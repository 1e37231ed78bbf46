/*
 * Reads the searchable properties of Office Open XML and OpenDocument packages by parsing their
 * XML parts from the zip container into field and value pairs in a fixed field order. Add makes
 * each value one line and drops it when that leaves nothing. Office Open XML first finds its
 * core-properties part through the package relationships, then reads the root's children there and
 * in docProps/app.xml. OpenDocument reads the meta element of meta.xml, joins every keyword into
 * one field, and names each user-defined property after its name attribute, stripped to letters
 * and digits.
 */
#include "converters/readers/document_properties.h"

#include <cctype>

#include "converters/readers/office_text.h"
#include "converters/readers/text_pieces.h"
#include "converters/readers/xml_part.h"

namespace lv::convert {

namespace {

// A value that OneLine turns into an empty line adds no field, so an element holding only blanks
// leaves no trace.
void Add(CProperties* properties, std::string field, std::string_view value) {
  std::string line = OneLine(value);
  if (!line.empty()) properties->emplace_back(std::move(field), std::move(line));
}

// The fields of `part`'s root element's children named in `names` (local
// name, field name), in the order of `names`.
void AddChildren(CZipContainer& container, const std::string& part,
                 std::initializer_list<std::pair<std::string_view, const char*>> names, CProperties* properties) {
  // A missing or unparsable part gives nothing and the document only lacks these fields.
  const std::optional<CXmlPart> tree = ReadXmlPart(container, part);
  if (!tree) return;
  // The outer loop runs over `names`, so the output follows their order, not the part's; a child
  // that occurs twice gives two fields of the same name.
  for (const auto& [name, field] : names) {
    for (xmlNode* child = tree->Root()->children; child; child = child->next) {
      if (ElementName(child) == name) Add(properties, field, TextOf(child));
    }
  }
}

// The core properties part that the package relationships name; the usual
// place when they name none.
std::string CorePropertiesPart(CZipContainer& container) {
  if (const std::optional<CXmlPart> relationships = ReadXmlPart(container, "_rels/.rels")) {
    // The first relationship whose type ends in "/core-properties" wins; the match by suffix
    // ignores which namespace the type's URI is written in.
    for (xmlNode* node = relationships->Root()->children; node; node = node->next) {
      if (ElementName(node) != "Relationship") continue;
      const auto type = AttributeOf(node, "Type");
      const auto target = AttributeOf(node, "Target");
      // The target is resolved with an empty base part, that is against the package root.
      if (type && target && type->ends_with("/core-properties")) return ResolvePartTarget("", *target);
    }
  }
  return "docProps/core.xml";
}

// "Info 1" -> "Info1": a user-defined name as a field name.
std::string FieldName(std::string_view name) {
  std::string field;
  for (char c : name) {
    // Bytes from 0x80 up are kept, so the UTF-8 letters of a name stay whole; the cast keeps
    // isalnum from getting a negative char. A name of only punctuation and blanks gives an empty
    // field, which the caller skips.
    if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) field.push_back(c);
  }
  return field;
}

}  // namespace

CProperties OfficeOpenXmlProperties(CZipContainer& container) {
  CProperties properties;
  AddChildren(container, CorePropertiesPart(container),
              {{"title", "Title"},
               {"subject", "Subject"},
               {"creator", "Creator"},
               {"keywords", "Keywords"},
               {"description", "Description"},
               {"lastModifiedBy", "LastModifiedBy"},
               {"category", "Category"},
               {"contentStatus", "ContentStatus"}},
              &properties);
  AddChildren(container, "docProps/app.xml",
              {{"Application", "Application"}, {"Company", "Company"}, {"Manager", "Manager"}}, &properties);
  return properties;
}

CProperties OpenDocumentProperties(CZipContainer& container) {
  CProperties properties;
  const std::optional<CXmlPart> tree = ReadXmlPart(container, "meta.xml");
  if (!tree) return properties;
  xmlNode* meta = FindElement(tree->Root(), "meta");
  if (!meta) return properties;
  // Collects the one-line text of every child of meta with this local name, so repeated elements
  // give repeated values.
  const auto children = [&](std::string_view name) {
    std::vector<std::string> values;
    for (xmlNode* child = meta->children; child; child = child->next) {
      if (ElementName(child) == name) values.push_back(OneLine(TextOf(child)));
    }
    return values;
  };
  const std::pair<std::string_view, const char*> kSingle[] = {
      {"title", "Title"}, {"subject", "Subject"}, {"description", "Description"}};
  for (const auto& [name, field] : kSingle) {
    for (const std::string& value : children(name)) Add(&properties, field, value);
  }
  std::string keywords;
  // OpenOffice.org 1 files hold their keywords inside <meta:keywords>.
  std::vector<std::string> keywordList = children("keyword");
  if (xmlNode* group = FindElement(meta, "keywords")) {
    for (xmlNode* child = group->children; child; child = child->next) {
      if (ElementName(child) == "keyword") keywordList.push_back(OneLine(TextOf(child)));
    }
  }
  // Keywords written directly in meta come first, then those grouped in <meta:keywords>; empty
  // ones are skipped, so "a", "", "b" joins to "a, b".
  for (const std::string& keyword : keywordList) {
    if (!keyword.empty()) keywords += (keywords.empty() ? "" : ", ") + keyword;
  }
  Add(&properties, "Keywords", keywords);
  const std::pair<std::string_view, const char*> kPeople[] = {
      {"initial-creator", "InitialCreator"}, {"creator", "Creator"}, {"generator", "Generator"}};
  for (const auto& [name, field] : kPeople) {
    for (const std::string& value : children(name)) Add(&properties, field, value);
  }
  for (xmlNode* child = meta->children; child; child = child->next) {
    if (ElementName(child) != "user-defined") continue;
    // A user-defined element without a name attribute gets an empty field name and is left out.
    const std::string field = FieldName(AttributeOf(child, "name").value_or(""));
    if (!field.empty()) Add(&properties, field, TextOf(child));
  }
  return properties;
}

}  // namespace lv::convert
