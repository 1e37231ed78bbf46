// Small text helpers that the readers share: ASCII lower case for names
// (charsets, header fields, extensions), blanks trimmed, and a property
// value folded onto one line as the metadata reader writes it.
#pragma once

#include <string>
#include <string_view>

namespace lv::convert {

// ' ', tab, carriage return, line feed and form feed.
bool IsBlank(char c);

std::string LowerAscii(std::string_view text);

std::string_view TrimBlanks(std::string_view text);

// Every run of blanks becomes one space, none at either end.
std::string OneLine(std::string_view text);

}  // namespace lv::convert
