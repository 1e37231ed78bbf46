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
// Web pages, mail, Office Open XML, OpenDocument and PDF files, and the
// compound files of Word, Excel and PowerPoint 97 to 2003, are read in this
// process; RTF and Write files (and RTF under the name of a Word document) go
// through catdoc, with PATH as one argument after "--".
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
#include "converters/readers/outside_tool.h"
#include "converters/readers/pdf_document.h"
#include "converters/readers/presentation_binary.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/word_binary.h"
#include "converters/readers/workbook_binary.h"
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

// The UTF-8 text that one of the Debian tools writes; nothing when it failed.
std::optional<std::string> ToolText(std::vector<std::string> arguments) {
  const std::string tool = arguments.front().substr(arguments.front().rfind('/') + 1);
  const std::optional<CToolRun> run = RunTool(arguments);
  if (!run) {
    SayOnStandardError(tool + " could not be run");
    return std::nullopt;
  }
  const std::string said = run->m_Errors.substr(0, run->m_Errors.find('\n'));
  if (run->m_ExitCode != 0) {
    SayOnStandardError(tool + " failed (exit " + std::to_string(run->m_ExitCode) + "): " + said);
    return std::nullopt;
  }
  return run->m_Output;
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
    case EDocumentKind::LegacyWord: {
      // Word saves RTF under doc too; any other doc or dot is a compound
      // file.
      const std::string extension = LowerExtension(path);
      if (extension == "rtf" || extension == "wri" || FileBeginsWith(path, "{\\rtf")) {
        return ToolText({"/usr/bin/catdoc", "-w", "-d", "utf-8", "--", path});
      }
      return CompoundFileText(path, WordBinaryText);
    }
    case EDocumentKind::LegacySheet:
      return CompoundFileText(path, WorkbookBinaryText);
    case EDocumentKind::LegacySlides:
      return CompoundFileText(path, PresentationBinaryText);
    case EDocumentKind::WebPage:
    case EDocumentKind::Mail: {
      const std::optional<std::string> bytes = ReadWholeFile(path);
      if (!bytes) {
        SayOnStandardError("the file cannot be read");
        return std::nullopt;
      }
      return kind == EDocumentKind::Mail ? MailText(*bytes) : HtmlToText(HtmlBytesToUtf8(*bytes));
    }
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
