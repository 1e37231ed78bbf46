/*
 * Finds where a part of a text may begin just after a separator, for text in one of several
 * encodings. PartStartWithoutALineEnd walks characters from the first byte up to a character
 * boundary at or past the offset, then looks ahead up to kSeparatorReachBytes for a separator and
 * returns the position after it, or the boundary when none comes. Character lengths follow each
 * form's lead and trail byte rules. Separators are ASCII punctuation and whitespace plus
 * kWideSeparators, tested by UTF-16 unit, by decoded UTF-8 code point, or for multi-byte code
 * pages by their bytes as taken from ICU converters.
 */
#include "storage/character_boundary.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/code_page_detector.h"

namespace lv {
namespace {

constexpr int32_t kCodePageGbk = 936;
constexpr int32_t kCodePageUhc = 949;
constexpr int32_t kCodePageBig5 = 950;

bool InRange(uint8_t byte, uint8_t first, uint8_t last) { return byte >= first && byte <= last; }

// Shift-JIS leads are 0x81–0x9F and 0xE0–0xFC; GBK, UHC and Big5 all use 0x81–0xFE.
bool IsDoubleByteLead(ECharacterForm form, uint8_t byte) {
  if (form == CHARFORM_SHIFT_JIS) return InRange(byte, 0x81, 0x9F) || InRange(byte, 0xE0, 0xFC);
  return InRange(byte, 0x81, 0xFE);
}

// 0x7F is never a trail; UHC also takes ASCII letters as trails.
bool IsDoubleByteTrail(ECharacterForm form, uint8_t byte) {
  switch (form) {
    case CHARFORM_SHIFT_JIS:
      return InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFC);
    case CHARFORM_GBK:
      return InRange(byte, 0x40, 0x7E) || InRange(byte, 0x80, 0xFE);
    case CHARFORM_UHC:
      return InRange(byte, 0x41, 0x5A) || InRange(byte, 0x61, 0x7A) || InRange(byte, 0x81, 0xFE);
    default:  // CHARFORM_BIG5
      return InRange(byte, 0x40, 0x7E) || InRange(byte, 0xA1, 0xFE);
  }
}

// The caller guarantees two bytes from at.
uint16_t Utf16UnitAt(std::span<const uint8_t> bytes, size_t at, bool bigEndian) {
  return bigEndian ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at + 1] << 8 | bytes[at]);
}

// The length of the sequence of up to `length` bytes that begins at `at`,
// its lead byte followed by bytes that fit `isTrail`: a sequence broken off
// early is one character as far as it goes.
template <class IsTrail>
size_t SequenceLength(std::span<const uint8_t> bytes, size_t at, size_t length, IsTrail isTrail) {
  // Stops at the first byte that is not a trail, or at the end of bytes: UTF-8 E3 81 41 gives 2,
  // leaving 41 to start the next character.
  size_t taken = 1;
  while (taken < length && at + taken < bytes.size() && isTrail(bytes[at + taken])) ++taken;
  return taken;
}

size_t Utf8Length(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lead = bytes[at];
  // Stray continuation bytes, C0, C1 and F5–FF count as one-byte characters.
  const size_t length = InRange(lead, 0xC2, 0xDF)   ? 2
                        : InRange(lead, 0xE0, 0xEF) ? 3
                        : InRange(lead, 0xF0, 0xF4) ? 4
                                                    : 1;
  return SequenceLength(bytes, at, length, [](uint8_t byte) { return InRange(byte, 0x80, 0xBF); });
}

size_t EucJpLength(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lead = bytes[at];
  // 0x8E takes one trail in A1–DF, 0x8F two in A1–FE, and other leads in A1–FE one; anything else
  // is a single byte.
  if (lead == 0x8E) return SequenceLength(bytes, at, 2, [](uint8_t byte) { return InRange(byte, 0xA1, 0xDF); });
  const size_t length = lead == 0x8F ? 3 : InRange(lead, 0xA1, 0xFE) ? 2 : 1;
  return SequenceLength(bytes, at, length, [](uint8_t byte) { return InRange(byte, 0xA1, 0xFE); });
}

size_t Utf16Length(std::span<const uint8_t> bytes, size_t at, bool bigEndian) {
  // A lone last byte is a character of its own. A high surrogate followed by a low one is four
  // bytes: little-endian 3D D8 00 DE reads units D83D and DE00, so 4.
  if (bytes.size() - at < 2) return bytes.size() - at;
  const bool pair = bytes.size() - at >= 4 && (Utf16UnitAt(bytes, at, bigEndian) & 0xFC00) == 0xD800 &&
                    (Utf16UnitAt(bytes, at + 2, bigEndian) & 0xFC00) == 0xDC00;
  return pair ? 4 : 2;
}

