// Which characters of the preview a hit row selects, and how far the pane
// scrolls to show it. The preview pane calls these after loading the hit's
// file; they need no window.
#pragma once

#include <cstdint>
#include <string_view>

class CWildMatcher;

struct CHitRow {
  int32_t m_SearchKind = 0;        // ESearchKind of the listing
  int32_t m_LineNumber = 0;        // 1-based line of the hit; 0 for none
  std::u16string_view m_LineText;  // that line of the loaded text
  int32_t m_LineStart = 0;         // its view-text offset
  std::u16string_view m_SearchText;
  int32_t m_SearchKeyCount = 0;    // 1: the search text is found as a whole word
  std::u16string_view m_LineInfo;  // the row's second text; "%04d/%04d" (start, length) for the heat maps
};

// The selection [m_Start, m_End) and the offset whose line the pane scrolls
// to. Heat-map rows select the start and length of their second text;
// keyword rows select the search text where it first occurs in the line
// (variant rows: where "*text*" matches). A line that no longer holds the
// search text (the file changed since the listing) selects nothing, and the
// pane still scrolls to the line.
struct CHitSelection {
  int32_t m_Start = 0;
  int32_t m_End = 0;
  int32_t m_ScrollTo = 0;
};

CHitSelection ComputeHitSelection(const CHitRow& row, const CWildMatcher& matcher);

// The lines to scroll by so that `hitLine` stands `focusOffset` lines below
// the first visible line of a pane that shows `shownLines` whole lines. A
// pane too short for the offset (no more lines than `focusOffset`) shows the
// hit in its middle instead, at the top of a pane of one line, so that the
// hit is always in view.
int32_t FocusScrollLines(int32_t hitLine, int32_t focusOffset, int32_t firstVisibleLine, int32_t shownLines);
