#include "indexer/utf_decoders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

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

// Reads `count` units: a copy, with the bytes of each unit swapped when the
// text's byte order is not the machine's (in blocks of a fixed size, so that
// the loop is vectorised).
template <bool kBigEndian>
void ReadUnits(const uint8_t* in, size_t count, char16_t* units) {
  std::memcpy(units, in, 2 * count);
  if (kBigEndian == (std::endian::native == std::endian::big)) return;
  auto swap = [](char16_t& unit) { unit = static_cast<char16_t>(unit >> 8 | unit << 8); };
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    for (size_t k = 0; k < 16; ++k) swap(units[i + k]);
  }
  for (; i < count; ++i) swap(units[i]);
}

// Whether any of kSurrogateScanUnits units is a surrogate, four units to a
// 64-bit word: a lane of `notSurrogate` is 0 just where its unit is a
// surrogate, and (x - 0x0001...) & ~x & 0x8000... is not 0 just when some
// lane of x is 0.
constexpr size_t kSurrogateScanUnits = 16;
bool HasSurrogate(const char16_t* units) {
  uint64_t zeroLanes = 0;
  for (size_t i = 0; i < kSurrogateScanUnits; i += 4) {
    uint64_t word = 0;
    std::memcpy(&word, units + i, sizeof word);
    const uint64_t notSurrogate = (word & 0xF800F800F800F800ULL) ^ 0xD800D800D800D800ULL;
    zeroLanes |= (notSurrogate - 0x0001000100010001ULL) & ~notSurrogate & 0x8000800080008000ULL;
  }
  return zeroLanes != 0;
}

// The text is the units as they are, but for the surrogates that are not a
// pair, each of which becomes U+FFFD: the units are read a piece at a time,
// the bad surrogates replaced in the piece, and the piece appended.
template <bool kBigEndian>
size_t AppendUtf16In(std::span<const uint8_t> bytes, CUnitText& text) {
  const size_t oldLength = text.Size();
  const size_t units = bytes.size() / 2;
  bool oddByteLeft = bytes.size() % 2 != 0;
  char16_t piece[0x2000];
  size_t done = 0;
  while (done < units) {
    size_t count = std::min(units - done, std::size(piece));
    ReadUnits<kBigEndian>(bytes.data() + 2 * done, count, piece);
    for (size_t i = 0; i < count;) {
      if (i + kSurrogateScanUnits <= count && !HasSurrogate(piece + i)) {
        i += kSurrogateScanUnits;
        continue;
      }
      const char16_t unit = piece[i];
      if (!IsSurrogate(unit)) {
        ++i;
      } else if (!IsLeadSurrogate(unit)) {
        piece[i++] = kReplacementCharacter;
      } else if (i + 1 < count) {
        if (IsTrailSurrogate(piece[i + 1])) {
          i += 2;
        } else {
          piece[i++] = kReplacementCharacter;
        }
      } else if (done + count < units) {
        --count;  // the next piece starts with this lead surrogate and reads its pair
      } else {
        // A lead surrogate at the end, and an odd byte after it, are one bad sequence.
        piece[i++] = kReplacementCharacter;
        oddByteLeft = false;
      }
    }
    text.Append(piece, count);
    done += count;
  }
  if (oddByteLeft) text.Append(&kReplacementCharacter, 1);
  return text.Size() - oldLength;
}

}  // namespace

size_t AppendUtf8(std::span<const uint8_t> bytes, CUnitText& text) {
  CUnitWriter writer(text);
  char16_t* out = writer.Start();
  const uint8_t* in = bytes.data();
  const uint8_t* const end = in + bytes.size();
  while (in < end) {
    out = writer.MakeRoom(out);
    const uint8_t byte = *in;
    if (byte < 0x80) {
      // ASCII eight bytes at a time where there are eight.
      uint64_t eight = 0;
      if (end - in >= 8 && (std::memcpy(&eight, in, 8), (eight & 0x8080808080808080ULL) == 0)) {
        for (int i = 0; i < 8; ++i) out[i] = in[i];
        in += 8;
        out += 8;
      } else {
        *out++ = byte;
        ++in;
      }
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

size_t AppendUtf16(std::span<const uint8_t> bytes, bool bigEndian, CUnitText& text) {
  return bigEndian ? AppendUtf16In<true>(bytes, text) : AppendUtf16In<false>(bytes, text);
}

size_t AppendUtf8(std::span<const uint8_t> bytes, std::u16string& text) {
  CStringUnits units(text);
  return AppendUtf8(bytes, units);
}

size_t AppendUtf16(std::span<const uint8_t> bytes, bool bigEndian, std::u16string& text) {
  CStringUnits units(text);
  return AppendUtf16(bytes, bigEndian, units);
}

}  // namespace lv
