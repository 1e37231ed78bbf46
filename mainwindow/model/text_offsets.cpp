/*
 * Converts between UTF-16 unit offsets and the editor's UTF-8 byte positions. The counting helpers
 * walk either form one character at a time. ForEachUtf8Piece encodes text in bounded pieces into
 * one reused buffer. COffsetIndex keeps a sorted list of places known in both counts, starting at
 * {0,0}, which Insert and Remove shift as the editor's text changes. PositionsInScannedLines maps
 * non-decreasing offsets within rescanned lines in a single pass.
 */
#include "mainwindow/model/text_offsets.h"

#include <algorithm>
#include <string>

#include "platform/utf16.h"

namespace {

// The longest UTF-8 form of one UTF-16 unit.
constexpr size_t kMaxBytesPerUnit = 3;

// UTF-16 units of the character that starts with byte `lead`; 0 for a
// continuation byte.
int32_t UnitsOfLead(unsigned char lead) {
  // Continuation bytes (10xxxxxx) add no unit, so each character is counted once, at its lead
  // byte.
  if ((lead & 0xC0) == 0x80) return 0;
  // Leads F0 to F7 start four-byte sequences, which lie beyond U+FFFF and take a surrogate pair;
  // any other lead counts one unit.
  return lead >= 0xF0 && lead <= 0xF7 ? 2 : 1;
}

// The UTF-8 bytes of the character at `unit` of `text`; `width` becomes the
// UTF-16 units it takes. A lone surrogate stands for U+FFFD.
int32_t Utf8LengthAt(std::u16string_view text, size_t unit, int32_t& width) {
  const char16_t c = text[unit];
  width = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  // A high surrogate counts as a pair only when the next unit exists and is a low surrogate;
  // otherwise it falls to 3, the length of U+FFFD in UTF-8, the same as EncodeUtf8 writes.
  if (lv::IsHighSurrogate(c) && unit + 1 < text.size() && lv::IsLowSurrogate(text[unit + 1])) {
    width = 2;
    return 4;
  }
  return 3;
}

// Writes the UTF-8 form of text[from, end) at `out`, a lone surrogate as
// U+FFFD; the bytes written.
size_t EncodeUtf8(std::u16string_view text, size_t from, size_t end, char* out) {
  size_t n = 0;
  for (size_t i = from; i < end; ++i) {
    char32_t c = text[i];
    if (lv::IsHighSurrogate(text[i]) && i + 1 < end && lv::IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The pair test is bounded by
      // `end`, which ForEachUtf8Piece never places inside a pair.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (lv::IsHighSurrogate(text[i]) || lv::IsLowSurrogate(text[i])) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | (c >> 6));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = static_cast<char>(0xE0 | (c >> 12));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xF0 | (c >> 18));
      out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return n;
}

}  // namespace

int64_t Utf8LengthOfUtf16(std::u16string_view text) {
  int64_t bytes = 0;
  for (size_t i = 0; i < text.size();) {
    int32_t width = 1;
    bytes += Utf8LengthAt(text, i, width);
    i += static_cast<size_t>(width);
  }
  return bytes;
}

void ForEachUtf8Piece(std::u16string_view text,
                      const std::function<void(std::string_view utf8, int32_t units)>& onPiece) {
  // At most 3 bytes per unit: a pair's 4 bytes take 2 units, so no piece overflows this buffer.
  std::string buffer(static_cast<size_t>(kPanePieceUnits) * kMaxBytesPerUnit, '\0');
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.size(), start + kPanePieceUnits);
    // A pair goes whole into the next piece.
    if (end < text.size() && lv::IsHighSurrogate(text[end - 1]) && lv::IsLowSurrogate(text[end])) --end;
    const size_t bytes = EncodeUtf8(text, start, end, buffer.data());
    onPiece(std::string_view(buffer.data(), bytes), static_cast<int32_t>(end - start));
    start = end;
  }
}

// Leaves exactly the place {0,0}, which the lookups fall back to for an offset before every place.
void COffsetIndex::Reset() { m_Places.assign(1, COffsetPair{}); }

// Order is kept only by the caller: each appended place must lie after the last one, or the binary
// searches go wrong.
void COffsetIndex::Append(COffsetPair place) { m_Places.push_back(place); }

COffsetPair COffsetIndex::BeforeOffset(int32_t offset) const {
  const auto after = std::upper_bound(m_Places.begin(), m_Places.end(), offset,
                                      [](int32_t value, const COffsetPair& place) { return value < place.m_Offset; });
  // upper_bound finds the first place past the offset; the one before it is the nearest at or
  // before.
  return after == m_Places.begin() ? m_Places.front() : *(after - 1);
}

