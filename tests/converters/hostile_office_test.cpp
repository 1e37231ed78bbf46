// Office documents made, or damaged, to hurt the converters: parts that
// declare entities of their own, members and containers that unpack far
// beyond their size or claim sizes they do not hold, lists that name one
// part over and over, a shared string that fills every cell, main parts that
// do not parse, parts nested too deep or broken where the parser would drop
// text, broken parts beside the body, elements with thousands of attributes,
// text under deep nesting, zip archives that are no documents, and a libzip
// that cannot be loaded; and compound files of Word, Excel and PowerPoint
// 97-2003 cut short, with chains, trees and piece tables that loop or
// overlap, absurd sizes and positions, and encryption. Each run ends well
// within its bounds, as a failed conversion that says why in one line or
// with its text up to the cap, and a real document beside it still
// converts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "converters/readers/office_text.h"
#include "converters/readers/output_limits.h"
#include "converters/readers/xml_attribute_bounds.h"
#include "converters/readers/zip_container.h"
#include "indexer/converter_run.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/compound_file_writer.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace {

// Bytes that operator new handed out on this thread while a count ran (see
// BytesAllocatedBy): what the readers copy shows in it.
thread_local uint64_t* t_CountedBytes = nullptr;

// Adds the request to the thread's count only while BytesAllocatedBy has set the pointer, so
// allocations outside a measured call and on other threads are not counted. A zero-byte request
// asks malloc for one byte, so even an empty new gets a real block, and a failed malloc throws as
// operator new must.
void* Allocate(std::size_t size) {
  if (t_CountedBytes) *t_CountedBytes += size;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Replaced for the whole test program, to count what the readers allocate.
void* operator new(std::size_t size) { return Allocate(size); }
// The array form counts through the same path, so containers that allocate arrays show in a
// measured call too.
void* operator new[](std::size_t size) { return Allocate(size); }
// Each delete frees with free to match the malloc in Allocate; the sized forms ignore the size
// they are given.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace lv::test {
namespace {

// Far beyond what any of these files needs (under the sanitizers too), far
// below what the unbounded converters took: for a file refused after little
// work, and for one read up to a bound.
constexpr std::chrono::seconds kTimeBound{60};
// The peaks are in kilobytes: 256 << 10 is 262,144 KB, or 256 MB, for files refused early; 1 << 20
// is 1,048,576 KB, or 1 GB, for files read up to a bound.
constexpr long kLittleWorkPeakKilobytes = 256 << 10;
constexpr long kBoundedWorkPeakKilobytes = 1 << 20;

// Gives properties with only the title set, for DocxWith to store as the document's core
// properties.
CDocumentProperties Titled(const std::string& title) {
  CDocumentProperties properties;
  properties.m_Title = title;
  return properties;
}

// Shared by the Word parts built here and by the entity test, whose entity expands to this
// namespace.
const std::string kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// The body is pasted in without escaping, so callers can plant broken markup, entities or deep
// nesting inside a well-formed outer document.
std::string WordDocument(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + kWordNamespace + "\"><w:body>" + body +
         "</w:body></w:document>";
}

// The text goes in raw: a '<', '&' or NUL byte in it reaches the parser as it is.
std::string WordParagraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// Appends whole pieces until the size reaches atLeastBytes, so the result can overrun by up to one
// piece less one byte. Repeated("ab", 5) gives "ababab", six bytes. The piece must not be empty,
// or the size never grows.
std::string Repeated(const std::string& piece, size_t atLeastBytes) {
  std::string text;
  while (text.size() < atLeastBytes) text += piece;
  return text;
}

// Puts the paragraphs in the text body of the one shape of a slide part; the namespace prefixes
// only need to be declared for the parser.
std::string Slide(const std::string& paragraphs) {
  return "<?xml version=\"1.0\"?><p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>" + paragraphs +
         "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// The text goes in raw, as in WordParagraph.
std::string SlideParagraph(const std::string& text) { return "<a:p><a:r><a:t>" + text + "</a:t></a:r></a:p>"; }

// A presentation listing `slides` (part names below ppt/) in this order.
std::vector<CZipMember> Presentation(const std::vector<std::string>& slides) {
  // Builds the slide list and the relationships together, so entry at gets id 256 + at and
  // relationship rId(at + 1). For slides {"x", "y"} that gives id 256 with rId1 → x and id 257
  // with rId2 → y.
  std::string list, relationships;
  for (size_t at = 0; at < slides.size(); ++at) {
    const std::string id = "rId" + std::to_string(at + 1);
    list += "<p:sldId id=\"" + std::to_string(256 + at) + "\" r:id=\"" + id + "\"/>";
    relationships += "<Relationship Id=\"" + id + "\" Target=\"" + slides[at] + "\"/>";
  }
  // Only the presentation part and its relationships are returned; callers add the slide members
  // themselves, or leave them out.
  return {
      {"ppt/presentation.xml", "<?xml version=\"1.0\"?><p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldIdLst>" +
                                   list + "</p:sldIdLst></p:presentation>"},
      {"ppt/_rels/presentation.xml.rels",
       "<?xml version=\"1.0\"?><Relationships>" + relationships + "</Relationships>"},
  };
}

// A workbook whose list names sheet1 `listings` times, its one shared
// string, and sheet1's part.
std::vector<CZipMember> WorkbookWithSheet(size_t listings, const std::string& sharedString, const std::string& sheet) {
  std::string list;
  // Every entry repeats the same name, sheetId and rId1, so all listings resolve to
  // worksheets/sheet1.xml.
  for (size_t at = 0; at < listings; ++at) list += "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>";
  // The workbook, shared strings and sheet are deflated, so large repeated content packs small;
  // the relationships part uses the default method.
  return {
      {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"r\"><sheets>" + list + "</sheets></workbook>",
       EZipMethod::Deflated},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
       "</Relationships>"},
      {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst><si><t>" + sharedString + "</t></si></sst>",
       EZipMethod::Deflated},
      {"xl/worksheets/sheet1.xml", sheet, EZipMethod::Deflated},
  };
}

// The same with sheet1's cells in one row.
std::vector<CZipMember> Workbook(size_t listings, const std::string& sharedString, const std::string& cells) {
  // Wraps the cells in row 1 of sheetData, so every cell shows in one row of text.
  return WorkbookWithSheet(
      listings, sharedString,
      "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>");
}

CObservedConversion Convert(const std::string& program, const std::string& path,
                            const std::vector<std::string>& environment = {}) {
  // Fieldpluck gets its own options; every other program is run with the XDoc2txt options.
  std::vector<std::string> arguments = program == kFieldpluck ? kFieldpluckOptions : kXDoc2txtOptions;
  arguments.push_back(path);
  // The conversion is observed under kTimeBound, so a converter that loops shows as unfinished
  // instead of hanging the test.
  return ObserveConverter(program, arguments, environment, kTimeBound);
}

// Exactly one newline, and it is the last byte, means standard error is a single line; the words
// only need to occur somewhere in it.
void ExpectOneLineSaying(const std::string& errors, const std::string& words) {
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_TRUE(errors.ends_with("\n")) << errors;
  EXPECT_NE(errors.find(words), std::string::npos) << errors;
}

void ExpectFailsSaying(const CObservedConversion& run, const std::string& words) {
  // Asserted first, since the exit code and output of a run that did not end say nothing.
  ASSERT_TRUE(run.m_Finished) << "no end within the time bound";
  EXPECT_NE(run.m_ExitCode, 0);
  // A failed conversion must write nothing to standard output, not part of the text.
  EXPECT_EQ(run.m_Output.size(), 0u);
  ExpectOneLineSaying(run.m_Errors, words);
}

// A real document of the same kinds still converts in the same folder.
void ExpectRealDocumentsConvert(const CTempProgramFolder& folder) {
  // The two real.docx rows hold the same bytes: XDoc2txt must give the body and Fieldpluck the
  // title line. Each row checks one program on one kind.
  const struct {
    std::string m_Name;
    std::string m_Bytes;
    std::string m_Program;
    std::string m_Expected;
  } documents[] = {
      {"real.docx", DocxWith("本物の文書", Titled("本物の表題")), kXDoc2txt, "本物の文書"},
      {"real.docx", DocxWith("本物の文書", Titled("本物の表題")), kFieldpluck, "LVMETA:Title: 本物の表題"},
      {"real.xlsx", XlsxWith("表", "本物の表", "7"), kXDoc2txt, "本物の表\t7"},
      {"real.pptx", PptxWith("一枚目", "二枚目"), kXDoc2txt, "一枚目\n二枚目"},
      {"real.odt", OdtWith("本物のオープン文書"), kXDoc2txt, "本物のオープン文書"},
      {"real.doc", WordDocument(CWordStories{u"本物の旧文書\r"}), kXDoc2txt, "本物の旧文書"},
      {"real.xls", XlsWith("本物の旧表", 7), kXDoc2txt, "本物の旧表\t7"},
      {"real.ppt", PresentationFile({{{{}, {{"本物の旧スライド"}}}, {}}}), kXDoc2txt, "本物の旧スライド"},
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.m_Program + " " + document.m_Name);
    // Written into the folder the hostile files were converted in, so each real document runs
    // after them.
    WriteFile(folder / document.m_Name, document.m_Bytes);
    const CObservedConversion run = Convert(document.m_Program, folder / document.m_Name);
    EXPECT_TRUE(run.m_Finished && run.m_ExitCode == 0) << run.m_Errors;
    // Standard output is UTF-16LE; it is decoded before the expected text is searched for.
    EXPECT_NE(Utf16LeToUtf8(run.m_Output).find(document.m_Expected), std::string::npos);
    // A real document converts silently: any line on standard error fails the check.
    EXPECT_EQ(run.m_Errors, "");
  }
}

struct CHostileCase {
  std::string m_Name;
  std::string m_Program;
  std::string m_Bytes;
  // Compared as a substring of that line, so a case can give only the start of the message.
  std::string m_Said;  // what the one line of standard error holds
};

void ExpectEachFailsSaying(const CTempProgramFolder& folder, const std::vector<CHostileCase>& cases,
                           long peakKilobytes = kLittleWorkPeakKilobytes) {
  // Each case is written and converted before the next is written, so two cases can share a file
  // name, as the two bomb.docx cases do.
  for (const CHostileCase& item : cases) {
    SCOPED_TRACE(item.m_Program + " " + item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    const CObservedConversion run = Convert(item.m_Program, folder / item.m_Name);
    ExpectFailsSaying(run, item.m_Said);
    // Peak resident memory of the converter process, checked for failures as well, to catch a
    // converter that does the whole damaging work before it refuses.
    EXPECT_LT(run.m_PeakResidentKilobytes, peakKilobytes);
  }
}

TEST(HostileOffice, PartDeclaringEntitiesOfItsOwn_FailsAtTheDeclaration) {
  CTempProgramFolder folder;
  // The entity names the namespace: every use of the namespace re-reads it.
  const std::string entities =
      "<!DOCTYPE w:document [<!ENTITY ns \"" + kWordNamespace + "\"><!ENTITY a \"&ns;&ns;&ns;&ns;&ns;&ns;&ns;&ns;\">]>";
  // At least 200,000 bytes of paragraphs, each declaring its namespace through &a;, which expands
  // to eight copies of &ns;.
  const std::string paragraphs = Repeated("<w:p xmlns:w=\"&a;\"><w:r><w:t>実体</w:t></w:r></w:p>", 200000);
  // The root's own namespace also comes from an entity, so the part only works if the declared
  // entities are expanded.
  const std::string declared = "<?xml version=\"1.0\"?>" + entities + "<w:document xmlns:w=\"&ns;\"><w:body>" +
                               paragraphs + "</w:body></w:document>";
  // No entity here: the document type only gives a default attribute value, and even that must be
  // refused.
  const std::string openDocument =
      "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [<!ATTLIST text:p text:style-name CDATA "
      "\"&#x5b9f;\">]><office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:body><office:text>"
      "<text:p>既定の属性</text:p></office:text></office:body></office:document-content>";
  // The entity is in the core properties, which only Fieldpluck reads; the body beside it is
  // plain.
  const CZipMember coreWithEntities = {
      "docProps/core.xml",
      "<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY t \"表題\">]><cp:coreProperties xmlns:cp=\"c\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>&t;</dc:title></cp:coreProperties>"};
  // The package relationships point at docProps/core.xml so that Fieldpluck finds the core part.
  const std::vector<CZipMember> wordWithCore = {
      {"word/document.xml", WordDocument(WordParagraph("本文"))},
      {"_rels/.rels",
       "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
       "package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/></Relationships>"},
      coreWithEntities,
  };
  // The expected messages show that refusal happens at the first part that declares anything,
  // whichever program reads it.
  ExpectEachFailsSaying(
      folder, {
                  {"entity.docx", kXDoc2txt, ZipArchive({{"word/document.xml", declared, EZipMethod::Deflated}}),
                   "word/document.xml: declares a document type with declarations of its own"},
                  {"defaults.odt", kXDoc2txt, ZipArchive({{"content.xml", openDocument}}),
                   "content.xml: declares a document type"},
                  {"core.docx", kFieldpluck, ZipArchive(wordWithCore), "docProps/core.xml: declares a document type"},
              });

  // OpenOffice.org 1 parts name their DTD, which is never loaded.
  const std::string namedDtd =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE office:document-content PUBLIC \"-//OpenOffice.org//DTD "
      "OfficeDocument 1.0//EN\" \"office.dtd\">\n<office:document-content "
      "xmlns:office=\"http://openoffice.org/2000/office\" xmlns:text=\"http://openoffice.org/2000/text\">"
      "<office:body><text:p>旧形式の文書</text:p></office:body></office:document-content>";
  // A stored zip whose mimetype member comes first, as OpenOffice.org 1 files have it; the
  // document type names an external DTD but has no internal subset.
  WriteFile(folder / "old.sxw", StoredZip({{"mimetype", "application/vnd.sun.xml.writer"}, {"content.xml", namedDtd}}));
  const CObservedConversion old = Convert(kXDoc2txt, folder / "old.sxw");
  EXPECT_TRUE(old.m_Finished && old.m_ExitCode == 0) << old.m_Errors;
  // Exact output: the named DTD is accepted and not loaded, and the text gives one line.
  EXPECT_EQ(Utf16LeToUtf8(old.m_Output), "旧形式の文書\n");
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, MemberUnpackingFarBeyondItsPackedSize_FailsAfterLittleWork) {
  CTempProgramFolder folder;
  // At least 16 MiB of identical paragraphs, which deflate to a small fraction of their size.
  const std::string body = WordDocument(Repeated(WordParagraph("膨張する本文"), 16 << 20));
  // At least 16 MiB of titles, so the core part too unpacks far beyond its packed size.
  const std::string core = "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\">" +
                           Repeated("<dc:title>膨張</dc:title>", 16 << 20) + "</cp:coreProperties>";
  // Makes sure the body packs more than 100 to 1, so the case reaches the bound on what a member
  // may unpack.
  ASSERT_GT(body.size(), 100 * Deflated(body, false).size());
  // The first case puts the bomb in the body for XDoc2txt; the second leaves the body empty and
  // puts it in the core part, which only Fieldpluck reads.
  ExpectEachFailsSaying(
      folder,
      {
          {"bomb.docx", kXDoc2txt, ZipArchive({{"word/document.xml", body, EZipMethod::Deflated}}),
           "word/document.xml: unpacks to more than"},
          {"bomb.docx", kFieldpluck,
           ZipArchive({{"word/document.xml", WordDocument("")}, {"docProps/core.xml", core, EZipMethod::Deflated}}),
           "docProps/core.xml: unpacks to more than"},
      });
  ExpectRealDocumentsConvert(folder);
}

// Where a zip keeps the unpacked size of its first member (in the local
// header and in the directory record) and, in its end record, the offset of
// the directory.
constexpr size_t kLocalUnpackedSizeAt = 22;
constexpr size_t kCentralUnpackedSizeAt = 24;
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kEndDirectoryOffsetAt = 16;

// Reads four bytes little-endian: the byte at `at` is the lowest.
uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t index = 0; index < 4; ++index)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + index])) << (8 * index);
  return value;
}

