// Fieldpluck: prints the metadata of a file, one "Name: value" line per
// field, each line behind PREFIX, as UTF-16LE without byte-order mark on
// standard output. The fields of the file system (name, size, times,
// permissions) are left out: the index knows them already.
//
//   Fieldpluck -h PREFIX PATH
//
// Exit codes: 0 metadata written; 3 the file could not be read; 64 wrong
// arguments. Each failure says why in one line on standard error. PDF
// files, web pages, Office Open XML and OpenDocument files are read in this
// process; mail and web archives have no fields beyond the header lines
// their text already holds; every other file goes to exiftool with PATH as
// one argument after "--". The lines stop at kMaxMetadataBytes of UTF-16LE,
// with a note on standard error: XDoc2txt's text, which they follow in the
// document reader's output, leaves them no more room.
#include <optional>
#include <string>
#include <string_view>

#include "converters/readers/document_kind.h"
#include "converters/readers/document_properties.h"
#include "converters/readers/file_io.h"
#include "converters/readers/html_text.h"
#include "converters/readers/office_text.h"
#include "converters/readers/output_limits.h"
#include "converters/readers/outside_tool.h"
#include "converters/readers/pdf_document.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/zip_container.h"

namespace {

using namespace lv::convert;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 3;
constexpr int kExitUsage = 64;

std::string Lines(const CProperties& properties) {
  std::string lines;
  for (const auto& [field, value] : properties) lines += field + ": " + value + "\n";
  return lines;
}

// A zip archive without the main part of `kind` is no office document, even
// where it holds properties.
std::optional<std::string> ContainerFields(const std::string& path, EDocumentKind kind,
                                           CProperties (*reader)(CZipContainer&)) {
  const std::string mainPart(MainPartOf(kind));
  CZipContainer container;
  CProperties properties;
  if (container.Open(path)) {
    if (container.Has(mainPart)) {
      properties = reader(container);
    } else {
      container.SetFailure(mainPart + ": missing, so no office document");
    }
  }
  if (!container.Failure().empty()) {
    SayOnStandardError(container.Failure());
    return std::nullopt;
  }
  return Lines(properties);
}

// The fields as "Name: value" lines in UTF-8; nothing when the file cannot
// be read.
std::optional<std::string> Fields(const std::string& path) {
  const EDocumentKind kind = DocumentKindOf(path);
  switch (kind) {
    case EDocumentKind::Pdf: {
      const auto properties = PdfProperties(path);
      return properties ? std::optional(Lines(*properties)) : std::nullopt;
    }
    case EDocumentKind::Word:
    case EDocumentKind::Spreadsheet:
    case EDocumentKind::Presentation:
      return ContainerFields(path, kind, OfficeOpenXmlProperties);
    case EDocumentKind::OpenDocument:
      return ContainerFields(path, kind, OpenDocumentProperties);
    case EDocumentKind::WebPage: {
      const std::optional<std::string> bytes = ReadWholeFile(path);
      if (!bytes) SayOnStandardError("the file cannot be read");
      return bytes ? std::optional(Lines(HtmlProperties(HtmlBytesToUtf8(*bytes)))) : std::nullopt;
    }
    case EDocumentKind::Mail:
      return std::string();
    default:
      break;
  }
  const std::optional<CToolRun> run = RunTool(
      {"/usr/bin/exiftool", "-s", "-s", "-q", "-q", "-charset", "UTF8", "--File:all", "--ExifTool:all", "--", path});
  if (!run || run->m_ExitCode != 0) {
    SayOnStandardError(run ? "exiftool failed (exit " + std::to_string(run->m_ExitCode) +
                                 "): " + run->m_Errors.substr(0, run->m_Errors.find('\n'))
                           : "exiftool could not be run");
    return std::nullopt;
  }
  return run->m_Output;
}

// Writes the fields of `path` behind `prefix`; the exit code.
int Run(const std::string& prefix, const std::string& path) {
  if (!ReadableFileSize(path)) {
    SayOnStandardError("the file cannot be read");
    return kExitFailed;
  }
  const std::optional<std::string> fields = Fields(path);
  if (!fields) return kExitFailed;
  std::string lines = Utf8ToUtf16Le(*fields, prefix);
  if (CutUtf16Le(&lines, kMaxMetadataBytes)) {
    SayOnStandardError("lines cut at " + std::to_string(lines.size()) + " bytes, the most Fieldpluck writes");
  }
  if (!WriteToStandardOutput(lines)) {
    SayOnStandardError("standard output cannot be written");
    return kExitFailed;
  }
  return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::string prefix;
  int at = 1;
  while (at < argc - 1) {
    if (std::string_view(argv[at]) != "-h" || at + 2 >= argc) return kExitUsage;
    prefix = argv[at + 1];
    at += 2;
  }
  if (at != argc - 1) return kExitUsage;
  std::string path = argv[at];
  if (!path.starts_with('/')) path = "./" + path;
  return RunWithinMemory([&] { return Run(prefix, path); }, kExitFailed);
}
