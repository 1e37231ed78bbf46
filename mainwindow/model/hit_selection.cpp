/*
 * Turns a listed hit row into the character range the preview selects and the offset it scrolls
 * to, and works out how many lines to scroll so the hit stands at the focus offset. Heat-map rows
 * read their range from the row's second text; keyword rows locate the search text in the line
 * with the wildcard matcher.
 */
#include "mainwindow/model/hit_selection.h"

#include <algorithm>
#include <string>

#include "foundation/wild_matcher.h"
#include "platform/utf16.h"
#include "search/search_state.h"

namespace {

// The column of the search text in the line, or -1.
int32_t HitColumn(const CHitRow& row, const CWildMatcher& matcher) {
  // Variant rows match "*text*" case-insensitively and take the start recorded in m_MatchStart[1].
  if (row.m_SearchKind == SEARCH_VARIANT) {
    // A matcher of its own: capturing changes the matcher's state.
    CWildMatcher variant;
    variant.SetPattern(u"*" + std::u16string(row.m_SearchText) + u"*");
    if (!variant.MatchCapture(row.m_LineText, CWildMatcher::MATCH_NOCASE, true)) return -1;
    return variant.m_MatchStart[1];
  }
  // The whole-word argument is 1 only when m_SearchKeyCount is 1.
  return matcher.Find(row.m_LineText.data(), static_cast<int32_t>(row.m_LineText.size()), row.m_SearchText.data(),
                      static_cast<int32_t>(row.m_SearchText.size()), row.m_SearchKeyCount == 1 ? 1 : 0, 1);
}

}  // namespace

CHitSelection ComputeHitSelection(const CHitRow& row, const CWildMatcher& matcher) {
  CHitSelection selection;
  // Line number 0 means no hit line, so the selection and scroll target sit at 0 whatever
  // m_LineStart holds.
  const int32_t lineStart = row.m_LineNumber == 0 ? 0 : row.m_LineStart;
  selection.m_ScrollTo = lineStart;
  if (row.m_SearchKind == SEARCH_DATE_HEATMAP || row.m_SearchKind == SEARCH_BODY_HEATMAP) {
    const size_t slash = row.m_LineInfo.find(u'/');
    // Without a slash the length text is empty and the start text is the whole second text; the
    // start is counted from the line's start.
    const std::u16string_view length = slash == std::u16string_view::npos ? u"" : row.m_LineInfo.substr(slash + 1);
    selection.m_Start = lineStart + static_cast<int32_t>(lv::ParseInt16(row.m_LineInfo.substr(0, slash)));
    selection.m_End = selection.m_Start + static_cast<int32_t>(lv::ParseInt16(length));
    return selection;
  }
  const int32_t column = row.m_LineNumber == 0 ? 0 : HitColumn(row, matcher);
  if (column < 0) {
    // An empty selection at the line start keeps the scroll target while selecting nothing.
    selection.m_Start = selection.m_End = lineStart;
    return selection;
  }
  selection.m_Start = lineStart + column;
  selection.m_End = selection.m_Start + static_cast<int32_t>(row.m_SearchText.size());
  return selection;
}

int32_t FocusScrollLines(int32_t hitLine, int32_t focusOffset, int32_t firstVisibleLine, int32_t shownLines) {
  // Focus offset 5: with 20 shown lines the offset is 5, with 4 it is (4 - 1) / 2 = 1, with 1 it
  // is 0; a negative offset counts as 0.
  const int32_t offset = focusOffset < shownLines ? std::max(focusOffset, 0) : std::max(shownLines - 1, 0) / 2;
  return hitLine - offset - firstVisibleLine;
}