// The bytes of the character that begins at `at` (at least one).
size_t CharacterLength(std::span<const uint8_t> bytes, size_t at, ECharacterForm form) {
  switch (form) {
    case CHARFORM_SINGLE_BYTE:
      return 1;
    case CHARFORM_UTF8:
      return Utf8Length(bytes, at);
    case CHARFORM_EUC_JP:
      return EucJpLength(bytes, at);
    case CHARFORM_UTF16LE:
    case CHARFORM_UTF16BE:
      return Utf16Length(bytes, at, form == CHARFORM_UTF16BE);
    case CHARFORM_SHIFT_JIS:
    case CHARFORM_GBK:
    case CHARFORM_UHC:
    case CHARFORM_BIG5:
      break;
  }
  // A lead without a valid trail, or at the end, counts as one byte, so the walk resynchronises on
  // the next byte.
  const bool pair =
      IsDoubleByteLead(form, bytes[at]) && at + 1 < bytes.size() && IsDoubleByteTrail(form, bytes[at + 1]);
  return pair ? 2 : 1;
}

bool IsAsciiSeparator(uint32_t code) {
  // Besides tab, LF, CR and space, every printable ASCII character that is not a digit or a letter
  // separates.
  if (code == '\t' || code == '\n' || code == '\r' || code == ' ') return true;
  return InRange(code, 0x21, 0x2F) || InRange(code, 0x3A, 0x40) || InRange(code, 0x5B, 0x60) ||
         InRange(code, 0x7B, 0x7E);
}

struct CUnitRange {
  char16_t m_First;
  char16_t m_Last;
};

// The ideographic space, 、。，．・！？ and the brackets, full-width and half-width.
constexpr CUnitRange kWideSeparators[] = {
    {0x3000, 0x3002},  // 　、。
    {0x3008, 0x3011},  // 〈〉《》「」『』【】
    {0x3014, 0x301B},  // 〔〕〖〗〘〙〚〛
    {0x30FB, 0x30FB},  // ・
    {0xFF01, 0xFF01},  // ！
    {0xFF08, 0xFF09},  // （）
    {0xFF0C, 0xFF0C},  // ，
    {0xFF0E, 0xFF0E},  // ．
    {0xFF1F, 0xFF1F},  // ？
    {0xFF3B, 0xFF3B},  // ［
    {0xFF3D, 0xFF3D},  // ］
    {0xFF5B, 0xFF5B},  // ｛
    {0xFF5D, 0xFF65},  // ｝｟｠ and the half-width ｡｢｣､･
};

bool IsWideSeparator(uint32_t code) {
  return std::any_of(std::begin(kWideSeparators), std::end(kWideSeparators),
                     [&](const CUnitRange& range) { return code >= range.m_First && code <= range.m_Last; });
}

// A character of up to three bytes as one number; its length keeps a byte
// apart from a pair that begins with a zero byte.
uint32_t PackedBytes(std::span<const uint8_t> character) {
  // The size sits in the top byte and the bytes below it: A1 A2 packs to 0x02A1A200.
  uint32_t packed = uint32_t(character.size()) << 24;
  for (size_t i = 0; i < character.size() && i < 3; ++i) packed |= uint32_t(character[i]) << (16 - 8 * i);
  return packed;
}

// The wide separators as a multi-byte code page writes them, sorted, taken
// from the converter its decoding uses; a separator the code page lacks
// has no bytes.
std::vector<uint32_t> SeparatorBytesOf(const char* converterName) {
  std::vector<uint32_t> codes;
  UErrorCode error = U_ZERO_ERROR;
  // A converter that fails to open leaves that form with no multi-byte separators.
  UConverter* converter = ucnv_open(converterName, &error);
  if (U_FAILURE(error)) return codes;
  // With the stop callback, a unit the code page lacks fails rather than converting to a
  // substitute, and is skipped.
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
  for (const CUnitRange& range : kWideSeparators) {
    for (uint32_t unit = range.m_First; unit <= range.m_Last; ++unit) {
      const UChar source = UChar(unit);
      char bytes[8];
      error = U_ZERO_ERROR;
      // Reset so that no state from the previous unit carries into this one.
      ucnv_resetFromUnicode(converter);
      const int32_t length = ucnv_fromUChars(converter, bytes, sizeof bytes, &source, 1, &error);
      // Only one to three bytes fit PackedBytes.
      if (U_FAILURE(error) || length < 1 || length > 3) continue;
      codes.push_back(PackedBytes(std::span(reinterpret_cast<const uint8_t*>(bytes), size_t(length))));
    }
  }
  ucnv_close(converter);
  // Sorted for the binary search in IsMultiByteSeparator.
  std::sort(codes.begin(), codes.end());
  return codes;
}

// The converter that the decoding reads a multi-byte form with; null for
// the other forms.
const char* ConverterNameOf(ECharacterForm form) {
  switch (form) {
    case CHARFORM_SHIFT_JIS:
      return "windows-31j";
    case CHARFORM_EUC_JP:
      return "EUC-JP";
    case CHARFORM_GBK:
      return "windows-936";
    case CHARFORM_UHC:
      return "windows-949";
    case CHARFORM_BIG5:
      return "windows-950";
    default:
      return nullptr;
  }
}

