// Small documents made at test time for the converter tests (a PDF written
// by hand, Office Open XML and OpenDocument files zipped from a few XML
// parts, a MIME mail), and a way to run one converter of the program folder
// the way the document reader does.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace lv::test {

// `text` `count` times over.
std::string Repeat(const std::string& text, size_t count);

// A zip archive whose members are stored uncompressed, names in UTF-8.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members);

// The searchable properties a document may carry (UTF-8; empty ones are
// left out of the document).
struct CDocumentProperties {
  std::string m_Title;
  std::string m_Author;
  std::string m_Subject;
  std::string m_Keywords;
  std::string m_Comments;
};

// A one-page PDF that shows `text` (ASCII) in Helvetica, with an Info
// dictionary holding `title` and the other properties (any UTF-8; written as
// UTF-16BE strings; the comments have no place in a PDF).
std::string MinimalPdf(const std::string& text, const std::string& title, const CDocumentProperties& properties = {});

// The main part of a Word document and the content part of an
// OpenDocument text, each of one paragraph `text`, declared UTF-8.
std::string WordDocumentPart(const std::string& text);
std::string OpenDocumentContent(const std::string& text);

// Office documents with `text` (UTF-8) as their content and `properties` in
// their core properties (Office Open XML) or meta part (OpenDocument).
std::string DocxWith(const std::string& text, const CDocumentProperties& properties = {});
std::string XlsxWith(const std::string& sheetName, const std::string& sharedString, const std::string& number,
                     const CDocumentProperties& properties = {});
// A workbook of one sheet "S" made of its shared strings part and its
// sheet's part, both deflated.
std::string XlsxOfParts(const std::string& sharedStringsPart, const std::string& sheetPart);
std::string PptxWith(const std::string& firstSlide, const std::string& secondSlide,
                     const CDocumentProperties& properties = {});
std::string OdtWith(const std::string& text, const CDocumentProperties& properties = {});

// A part that a document's main part, slide or sheet links to with a
// relationship of `m_Type` (the last segment of its URI: "header",
// "footnotes"), at `m_Target` relative to the linking part's folder.
struct CLinkedPart {
  std::string m_Type;
  std::string m_Target;
  std::string m_Xml;
};
// A Word document of one paragraph `text` whose main part links to `parts`.
std::string DocxLinking(const std::string& text, const std::vector<CLinkedPart>& parts);
// A presentation of one slide for each of `slides` (its text, and the XML
// of its notes slide or nothing). The notes slides are numbered against the
// slides' order, as in a presentation whose slides were moved.
std::string PptxWithNotes(const std::vector<std::pair<std::string, std::string>>& slides);
// A workbook of one sheet "S", one cell `text`, and the comments part
// `comments` that the sheet links to; with `threadedComments`, the sheet
// also links that part of threaded comments, as Excel links it.
std::string XlsxWithComments(const std::string& text, const std::string& comments,
                             const std::string& threadedComments = "");
// A thread of comments on one cell as Excel writes it: the comment, then
// the replies to it.
struct CCommentThread {
  std::string m_Cell;
  std::vector<std::string> m_Texts;
};
// A note on a cell: a comment of the kind older versions of Excel write,
// which newer ones call a note.
struct CCellNote {
  std::string m_Cell;
  std::string m_Text;
};
// The threaded comments part of `threads`.
std::string ThreadedCommentsPart(const std::vector<CCommentThread>& threads);
// The legacy comments part that Excel writes beside it: each of `threads`
// copied for older readers under Excel's notice, and `notes`, each behind
// its author's name.
std::string LegacyCommentsPart(const std::vector<CCommentThread>& threads, const std::vector<CCellNote>& notes);
// A text document of one paragraph `text` and the styles part `styles`.
std::string OdtWithStyles(const std::string& text, const std::string& styles);
// An Excel 97-2003 workbook of one sheet "Sheet1" with a text cell and a
// number cell.
std::string XlsWith(const std::string& text, double number);

struct CConversion {
  CProcessResult m_Result;
  std::string m_Output;  // the bytes the converter wrote to standard output
};

// Runs `program` (a path below the built program folder) with `arguments`,
// its output going to `outputPath`, as the document reader starts it.
CConversion RunConverter(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& outputPath);
// The same with standard error written into the output file behind standard
// output, and the program's memory limited to `memoryLimit` bytes (0: none)
// as the runner limits it.
CConversion RunConverterShowingErrors(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& outputPath, uint64_t memoryLimit = 0);

// A converter run watched more closely than RunConverter can: standard error
// apart from the output, and the most memory the program held resident as
// far as samples every millisecond saw it (a blow-up, not a figure to the
// kilobyte).
struct CObservedConversion {
  bool m_Finished = false;  // exited by itself within the time bound
  int m_ExitCode = -1;
  std::string m_Output;
  std::string m_Errors;
  long m_PeakResidentKilobytes = 0;
};

// Runs `program` (a path below the built program folder) with `arguments`
// and the test's environment plus `environment` ("NAME=value" entries); a
// run still going after `timeBound` is killed with its process group and
// reported as not finished.
CObservedConversion ObserveConverter(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment = {},
                                     std::chrono::seconds timeBound = std::chrono::seconds(120));

// The program paths below the program folder.
inline const std::string kXDoc2txt = "lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt";
inline const std::string kFieldpluck = "lumenvale_Fieldpluck_wrapper/Fieldpluck";
inline const std::string kPacklister = "lumenvale_Packlister_wrapper/7-Zip/7z";
inline const std::string kOcr = "lumenvale_OCR_wrapper/lumenvale_OCR_wrapper";

// The arguments each converter gets before the path.
inline const std::vector<std::string> kXDoc2txtOptions = {"-u", "-z=256000000"};
inline const std::vector<std::string> kFieldpluckOptions = {"-h", "LVMETA:"};
inline const std::vector<std::string> kPacklisterOptions = {"l", "-p", "-sccUTF-8"};

// Makes `folder` the current directory while it lives, so that a command
// that a file name might smuggle in ("touch pwned") would leave its mark there.
class CWorkIn {
 public:
  explicit CWorkIn(const std::string& folder);
  ~CWorkIn();
  CWorkIn(const CWorkIn&) = delete;
  CWorkIn& operator=(const CWorkIn&) = delete;

 private:
  std::string m_Previous;
};

// `utf8` in the charset that iconv calls `charset`.
std::string Encoded(const std::string& charset, const std::string& utf8);

// UTF-16LE bytes (no byte-order mark) as UTF-8; odd trailing bytes dropped.
std::string Utf16LeToUtf8(const std::string& bytes);

}  // namespace lv::test
