/*
 * Extracts the text of workbook and presentation packages held in a zip archive. Parts are taken
 * in the order the main part lists them, each list entry's r:id being resolved through the main
 * part's relationships part. When that yields nothing, the entry points fall back to numbered part
 * names, and they give no result only when no part was found and the main part cannot be read.
 * Sheets resolve shared-string cells against strings read once beforehand, with phonetic runs left
 * out of both. Sheet rows become tab-separated lines; slide paragraphs become lines.
 */
#include "converters/helper/office_open_xml.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "converters/helper/xml_reader.h"

namespace lv::convert {

namespace {

using EEvent = CXmlReader::EEvent;

// The part that a package-relative link of `sourcePart` names: targets are
// relative to the source part's folder unless they start with '/'.
std::string ResolveTarget(const std::string& sourcePart, const std::string& target) {
  // An absolute target loses only its leading '/': /xl/a.xml gives xl/a.xml.
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::vector<std::string> segments;
  // Splits on '/', skipping empty and '.' segments. A '..' drops the last segment kept and never
  // goes above the root.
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
  // The source's folder goes in before the target. For source xl/workbook.xml and target
  // worksheets/../sheet1.xml, the segments xl, worksheets, then '..' leave xl/sheet1.xml.
  push(std::string_view(sourcePart).substr(0, sourcePart.rfind('/') == std::string::npos ? 0 : sourcePart.rfind('/')));
  push(target);
  std::string path;
  for (const std::string& segment : segments) path += (path.empty() ? "" : "/") + segment;
  return path;
}

// Relationship id to target part, from the relationships part of `part`.
std::map<std::string, std::string> Relationships(const CZipArchive& archive, const std::string& part) {
  // The relationships of folder/name live at folder/_rels/name.rels, so xl/workbook.xml maps to
  // xl/_rels/workbook.xml.rels, and a part without a folder uses _rels at the root.
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  std::map<std::string, std::string> targets;
  const std::optional<std::string> xml = archive.Read(folder + "_rels/" + name + ".rels");
  if (!xml) return targets;
  CXmlReader reader(*xml);
  for (EEvent event; (event = reader.Next()) != EEvent::End;) {
    if (event != EEvent::StartElement || reader.Name() != "Relationship") continue;
    const auto id = reader.Attribute("Id");
    const auto target = reader.Attribute("Target");
    // Entries lacking Id or Target are skipped, and a later entry with the same Id replaces the
    // earlier one. A missing relationships part gives an empty map.
    if (id && target) targets[*id] = ResolveTarget(part, *target);
  }
  return targets;
}

// Parts named `prefix` + number + `suffix`, by number: the order to fall
// back on when the document's own list cannot be read.
std::vector<std::string> NumberedParts(const CZipArchive& archive, const std::string& prefix,
                                       const std::string& suffix) {
  std::vector<std::pair<unsigned long, std::string>> numbered;
  for (const std::string& name : archive.MemberNames()) {
    // Only names whose middle is all digits count: sheet1.xml qualifies, while sheet.xml and
    // sheet1a.xml do not.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) continue;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      continue;
    numbered.emplace_back(std::stoul(digits), name);
  }
  // Pairs sort by number first, so sheet2 comes before sheet10, which a sort by name would
  // reverse.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> parts;
  for (auto& item : numbered) parts.push_back(std::move(item.second));
  return parts;
}

// Parts listed by `listElement` entries (each with an r:id) in `mainPart`,
// with the name attribute of each entry when it has one.
std::vector<std::pair<std::string, std::string>> ListedParts(const CZipArchive& archive, const std::string& mainPart,
                                                             std::string_view listElement) {
  std::vector<std::pair<std::string, std::string>> parts;
  const std::optional<std::string> xml = archive.Read(mainPart);
  if (!xml) return parts;
  const std::map<std::string, std::string> targets = Relationships(archive, mainPart);
  CXmlReader reader(*xml);
  for (EEvent event; (event = reader.Next()) != EEvent::End;) {
    if (event != EEvent::StartElement || reader.Name() != listElement) continue;
    const auto id = reader.Attribute("r:id");
    // Entries without an r:id, or whose id has no relationship, are skipped. A missing name
    // attribute gives an empty name.
    const auto target = id ? targets.find(*id) : targets.end();
    if (target != targets.end()) parts.emplace_back(target->second, reader.Attribute("name").value_or(""));
  }
  return parts;
}

// The shared strings of a workbook: the text of each <si>, without the
// phonetic guides (<rPh>) that Japanese workbooks keep beside the text.
std::vector<std::string> SharedStrings(const std::string& xml) {
  std::vector<std::string> strings;
  CXmlReader reader(xml);
  int phoneticDepth = 0;
  bool inText = false;
  for (EEvent event; (event = reader.Next()) != EEvent::End;) {
    if (event == EEvent::StartElement) {
      // Every <si> starts a string, even one left empty, so positions match the indices that cells
      // of type s store.
      if (reader.Name() == "si") strings.emplace_back();
      if (reader.Name() == "rPh") ++phoneticDepth;
      if (reader.Name() == "t") inText = true;
    } else if (event == EEvent::EndElement) {
      if (reader.Name() == "rPh") --phoneticDepth;
      if (reader.Name() == "t") inText = false;
    } else if (inText && phoneticDepth == 0 && !strings.empty()) {
      strings.back() += reader.Text();
    }
  }
  return strings;
}

void AppendSheet(const std::string& xml, const std::vector<std::string>& shared, std::string* out) {
  CXmlReader reader(xml);
  std::string row, cellType, value, inlineText;
  bool inValue = false, inInlineText = false;
  int phoneticDepth = 0;
  for (EEvent event; (event = reader.Next()) != EEvent::End;) {
    const std::string_view name = reader.Name();
    if (event == EEvent::StartElement) {
      // Each cell starts with its own type and empty collected text. Text of v and of inline t is
      // gathered until the cell ends.
      if (name == "c") {
        cellType = reader.Attribute("t").value_or("");
        value.clear();
        inlineText.clear();
      }
      if (name == "v") inValue = true;
      if (name == "t") inInlineText = true;
      if (name == "rPh") ++phoneticDepth;
    } else if (event == EEvent::EndElement) {
      if (name == "v") inValue = false;
      if (name == "t") inInlineText = false;
      if (name == "rPh") --phoneticDepth;
      if (name == "c") {
        std::string text = value;
        if (cellType == "s") {
          // An empty value or an index past the end gives empty text. For example, value 3 with
          // five shared strings gives the fourth string.
          const unsigned long index = value.empty() ? shared.size() : std::strtoul(value.c_str(), nullptr, 10);
          text = index < shared.size() ? shared[index] : "";
        } else if (cellType == "inlineStr") {
          text = inlineText;
        } else if (cellType == "b") {
          // Boolean cells print 1 as TRUE and anything else as FALSE. Any type not handled here
          // prints its raw v text.
          text = value == "1" ? "TRUE" : "FALSE";
        }
        // Empty cells are skipped instead of kept as empty columns, so values in columns A and C
        // give two tab-separated fields.
        if (!text.empty()) row += (row.empty() ? "" : "\t") + text;
      }
      // Rows with no text print nothing.
      if (name == "row" && !row.empty()) {
        *out += row + "\n";
        row.clear();
      }
    } else if (event == EEvent::Text) {
      if (inValue) value += reader.Text();
      if (inInlineText && phoneticDepth == 0) inlineText += reader.Text();
    }
  }
}

void AppendSlide(const std::string& xml, std::string* out) {
  CXmlReader reader(xml);
  std::string paragraph;
  bool inText = false;
  for (EEvent event; (event = reader.Next()) != EEvent::End;) {
    const std::string_view name = reader.Name();
    if (event == EEvent::StartElement) {
      if (name == "a:t") inText = true;
      // A line break inside a paragraph becomes a newline within it. Paragraphs with no text are
      // dropped at their end.
      if (name == "a:br") paragraph += "\n";
    } else if (event == EEvent::EndElement) {
      if (name == "a:t") inText = false;
      if (name == "a:p" && !paragraph.empty()) {
        *out += paragraph + "\n";
        paragraph.clear();
      }
    } else if (inText) {
      paragraph += reader.Text();
    }
  }
}

}  // namespace

std::optional<std::string> SpreadsheetText(const CZipArchive& archive) {
  const std::string workbook = "xl/workbook.xml";
  auto sheets = ListedParts(archive, workbook, "sheet");
  // Sheets found only by number have no names, so no titles are printed for them.
  if (sheets.empty()) {
    for (std::string& part : NumberedParts(archive, "xl/worksheets/sheet", ".xml")) sheets.emplace_back(part, "");
  }
  // A workbook that is readable but has no sheets gives empty text rather than no result.
  if (sheets.empty() && !archive.Read(workbook)) return std::nullopt;
  const std::optional<std::string> sharedXml = archive.Read("xl/sharedStrings.xml");
  const std::vector<std::string> shared = sharedXml ? SharedStrings(*sharedXml) : std::vector<std::string>();
  std::string text;
  for (const auto& [part, name] : sheets) {
    // A named sheet's name goes on a line before its rows, and sheet parts that cannot be read add
    // nothing.
    if (!name.empty()) text += name + "\n";
    if (const std::optional<std::string> xml = archive.Read(part)) AppendSheet(*xml, shared, &text);
  }
  return text;
}

std::optional<std::string> PresentationText(const CZipArchive& archive) {
  const std::string presentation = "ppt/presentation.xml";
  std::vector<std::string> slides;
  for (auto& listed : ListedParts(archive, presentation, "p:sldId")) slides.push_back(std::move(listed.first));
  if (slides.empty()) slides = NumberedParts(archive, "ppt/slides/slide", ".xml");
  // As for workbooks, a readable presentation with no slides gives empty text.
  if (slides.empty() && !archive.Read(presentation)) return std::nullopt;
  std::string text;
  for (const std::string& part : slides) {
    if (const std::optional<std::string> xml = archive.Read(part)) AppendSlide(*xml, &text);
  }
  return text;
}

}  // namespace lv::convert