bool IsMultiByteSeparator(std::span<const uint8_t> character, ECharacterForm form) {
  // Built once on first use; C++ initialises a function-local static once even with several
  // threads calling.
  static const std::map<ECharacterForm, std::vector<uint32_t>> tables = [] {
    std::map<ECharacterForm, std::vector<uint32_t>> byForm;
    for (const ECharacterForm multiByte :
         {CHARFORM_SHIFT_JIS, CHARFORM_EUC_JP, CHARFORM_GBK, CHARFORM_UHC, CHARFORM_BIG5}) {
      byForm[multiByte] = SeparatorBytesOf(ConverterNameOf(multiByte));
    }
    return byForm;
  }();
  const auto found = tables.find(form);
  // A form without a table, single byte included, yields false.
  return found != tables.end() &&
         std::binary_search(found->second.begin(), found->second.end(), PackedBytes(character));
}

uint32_t Utf8CodePoint(std::span<const uint8_t> character) {
  // Decodes only two- and three-byte sequences, which covers every code of kWideSeparators.
  if (character.size() == 2) return uint32_t(character[0] & 0x1F) << 6 | (character[1] & 0x3F);
  if (character.size() == 3) {
    return uint32_t(character[0] & 0x0F) << 12 | uint32_t(character[1] & 0x3F) << 6 | (character[2] & 0x3F);
  }
  return 0;  // four bytes, or a broken sequence: none is a separator
}

bool IsSeparator(std::span<const uint8_t> character, ECharacterForm form) {
  if (form == CHARFORM_UTF16LE || form == CHARFORM_UTF16BE) {
    // A surrogate pair or a lone trailing byte is never a separator.
    if (character.size() != 2) return false;
    const uint16_t unit = Utf16UnitAt(character, 0, form == CHARFORM_UTF16BE);
    return unit < 0x80 ? IsAsciiSeparator(unit) : IsWideSeparator(unit);
  }
  // In every other form, a lone byte below 0x80 is tested as ASCII.
  if (character.size() == 1 && character[0] < 0x80) return IsAsciiSeparator(character[0]);
  if (form == CHARFORM_SINGLE_BYTE) return false;
  if (form == CHARFORM_UTF8) {
    const uint32_t code = Utf8CodePoint(character);
    // Values below 0x80 never reach the wide table.
    return code >= 0x80 && IsWideSeparator(code);
  }
  return IsMultiByteSeparator(character, form);
}

}  // namespace

ECharacterForm CharacterFormOf(int32_t codePage, bool utf16Text, bool bigEndian) {
  // Text already known as UTF-16 takes its byte order from bigEndian, whatever the code page.
  if (utf16Text) return bigEndian ? CHARFORM_UTF16BE : CHARFORM_UTF16LE;
  switch (codePage) {
    case kCodePageUtf16Le:
      return CHARFORM_UTF16LE;
    case kCodePageUtf16Be:
      return CHARFORM_UTF16BE;
    case kCodePageUtf8:
      return CHARFORM_UTF8;
    case kCodePageEucJp:
      return CHARFORM_EUC_JP;
    case kCodePageGbk:
      return CHARFORM_GBK;
    case kCodePageUhc:
      return CHARFORM_UHC;
    case kCodePageBig5:
      return CHARFORM_BIG5;
    default:
      // Other code pages read as Shift-JIS when IsJapaneseTestCandidate accepts them, and
      // otherwise as single bytes.
      return IsJapaneseTestCandidate(codePage) ? CHARFORM_SHIFT_JIS : CHARFORM_SINGLE_BYTE;
  }
}

// Outside single-byte text the walk starts at byte 0, so start lands on a character boundary,
// which can pass offset when a character straddles it: UTF-8 61 E3 81 82 with offset 2 gives start
// 4. Start never passes the end of bytes. In single-byte "ab, cd" with offset 1, the comma at 2 is
// found and 3 is returned.
size_t PartStartWithoutALineEnd(std::span<const uint8_t> bytes, size_t offset, ECharacterForm form) {
  // Single bytes need no counting from the start.
  size_t start = form == CHARFORM_SINGLE_BYTE ? std::min(offset, bytes.size()) : 0;
  while (start < offset && start < bytes.size()) start += CharacterLength(bytes, start, form);
  // A separator must begin within the reach, though its bytes may run past it.
  const size_t reachEnd = offset + kSeparatorReachBytes;
  for (size_t at = start; at < reachEnd && at < bytes.size();) {
    const size_t length = CharacterLength(bytes, at, form);
    // The part begins just after the separator.
    if (IsSeparator(bytes.subspan(at, length), form)) return at + length;
    at += length;
  }
  return start;
}

}  // namespace lv
