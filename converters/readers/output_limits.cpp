#include "converters/readers/output_limits.h"

#include <algorithm>

#include "converters/readers/text_encoding.h"

namespace lv::convert {

namespace {

// Converted a piece at a time; a piece ends where a character starts, so
// that the pieces convert as the whole would.
constexpr size_t kPieceBytes = 1 << 20;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Utf16LeUpTo(std::string_view utf8, size_t maxBytes, bool* cut) {
  // Each byte of UTF-8 takes two bytes of UTF-16 at most.
  if (utf8.size() <= maxBytes / 2) {
    *cut = false;
    return Utf8ToUtf16Le(utf8);
  }
  std::string text;
  size_t start = 0;
  while (start < utf8.size() && text.size() <= maxBytes) {
    size_t end = std::min(utf8.size(), start + kPieceBytes);
    // A run of continuation bytes longer than a piece is no character; it
    // is cut where the piece ends.
    for (size_t back = end; back > start && back < utf8.size(); --back) {
      if (!IsContinuationByte(utf8[back])) {
        end = back;
        break;
      }
    }
    text += Utf8ToUtf16Le(utf8.substr(start, end - start));
    start = end;
  }
  *cut = CutUtf16Le(&text, maxBytes) || start < utf8.size();
  return text;
}

bool CutUtf16Le(std::string* text, size_t maxBytes) {
  if (text->size() <= maxBytes) return false;
  size_t size = maxBytes & ~size_t{1};
  if (size >= 2) {
    const unsigned last = static_cast<unsigned char>((*text)[size - 2]) | static_cast<unsigned char>((*text)[size - 1])
                                                                              << 8;
    if (last >= 0xD800 && last <= 0xDBFF) size -= 2;
  }
  text->resize(size);
  return true;
}

}  // namespace lv::convert
