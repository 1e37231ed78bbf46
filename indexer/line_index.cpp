/*
 * Builds a table of line starts for UTF-16 text, reads entries from it, and finds the line and
 * column of an offset by walking the text.
 */
#include "indexer/line_index.h"

#include <algorithm>

#include "foundation/char_tables.h"

void BuildLineIndex(CGrowBuffer& starts, const char16_t* text, int32_t length) {
  starts.Clear();
  int32_t start = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (!IsCRLF(text[i])) continue;
    starts.AddInt(start);
    // A CR LF pair ends one line, not two: for "a\r\nb" the entries are 0, then 3 after the last
    // line end, then the length 4.
    if (text[i] == u'\r' && i + 1 < length && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  starts.AddInt(start);
  starts.AddInt(length);
}

int32_t LineStartAt(CGrowBuffer& starts, int32_t n) {
  const int32_t count = starts.GetIntCount();
  n = std::clamp(n, 0, count - 1);
  return static_cast<const int32_t*>(starts.GetData())[n];
}

int32_t LineLength(const char16_t* line) {
  int32_t length = 0;
  while (!IsLineEnd(line[length])) ++length;
  return length;
}

void LineColumnAt(const char16_t* view, int32_t length, int32_t offset, int32_t* column, int32_t* line) {
  *column = 0;
  *line = 0;
  for (int32_t i = 0; i < length && i < offset; ++i) {
    // Only CR LF starts a new line here; a lone CR or LF counts as one column.
    if (view[i] == u'\r' && i + 1 < length && view[i + 1] == u'\n') {
      ++i;
      *column = 0;
      ++*line;
    } else {
      ++*column;
    }
  }
}
