#include "mainwindow/model/text_offsets.h"

namespace {

// UTF-16 units of the character that starts with byte `lead`; 0 for a
// continuation byte.
int32_t UnitsOfLead(unsigned char lead) {
  if ((lead & 0xC0) == 0x80) return 0;
  return lead >= 0xF0 && lead <= 0xF7 ? 2 : 1;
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
