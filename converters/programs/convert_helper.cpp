// lv_convert_helper: the pieces of the OCR wrapper that Debian has no tool
// for. Each mode reads one input and writes its result to standard output:
//   cp932             UTF-8 on standard input to code page 932
//   image PATH        no output; exit 0 when the file starts like a PNG,
//                     TIFF, GIF, JPEG or BMP image
// Exit codes: 0 done, 1 the input cannot be read or converted, 64 usage.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "converters/readers/file_io.h"
#include "converters/readers/text_encoding.h"

namespace {

using namespace lv::convert;

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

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

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc >= 2 ? argv[1] : "";
  if (mode == "cp932" && argc == 2) {
    std::ostringstream bytes;
    bytes << std::cin.rdbuf();
    if (std::cin.bad()) return kExitFailed;
    return WriteToStandardOutput(Utf8ToCodePage932(bytes.str())) ? kExitDone : kExitFailed;
  }
  if (mode == "image" && argc == 3) {
    std::ifstream file(argv[2], std::ios::binary);
    char head[8] = {};
    file.read(head, sizeof(head));
    return LooksLikeImage(std::string_view(head, static_cast<size_t>(file.gcount()))) ? kExitDone : kExitFailed;
  }
  return kExitUsage;
}
