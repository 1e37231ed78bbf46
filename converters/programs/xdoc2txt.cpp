// XDoc2txt: prints the text of an office document, PDF file, web page or
// mail as UTF-16LE without byte-order mark on standard output.
//
//   XDoc2txt -u [-i] [-z=MAXBYTES] PATH
//
// -u asks for UTF-16LE output (the only output there is); -i asks for a
// DocuWorks document, which no converter on this system reads; -z refuses
// files larger than MAXBYTES. The type comes from the extension of PATH.
// A text longer than kMaxDocumentTextBytes of UTF-16LE is written up to
// there, with a note on standard error.
// Exit codes: 0 text written; 2 no converter for this type; 3 the file could
// not be converted; 64 wrong arguments. Each failure says why in one line on
// standard error.
//
// Web pages, mail, Office Open XML, OpenDocument, RTF, Write and PDF files,
// and the compound files of Word, Excel and PowerPoint 97 to 2003, are all
// read in this process.
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converters/readers/compound_file.h"
#include "converters/readers/document_kind.h"
#include "converters/readers/file_io.h"
#include "converters/readers/html_text.h"
#include "converters/readers/mail_text.h"
#include "converters/readers/office_text.h"
#include "converters/readers/output_limits.h"
#include "converters/readers/pdf_document.h"
#include "converters/readers/presentation_binary.h"
#include "converters/readers/rtf_text.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/word_binary.h"
#include "converters/readers/workbook_binary.h"
#include "converters/readers/write_text.h"
#include "converters/readers/zip_container.h"

namespace {

using namespace lv::convert;

constexpr int kExitDone = 0;
constexpr int kExitNoConverter = 2;
constexpr int kExitFailed = 3;
constexpr int kExitUsage = 64;

struct CRequest {
  bool m_DocuWorks = false;
  std::optional<unsigned long long> m_Limit;
  std::string m_Path;
};

std::optional<CRequest> ParseArguments(int argc, char** argv) {
  CRequest request;
  int at = 1;
  for (; at < argc - 1; ++at) {
    const std::string_view option = argv[at];
    if (option == "-u") continue;
    if (option == "-i") {
      request.m_DocuWorks = true;
    } else if (option.starts_with("-z=")) {
      const std::string_view digits = option.substr(3);
      if (digits.empty()) continue;
      if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
      }
      request.m_Limit = std::stoull(std::string(digits));
    } else {
      return std::nullopt;
    }
  }
  if (at != argc - 1) return std::nullopt;
  request.m_Path = argv[at];
  // Paths come absolute; a relative one still must not read as an option to
  // a tool.
  if (!request.m_Path.starts_with('/')) request.m_Path = "./" + request.m_Path;
  return request;
}

std::optional<std::string> ContainerText(const std::string& path,
                                         std::optional<std::string> (*reader)(CZipContainer&)) {
  CZipContainer container;
  std::optional<std::string> text;
  if (container.Open(path)) text = reader(container);
  if (!container.Failure().empty()) {
    SayOnStandardError(container.Failure());
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> CompoundFileText(const std::string& path,
                                            std::optional<std::string> (*reader)(CCompoundFile&)) {
  CCompoundFile file;
  std::optional<std::string> text;
  if (file.Open(path)) text = reader(file);
  if (!file.Failure().empty()) {
    SayOnStandardError(file.Failure());
    return std::nullopt;
  }
  return text;
}

// The text that `reader` reads from the bytes of the file; it says why
// when there is none.
std::optional<std::string> FileText(const std::string& path,
                                    std::optional<std::string> (*reader)(std::string_view, std::string*)) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    SayOnStandardError("the file cannot be read");
    return std::nullopt;
  }
  std::string failure;
  std::optional<std::string> text = reader(*bytes, &failure);
  if (!text) SayOnStandardError(failure);
  return text;
}

std::optional<std::string> WebOrMailText(EDocumentKind kind, const std::string& path) {
  const std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    SayOnStandardError("the file cannot be read");
    return std::nullopt;
  }
  return kind == EDocumentKind::Mail ? MailText(*bytes) : HtmlToText(HtmlBytesToUtf8(*bytes));
}