// Writes the value little-endian over four bytes already in the string; it does not grow the
// string.
void Set32(std::string* bytes, size_t at, uint32_t value) {
  for (size_t index = 0; index < 4; ++index) (*bytes)[at + index] = static_cast<char>(value >> (8 * index));
}

TEST(HostileOffice, MemberClaimingAHugeSize_IsNeverAllocatedAtThatSize) {
  CTempProgramFolder folder;
  std::string archive =
      ZipArchive({{"word/document.xml", WordDocument(WordParagraph("小さな本文")), EZipMethod::Deflated}});
  // The end record is taken to be the last kEndRecordBytes of the archive, which holds when
  // ZipArchive writes no archive comment.
  const size_t directory = Get32(archive, archive.size() - kEndRecordBytes + kEndDirectoryOffsetAt);
  // 512u << 20 is 536,870,912 bytes, claimed by a member that holds one short paragraph.
  Set32(&archive, kLocalUnpackedSizeAt, 512u << 20);
  // The directory record gets the same claim as the local header, so the two headers agree and
  // only the data belies them.
  Set32(&archive, directory + kCentralUnpackedSizeAt, 512u << 20);
  // Refused under the little-work peak of 256 MB, which shows the 512 MiB claim was never
  // allocated.
  ExpectEachFailsSaying(folder, {{"claims.docx", kXDoc2txt, archive, "word/document.xml: damaged: holds"}});
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, ContainerUnpackingFarBeyondItsSize_FailsAfterLittleWork) {
  CTempProgramFolder folder;
  // Each slide stays within what a member may unpack at any ratio; together
  // they pass what the container may.
  std::vector<std::string> names;
  std::vector<CZipMember> members;
  // Forty slides of at least 1,000,000 bytes of paragraphs each: over 40 MB together, past the
  // 33,554,432 bytes (32 MiB) the message names.
  for (int at = 1; at <= 40; ++at) {
    names.push_back("slides/slide" + std::to_string(at) + ".xml");
    members.push_back(
        {"ppt/" + names.back(), Slide(Repeated(SlideParagraph("繰り返し"), 1000000)), EZipMethod::Deflated});
  }
  // The presentation and its relationships list the forty slides in order.
  for (CZipMember& member : Presentation(names)) members.push_back(std::move(member));
  // Checked against the bounded peak, since slides are read until their total passes the bound.
  ExpectEachFailsSaying(
      folder, {{"many.pptx", kXDoc2txt, ZipArchive(members), "the parts read unpack to more than 33554432 bytes"}},
      kBoundedWorkPeakKilobytes);
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, PartListedOverAndOver_IsReadOnce) {
  CTempProgramFolder folder;
  // Twenty thousand entries in the slide list all name the same slide part.
  std::vector<CZipMember> slides = Presentation(std::vector<std::string>(20000, "slides/slide1.xml"));
  slides.push_back({"ppt/slides/slide1.xml", Slide(SlideParagraph("一度だけの頁"))});
  // One header part linked as every header and footer of 20,000 sections.
  std::string links;
  // Even indexes link the part as a footer, odd ones as a header: 20,000 relationships, each with
  // its own id and the same target.
  for (int at = 0; at < 20000; ++at) {
    links += "<Relationship Id=\"rId" + std::to_string(at) +
             "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
             (at % 2 ? "header" : "footer") + "\" Target=\"header1.xml\"/>";
  }
  const std::string headers = ZipArchive({
      {"word/document.xml", WordDocument(WordParagraph("本文"))},
      {"word/_rels/document.xml.rels", "<?xml version=\"1.0\"?><Relationships>" + links + "</Relationships>"},
      {"word/header1.xml", "<?xml version=\"1.0\"?><w:hdr xmlns:w=\"" + kWordNamespace + "\">" +
                               WordParagraph("一度だけの見出し") + "</w:hdr>"},
  });
  const struct {
    std::string m_Name;
    std::string m_Bytes;
    std::string m_Once;
  } cases[] = {
      {"listed.xlsx", ZipArchive(Workbook(20000, "", "<c r=\"A1\"><v>424242</v></c>")), "424242"},
      {"listed.pptx", ZipArchive(slides), "一度だけの頁"},
      {"listed.docx", headers, "一度だけの見出し"},
  };
  // Each case must convert, and its marker text must show once.
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    const CObservedConversion run = Convert(kXDoc2txt, folder / item.m_Name);
    ASSERT_TRUE(run.m_Finished);
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Errors;
    const std::string text = Utf16LeToUtf8(run.m_Output);
    const size_t first = text.find(item.m_Once);
    EXPECT_NE(first, std::string::npos) << text.substr(0, 200);
    // The search resumes one byte past the first match; finding nothing there means the part was
    // read once.
    EXPECT_EQ(text.find(item.m_Once, first + 1), std::string::npos);
  }
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, TextPastWhatTheConvertersWrite_IsKeptUpToThereWithANote) {
  CTempProgramFolder folder;
  // One shared string of 20,000 characters in 6,000 cells: 240 MB of UTF-16.
  std::string cells;
  // Six thousand cells, each showing shared string 0.
  for (int at = 0; at < 6000; ++at) cells += "<c t=\"s\"><v>0</v></c>";
  // 2 + 20,000 characters; times 6,000 cells and 2 bytes per UTF-16 unit, that is about 240 MB.
  const std::string shared = "共有" + std::string(20000, 's');
  // Plain text of 60 MB: 120 MB of UTF-16.
  const std::string mail = "Subject: long\r\n\r\n" + Repeated("a line of plain text in a long mail\r\n", 60 << 20);
  const struct {
    std::string m_Name;
    std::string m_Program;
    std::string m_Bytes;
    size_t m_Cap;
    std::string m_Beginning;
  } cases[] = {
      {"shared.xlsx", kXDoc2txt, ZipArchive(Workbook(1, shared, cells)), convert::kMaxDocumentTextBytes, "S\n共有sss"},
      {"long.eml", kXDoc2txt, mail, convert::kMaxDocumentTextBytes,
       "Subject: long\na line of plain text in a long mail"},
      {"title.docx", kFieldpluck, DocxWith("本文", Titled(Repeated("長い表題", 2 << 20))), convert::kMaxMetadataBytes,
       "LVMETA:Title: 長い表題長い表題"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Program + " " + item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    const CObservedConversion run = Convert(item.m_Program, folder / item.m_Name);
    ASSERT_TRUE(run.m_Finished);
    EXPECT_EQ(run.m_ExitCode, 0) << run.m_Errors;
    EXPECT_LE(run.m_Output.size(), item.m_Cap);
    // The cut may fall up to one 2-byte unit below the cap, but no further, so the output is
    // filled up to it.
    EXPECT_GE(run.m_Output.size(), item.m_Cap - 2);
    // Only the first 4,096 bytes are decoded, enough to check how the text begins without decoding
    // the whole capped output.
    EXPECT_NE(Utf16LeToUtf8(run.m_Output.substr(0, 4096)).find(item.m_Beginning), std::string::npos);
    // The note gives the exact byte count the output was cut at, so it is built from the size
    // seen.
    ExpectOneLineSaying(run.m_Errors, "cut at " + std::to_string(run.m_Output.size()) + " bytes");
    // Even a capped conversion must stay under the bounded-work peak.
    EXPECT_LT(run.m_PeakResidentKilobytes, kBoundedWorkPeakKilobytes);
  }
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, MainPartMissingOrNoXml_FailsThoughOtherPartsRead) {
  CTempProgramFolder folder;
  // A sheet the workbook could list, so the failure comes from the workbook part and not from a
  // lack of content.
  const CZipMember sheet = {"xl/worksheets/sheet1.xml",
                            "<?xml version=\"1.0\"?><worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
                            "</sheetData></worksheet>"};
  const CZipMember slide = {"ppt/slides/slide1.xml", Slide(SlideParagraph("頁"))};
  // The three cases cover a main part that is text, one that is absent and one of binary bytes.
  ExpectEachFailsSaying(
      folder, {
                  {"garbage.xlsx", kXDoc2txt, ZipArchive({{"xl/workbook.xml", "not XML at all"}, sheet}),
                   "xl/workbook.xml: no XML"},
                  {"none.xlsx", kXDoc2txt, ZipArchive({sheet}), "xl/workbook.xml: missing"},
                  {"garbage.pptx", kXDoc2txt, ZipArchive({{"ppt/presentation.xml", "\x01\x02 binary"}, slide}),
                   "ppt/presentation.xml: no XML"},
              });
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, ZipThatIsNoOfficeDocument_FailsInFieldpluck) {
  CTempProgramFolder folder;
  // Properties alone make no document.
  const std::string archive = ZipArchive({
      {"readme.txt", "just a zip"},
      {"docProps/core.xml",
       "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<dc:title>表題</dc:title></cp:coreProperties>"},
      {"meta.xml",
       "<?xml version=\"1.0\"?><office:document-meta xmlns:office=\"o\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
       "<office:meta><dc:title>表題</dc:title></office:meta></office:document-meta>"},
  });
  // Each message names the main part that its extension needs.
  ExpectEachFailsSaying(folder, {
                                    {"plain.docx", kFieldpluck, archive, "word/document.xml: missing, so no office"},
                                    {"plain.xlsx", kFieldpluck, archive, "xl/workbook.xml: missing, so no office"},
                                    {"plain.pptx", kFieldpluck, archive, "ppt/presentation.xml: missing, so no office"},
                                    {"plain.odt", kFieldpluck, archive, "content.xml: missing, so no office"},
                                });
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, LibzipThatCannotBeLoaded_IsSaidOnceWithTheReason) {
  CTempProgramFolder folder;
  // A text file named with the libzip soname, so the dynamic loader finds it first in this folder
  // and fails to load it.
  const std::string brokenLibrary = folder / ("broken/" + std::string(convert::LibzipSoname()));
  WriteFile(brokenLibrary, "no shared object");
  // Only library lookup is changed, and only for these runs.
  const std::vector<std::string> environment = {"LD_LIBRARY_PATH=" + folder / "broken"};
  WriteFile(folder / "letter.docx", DocxWith("本文", Titled("表題")));
  // Both programs use libzip for .docx, and each must report the load failure once.
  for (const std::string& program : {kXDoc2txt, kFieldpluck}) {
    SCOPED_TRACE(program);
    const CObservedConversion run = Convert(program, folder / "letter.docx", environment);
    // The message must name both the soname and the file that failed.
    ExpectFailsSaying(run, std::string(convert::LibzipSoname()) + " could not be loaded: " + brokenLibrary);
  }
  // Nothing else needs the library.
  WriteFile(folder / "page.html", "<html><body><p>ウェブの頁</p></body></html>");
  const CObservedConversion page = Convert(kXDoc2txt, folder / "page.html", environment);
  EXPECT_TRUE(page.m_Finished && page.m_ExitCode == 0) << page.m_Errors;
  EXPECT_EQ(Utf16LeToUtf8(page.m_Output), "ウェブの頁\n");
}

// `inside` wrapped in `levels` elements `<name>`.
std::string Nested(const std::string& name, size_t levels, const std::string& inside) {
  std::string markup;
  for (size_t level = 0; level < levels; ++level) markup += "<" + name + ">";
  markup += inside;
  for (size_t level = 0; level < levels; ++level) markup += "</" + name + ">";
  return markup;
}

// Wraps the markup in a core-properties root that declares the dc namespace, so dc elements in it
// resolve.
std::string CoreProperties(const std::string& inside) {
  return "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         inside + "</cp:coreProperties>";
}

TEST(HostileOffice, PartTheParserWouldCutShort_FailsInsteadOfLosingText) {
  CTempProgramFolder folder;
  const std::string first = WordParagraph("一段落目");
  const std::string third = WordParagraph("三段落目");
  // The lambda builds a package whose only member is the body, stored.
  const auto word = [](const std::string& body) { return ZipArchive({{"word/document.xml", WordDocument(body)}}); };
  std::vector<CZipMember> deepSlide = Presentation({"slides/slide1.xml"});
  // Text before the deep nesting, and a paragraph 300 levels down that a truncated parse would
  // drop.
  deepSlide.push_back(
      {"ppt/slides/slide1.xml", Slide(SlideParagraph("表") + Nested("a:x", 300, SlideParagraph("奥")))});
  // Each case would lose text if the parser's recovered result were used; each must fail instead.
  ExpectEachFailsSaying(
      folder,
      {
          // libxml2 reads 257 levels and, recovering, gives what it read.
          {"deep.docx", kXDoc2txt, word(first + Nested("w:sdt", 300, WordParagraph("二段落目")) + third),
           "word/document.xml: elements nested deeper than 257 levels"},
          {"deep.pptx", kXDoc2txt, ZipArchive(deepSlide), "ppt/slides/slide1.xml: elements nested deeper than 257"},
          {"deep.docx", kFieldpluck,
           ZipArchive({{"word/document.xml", WordDocument(first)},
                       {"docProps/core.xml", CoreProperties("<dc:title>表題</dc:title>" +
                                                            Nested("dc:x", 300, "<dc:subject>件名</dc:subject>"))}}),
           "docProps/core.xml: elements nested deeper than 257 levels"},
          // A '<' in text starts a tag that takes the words after it.
          {"tag.docx", kXDoc2txt, word(WordParagraph("前 <y 後ろ") + third), "word/document.xml: XML broken at line 1"},
          // The parser ends the document at a NUL byte.
          {"nul.docx", kXDoc2txt, word(WordParagraph(std::string("前\0後", 7)) + third),
           "word/document.xml: XML broken at line 1"},
          // End tags too many close the root before the third paragraph.
          {"closed.docx", kXDoc2txt, word(first + "</w:x></w:y>" + third),
           "word/document.xml: XML broken at line 1: Extra content"},
      });

  // Breaks that cost no text still convert, as they did.
  const struct {
    // Each of these parts is broken in a way where recovering loses no text, and the expected
    // output shows what is kept.
    std::string m_Name;
    std::string m_Part;
    std::string m_Text;
  } slightlyBroken[] = {
      {"control.docx", WordDocument(WordParagraph("制御\x0B文字")), "制御文字\n"},
      {"entity.docx", WordDocument(WordParagraph("前&nbsp;後")), "前後\n"},
      {"twice.docx", WordDocument("<w:p w:rsidR=\"1\" w:rsidR=\"2\"><w:r><w:t>重複</w:t></w:r></w:p>"), "重複\n"},
      {"id.docx",
       WordDocument("<w:p xml:id=\"p\"><w:r><w:t>一</w:t></w:r></w:p><w:p xml:id=\"p\"><w:r><w:t>二</w:t></w:r></w:p>"),
       "一\n二\n"},
      {"mismatch.docx", WordDocument("<w:p><w:r><w:t>不一致</w:t></w:x></w:p>" + third), "不一致\n三段落目\n"},
      {"unfinished.docx",
       "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + kWordNamespace + "\"><w:body>" + first + "<w:p><w:r><w:t>途中",
       "一段落目\n途中\n"},
      {"padded.docx", WordDocument(first) + "</w:document>" + std::string(3, '\0'), "一段落目\n"},
  };
  for (const auto& item : slightlyBroken) {
    SCOPED_TRACE(item.m_Name);
    // Each part is stored as the only member, so only the body's breaks are under test.
    WriteFile(folder / item.m_Name, ZipArchive({{"word/document.xml", item.m_Part}}));
    const CObservedConversion run = Convert(kXDoc2txt, folder / item.m_Name);
    EXPECT_TRUE(run.m_Finished && run.m_ExitCode == 0) << run.m_Errors;
    EXPECT_EQ(Utf16LeToUtf8(run.m_Output), item.m_Text);
    // Recovered breaks are silent: nothing may go to standard error.
    EXPECT_EQ(run.m_Errors, "");
  }
  ExpectRealDocumentsConvert(folder);
}

// ` a0="" a1="" ...`, or namespace declarations ` xmlns:n0="urn:n0" ...`.
std::string Attributes(size_t count, bool declarations, const std::string& tag = "") {
  std::string attributes;
  for (size_t at = 0; at < count; ++at) {
    const std::string name = "n" + tag + "_" + std::to_string(at);
    attributes += declarations ? " xmlns:" + name + "=\"urn:" + name + "\"" : " " + name + "=\"\"";
  }
  return attributes;
}

// The attributes come after the w namespace declaration on the root, so the body still parses
// under the Word namespace.
std::string WordDocumentWithRootAttributes(const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + kWordNamespace + "\"" + attributes + "><w:body>" + body +
         "</w:body></w:document>";
}

// `ascii` as UTF-16LE with a byte-order mark.
std::string AsciiToUtf16Le(const std::string& ascii) {
  // Starts with the UTF-16LE byte-order mark; each input byte then gets a zero high byte.
  std::string utf16 = "\xFF\xFE";
  for (const char c : ascii) utf16 += {c, '\0'};
  return utf16;
}

TEST(HostileOffice, ElementsWithThousandsOfAttributes_FailBeforeTheParserReadsThem) {
  CTempProgramFolder folder;
  const std::string body = WordParagraph("属性");
  // Three hundred thousand empty attributes on the root.
  const std::string manyAttributes = WordDocumentWithRootAttributes(Attributes(300000, false), body);
  // Each level declares few namespaces; together they are thousands.
  std::string inScope = body;
  // Two hundred nested levels of 20 declarations each: 4,000 in scope at the innermost paragraph,
  // while no element holds more than 20.
  for (int level = 0; level < 200; ++level) {
    inScope = "<w:sdt" + Attributes(20, true, std::to_string(level)) + ">" + inScope + "</w:sdt>";
  }
  // Built from the bound itself, so the expected text follows it if the bound changes.
  const std::string attributesSaid = "word/document.xml: an element with more than " +
                                     std::to_string(convert::kMaxAttributesOfAnElement) + " attributes";
  ExpectEachFailsSaying(
      folder,
      {
          {"attributes.docx", kXDoc2txt, ZipArchive({{"word/document.xml", manyAttributes, EZipMethod::Deflated}}),
           attributesSaid},
          {"namespaces.docx", kXDoc2txt,
           ZipArchive({{"word/document.xml", WordDocumentWithRootAttributes(Attributes(100000, true), body),
                        EZipMethod::Deflated}}),
           attributesSaid},
          {"scope.docx", kXDoc2txt, ZipArchive({{"word/document.xml", WordDocument(inScope), EZipMethod::Deflated}}),
           "word/document.xml: more than " + std::to_string(convert::kMaxNamespacesInScope) +
               " namespace declarations in scope"},
          // The scan reads the part as the parser decodes it.
          {"utf16.docx", kXDoc2txt,
           ZipArchive({{"word/document.xml", AsciiToUtf16Le(manyAttributes), EZipMethod::Deflated}}), attributesSaid},
          {"attributes.docx", kFieldpluck,
           ZipArchive({{"word/document.xml", WordDocument(body)},
                       {"docProps/core.xml",
                        "<?xml version=\"1.0\"?><cp:coreProperties xmlns:cp=\"c\"" + Attributes(300000, false) + "/>",
                        EZipMethod::Deflated}}),
           "docProps/core.xml: an element with more than"},
      });

  // A root that declares as many namespaces as real parts do, and an element
  // with more attributes than any of theirs, convert.
  WriteFile(folder / "generous.docx",
            ZipArchive({{"word/document.xml", WordDocumentWithRootAttributes(
                                                  Attributes(60, true), "<w:p" + Attributes(100, false) +
                                                                            "><w:r><w:t>寛大</w:t></w:r></w:p>")}}));
  const CObservedConversion generous = Convert(kXDoc2txt, folder / "generous.docx");
  EXPECT_TRUE(generous.m_Finished && generous.m_ExitCode == 0) << generous.m_Errors;
  EXPECT_EQ(Utf16LeToUtf8(generous.m_Output), "寛大\n");
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, WorkbookPartRefusedWhereAnyPartWouldBe_FailsTheWorkbook) {
  CTempProgramFolder folder;
  // Builds a workbook with one sheet; `before` goes between the XML declaration and the root,
  // where a document type would go.
  const auto sheet = [](const std::string& inside, const std::string& before = "") {
    return ZipArchive(WorkbookWithSheet(
        1, "共有",
        "<?xml version=\"1.0\"?>" + before + "<worksheet><sheetData>" + inside + "</sheetData></worksheet>"));
  };
  // One row holding one cell whose value is pasted in raw, so breaks can be planted in it.
  const auto row = [](const std::string& value) { return "<row><c t=\"str\"><v>" + value + "</v></c></row>"; };
  // Cells that fill the text past the cap before the break.
  std::string full;
  // Sixty cells, each showing the shared string of 1,000,000 characters: 60 million characters,
  // past the cap before the broken row that follows.
  for (int cell = 0; cell < 60; ++cell) full += "<c t=\"s\"><v>0</v></c>";
  const std::string cutAtTheCap =
      ZipArchive(WorkbookWithSheet(1, std::string(1000000, 's'),
                                   "<?xml version=\"1.0\"?><worksheet><sheetData><row>" + full + "</row>" +
                                       row("前 <y 後ろ") + "</sheetData></worksheet>"));
  // A sheet with no data, so only the shared strings part can fail.
  const auto shared = [](const std::string& sharedString) {
    return ZipArchive(WorkbookWithSheet(1, sharedString, "<?xml version=\"1.0\"?><worksheet/>"));
  };
  const std::string part = "xl/worksheets/sheet1.xml: ";
  const std::string sharedPart = "xl/sharedStrings.xml: ";
  // The cases cover the breaks and refusals of the earlier tests, in the sheet and in the shared
  // strings part.
  ExpectEachFailsSaying(
      folder,
      {
          {"shared-deep.xlsx", kXDoc2txt, shared(Nested("x", 300, "奥")),
           sharedPart + "elements nested deeper than 257 levels"},
          {"shared-tag.xlsx", kXDoc2txt, shared("前 <y 後ろ"), sharedPart + "XML broken at line 1"},
          {"entity.xlsx", kXDoc2txt, sheet(row("&e;"), "<!DOCTYPE worksheet [<!ENTITY e \"実体\">]>"),
           part + "declares a document type with declarations of its own"},
          {"deep.xlsx", kXDoc2txt, sheet(row(Nested("x", 300, "奥"))), part + "elements nested deeper than 257 levels"},
          {"deep.xlsx", kXDoc2txt, sheet(row("表") + Nested("x", 300, "")),
           part + "elements nested deeper than 257 levels"},
          {"tag.xlsx", kXDoc2txt, sheet(row("前 <y 後ろ") + row("三行目")), part + "XML broken at line 1"},
          {"nul.xlsx", kXDoc2txt, sheet(row(std::string("前\0後", 7)) + row("三行目")), part + "XML broken at line 1"},
          {"attributes.xlsx", kXDoc2txt, sheet("<row><c" + Attributes(3000, false) + "><v>1</v></c></row>"),
           part + "an element with more than"},
      });
  // A sheet is read whole for its breaks though its text stops at the cap.
  ExpectEachFailsSaying(folder, {{"late.xlsx", kXDoc2txt, cutAtTheCap, part + "XML broken at line 1"}},
                        kBoundedWorkPeakKilobytes);
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, PartBesideTheBodyRefusedOrBroken_FailsTheDocumentAsTheBodyWould) {
  CTempProgramFolder folder;
  // Builds a Word part with the given root element, declaring the w namespace.
  const auto word = [](const std::string& root, const std::string& inside) {
    return "<?xml version=\"1.0\"?><" + root + " xmlns:w=\"" + kWordNamespace + "\">" + inside + "</" + root + ">";
  };
  // A notes part whose text uses an entity its document type declares.
  const std::string entities =
      "<?xml version=\"1.0\"?><!DOCTYPE p:notes [<!ENTITY e \"実体\">]><p:notes xmlns:a=\"a\" "
      "xmlns:p=\"p\"><p:cSld><p:spTree><p:sp><p:txBody>" +
      SlideParagraph("&e;") + "</p:txBody></p:sp></p:spTree></p:cSld></p:notes>";
  // Each case breaks one part beside a valid body; the message must name that part.
  ExpectEachFailsSaying(
      folder,
      {
          {"header.docx", kXDoc2txt,
           DocxLinking("本文", {{"header", "header1.xml", word("w:hdr", WordParagraph("前 & 後"))}}),
           "word/header1.xml: XML broken at line 1"},
          {"footnotes.docx", kXDoc2txt,
           DocxLinking("本文",
                       {{"footnotes", "footnotes.xml", word("w:footnotes", Nested("w:x", 300, WordParagraph("奥")))}}),
           "word/footnotes.xml: elements nested deeper than 257 levels"},
          {"comments.docx", kXDoc2txt, DocxLinking("本文", {{"comments", "comments.xml", "\x01\x02 binary"}}),
           "word/comments.xml: no XML"},
          {"notes.pptx", kXDoc2txt, PptxWithNotes({{"本文", entities}}),
           "ppt/notesSlides/notesSlide1.xml: declares a document type with declarations of its own"},
          {"comments.xlsx", kXDoc2txt,
           XlsxWithComments("本文",
                            "<?xml version=\"1.0\"?><comments><commentList><comment><text><t>前 <y 後ろ</t>"
                            "</text></comment></commentList></comments>"),
           "xl/comments1.xml: XML broken at line 1"},
          {"styles.odt", kXDoc2txt,
           OdtWithStyles("本文", "<?xml version=\"1.0\"?><office:document-styles" + Attributes(3000, false) + "/>"),
           "styles.xml: an element with more than"},
      });
  ExpectRealDocumentsConvert(folder);
}

TEST(HostileOffice, NestingAsDeepAsTheFailureSays_Converts) {
  CTempProgramFolder folder;
  // The document, its body, `depth` - 5 levels, and a paragraph, run and
  // text.
  const auto nestedTo = [](size_t depth) {
    // The document, the body, depth − 5 sdt levels, then paragraph, run and text: 2 + (depth − 5)
    // + 3 = depth. nestedTo(300) gives 295 sdt levels.
    return ZipArchive({{"word/document.xml", WordDocument(Nested("w:sdt", depth - 5, WordParagraph("深い段落")))}});
  };
  WriteFile(folder / "too-deep.docx", nestedTo(300));
  const CObservedConversion tooDeep = Convert(kXDoc2txt, folder / "too-deep.docx");
  const std::string said = "elements nested deeper than ";
  const size_t at = tooDeep.m_Errors.find(said);
  ASSERT_NE(at, std::string::npos) << tooDeep.m_Errors;
  // stoul reads the digits after the phrase and stops at the space before "levels".
  const size_t most = std::stoul(tooDeep.m_Errors.substr(at + said.size()));
  // Nesting exactly as deep as the message allows must convert.
  WriteFile(folder / "deepest.docx", nestedTo(most));
  const CObservedConversion deepest = Convert(kXDoc2txt, folder / "deepest.docx");
  EXPECT_TRUE(deepest.m_Finished && deepest.m_ExitCode == 0) << deepest.m_Errors;
  EXPECT_EQ(Utf16LeToUtf8(deepest.m_Output), "深い段落\n");
  // One level more must fail and name the same depth.
  WriteFile(folder / "one-more.docx", nestedTo(most + 1));
  ExpectFailsSaying(Convert(kXDoc2txt, folder / "one-more.docx"),
                    "word/document.xml: " + said + std::to_string(most) + " levels");
}

// Writes little-endian through at(), so a patch past the end throws instead of writing out of
// range.
void PatchLe32(std::string* bytes, uint64_t at, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes->at(at + shift / 8) = static_cast<char>(value >> shift);
}

uint32_t Le32At(const std::string& bytes, uint64_t at) {
  uint32_t value = 0;
  // Assembles from the highest byte down, so the byte at `at` ends up lowest: little-endian.
  for (int index = 3; index >= 0; --index) value = value << 8 | static_cast<unsigned char>(bytes.at(at + index));
  return value;
}

// A Word document whose text alternates between 8-bit and 16-bit pieces,
// so that its piece table takes several mini sectors.
std::string WordOfManyPieces() {
  std::u16string text;
  // Forty repeats of "piece 断片 ", mixing ASCII and non-ASCII characters.
  for (int at = 0; at < 40; ++at) text += u"piece 断片 ";
  CWordOptions fastSaved;
  fastSaved.m_FastSaved = true;
  return WordDocument(CWordStories{text + u"\r"}, fastSaved);
}

// A workbook whose stream passes 4096 bytes, so that it lies in sectors of
// its own, chained by the allocation table.
std::string WorkbookOfManySectors() {
  CWorkbookWriter book;
  book.Sheet("S");
  // Four hundred number cells, rows 0 to 399 of column 0.
  for (uint16_t row = 0; row < 400; ++row) book.Number(row, 0, row);
  return book.File();
}

// `file` with `what` done to it.
std::string Damaged(std::string file, const std::function<void(std::string*, const CCompoundLayout&)>& what) {
  // The layout is read from the file before `what` changes it, so offsets come from the intact
  // file.
  what(&file, CompoundLayoutOf(file));
  return file;
}

TEST(HostileCompoundFile, ChainsTreesAndSizesThatCannotBe_FailAfterLittleWork) {
  CTempProgramFolder folder;
  const std::string workbook = WorkbookOfManySectors();
  const std::string word = WordOfManyPieces();
  // Every case comes from the same two intact files, damaged in one place each.
  ExpectEachFailsSaying(
      folder,
      {
          {"plain.doc", kXDoc2txt, "plain text named as a Word document\n", "no OLE2 compound file"},
          {"header.xls", kXDoc2txt, workbook.substr(0, 300), "ends inside its header: it was cut short"},
          {"half.xls", kXDoc2txt, workbook.substr(0, workbook.size() / 2), "compound file cut short or damaged"},
          {"sectors.xls", kXDoc2txt,
           Damaged(workbook, [](std::string* file, const CCompoundLayout&) { (*file)[0x1E] = 7; }),
           "compound file damaged: its header holds impossible sizes"},
          // The Workbook stream's second sector leads back to its first.
          {"fat-loop.xls", kXDoc2txt,
           Damaged(workbook,
                   [](std::string* file, const CCompoundLayout& layout) {
                     // The workbook is large enough that its stream lies in regular sectors
                     // chained through the allocation table.
                     const uint32_t first = layout.Entry(*file, "Workbook").m_Start;
                     // The first sector's table entry gives the second sector.
                     const uint32_t second = Le32At(*file, layout.FatEntryOffset(first));
                     // Pointing the second sector's entry back at the first makes the chain first
                     // → second → first.
                     PatchLe32(file, layout.FatEntryOffset(second), first);
                   }),
           "compound file damaged: the chain of the stream Workbook loops"},
          // The table stream's first mini sector leads back to itself.
          {"mini-loop.doc", kXDoc2txt,
           Damaged(word,
                   [](std::string* file, const CCompoundLayout& layout) {
                     const uint32_t first = layout.Entry(*file, "1Table").m_Start;
                     // Four bytes per mini table entry, read from the sector m_MiniFatSector; the
                     // first mini sector now names itself as next.
                     PatchLe32(file, layout.Offset(layout.m_MiniFatSector) + 4 * first, first);
                   }),
           "compound file damaged: the chain of the stream 1Table loops"},
          {"directory-loop.xls", kXDoc2txt,
           Damaged(workbook,
                   [](std::string* file, const CCompoundLayout& layout) {
                     // The directory's first sector names itself as its next sector in the
                     // allocation table.
                     PatchLe32(file, layout.FatEntryOffset(layout.m_DirectorySector), layout.m_DirectorySector);
                   }),
           "compound file damaged: the chain of the directory loops"},
          // The root's first child is its own left and right sibling.
          {"tree-loop.doc", kXDoc2txt,
           Damaged(word,
                   [](std::string* file, const CCompoundLayout& layout) {
                     // Directory entries are 128 bytes each, with the root as entry 0 at the start
                     // of the directory's first sector.
                     const uint64_t root = layout.Offset(layout.m_DirectorySector);
                     // Read at 0x4C of the root: the root's first child, as the comment above has
                     // it.
                     const uint32_t child = Le32At(*file, root + 0x4C);
                     // Offsets 0x44 and 0x48 of that child's entry are set to its own index,
                     // making it its own left and right sibling.
                     PatchLe32(file, root + 128 * child + 0x44, child);
                     PatchLe32(file, root + 128 * child + 0x48, child);
                   }),
           "compound file damaged: its directory loops"},
          {"huge-stream.xls", kXDoc2txt,
           Damaged(workbook,
                   [](std::string* file, const CCompoundLayout& layout) {
                     const uint32_t index = layout.Entry(*file, "Workbook").m_Index;
                     // Offset 0x78 of the Workbook entry gets 0x7FFFFFF0, a size the expected
                     // message says exceeds the file.
                     PatchLe32(file, layout.Offset(layout.m_DirectorySector) + 128 * index + 0x78, 0x7FFFFFF0);
                   }),
           "compound file damaged: the stream Workbook claims more bytes than the file holds"},
      });
  ExpectRealDocumentsConvert(folder);
}

// The streams of a Word document of three pieces; its table stream holds
// the piece table from byte 10 on: n + 1 positions, n descriptors.
CWordStreams PlainWordStreams() {
  CWordOptions fastSaved;
  fastSaved.m_FastSaved = true;
  // The fast-saved option makes the table stream hold the piece table the cases below patch.
  return WordStreams(CWordStories{u"English 日本語 English\r"}, fastSaved);
}
constexpr size_t kPositionsAt = 10;
constexpr size_t kPieces = 3;

// Word streams with `what` done to them.
std::string DamagedWord(const std::function<void(CWordStreams*)>& what) {
  // Damaged word files start from the same intact streams each time.
  CWordStreams streams = PlainWordStreams();
  what(&streams);
  return WordDocument(streams);
}

// A piece table of `count` pieces of `length` 8-bit characters each, all at
// the same place in the stream: a short text read over and over.
std::string RepeatingWord(uint32_t count, uint32_t length) {
  return DamagedWord([&](CWordStreams* streams) {
    // Layout: a 1-byte marker, a 32-bit length, count + 1 positions, then count descriptors of 2 +
    // 4 + 2 bytes.
    std::string table = "\x02";
    // 4 × (count + 1) positions plus 8 × count for descriptors gives 12 × count + 4.
    Put32(&table, 4 + 12 * count);
    // Positions 0, length, 2 × length, …, count × length, so each piece covers `length`
    // characters.
    for (uint32_t index = 0; index <= count; ++index) Put32(&table, index * length);
    // Every descriptor is written the same, so all pieces read the one run of text.
    for (uint32_t index = 0; index < count; ++index) {
      Put16(&table, 0);
      Put32(&table, 0x40000000 | 2 * 0x400);
      Put16(&table, 0);
    }
    streams->m_Table = table;
    // The stream gets `length` bytes of 'a' after offset 0x400, the text every descriptor names.
    streams->m_WordDocument.resize(0x400 + length, 'a');
    // 0x4C gets count × length, 100,000,000 for the case below.
    PatchLe32(&streams->m_WordDocument, 0x4C, count * length);
    // 0x1A6 gets the size of the new piece table.
    PatchLe32(&streams->m_WordDocument, 0x1A6, static_cast<uint32_t>(table.size()));
  });
}

TEST(HostileBinaryOffice, DocumentsDamagedOrEncrypted_FailSayingWhy) {
  CTempProgramFolder folder;
  CWordOptions encrypted;
  encrypted.m_Encrypted = true;
  const CWordStreams plain = PlainWordStreams();
  CWorkbookWriter encryptedBook;
  encryptedBook.SetEncrypted();
  encryptedBook.Sheet("S");
  encryptedBook.Label(0, 0, "秘密");
  // Globals holding two shared strings, the second cut short.
  std::string shared;
  // The first two 32-bit fields both hold 2.
  Put32(&shared, 2);
  Put32(&shared, 2);
  // Two 8-bit characters "ab", then a string of 50 whose third ends it.
  shared += std::string("\x02\x00\x00", 3) + "ab" + std::string("\x32\x00\x00", 3) + "abc";
  // A 16-byte body starts the globals; the sheets below start with sheetBof the same way.
  const std::string globalsBof = BiffRecord(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0'));
  // Globals, then the record of cut shared strings, then an empty record that ends them.
  const std::string cutStrings = globalsBof + BiffRecord(0x00FC, shared) + BiffRecord(0x000A, "");
  // Sheets that begin inside each other, 3,000 deep.
  std::string sheets;
  // Each record's body is a 4-byte position and 5 more bytes, 9 in all, 13 with its 4-byte header.
  for (int at = 0; at < 3000; ++at) {
    std::string position;
    Put32(&position, 0);  // patched below
    sheets += BiffRecord(0x0085, position + std::string("\0\0\x01\x00x", 5));
  }
  std::string overlapping = globalsBof + sheets + BiffRecord(0x000A, "");
  const std::string sheetBof = BiffRecord(0x0809, std::string("\x00\x06\x10\x00", 4) + std::string(12, '\0'));
  for (int at = 0; at < 3000; ++at) {
    // Record at starts at globalsBof.size() + 13 × at; its position lies 4 bytes in, after the
    // header, and is set to where the next sheet start is appended.
    PatchLe32(&overlapping, globalsBof.size() + 4 + at * 13, static_cast<uint32_t>(overlapping.size()));
    overlapping += sheetBof;
  }
  // All 3,000 ends come after all 3,000 starts, so each sheet begins inside the one before.
  for (int at = 0; at < 3000; ++at) overlapping += BiffRecord(0x000A, "");
  CWorkbookWriter outside;
  outside.Sheet("S");
  std::string outsideStream = outside.Stream();
  // The first record with the same two id bytes as the sheet records gets the position 0x7FFFFFF0.
  PatchLe32(&outsideStream, outsideStream.find(std::string("\x85\x00", 2)) + 4, 0x7FFFFFF0);

  const std::vector<CSlide> slides = {{{{}, {{"頁"}}}, {}}};
  // Builds streams for the one slide, damages them, and writes them as a presentation file.
  const auto damagedSlides = [&](const std::function<void(CPresentationStreams*)>& what) {
    CPresentationStreams streams = PresentationStreams(slides);
    what(&streams);
    return PresentationFile(streams);
  };
  CPresentationOptions encryptedSlides;
  encryptedSlides.m_Encrypted = true;
  CSlideShape deep = {"奥", {}, {}, false};
  // Each round wraps the last shape as the only child of a new empty one: 100 levels above the
  // text.
  for (int at = 0; at < 100; ++at) deep = {"", {}, {deep}, false};

  ExpectEachFailsSaying(
      folder,
      {
          {"encrypted.doc", kXDoc2txt, WordDocument(CWordStories{u"秘密\r"}, encrypted),
           "the document is encrypted with a password"},
          {"package.doc", kXDoc2txt, CompoundFile({{"EncryptionInfo", "info"}, {"EncryptedPackage", "package"}}),
           "the document is encrypted with a password"},
          {"word2.doc", kXDoc2txt, DamagedWord([](CWordStreams* s) { PatchLe32(&s->m_WordDocument, 0x02, 45); }),
           "a Word document older than Word 6"},
          {"fib.doc", kXDoc2txt, DamagedWord([](CWordStreams* s) { s->m_WordDocument.resize(0x60); }),
           "its file information block is cut short"},
          {"no-table.doc", kXDoc2txt, CompoundFile({{"WordDocument", plain.m_WordDocument}}),
           "its table stream 1Table is missing"},
          {"order.doc", kXDoc2txt,
           DamagedWord([](CWordStreams* s) { PatchLe32(&s->m_Table, kPositionsAt + 4, 0x100); }),
           "its piece table is out of order"},
          {"outside.doc", kXDoc2txt, DamagedWord([](CWordStreams* s) {
             // 10 + 4 × 4 + 8 + 2 = 36: past the four positions, past the first 8-byte descriptor
             // and the 2 bytes that open the second, to its 32-bit position, which gets
             // 0x3FFFFFF0.
             PatchLe32(&s->m_Table, kPositionsAt + 4 * (kPieces + 1) + 8 + 2, 0x3FFFFFF0);
           }),
           "its piece table names text outside the WordDocument stream"},
          {"long-table.doc", kXDoc2txt,
           DamagedWord([](CWordStreams* s) { PatchLe32(&s->m_Table, kPositionsAt - 4, 0x7FFFFFF0); }),
           "its piece table is cut short"},
          // 100,000 pieces of the same 1,000 characters: 100 MB of text.
          {"repeating.doc", kXDoc2txt, RepeatingWord(100000, 1000),
           "its piece table names text outside the WordDocument stream"},
          {"encrypted.xls", kXDoc2txt, encryptedBook.File(), "the workbook is encrypted with a password"},
          {"package.xls", kXDoc2txt, CompoundFile({{"EncryptionInfo", "info"}, {"EncryptedPackage", "package"}}),
           "the workbook is encrypted with a password"},
          {"record.xls", kXDoc2txt,
           CompoundFile({{"Workbook", globalsBof + BiffRecord(0x0042, "\xB0\x04").substr(0, 5)}}),
           "its stream ends inside a record, cut short"},
          {"garbage.xls", kXDoc2txt, CompoundFile({{"Workbook", "no records at all"}}),
           "its stream does not begin as one"},
          {"strings.xls", kXDoc2txt, CompoundFile({{"Workbook", cutStrings}}), "its shared strings are cut short"},
          {"outside.xls", kXDoc2txt, CompoundFile({{"Workbook", outsideStream}}), "a sheet lies outside its stream"},
          {"overlapping.xls", kXDoc2txt, CompoundFile({{"Workbook", overlapping}}), "its sheets overlap"},
          {"encrypted.ppt", kXDoc2txt, PresentationFile(slides, encryptedSlides),
           "the presentation is encrypted with a password"},
          {"user.ppt", kXDoc2txt, CompoundFile({{"PowerPoint Document", PresentationStreams(slides).m_Document}}),
           "its Current User stream is missing"},
          {"edit.ppt", kXDoc2txt,
           damagedSlides([](CPresentationStreams* s) { PatchLe32(&s->m_CurrentUser, 16, 0x7FFFFFF0); }),
           "PowerPoint presentation damaged: a record is cut short"},
          {"edits.ppt", kXDoc2txt,
           damagedSlides([](CPresentationStreams* s) { PatchLe32(&s->m_Document, s->m_LastEdit + 16, s->m_LastEdit); }),
           "its chain of edits loops"},
          {"persist.ppt", kXDoc2txt, damagedSlides([](CPresentationStreams* s) {
             // The directory's offset is read 12 bytes past the last edit's 8-byte header.
             const uint32_t directory = Le32At(s->m_Document, s->m_LastEdit + 8 + 12);
             // The first object's offset in the directory is pointed at the last edit, which is
             // not that object.
             PatchLe32(&s->m_Document, directory + 8 + 4, s->m_LastEdit);
           }),
           "an object is not where its directory says"},
          {"length.ppt", kXDoc2txt, damagedSlides([](CPresentationStreams* s) {
             const uint32_t directory = Le32At(s->m_Document, s->m_LastEdit + 8 + 12);
             // The object's offset is read from the directory, and the 32-bit field 4 bytes into
             // the object gets 0x7FFFFFF0.
             PatchLe32(&s->m_Document, Le32At(s->m_Document, directory + 8 + 4) + 4, 0x7FFFFFF0);
           }),
           "PowerPoint presentation damaged: a record is cut short"},
          {"deep.ppt", kXDoc2txt, PresentationFile({{{{}, {deep}}, {}}}), "its drawing is nested too deep"},
      });
  ExpectRealDocumentsConvert(folder);
}

TEST(AttributeBounds, AttributesAndDeclarationsInScope_AreCountedAsTheParserReadsThem) {
  const size_t most = convert::kMaxAttributesOfAnElement;
  // At least 10 × most bytes of " x=1 y='2'", each repeat holding two '=' signs.
  const std::string equalSigns = Repeated(" x=1 y='2'", 10 * most);
  const std::string attributesSaid = "an element with more than " + std::to_string(most) + " attributes";
  const std::string scopeSaid =
      "more than " + std::to_string(convert::kMaxNamespacesInScope) + " namespace declarations in scope";
  // One element declaring `count` namespaces named after its tag, closed by its own end tag.
  const auto declaring = [](size_t count, const std::string& tag, const std::string& inside) {
    return "<" + tag + Attributes(count, true, tag) + ">" + inside + "</" + tag + ">";
  };
  const struct {
    std::string m_Name;
    std::string m_Text;
    std::string m_Said;  // empty: within the bounds
  } cases[] = {
      {"as many as allowed", "<a" + Attributes(most, false) + "/>", ""},
      {"one more", "<a" + Attributes(most + 1, false) + "/>", attributesSaid},
      {"declarations among them", "<a" + Attributes(most, false) + " xmlns:p=\"u\"></a>", attributesSaid},
      // Markup that holds '=' but no attributes.
      {"comment", "<a><!--<b" + equalSigns + "--></a>", ""},
      {"CDATA section", "<a><![CDATA[<b" + equalSigns + "]]></a>", ""},
      {"processing instruction", "<a><?b" + equalSigns + "?></a>", ""},
      {"'=' in values", "<a b=\"=>'\" c='\"=>'" + Attributes(most - 2, false) + "/>", ""},
      {"'>' in a value", "<a b=\">\"" + Attributes(most, false) + "/>", attributesSaid},
      // Declarations leave scope with their element, whatever name its end
      // tag gives.
      {"siblings", "<r>" + declaring(1500, "a", "") + declaring(1500, "b", "") + "</r>", ""},
      {"closed by another name", "<r><a" + Attributes(1500, true, "a") + "></x>" + declaring(1500, "b", "") + "</r>",
       ""},
      {"nested", declaring(1500, "a", declaring(600, "b", "")), scopeSaid},
      {"empty element within", declaring(1500, "a", "<b" + Attributes(600, true, "b") + "/>"), scopeSaid},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    // AttributeBoundPassed gives the message for the first bound passed, or an empty string when
    // none is.
    EXPECT_EQ(convert::AttributeBoundPassed(item.m_Text), item.m_Said);
  }
}

// What `work` allocated through operator new on this thread, in bytes.
template <typename CWork>
uint64_t BytesAllocatedBy(CWork work) {
  uint64_t bytes = 0;
  // Counting runs only between these two assignments, and only on this thread.
  t_CountedBytes = &bytes;
  work();
  t_CountedBytes = nullptr;
  return bytes;
}

TEST(HostileOfficeWork, RowShowingALongSharedStringInEveryCell_StopsAtTheCap) {
  CTempProgramFolder folder;
  // 2,000 cells of a string of a million characters: 2 GB of text.
  std::string cells;
  // Two thousand cells, each showing one shared string of 1,000,000 characters.
  for (int at = 0; at < 2000; ++at) cells += "<c t=\"s\"><v>0</v></c>";
  WriteFile(folder / "row.xlsx", ZipArchive(Workbook(1, std::string(1000000, 's'), cells)));
  convert::CZipContainer container;
  // The reader is called in this process, so its allocations can be counted.
  ASSERT_TRUE(container.Open(folder / "row.xlsx"));
  std::optional<std::string> text;
  const uint64_t allocated = BytesAllocatedBy([&] { text = convert::SpreadsheetText(container); });
  ASSERT_TRUE(text);
  // Past the cap in characters; its UTF-16 is cut at the cap.
  EXPECT_GT(2 * text->size(), convert::kMaxDocumentTextBytes);
  EXPECT_LT(text->size(), convert::kMaxDocumentTextBytes);
  // The text grows by doubling up to the cap; a copy of the string for every
  // cell would be ten times that.
  EXPECT_LT(allocated, 2 * convert::kMaxDocumentTextBytes);
}

TEST(HostileOfficeWork, TextUnderDeepNesting_IsGatheredOnce) {
  CTempProgramFolder folder;
  // 245 levels below <w:t>, 250 in all: within what the parser reads.
  const std::string words = Repeated("深い入れ子の本文", 512 << 10);
  WriteFile(folder / "deep.docx",
            ZipArchive({{"word/document.xml",
                         WordDocument("<w:p><w:r><w:t>" + Nested("w:x", 245, words) + "</w:t></w:r></w:p>"),
                         EZipMethod::Deflated}}));
  convert::CZipContainer container;
  ASSERT_TRUE(container.Open(folder / "deep.docx"));
  std::optional<std::string> text;
  // The reader is run in this process, so its allocations are counted.
  const uint64_t allocated = BytesAllocatedBy([&] { text = convert::WordDocumentText(container); });
  EXPECT_EQ(text, words + "\n");
  // A copy of the text at every level would be 245 times its size.
  EXPECT_LT(allocated, 8 * words.size());
}

TEST(ConverterOutputCaps, TextAndMetadataTogether_StayWellBelowWhatTheReaderKeeps) {
  // XDoc2txt's text and Fieldpluck's lines share the one output that the
  // document reader refuses from kMaxConverterOutputBytes on.
  EXPECT_LE(convert::kMaxDocumentTextBytes + convert::kMaxMetadataBytes, kMaxConverterOutputBytes * 9 / 10);
}

}  // namespace
}  // namespace lv::test
