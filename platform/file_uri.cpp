#include "platform/file_uri.h"

#include "platform/utf16.h"

namespace lv {

namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsKeptInUri(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
         byte == '.' || byte == '_' || byte == '~' || byte == '/';
}

}  // namespace

std::string FileUri(std::u16string_view path) {
  const std::string bytes = Utf16ToUtf8(path);
  std::string uri(kFileScheme);
  // Reserves for the worst case, where every byte becomes three characters.
  uri.reserve(kFileScheme.size() + bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsKeptInUri(byte)) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      // The high nibble comes first, then the low one, so a blank (0x20) becomes "%20".
      uri.push_back(kHexDigits[byte >> 4]);
      uri.push_back(kHexDigits[byte & 0xF]);
    }
  }
  return uri;
}

}  // namespace lv
