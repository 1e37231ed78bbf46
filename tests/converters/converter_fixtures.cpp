/*
 * Builds small test documents in memory and runs the converters on them. A PDF is assembled from
 * numbered objects through PdfFile. Office Open XML and OpenDocument files are zip archives of
 * hand-written XML parts, and an Excel 97-2003 file comes from CWorkbookWriter. XmlElement,
 * CoreProperties and WithCoreProperties add property parts only when some property is set, and
 * RelationshipsPart numbers relationship ids in the order it is given. RunConverter and
 * RunConverterShowingErrors go through RunProcess and read the output file afterwards.
 * ObserveConverter spawns the program itself, captures its two streams in memory files, samples
 * its resident peak while polling for its end, and kills its process group at the deadline.
 */
#include "tests/converters/converter_fixtures.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/utf16.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {

namespace {

// Writes a PDF hex string: the FEFF byte-order mark marks it as UTF-16BE, then each UTF-16 code
// unit goes through Hex4, so a character outside the basic plane gives two units. An empty input
// gives just the mark.
std::string Utf16BeHex(const std::string& utf8) {
  std::string hex = "FEFF";
  for (char16_t unit : Utf8ToUtf16(utf8)) hex += Hex4(unit);
  return hex;
}

// An empty value yields no element at all, so an unset property leaves no empty tag behind. The
// value is escaped, but the name is not.
std::string XmlElement(const std::string& name, const std::string& value) {
  return value.empty() ? "" : "<" + name + ">" + XmlEscaped(value) + "</" + name + ">";
}

// The concatenation is empty only when all five fields are empty.
bool HasProperties(const CDocumentProperties& properties) {
  return !(properties.m_Title + properties.m_Author + properties.m_Subject + properties.m_Keywords +
           properties.m_Comments)
              .empty();
}

// The package relationships and core properties part of an Office Open XML
// document; nothing without properties.
std::vector<std::pair<std::string, std::string>> CoreProperties(const CDocumentProperties& properties,
                                                                const std::string& mainPart) {
  // With no property set, neither the package relationships nor core.xml is added, so such
  // documents have no _rels/.rels at all. Otherwise `mainPart` becomes the rId1 officeDocument
  // target and core.xml is rId2.
  if (!HasProperties(properties)) return {};
  return {
      {"_rels/.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"" +
           mainPart +
           "\"/><Relationship Id=\"rId2\" "
           "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
           "Target=\"docProps/core.xml\"/></Relationships>"},
      {"docProps/core.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><cp:coreProperties "
       "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">" +
           XmlElement("dc:title", properties.m_Title) + XmlElement("dc:subject", properties.m_Subject) +
           XmlElement("dc:creator", properties.m_Author) + XmlElement("cp:keywords", properties.m_Keywords) +
           XmlElement("dc:description", properties.m_Comments) + "</cp:coreProperties>"},
  };
}

// `text` goes into the a:t element unescaped, so callers may pass markup as well as plain text.
std::string SlidePart(const std::string& text) {
  return "<?xml version=\"1.0\"?><p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r>"
         "<a:t>" +
         text + "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// The relationship type of a sheet's threaded comments, which Excel names
// outside the standard's types.
const std::string kThreadedCommentRelationship =
    "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";

// A relationships part naming each (type, target) of `links` as rId1, rId2
// and on; a type is the last segment of a standard type's URI, or a whole
// URI.
std::string RelationshipsPart(const std::vector<std::pair<std::string, std::string>>& links) {
  // Ids follow the vector's order, so a caller that refers to rIdN elsewhere (a presentation's
  // slide list) must keep `links` in that order. For example, {{"notesSlide",
  // "../notesSlides/notesSlide2.xml"}} gives rId1 with the standard prefix plus "notesSlide".
  // Targets are written unescaped.
  std::string relationships;
  for (size_t at = 0; at < links.size(); ++at) {
    const std::string& type = links[at].first;
    // Any type containing "://" is taken whole, as kThreadedCommentRelationship is.
    const bool wholeUri = type.find("://") != std::string::npos;
    relationships += "<Relationship Id=\"rId" + std::to_string(at + 1) + "\" Type=\"" +
                     (wholeUri ? "" : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/") + type +
                     "\" Target=\"" + links[at].second + "\"/>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         relationships + "</Relationships>";
}

// `members` is taken by value so the property parts can be appended at its end before everything
// is stored uncompressed.
std::string WithCoreProperties(std::vector<std::pair<std::string, std::string>> members,
                               const CDocumentProperties& properties, const std::string& mainPart) {
  for (auto& member : CoreProperties(properties, mainPart)) members.push_back(std::move(member));
  return StoredZip(members);
}

}  // namespace

// `text` is inserted unescaped.
std::string WordDocumentPart(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>" +
         text + "</w:t></w:r></w:p></w:body></w:document>";
}

// `text` is inserted unescaped into the single text:p.
std::string OpenDocumentContent(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
         "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
         "<office:text><text:p>" +
         text + "</text:p></office:text></office:body></office:document-content>";
}

std::string Repeat(const std::string& text, size_t count) {
  std::string repeated;
  // A `count` of 0 or an empty `text` gives an empty string.
  repeated.reserve(text.size() * count);
  for (size_t index = 0; index < count; ++index) repeated += text;
  return repeated;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<CZipMember> stored;
  // Each pair becomes a CZipMember with no method given, unlike XlsxOfParts, which names Deflated
  // explicitly.
  for (const auto& [name, data] : members) stored.push_back({name, data});
  return ZipArchive(stored);
}

std::string MinimalPdf(const std::string& text, const std::string& title, const CDocumentProperties& properties) {
  // The title is always written, even when empty. The properties' own m_Title and m_Comments are
  // not used here.
  std::string info = "<< /Title <" + Utf16BeHex(title) + ">";
  for (const auto& [key, value] : {std::pair{"Author", properties.m_Author}, std::pair{"Subject", properties.m_Subject},
                                   std::pair{"Keywords", properties.m_Keywords}}) {
    if (!value.empty()) info += std::string(" /") + key + " <" + Utf16BeHex(value) + ">";
  }
  info += " >>";
  // `text` sits inside a PDF literal string unescaped, and /Length is computed from the finished
  // content.
  const std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
  // Object numbers come from position in this list: catalog 1, pages 2, page 3, content 4, font 5,
  // Info 6. The "N 0 R" references depend on this order.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      info,
  };
  // The 6 is the Info dictionary's position in the list.
  return PdfFile("%PDF-1.4\n", objects, 6);
}

std::string DocxWith(const std::string& text, const CDocumentProperties& properties) {
  // The content types part declares only the xml default, and the document's relationships part is
  // empty. Core properties name word/document.xml as the main part.
  return WithCoreProperties(
      {
          {"[Content_Types].xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"xml\" "
           "ContentType=\"application/xml\"/></Types>"},
          {"word/document.xml", WordDocumentPart(text)},
          {"word/_rels/document.xml.rels",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"></Relationships>"},
      },
      properties, "word/document.xml");
}

// Each part is both linked, as rIdN in the order of `parts`, and stored under word/ plus its
// target, so targets are relative to the word folder. There is no content types part and no core
// properties.
std::string DocxLinking(const std::string& text, const std::vector<CLinkedPart>& parts) {
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::pair<std::string, std::string>> members = {{"word/document.xml", WordDocumentPart(text)}};
  for (const CLinkedPart& part : parts) {
    links.emplace_back(part.m_Type, part.m_Target);
    members.emplace_back("word/" + part.m_Target, part.m_Xml);
  }
  // This is built after the loop, so it lists every part.
  members.emplace_back("word/_rels/document.xml.rels", RelationshipsPart(links));
  return StoredZip(members);
}

std::string XlsxWith(const std::string& sheetName, const std::string& sharedString, const std::string& number,
                     const CDocumentProperties& properties) {
  // A1 is a shared-string cell pointing at item 0, whose text is followed by a phonetic run in the
  // same item. B1 holds `number` as written. The relationship type is the bare word "worksheet",
  // not a URI.
  return WithCoreProperties(
      {
          {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"" + sheetName +
                                  "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
          {"xl/_rels/workbook.xml.rels",
           "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"worksheet\" "
           "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
          {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>" + sharedString +
                                       "</t><rPh sb=\"0\" eb=\"1\"><t>ヨミ</t></rPh></si></sst>"},
          {"xl/worksheets/sheet1.xml",
           "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>" +
               number + "</v></c></row></sheetData></worksheet>"},
      },
      properties, "xl/workbook.xml");
}

std::string XlsxOfParts(const std::string& sharedStringsPart, const std::string& sheetPart) {
  // ZipArchive is called directly so that only the shared strings and sheet parts are deflated;
  // the workbook parts use the default method. Its relationship has no Type attribute, and there
  // are no core properties.
  return ZipArchive({
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
       "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
       "</Relationships>"},
      {"xl/sharedStrings.xml", sharedStringsPart, EZipMethod::Deflated},
      {"xl/worksheets/sheet1.xml", sheetPart, EZipMethod::Deflated},
  });
}

std::string PptxWith(const std::string& firstSlide, const std::string& secondSlide,
                     const CDocumentProperties& properties) {
  // The second slide comes first in the archive: the order is the
  // presentation's list, not the archive's.
  return WithCoreProperties(
      {
          {"ppt/slides/slide2.xml", SlidePart(secondSlide)},
          {"ppt/slides/slide1.xml", SlidePart(firstSlide)},
          {"ppt/presentation.xml",
           "<?xml version=\"1.0\"?><p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst><p:sldId id=\"256\" "
           "r:id=\"rId2\"/><p:sldId id=\"257\" r:id=\"rId3\"/></p:sldIdLst></p:presentation>"},
          {"ppt/_rels/presentation.xml.rels",
           "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId2\" Target=\"slides/slide1.xml\"/>"
           "<Relationship Id=\"rId3\" Target=\"/ppt/slides/slide2.xml\"/></Relationships>"},
      },
      properties, "ppt/presentation.xml");
}

std::string PptxWithNotes(const std::vector<std::pair<std::string, std::string>>& slides) {
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::pair<std::string, std::string>> members;
  // Only slides with non-empty notes get a notes part and a slide relationships part. The notes
  // XML is stored exactly as given.
  for (size_t at = 0; at < slides.size(); ++at) {
    const std::string slide = "slide" + std::to_string(at + 1) + ".xml";
    links.emplace_back("slide", "slides/" + slide);
    members.emplace_back("ppt/slides/" + slide, SlidePart(slides[at].first));
    if (slides[at].second.empty()) continue;
    // Numbering runs against slide order. With three slides, slide1 gets notesSlide3, slide2
    // notesSlide2 and slide3 notesSlide1.
    const std::string notes = "notesSlide" + std::to_string(slides.size() - at) + ".xml";
    members.emplace_back("ppt/notesSlides/" + notes, slides[at].second);
    members.emplace_back("ppt/slides/_rels/" + slide + ".rels",
                         RelationshipsPart({{"notesSlide", "../notesSlides/" + notes}}));
  }
  std::string list;
  // r:id rIdN matches RelationshipsPart's numbering of `links`, which holds one slide entry per
  // slide in the same order. Ids count up from 256.
  for (size_t at = 0; at < slides.size(); ++at) {
    list += "<p:sldId id=\"" + std::to_string(256 + at) + "\" r:id=\"rId" + std::to_string(at + 1) + "\"/>";
  }
  members.emplace_back("ppt/presentation.xml",
                       "<?xml version=\"1.0\"?><p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst>" + list +
                           "</p:sldIdLst></p:presentation>");
  members.emplace_back("ppt/_rels/presentation.xml.rels", RelationshipsPart(links));
  return StoredZip(members);
}

std::string XlsxWithComments(const std::string& text, const std::string& comments,
                             const std::string& threadedComments) {
  // The comments part is always linked as rId1, even when `comments` is empty. It resolves from
  // xl/worksheets to xl/comments1.xml.
  std::vector<std::pair<std::string, std::string>> links = {{"comments", "../comments1.xml"}};
  std::vector<std::pair<std::string, std::string>> members = {
      {"xl/workbook.xml",
       "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
       "</sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", RelationshipsPart({{"worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text +
           "</t></is></c></row></sheetData></worksheet>"},
      {"xl/comments1.xml", comments},
  };
  // Threaded comments become rId2, with the whole-URI type.
  if (!threadedComments.empty()) {
    links.emplace_back(kThreadedCommentRelationship, "../threadedComments/threadedComment1.xml");
    members.emplace_back("xl/threadedComments/threadedComment1.xml", threadedComments);
  }
  members.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", RelationshipsPart(links));
  return StoredZip(members);
}

namespace {

// The notice that heads the legacy copy of every thread, in Excel's words.
const std::string kThreadedCommentNotice =
    "[Threaded comment]\n\nYour version of Excel allows you to read this threaded comment; however, any edits to it "
    "will get removed if the file is opened in a newer version of Excel. Learn more: "
    "https://go.microsoft.com/fwlink/?linkid=870924\n\n";

// The id that Excel gives the `index`th comment of the threads, a GUID.
std::string ThreadedCommentId(size_t index) {
  // The last group is index+1 left-padded with zeros to twelve digits, so index 0 ends in
  // 000000000001. The other groups are fixed.
  const std::string number = std::to_string(index + 1);
  return "{00000000-0000-4000-8000-" + std::string(12 - number.size(), '0') + number + "}";
}

}  // namespace

// `index` runs across all threads, so ids are unique in the part and match the ones
// LegacyCommentsPart gives the same threads. For threads {A1: x, y} and {B2: z}, x, y and z get
// ids 1, 2 and 3, and y carries parentId 1.
std::string ThreadedCommentsPart(const std::vector<CCommentThread>& threads) {
  std::string comments;
  size_t index = 0;
  for (const CCommentThread& thread : threads) {
    const std::string first = ThreadedCommentId(index);
    for (size_t at = 0; at < thread.m_Texts.size(); ++at, ++index) {
      // Every comment carries the same fixed timestamp and person id. Only the reply condition `at
      // > 0` adds a parentId, always pointing at the thread's first comment.
      comments += "<threadedComment ref=\"" + thread.m_Cell + "\" dT=\"2024-05-06T07:08:10.00\" personId=\"" +
                  "{11111111-2222-4333-8444-555555555555}\" id=\"" + ThreadedCommentId(index) + "\"" +
                  (at > 0 ? " parentId=\"" + first + "\"" : "") + "><text>" + XmlEscaped(thread.m_Texts[at]) +
                  "</text></threadedComment>";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<ThreadedComments "
         "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
         "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
         comments + "</ThreadedComments>";
}

std::string LegacyCommentsPart(const std::vector<CCommentThread>& threads, const std::vector<CCellNote>& notes) {
  std::string authors, list;
  // `index` advances exactly as in ThreadedCommentsPart, so each "tc=" author names its thread's
  // first threaded comment. `author` is shared by threads and then notes, giving each comment its
  // own authorId.
  size_t index = 0, author = 0;
  for (const CCommentThread& thread : threads) {
    const std::string id = ThreadedCommentId(index);
    // Each thread becomes a single legacy comment: the notice, then "Comment:" for the first text
    // and "Reply:" for the rest, each followed by its text indented four spaces. The whole copy is
    // escaped once.
    std::string copy = kThreadedCommentNotice;
    for (size_t at = 0; at < thread.m_Texts.size(); ++at, ++index) {
      copy += std::string(at == 0 ? "Comment:" : "Reply:") + "\n    " + thread.m_Texts[at] + "\n";
    }
    authors += "<author>tc=" + id + "</author>";
    list += "<comment ref=\"" + thread.m_Cell + "\" authorId=\"" + std::to_string(author++) +
            "\" shapeId=\"0\" xr:uid=\"" + id + "\"><text><t>" + XmlEscaped(copy) + "</t></text></comment>";
  }
  // Each note gets its own author entry, even when the name repeats. Its text is a bold author
  // run, then the note on a new line in a run that preserves whitespace.
  for (const CCellNote& note : notes) {
    authors += "<author>筆者名</author>";
    list += "<comment ref=\"" + note.m_Cell + "\" authorId=\"" + std::to_string(author++) +
            "\" shapeId=\"0\"><text><r><rPr><b/></rPr><t>筆者名:</t></r><r><t xml:space=\"preserve\">\n" +
            XmlEscaped(note.m_Text) + "</t></r></text></comment>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<comments "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\"><authors>" +
         authors + "</authors><commentList>" + list + "</commentList></comments>";
}

std::string OdtWithStyles(const std::string& text, const std::string& styles) {
  // mimetype is the first member, and there is no manifest or meta part.
  return StoredZip({
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"content.xml", OpenDocumentContent(text)},
      {"styles.xml", styles},
  });
}

std::string OdtWith(const std::string& text, const CDocumentProperties& properties) {
  // The manifest lists only the root and content.xml; meta.xml, when added, is not listed.
  std::vector<std::pair<std::string, std::string>> members = {
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"content.xml", OpenDocumentContent(text)},
      {"META-INF/manifest.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
       "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"><manifest:file-entry "
       "manifest:full-path=\"/\" manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
       "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
       "</manifest:manifest>"},
  };
  if (HasProperties(properties)) {
    std::string keywords;
    // Keywords are split at commas without trimming: "a, b" gives "a" and " b". An empty piece
    // such as the middle of "a,,b" is dropped by XmlElement. A trailing comma ends the loop, since
    // start then equals the size.
    for (size_t start = 0; start < properties.m_Keywords.size();) {
      // When no comma remains, find returns npos and min clamps it to the string's end.
      const size_t comma = std::min(properties.m_Keywords.find(',', start), properties.m_Keywords.size());
      keywords += XmlElement("meta:keyword", properties.m_Keywords.substr(start, comma - start));
      start = comma + 1;
    }
    members.emplace_back(
        "meta.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-meta "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "office:version=\"1.2\"><office:meta>" +
            XmlElement("dc:title", properties.m_Title) + XmlElement("dc:subject", properties.m_Subject) +
            XmlElement("dc:description", properties.m_Comments) + keywords +
            XmlElement("meta:initial-creator", properties.m_Author) + "</office:meta></office:document-meta>");
  }
  return StoredZip(members);
}

std::string XlsWith(const std::string& text, double number) {
  // Builds one sheet, with `text` at cell (0,0) and `number` at (0,1).
  CWorkbookWriter book;
  book.Sheet("Sheet1");
  book.Label(0, 0, text);
  book.Number(0, 1, number);
  return book.File();
}

namespace {

CConversion Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& outputPath,
                bool errorToOutput, uint64_t memoryLimit) {
  CProcessRequest request;
  // The program is addressed by its absolute path under LV_PROGRAM_BINARY_DIR. All strings are
  // converted to UTF-16 for the process request.
  request.m_Arguments.push_back(Utf8ToUtf16(std::string(LV_PROGRAM_BINARY_DIR) + "/" + program));
  for (const std::string& argument : arguments) request.m_Arguments.push_back(Utf8ToUtf16(argument));
  request.m_OutputPath = Utf8ToUtf16(outputPath);
  request.m_ErrorToOutput = errorToOutput;
  request.m_MemoryLimit = memoryLimit;
  CConversion conversion;
  conversion.m_Result = RunProcess(request);
  // The output file is read after RunProcess returns, whatever the result.
  conversion.m_Output = ReadFile(outputPath);
  return conversion;
}

}  // namespace

CConversion RunConverter(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath) {
  // No stderr merge and 0 for the memory limit.
  return Run(program, arguments, outputPath, false, 0);
}

CConversion RunConverterShowingErrors(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& outputPath, uint64_t memoryLimit) {
  return Run(program, arguments, outputPath, true, memoryLimit);
}

namespace {

// An anonymous file that takes one stream of the observed program.
class CCaptureFile {
 public:
  // MFD_CLOEXEC keeps this descriptor out of the child. The dup2 copies onto standard output and
  // standard error do not carry the flag, so the child still writes to the file.
  CCaptureFile() : m_Descriptor(memfd_create("capture", MFD_CLOEXEC)) {}
  ~CCaptureFile() { close(m_Descriptor); }
  CCaptureFile(const CCaptureFile&) = delete;
  CCaptureFile& operator=(const CCaptureFile&) = delete;
  int Descriptor() const { return m_Descriptor; }
  std::string Contents() const {
    // The size comes from seeking to the end. pread then reads from offset 0 without depending on
    // the shared file offset, stopping early on a short or failed read and trimming to what
    // arrived.
    std::string bytes(static_cast<size_t>(std::max<off_t>(0, lseek(m_Descriptor, 0, SEEK_END))), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t read = pread(m_Descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (read <= 0) break;
      done += static_cast<size_t>(read);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int m_Descriptor;
};

// The most memory the process has held resident so far; 0 once it has ended.
// (The resource usage that wait4 reports would hold this test's own size:
// the kernel counts the memory a child shared with its parent until exec.)
long ResidentHighWaterKilobytes(pid_t process) {
  // A line reads like "VmHWM:    1234 kB". stol skips the leading spaces and stops at the unit. A
  // missing file or line gives 0.
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace

CObservedConversion ObserveConverter(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment, std::chrono::seconds timeBound) {
  std::vector<std::string> argumentStrings = {std::string(LV_PROGRAM_BINARY_DIR) + "/" + program};
  argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
  // Entries given in `environment` come first, and an inherited entry is dropped only when a given
  // entry has exactly its name. "LANG=C" replaces an inherited LANG but not LANGUAGE, since an '='
  // must follow the name.
  std::vector<std::string> environmentStrings = environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
    const bool overridden = std::any_of(environment.begin(), environment.end(), [&](const std::string& added) {
      return added.size() > name.size() && added.starts_with(name) && added[name.size()] == '=';
    });
    if (!overridden) environmentStrings.emplace_back(*entry);
  }
  // The pointers point into the strings' own buffers, so both vectors must stay unchanged until
  // posix_spawn returns.
  const auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (std::string& text : strings) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(argumentStrings);
  std::vector<char*> envp = pointers(environmentStrings);

  const CCaptureFile output, errors;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so the converter cannot wait on the test's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.Descriptor(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.Descriptor(), STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // With the default group of 0, the child leads a new group whose id is its pid, so kill(-child)
  // reaches it and any descendants still in that group.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t child = -1;
  // argv[0] is used as the path directly, with no PATH search.
  const int started = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  CObservedConversion observed;
  // A failed spawn returns the defaults: not finished, exit code -1, no output or errors.
  if (started != 0) return observed;

  const auto deadline = std::chrono::steady_clock::now() + timeBound;
  int status = 0;
  // Memory is sampled once per millisecond pass before the deadline check, and the peak is the
  // largest sample seen.
  while (waitpid(child, &status, WNOHANG) == 0) {
    observed.m_PeakResidentKilobytes = std::max(observed.m_PeakResidentKilobytes, ResidentHighWaterKilobytes(child));
    if (std::chrono::steady_clock::now() > deadline) {
      // On timeout the group is killed and the child reaped, but the output and errors are left
      // empty.
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return observed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The child is already reaped here, so this reaches only descendants still in its group.
  kill(-child, SIGKILL);  // whatever it left running
  // A death by signal counts as not finished, with exit code -1.
  observed.m_Finished = WIFEXITED(status);
  observed.m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The captures are read after the exit, so every write the child made is in them.
  observed.m_Output = output.Contents();
  observed.m_Errors = errors.Contents();
  return observed;
}

// The previous directory is saved before the change, and the destructor restores it. The throwing
// overload of current_path throws if `folder` cannot be entered, and then no restore is needed.
CWorkIn::CWorkIn(const std::string& folder) : m_Previous(std::filesystem::current_path().string()) {
  std::filesystem::current_path(folder);
}

CWorkIn::~CWorkIn() { std::filesystem::current_path(m_Previous); }

// The argument order is the reverse of InCharset's.
std::string Encoded(const std::string& charset, const std::string& utf8) { return InCharset(utf8, charset); }

std::string Utf16LeToUtf8(const std::string& bytes) {
  std::u16string text;
  // Each pair is read low byte first: 41 00 gives U+0041. The `at + 1 < size` test drops an odd
  // trailing byte.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return Utf16ToUtf8(text);
}

}  // namespace lv::test
