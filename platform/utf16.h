// UTF-16 text helpers and the UTF-8 boundary of the program.
//
// All text inside the program is UTF-16 (char16_t). The OS speaks UTF-8; file
// names that are not valid UTF-8 still have to round-trip, so every byte of
// an invalid sequence becomes the lone surrogate U+DC00+byte on the way in
// and turns back into that byte on the way out.
#pragma once

#include <string>
#include <string_view>

namespace lv {

// Bytes that are not valid UTF-8 map to U+DC80..U+DCFF, one unit per byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Inverse of Utf8ToUtf16: U+DC80..U+DCFF alone become their raw byte again;
// any other lone surrogate is written as U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Plain ASCII to UTF-16 (for literals and numbers).
std::u16string AsciiToUtf16(std::string_view ascii);

// A copy in which every lone surrogate is U+FFFD (for display and filters).
std::u16string ReplaceLoneSurrogates(std::u16string_view text);

inline bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// ASCII-only case folding, as used for extensions and option names.
char16_t AsciiToLower(char16_t unit);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);

// Decimal integer parsing with the leniency of _wtoi: leading blanks, sign,
// digits until the first non-digit; 0 when there are none.
long long ParseInt16(std::u16string_view text);

}  // namespace lv
