// lv_convert_helper: the pieces of the converter wrappers that Debian has no
// tool for. Each mode reads one input (a file named on the command line, or
// standard input) and writes its result to standard output:
//   utf16le [PREFIX]  UTF-8 on standard input to UTF-16LE without byte-order
//                     mark, PREFIX (UTF-8) in front of every line
//   cp932             UTF-8 on standard input to code page 932
//   xlsx PATH         text of a workbook, UTF-8
//   pptx PATH         text of a presentation, UTF-8
//   mail PATH         text of a MIME message (eml, mht), UTF-8
//   image PATH        no output; exit 0 when the file starts like a PNG,
//                     TIFF, GIF, JPEG or BMP image
// Exit codes: 0 done, 1 the input cannot be read or converted, 64 usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "converters/helper/mail_text.h"
#include "converters/helper/office_open_xml.h"
#include "converters/helper/text_encoding.h"
#include "converters/helper/zip_archive.h"

namespace {

using namespace lv::convert;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

// Inputs larger than the document reader reads in one piece are refused.
constexpr std::streamoff kMaxInputSize = 0x7D00000;

std::optional<std::string> ReadInput(const char* path) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (path) {
    file.open(path, std::ios::binary);
    if (!file) return std::nullopt;
    file.seekg(0, std::ios::end);
    if (file.tellg() > kMaxInputSize) return std::nullopt;
    file.seekg(0);
    in = &file;
  }
  std::ostringstream bytes;
  bytes << in->rdbuf();
  if (in->bad()) return std::nullopt;
  return bytes.str();
}

int Write(const std::string& bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return kExitFailed;
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

bool LooksLikeImage(std::string_view head) {
  constexpr std::string_view kSignatures[] = {
      std::string_view("\x89PNG\r\n\x1A\n", 8),
      std::string_view("II*\0", 4),
      std::string_view("MM\0*", 4),
      "GIF87a",
      "GIF89a",
      "\xFF\xD8\xFF",
      "BM",
  };
  for (std::string_view signature : kSignatures) {
    if (head.starts_with(signature)) return true;
  }
  return false;
}

int Run(std::string_view mode, const char* argument) {
  if (mode == "utf16le" || mode == "cp932") {
    const std::optional<std::string> input = ReadInput(nullptr);
    if (!input) return kExitFailed;
    return Write(mode == "cp932" ? Utf8ToCodePage932(*input) : Utf8ToUtf16Le(*input, argument ? argument : ""));
  }
  if (!argument) return kExitUsage;
  if (mode == "image") {
    std::ifstream file(argument, std::ios::binary);
    char head[8] = {};
    file.read(head, sizeof(head));
    return LooksLikeImage(std::string_view(head, static_cast<size_t>(file.gcount()))) ? kExitDone : kExitFailed;
  }
  const std::optional<std::string> input = ReadInput(argument);
  if (!input) return kExitFailed;
  if (mode == "mail") return Write(MailText(*input));
  if (mode == "xlsx" || mode == "pptx") {
    CZipArchive archive;
    if (!archive.Open(*input)) return kExitFailed;
    const std::optional<std::string> text = mode == "xlsx" ? SpreadsheetText(archive) : PresentationText(archive);
    return text ? Write(*text) : kExitFailed;
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return kExitUsage;
  return Run(argv[1], argc == 3 ? argv[2] : nullptr);
}
