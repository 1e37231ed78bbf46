// The character classes of Glyphsift: which bytes form a Shift-JIS pair, and
// which UTF-16 units count as Japanese or ASCII text. The reading of the raw
// bytes and the filter passes decide with them what survives as text.
#pragma once

#include <cstdint>

// First byte 0x81-0x9F or 0xE0-0xFC, second byte 0x40-0xFC.
inline bool IsSjisPair(uint8_t first, uint8_t second) {
  const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
  return lead && second >= 0x40 && second <= 0xFC;
}

inline bool IsCjkIdeograph(char16_t unit) {
  return (unit >= 0x4E00 && unit <= 0x9FCF) || (unit >= 0x3400 && unit < 0x4DC0) || (unit >= 0xF900 && unit <= 0xFADF);
}

inline bool IsHiragana(char16_t unit) { return unit >= 0x3040 && unit <= 0x309F; }
inline bool IsKatakana(char16_t unit) { return unit >= 0x30A0 && unit <= 0x30FF; }
inline bool IsHalfwidthKatakana(char16_t unit) { return unit >= 0xFF61 && unit <= 0xFF9F; }

inline bool IsPunctuation(char16_t unit) {
  return (unit >= 0x2000 && unit <= 0x206F) || (unit >= 0x2E00 && unit <= 0x2E7F) ||
         (unit >= 0x3000 && unit <= 0x303F) || (unit >= 0xFE10 && unit <= 0xFE1F) || (unit >= 0xFE30 && unit <= 0xFE6F);
}

// ASCII, or any of the five classes above.
inline bool IsAcceptedChar(char16_t unit) {
  return unit < 0x80 || IsCjkIdeograph(unit) || IsHiragana(unit) || IsKatakana(unit) || IsHalfwidthKatakana(unit) ||
         IsPunctuation(unit);
}

// A control character: Unicode category Cc (U+0000-U+001F, U+007F-U+009F).
inline bool IsControlUnit(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

// A byte printed as itself in the Shift-JIS/ASCII reading: isprint of the C
// locale, taken on the byte as unsigned (0x20-0x7E).
inline bool IsPrintableByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
