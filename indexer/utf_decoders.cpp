#include "indexer/utf_decoders.h"

#include <cstring>

#include "indexer/unit_writer.h"

namespace lv {
namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool IsSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }
bool IsLeadSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xD800; }
bool IsTrailSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }
bool IsUtf8TrailByte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 sequence a lead byte starts, and the range its
// second byte must lie in (narrower after E0, ED, F0 and F4, which shuts out
// overlong forms, surrogates and code points past U+10FFFF); 0 for a byte
// that starts no sequence.
struct CUtf8Lead {
  size_t m_Length = 0;
  uint8_t m_SecondLow = 0x80;
  uint8_t m_SecondHigh = 0xBF;
};

CUtf8Lead Utf8Lead(uint8_t byte) {
  CUtf8Lead lead;
  if (byte >= 0xC2 && byte <= 0xDF) {
    lead.m_Length = 2;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    lead.m_Length = 3;
    if (byte == 0xE0) lead.m_SecondLow = 0xA0;
    if (byte == 0xED) lead.m_SecondHigh = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    lead.m_Length = 4;
    if (byte == 0xF0) lead.m_SecondLow = 0x90;
    if (byte == 0xF4) lead.m_SecondHigh = 0x8F;
  }
  return lead;
}

// One instance per byte order, so that the units are read without a branch.
template <bool kBigEndian>
size_t AppendUtf16In(std::span<const uint8_t> bytes, std::u16string& text) {
  CUnitWriter writer(text);
  char16_t* out = writer.Start();
  const uint8_t* const in = bytes.data();
  const size_t size = bytes.size();
  auto unitAt = [in](size_t at) {
    return kBigEndian ? static_cast<char16_t>(in[at] << 8 | in[at + 1])
                      : static_cast<char16_t>(in[at + 1] << 8 | in[at]);
  };
  size_t at = 0;
  while (at + 2 <= size) {
    // Eight units at a time while none of them is a surrogate.
    while (at + 16 <= size) {
      out = writer.MakeRoom(out);
      char16_t eight[8];
      bool surrogate = false;
      for (size_t i = 0; i < 8; ++i) {
        eight[i] = unitAt(at + 2 * i);
        surrogate |= IsSurrogate(eight[i]);
      }
      if (surrogate) break;
      std::memcpy(out, eight, sizeof eight);
      out += 8;
      at += 16;
    }
    if (at + 2 > size) break;
    out = writer.MakeRoom(out);
    const char16_t unit = unitAt(at);
    if (!IsSurrogate(unit)) {
      *out++ = unit;
      at += 2;
      continue;
    }
    if (IsLeadSurrogate(unit) && at + 4 > size) {
      // A lead surrogate at the end, and any odd byte after it, are one bad sequence.
      *out++ = kReplacementCharacter;
      at = size;
      break;
    }
    if (IsLeadSurrogate(unit) && IsTrailSurrogate(unitAt(at + 2))) {
      *out++ = unit;
      *out++ = unitAt(at + 2);
      at += 4;
      continue;
    }
    *out++ = kReplacementCharacter;
    at += 2;
  }
  out = writer.MakeRoom(out);
  if (at < size) *out++ = kReplacementCharacter;
  return writer.Finish(out);
}

}  // namespace

size_t AppendUtf8(std::span<const uint8_t> bytes, std::u16string& text) {
  CUnitWriter writer(text);
  char16_t* out = writer.Start();
  const uint8_t* in = bytes.data();
  const uint8_t* const end = in + bytes.size();
  while (in < end) {
    // ASCII eight bytes at a time: most text between the characters is ASCII.
    uint64_t eight = 0;
    while (end - in >= 8 && (std::memcpy(&eight, in, 8), (eight & 0x8080808080808080ULL) == 0)) {
      out = writer.MakeRoom(out);
      for (int i = 0; i < 8; ++i) out[i] = in[i];
      in += 8;
      out += 8;
    }
    if (in == end) break;
    out = writer.MakeRoom(out);
    const uint8_t byte = *in;
    if (byte < 0x80) {
      *out++ = byte;
      ++in;
      continue;
    }
    // The three-byte characters (kana and kanji among them) at once: a unit
    // below U+0800 is an overlong form, a surrogate no character.
    if ((byte & 0xF0) == 0xE0 && end - in >= 3 && IsUtf8TrailByte(in[1]) && IsUtf8TrailByte(in[2])) {
      const auto unit = static_cast<char16_t>((byte & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
      if (unit >= 0x800 && !IsSurrogate(unit)) {
        *out++ = unit;
        in += 3;
        continue;
      }
    }
    const CUtf8Lead lead = Utf8Lead(byte);
    size_t length = 1;  // of the maximal subpart that is there
    if (lead.m_Length > 0 && end - in > 1 && in[1] >= lead.m_SecondLow && in[1] <= lead.m_SecondHigh) {
      length = 2;
      while (length < lead.m_Length && in + length < end && IsUtf8TrailByte(in[length])) ++length;
    }
    if (lead.m_Length == 0 || length < lead.m_Length) {
      *out++ = kReplacementCharacter;
      in += length;
      continue;
    }
    uint32_t codePoint = byte & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) codePoint = codePoint << 6 | (in[i] & 0x3Fu);
    if (codePoint < 0x10000) {
      *out++ = static_cast<char16_t>(codePoint);
    } else {
      *out++ = static_cast<char16_t>(0xD7C0 + (codePoint >> 10));
      *out++ = static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
    }
    in += length;
  }
  return writer.Finish(out);
}

size_t AppendUtf16(std::span<const uint8_t> bytes, bool bigEndian, std::u16string& text) {
  return bigEndian ? AppendUtf16In<true>(bytes, text) : AppendUtf16In<false>(bytes, text);
}

}  // namespace lv
