/*
 * Widens a double-click to the run of one g_CharClass class around the caret's column.
 */
#include "mainwindow/model/word_selection.h"

#include "foundation/char_tables.h"

CTextRange WordSelectionAtCaret(std::u16string_view line, int32_t lineStart, int32_t selStart, int32_t selEnd) {
  const int32_t length = static_cast<int32_t>(line.size());
  const int32_t column = selStart - lineStart;
  const CTextRange wholeLine{lineStart, lineStart + length};
  if (column <= 0 || column >= length) return wholeLine;
  const uint8_t charClass = g_CharClass[line[column]];
  if (g_CharClass[line[column - 1]] != charClass) return wholeLine;
  int32_t start = column;
  while (start > 0 && g_CharClass[line[start - 1]] == charClass) --start;
  int32_t end = column;
  while (end < length && g_CharClass[line[end]] == charClass) ++end;
  // The run's length past the caret is added to selEnd: a caret at column 3 whose run ends at 7
  // moves selEnd 4 further.
  return CTextRange{lineStart + start, selEnd + (end - column)};
}
