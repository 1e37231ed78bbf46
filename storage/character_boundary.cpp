#include "storage/character_boundary.h"

#include <algorithm>

#include "platform/code_page_detector.h"

namespace lv {
namespace {

constexpr int32_t kCodePageGbk = 936;
constexpr int32_t kCodePageUhc = 949;
constexpr int32_t kCodePageBig5 = 950;

bool InRange(uint8_t byte, uint8_t first, uint8_t last) { return byte >= first && byte <= last; }

bool IsDoubleByteLead(ECharacterForm form, uint8_t byte) {
  if (form == CHARFORM_SHIFT_JIS) return InRange(byte, 0x81, 0x9F) || InRange(byte, 0xE0, 0xFC);
  return InRange(byte, 0x81, 0xFE);
}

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

uint16_t Utf16UnitAt(std::span<const uint8_t> bytes, size_t at, bool bigEndian) {
  return bigEndian ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at + 1] << 8 | bytes[at]);
}

// The length of the sequence of up to `length` bytes that begins at `at`,
// its lead byte followed by bytes that fit `isTrail`: a sequence broken off
// early is one character as far as it goes.
template <class IsTrail>
size_t SequenceLength(std::span<const uint8_t> bytes, size_t at, size_t length, IsTrail isTrail) {
  size_t taken = 1;
  while (taken < length && at + taken < bytes.size() && isTrail(bytes[at + taken])) ++taken;
  return taken;
}

size_t Utf8Length(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lead = bytes[at];
  const size_t length = InRange(lead, 0xC2, 0xDF)   ? 2
                        : InRange(lead, 0xE0, 0xEF) ? 3
                        : InRange(lead, 0xF0, 0xF4) ? 4
                                                    : 1;
  return SequenceLength(bytes, at, length, [](uint8_t byte) { return InRange(byte, 0x80, 0xBF); });
}

size_t EucJpLength(std::span<const uint8_t> bytes, size_t at) {
  const uint8_t lead = bytes[at];
  if (lead == 0x8E) return SequenceLength(bytes, at, 2, [](uint8_t byte) { return InRange(byte, 0xA1, 0xDF); });
  const size_t length = lead == 0x8F ? 3 : InRange(lead, 0xA1, 0xFE) ? 2 : 1;
  return SequenceLength(bytes, at, length, [](uint8_t byte) { return InRange(byte, 0xA1, 0xFE); });
}

size_t Utf16Length(std::span<const uint8_t> bytes, size_t at, bool bigEndian) {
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
  const bool pair =
      IsDoubleByteLead(form, bytes[at]) && at + 1 < bytes.size() && IsDoubleByteTrail(form, bytes[at + 1]);
  return pair ? 2 : 1;
}

}  // namespace

ECharacterForm CharacterFormOf(int32_t codePage, bool utf16Text, bool bigEndian) {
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
      return IsJapaneseTestCandidate(codePage) ? CHARFORM_SHIFT_JIS : CHARFORM_SINGLE_BYTE;
  }
}

size_t CharacterStartAtOrAfter(std::span<const uint8_t> bytes, size_t offset, ECharacterForm form) {
  size_t start = 0;
  while (start < offset && start < bytes.size()) start += CharacterLength(bytes, start, form);
  return start;
}

}  // namespace lv
