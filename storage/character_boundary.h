// Where a part of a large file starts when no line end lies within reach of
// its fixed offset: right after the first separator that follows the offset
// closely, else at the first character that begins there. A part is decoded
// on its own, so a character cut in two would be lost to both parts, and a
// word cut in two would be found in neither (storage/file_part_registry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lv {

// How the characters of a code page are made of bytes. A lead byte followed
// by a byte that cannot be its trail is a character of one byte, as the
// decoders read it (they read the next byte afresh).
enum ECharacterForm : int32_t {
  CHARFORM_SINGLE_BYTE,  // every byte a character
  CHARFORM_UTF8,         // a lead byte and its trail bytes (0x80-0xBF)
  CHARFORM_SHIFT_JIS,    // lead 0x81-0x9F, 0xE0-0xFC; trail 0x40-0x7E, 0x80-0xFC
  CHARFORM_EUC_JP,       // 0xA1-0xFE pairs, 0x8E and a half-width katakana byte, 0x8F and a pair
  CHARFORM_GBK,          // 936: lead 0x81-0xFE; trail 0x40-0x7E, 0x80-0xFE
  CHARFORM_UHC,          // 949: lead 0x81-0xFE; trail 0x41-0x5A, 0x61-0x7A, 0x81-0xFE
  CHARFORM_BIG5,         // 950: lead 0x81-0xFE; trail 0x40-0x7E, 0xA1-0xFE
  CHARFORM_UTF16LE,      // units of two bytes; a surrogate pair is one character
  CHARFORM_UTF16BE,
};

// Characters longer than this many bytes none of the forms has.
inline constexpr size_t kMaxCharacterBytes = 4;
// A separator is looked for among the characters that begin this far past
// the fixed offset: a few lines' worth, so that the part stays close to its
// size and the search stays cheap.
inline constexpr size_t kSeparatorReachBytes = 0x1000;

// The form of the code page a part is decoded with; a UTF-16 text (told by
// its line ends or its code page) is UTF-16 in the byte order it is read in.
// The code pages other than 936 that the decoding reads through its Japanese
// test are read as Shift-JIS unless the part's bytes say otherwise, which
// only the caller that knows the bytes can tell (it passes the code page
// they decode with).
ECharacterForm CharacterFormOf(int32_t codePage, bool utf16Text, bool bigEndian);

// The offset where a part starts that no line end can start: right after the
// first separator (a blank, ASCII punctuation, the ideographic space,
// 。、，．・！？ and brackets, full-width or half-width) that begins at or
// after `offset` and less than kSeparatorReachBytes past it; where there is
// none, the first offset at or after `offset` where a character begins.
// Characters are counted from the start of `bytes`, which must be a
// character's; `bytes` run to the end of the reach and kMaxCharacterBytes - 1
// bytes beyond, or to the end of the input. A byte inside a multi-byte
// character is never taken for a separator.
size_t PartStartWithoutALineEnd(std::span<const uint8_t> bytes, size_t offset, ECharacterForm form);

}  // namespace lv