COffsetPair COffsetIndex::BeforePosition(int32_t position) const {
  const auto after = std::upper_bound(m_Places.begin(), m_Places.end(), position,
                                      [](int32_t value, const COffsetPair& place) { return value < place.m_Position; });
  return after == m_Places.begin() ? m_Places.front() : *(after - 1);
}

// Adds a place each time another piece's worth of units would be passed. 40000 ASCII bytes
// inserted at {100,100} give places at {16484,16484} and {32868,32868}.
void COffsetIndex::Insert(COffsetPair at, std::string_view utf8) {
  std::vector<COffsetPair> inside;
  int32_t units = 0;
  int32_t sincePlace = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const int32_t width = UnitsOfLead(static_cast<unsigned char>(utf8[i]));
    if (width == 0) continue;
    if (sincePlace + width > kPanePieceUnits) {
      inside.push_back({at.m_Offset + units, at.m_Position + static_cast<int32_t>(i)});
      sincePlace = 0;
    }
    units += width;
    sincePlace += width;
  }
  // The text up to `at` did not change, nor did the places in it.
  const auto after = std::upper_bound(m_Places.begin(), m_Places.end(), at.m_Position,
                                      [](int32_t value, const COffsetPair& place) { return value < place.m_Position; });
  for (auto place = after; place != m_Places.end(); ++place) {
    place->m_Offset += units;
    place->m_Position += static_cast<int32_t>(utf8.size());
  }
  m_Places.insert(after, inside.begin(), inside.end());
}

void COffsetIndex::Remove(COffsetPair at, int32_t bytes, int32_t units) {
  const auto byPosition = [](int32_t value, const COffsetPair& place) { return value < place.m_Position; };
  const auto first = std::upper_bound(m_Places.begin(), m_Places.end(), at.m_Position, byPosition);
  // Places at positions in (at, at + bytes] are erased, including one at the very end of the
  // removed range.
  const auto last = std::upper_bound(first, m_Places.end(), at.m_Position + bytes, byPosition);
  const bool dropped = first != last;
  auto next = m_Places.erase(first, last);
  for (auto place = next; place != m_Places.end(); ++place) {
    place->m_Offset -= units;
    place->m_Position -= bytes;
  }
  // The places removed leave one where the text closed up, so that the
  // places stay as close together as before.
  if (dropped && (next - 1)->m_Position != at.m_Position) m_Places.insert(next, at);
}

int32_t Utf16LengthOfUtf8(std::string_view utf8) {
  int32_t units = 0;
  for (const char byte : utf8) units += UnitsOfLead(static_cast<unsigned char>(byte));
  return units;
}

int32_t Utf8PrefixOfUtf16Units(std::string_view utf8, int32_t units) {
  int32_t counted = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const int32_t width = UnitsOfLead(static_cast<unsigned char>(utf8[i]));
    if (width == 0) continue;
    // Stops at the lead byte of the character that would pass `units`: for "a" followed by a
    // four-byte character, units 2 gives 1 byte.
    if (counted + width > units) return static_cast<int32_t>(i);
    counted += width;
  }
  return static_cast<int32_t>(utf8.size());
}

std::vector<int32_t> PositionsInScannedLines(const std::vector<CScanLine>& lines, const std::vector<int32_t>& starts,
                                             const std::vector<int32_t>& offsets) {
  std::vector<int32_t> positions;
  positions.reserve(offsets.size());
  size_t line = 0;
  // Units of the line walked so far, and their bytes.
  int32_t units = 0;
  int32_t bytes = 0;
  for (const int32_t offset : offsets) {
    // Skips lines ending before the offset; an offset equal to a line's end stays in that line.
    // The walk restarts at the start of each new line.
    while (line < lines.size() && offset > lines[line].m_Start + static_cast<int32_t>(lines[line].m_Text.size())) {
      ++line;
      units = 0;
      bytes = 0;
    }
    // Offsets don't decrease, so an offset behind the walked part can only lie in a gap before the
    // line; that, or an offset past the last line, gives -1.
    if (line == lines.size() || offset < lines[line].m_Start + units) {
      positions.push_back(-1);
      continue;
    }
    const std::u16string& text = lines[line].m_Text;
    const int32_t wanted = offset - lines[line].m_Start;
    // Goes on from where the previous offset in this line stopped, so each line is walked at most
    // once for all its offsets.
    while (units < wanted) {
      int32_t width = 1;
      const int32_t length = Utf8LengthAt(text, static_cast<size_t>(units), width);
      // An offset inside a pair stops before the pair, leaving units and bytes at its start.
      if (units + width > wanted) break;
      units += width;
      bytes += length;
    }
    positions.push_back(starts[line] + bytes);
  }
  return positions;
}
