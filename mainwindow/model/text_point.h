// Where an offset of a text stands as a line and a column, from the starts
// of the text's lines. The main window gives the editor of 編集 the line and
// column of the previewed selection this way, from the pane's copy of the
// preview reader's view text.
#pragma once

#include <cstdint>
#include <span>

// Both counted from 0; the column in UTF-16 units from the line's start.
struct CTextPoint {
  int32_t m_Line = 0;
  int32_t m_Column = 0;

  bool operator==(const CTextPoint&) const = default;
};

// `lineStarts`: the start of every line, then the text's length (as the
// view text's line index holds them). The offset is kept inside the text;
// the end of a text whose last line is ended stands on the empty line after
// it.
CTextPoint TextPointOfOffset(std::span<const int32_t> lineStarts, int32_t offset);
