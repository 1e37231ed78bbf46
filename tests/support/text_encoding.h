// Bytes of a text in a named character set (ICU converter names such as
// "windows-31j", "EUC-JP", "UTF-16LE"), for fixtures that need files in the
// encodings the program reads. A conversion error fails the calling test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lv::test {

std::string EncodeText(const char* charset, std::u16string_view text);

// The same as raw bytes, and two byte runs one after the other.
using Bytes = std::vector<uint8_t>;
Bytes EncodeBytes(const char* charset, std::u16string_view text);
Bytes JoinBytes(Bytes first, const Bytes& second);

}  // namespace lv::test
