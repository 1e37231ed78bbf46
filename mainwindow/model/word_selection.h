// What a double-click in the preview pane, the search box or the AND box
// selects: the run of characters of one class (blank, ASCII letter or
// digit, other) around the caret, or the whole line at a line's ends and at
// a boundary between two classes.
#pragma once

#include <cstdint>
#include <string_view>

struct CTextRange {
  int32_t m_Start = 0;
  int32_t m_End = 0;
  bool operator==(const CTextRange&) const = default;
};

// `line` is the caret's whole line (without its line end) starting at
// offset `lineStart`; [selStart, selEnd) the selection when the button went
// down, selStart on that line.
CTextRange WordSelectionAtCaret(std::u16string_view line, int32_t lineStart, int32_t selStart, int32_t selEnd);