// What a file named as a Word document holds, by its first bytes: Word and
// many programs that export "Word" files save RTF, web pages and single-file
// web pages (MIME) under doc too; anything else must be a compound file.
EDocumentKind WordFileContent(const std::string& path) {
  const std::optional<std::string> head = ReadFileHead(path, 512);
  if (!head) return EDocumentKind::LegacyWord;
  std::string_view text = *head;
  if (text.starts_with("{\\rtf")) return EDocumentKind::RichText;
  // A MIME message names its version among the header lines before the
  // first blank line.
  const std::string_view header = text.substr(0, text.find("\r\n\r\n"));
  if (header.starts_with("MIME-Version:") || header.find("\nMIME-Version:") != std::string_view::npos) {
    return EDocumentKind::Mail;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '<') return EDocumentKind::WebPage;
  return EDocumentKind::LegacyWord;
}

std::optional<std::string> WordFileText(const std::string& path) {
  switch (WordFileContent(path)) {
    case EDocumentKind::RichText:
      return FileText(path, RichTextText);
    case EDocumentKind::WebPage:
      return WebOrMailText(EDocumentKind::WebPage, path);
    case EDocumentKind::Mail:
      return WebOrMailText(EDocumentKind::Mail, path);
    default:
      return CompoundFileText(path, WordBinaryText);
  }
}

std::optional<std::string> Text(EDocumentKind kind, const std::string& path) {
  switch (kind) {
    case EDocumentKind::Pdf:
      return PdfText(path);
    case EDocumentKind::Word:
      return ContainerText(path, WordDocumentText);
    case EDocumentKind::Spreadsheet:
      return ContainerText(path, SpreadsheetText);
    case EDocumentKind::Presentation:
      return ContainerText(path, PresentationText);
    case EDocumentKind::OpenDocument:
      return ContainerText(path, OpenDocumentText);
    case EDocumentKind::LegacyWord:
      return WordFileText(path);
    case EDocumentKind::LegacySheet:
      return CompoundFileText(path, WorkbookBinaryText);
    case EDocumentKind::LegacySlides:
      return CompoundFileText(path, PresentationBinaryText);
    case EDocumentKind::RichText:
      return FileText(path, RichTextText);
    case EDocumentKind::Write:
      return FileText(path, WriteDocumentText);
    case EDocumentKind::WebPage:
    case EDocumentKind::Mail:
      return WebOrMailText(kind, path);
    case EDocumentKind::None:
      break;
  }
  return std::nullopt;
}

int Run(const CRequest& request) {
  if (request.m_DocuWorks) {
    SayOnStandardError("no converter reads DocuWorks documents");
    return kExitNoConverter;
  }
  const std::optional<unsigned long long> size = ReadableFileSize(request.m_Path);
  if (!size) {
    SayOnStandardError("the file cannot be read");
    return kExitFailed;
  }
  if (request.m_Limit && *size > *request.m_Limit) {
    SayOnStandardError("the file's " + std::to_string(*size) +
                       " bytes are more than -z=" + std::to_string(*request.m_Limit) + " allows");
    return kExitFailed;
  }
  const EDocumentKind kind = DocumentKindOf(request.m_Path);
  if (kind == EDocumentKind::None) {
    SayOnStandardError("no converter for this type of file");
    return kExitNoConverter;
  }
  const std::optional<std::string> text = Text(kind, request.m_Path);
  if (!text) return kExitFailed;
  bool cut = false;
  const std::string utf16 = Utf16LeUpTo(*text, kMaxDocumentTextBytes, &cut);
  if (cut) {
    SayOnStandardError("text cut at " + std::to_string(utf16.size()) + " bytes, the most XDoc2txt writes");
  }
  if (!WriteToStandardOutput(utf16)) {
    SayOnStandardError("standard output cannot be written");
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<CRequest> request = ParseArguments(argc, argv);
  if (!request) return kExitUsage;
  return RunWithinMemory([&] { return Run(*request); }, kExitFailed);
}
