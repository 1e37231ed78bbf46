// Which characters of the preview pane's visible lines the three highlight
// slots mark. The highlighting edit control (mainwindow/color_cedit.h) reads
// its visible lines, hands them here and colours the runs that come back;
// the matching rules are those of the hit marking (indexer/hit_marking.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "indexer/hit_marking.h"

class CWildMatcher;

// Lines are read at most this long.
inline constexpr int32_t kScanLineLimit = 4000;
// The expression work of one scan, in the engine's steps (CRegexBudget):
// some 40 ms, several times what the expressions of a full pane of long
// lines ordinarily take; a backtracking expression stops there.
inline constexpr int64_t kScanExpressionSteps = 2000000;

// One line as the pane shows it (a wrapped line is several): its offset in
// the pane's text and its text without the line end.
struct CScanLine {
  int32_t m_Start = 0;
  std::u16string m_Text;
};

// A run of characters marked by one slot.
struct CHighlightRun {
  int32_t m_Start = 0;
  int32_t m_Length = 0;
  int32_t m_Slot = 0;
  bool operator==(const CHighlightRun&) const = default;
};

// Scans the first `visibleCount` of `lines` (the visible lines, top to
// bottom, followed by the line after them when there is one) top-down, or
// bottom-up after the view scrolled down, and returns the marked characters
// as runs in text order. In each line the used slots are searched in order:
// expression slots mark every non-empty match (an expression that does not
// compile ends the line's slot loop; one the engine gives up on in a line
// stops only itself there); plain slots mark each match that starts in the
// line, and a match that runs on into the next line when that line continues
// this one (a word broken by wrapping). A character marked twice belongs to
// the slot that marked it last. The expressions search within `budget`: once
// it is spent, the expression slots mark nothing more while the plain slots
// go on marking every line.
std::vector<CHighlightRun> ScanVisibleLines(const std::vector<CScanLine>& lines, int32_t visibleCount, bool bottomUp,
                                            const std::array<CMarkSlot, kHighlightSlotCount>& slots,
                                            const CWildMatcher* tables, CRegexBudget& budget);
