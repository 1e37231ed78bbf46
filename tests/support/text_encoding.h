// Bytes of a text in a named character set (ICU converter names such as
// "windows-31j", "EUC-JP", "UTF-16LE"), for fixtures that need files in the
// encodings the program reads. A conversion error fails the calling test.
#pragma once

#include <string>
#include <string_view>

namespace lv::test {

std::string EncodeText(const char* charset, std::u16string_view text);

}  // namespace lv::test
