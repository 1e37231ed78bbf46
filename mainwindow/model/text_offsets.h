// Offsets between the program's UTF-16 text and the UTF-8 bytes the preview
// pane's editor (Scintilla) counts in. The pane maps every offset it is
// given or gives back through these, one line at a time.
#pragma once

#include <cstdint>
#include <string_view>

// The UTF-16 units of `utf8`: one per sequence of one to three bytes, two
// per four-byte sequence (a surrogate pair).
int32_t Utf16LengthOfUtf8(std::string_view utf8);

// The number of leading bytes of `utf8` that hold its first `units` UTF-16
// units. An offset between the two units of a pair stops before the pair;
// one past the end gives the whole length.
int32_t Utf8PrefixOfUtf16Units(std::string_view utf8, int32_t units);
