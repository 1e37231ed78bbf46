// Where characters begin in the bytes of a large file, so that a part that
// cannot start at a line end still starts with a whole character: a part is
// decoded on its own, and a character cut in two would be lost to both
// parts (storage/file_part_registry.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace lv {

// How the characters of a file's code page are made of bytes.
enum ECharacterForm : int32_t {
  CHARFORM_SINGLE_BYTE,  // every byte a character
  CHARFORM_UTF8,         // a lead byte and its trail bytes (0x80-0xBF)
  CHARFORM_SHIFT_JIS,    // lead bytes 0x81-0x9F, 0xE0-0xFC and one more byte
  CHARFORM_EUC_JP,       // 0xA1-0xFE and 0x8E two bytes, 0x8F three
  CHARFORM_UTF16LE,      // units of two bytes; a surrogate pair is one character
  CHARFORM_UTF16BE,
};

// Characters longer than this many bytes none of the forms has.
inline constexpr size_t kMaxCharacterBytes = 4;

// The form of a part table's code page; a UTF-16 text (told by its line
// ends) is UTF-16 in the byte order it was found in. The code pages that
// the decoding reads through its Japanese test are read as Shift-JIS.
ECharacterForm CharacterFormOf(int32_t codePage, bool utf16Text, bool bigEndian);

// The first offset at or after `cut` where a character begins. `bytes` holds
// what lies before the cut, as far back as the caller read, and at least
// kMaxCharacterBytes - 1 bytes after it. A multi-byte code page is counted
// from the last byte before the cut that can only end a character, or when
// there is none, from the start of `bytes` if `bytesStartAtCharacter`; else
// nothing is found, and the caller asks again with bytes from where a
// character is known to start. UTF-16 offsets are even, counted from the
// start of `bytes`.
std::optional<size_t> CharacterStartAtOrAfter(std::span<const uint8_t> bytes, size_t cut, ECharacterForm form,
                                              bool bytesStartAtCharacter);

}  // namespace lv
