#include "storage/character_boundary.h"

#include <algorithm>

#include "platform/code_page_detector.h"

namespace lv {
namespace {

bool IsShiftJisLead(uint8_t byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool IsEucJpTwoByte(uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

// In Shift-JIS every byte that is no lead byte ends a character, as a single
// byte or as a trail byte; the lead bytes after it pair up.
std::optional<size_t> ShiftJisStart(std::span<const uint8_t> bytes, size_t cut, bool bytesStartAtCharacter) {
  size_t from = cut;
  while (from > 0 && IsShiftJisLead(bytes[from - 1])) --from;
  if (from == 0 && !bytesStartAtCharacter) return std::nullopt;
  while (from < cut) from += IsShiftJisLead(bytes[from]) ? 2 : 1;
  return from;
}

// In EUC-JP only 0xA1-0xFE may be a trail byte: any other byte ends a
// character, and 0x8E and 0x8F start one.
std::optional<size_t> EucJpStart(std::span<const uint8_t> bytes, size_t cut, bool bytesStartAtCharacter) {
  size_t from = cut;
  while (from > 0 && IsEucJpTwoByte(bytes[from - 1])) --from;
  if (from > 0 && (bytes[from - 1] == 0x8E || bytes[from - 1] == 0x8F)) {
    --from;
  } else if (from == 0 && !bytesStartAtCharacter) {
    return std::nullopt;
  }
  while (from < cut) {
    const uint8_t byte = bytes[from];
    from += byte == 0x8F ? 3 : (byte == 0x8E || IsEucJpTwoByte(byte)) ? 2 : 1;
  }
  return from;
}

size_t Utf8Start(std::span<const uint8_t> bytes, size_t cut) {
  size_t at = cut;
  while (at < bytes.size() && at - cut < kMaxCharacterBytes - 1 && (bytes[at] & 0xC0) == 0x80) ++at;
  return at;
}

size_t Utf16Start(std::span<const uint8_t> bytes, size_t cut, bool bigEndian) {
  auto unitAt = [&](size_t at) {
    return bigEndian ? uint16_t(bytes[at] << 8 | bytes[at + 1]) : uint16_t(bytes[at + 1] << 8 | bytes[at]);
  };
  const bool afterLeadSurrogate = cut >= 2 && (unitAt(cut - 2) & 0xFC00) == 0xD800;
  const bool atTrailSurrogate = cut + 2 <= bytes.size() && (unitAt(cut) & 0xFC00) == 0xDC00;
  return afterLeadSurrogate && atTrailSurrogate ? cut + 2 : cut;
}

}  // namespace

ECharacterForm CharacterFormOf(int32_t codePage, bool utf16Text, bool bigEndian) {
  if (utf16Text) return bigEndian ? CHARFORM_UTF16BE : CHARFORM_UTF16LE;
  if (codePage == kCodePageUtf16Le) return CHARFORM_UTF16LE;
  if (codePage == kCodePageUtf16Be) return CHARFORM_UTF16BE;
  if (codePage == kCodePageUtf8) return CHARFORM_UTF8;
  if (codePage == kCodePageEucJp) return CHARFORM_EUC_JP;
  if (IsJapaneseTestCandidate(codePage)) return CHARFORM_SHIFT_JIS;
  return CHARFORM_SINGLE_BYTE;
}

std::optional<size_t> CharacterStartAtOrAfter(std::span<const uint8_t> bytes, size_t cut, ECharacterForm form,
                                              bool bytesStartAtCharacter) {
  if (cut >= bytes.size()) return cut;
  std::optional<size_t> start = cut;
  switch (form) {
    case CHARFORM_SINGLE_BYTE:
      break;
    case CHARFORM_UTF8:
      start = Utf8Start(bytes, cut);
      break;
    case CHARFORM_SHIFT_JIS:
      start = ShiftJisStart(bytes, cut, bytesStartAtCharacter);
      break;
    case CHARFORM_EUC_JP:
      start = EucJpStart(bytes, cut, bytesStartAtCharacter);
      break;
    case CHARFORM_UTF16LE:
    case CHARFORM_UTF16BE:
      start = Utf16Start(bytes, cut, form == CHARFORM_UTF16BE);
      break;
  }
  if (!start) return std::nullopt;
  return std::min(*start, bytes.size());
}

}  // namespace lv
