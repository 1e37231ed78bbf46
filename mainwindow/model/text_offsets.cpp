#include "mainwindow/model/text_offsets.h"

#include "platform/utf16.h"

namespace {

// UTF-16 units of the character that starts with byte `lead`; 0 for a
// continuation byte.
int32_t UnitsOfLead(unsigned char lead) {
  if ((lead & 0xC0) == 0x80) return 0;
  return lead >= 0xF0 && lead <= 0xF7 ? 2 : 1;
}

// The UTF-8 bytes of the character at `unit` of `text`; `width` becomes the
// UTF-16 units it takes. A lone surrogate stands for U+FFFD.
int32_t Utf8LengthAt(std::u16string_view text, size_t unit, int32_t& width) {
  const char16_t c = text[unit];
  width = 1;
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (lv::IsHighSurrogate(c) && unit + 1 < text.size() && lv::IsLowSurrogate(text[unit + 1])) {
    width = 2;
    return 4;
  }
  return 3;
}

}  // namespace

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
    while (line < lines.size() && offset > lines[line].m_Start + static_cast<int32_t>(lines[line].m_Text.size())) {
      ++line;
      units = 0;
      bytes = 0;
    }
    if (line == lines.size() || offset < lines[line].m_Start + units) {
      positions.push_back(-1);
      continue;
    }
    const std::u16string& text = lines[line].m_Text;
    const int32_t wanted = offset - lines[line].m_Start;
    while (units < wanted) {
      int32_t width = 1;
      const int32_t length = Utf8LengthAt(text, static_cast<size_t>(units), width);
      if (units + width > wanted) break;
      units += width;
      bytes += length;
    }
    positions.push_back(starts[line] + bytes);
  }
  return positions;
}
