#include "mainwindow/model/highlight_scan.h"

#include <algorithm>
#include <utility>

namespace {

// Marked characters in the order they were marked: (offset, slot).
using CMarks = std::vector<std::pair<int32_t, int32_t>>;

void Mark(CMarks& marks, int32_t start, int32_t length, int32_t slot) {
  for (int32_t j = 0; j < length; ++j) marks.emplace_back(start + j, slot);
}

void ScanPlainSlot(const std::vector<CScanLine>& lines, size_t i, const CMarkSlot& slot, int32_t k,
                   const CWildMatcher& tables, CMarks& marks) {
  const CScanLine& line = lines[i];
  const int32_t length = static_cast<int32_t>(line.m_Text.size());
  const int32_t keyLength = static_cast<int32_t>(slot.m_Pattern.size());
  // A match may run on into the next line only where the text does not
  // break between them.
  const bool continues = i + 1 < lines.size() && lines[i + 1].m_Start == line.m_Start + length;
  std::u16string text = line.m_Text;
  bool joined = false;
  for (int32_t from = 0;;) {
    const int32_t found = FindPlainSlot(tables, slot, text, from);
    if (found < 0 || found >= length) {
      if (joined || !continues) return;
      text += lines[i + 1].m_Text;
      joined = true;
      continue;
    }
    Mark(marks, line.m_Start + found, keyLength, k);
    from = found + keyLength;
    if (from == length) return;
  }
}

void ScanLine(const std::vector<CScanLine>& lines, size_t i, const std::array<CMarkSlot, kHighlightSlotCount>& slots,
              const CWildMatcher* tables, CRegexBudget& budget, CMarks& marks) {
  const CScanLine& line = lines[i];
  for (int32_t k = 0; k < kHighlightSlotCount; ++k) {
    const CMarkSlot& slot = slots[k];
    if (slot.m_Pattern.empty()) continue;
    if (slot.m_UseRegex != 0) {
      // An expression that does not compile ends the line. One the engine
      // gives up on (a spent budget, its own complexity limit, a lone
      // surrogate in the line) keeps what it marked before and stops only
      // itself: the slots after it still mark the line.
      if (!slot.m_Regex) return;
      ForEachRegexMatch(
          *slot.m_Regex, line.m_Text, [&](int32_t a, int32_t b) { Mark(marks, line.m_Start + a, b - a, k); }, &budget);
    } else if (tables) {
      ScanPlainSlot(lines, i, slot, k, *tables, marks);
    }
  }
}

std::vector<CHighlightRun> ToRuns(CMarks& marks) {
  // The last mark of a character wins: a stable sort keeps the marking order
  // among equal offsets.
  std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CHighlightRun> runs;
  for (size_t i = 0; i < marks.size(); ++i) {
    if (i + 1 < marks.size() && marks[i + 1].first == marks[i].first) continue;
    const auto [offset, slot] = marks[i];
    if (!runs.empty() && runs.back().m_Slot == slot && runs.back().m_Start + runs.back().m_Length == offset) {
      ++runs.back().m_Length;
    } else {
      runs.push_back({offset, 1, slot});
    }
  }
  return runs;
}

}  // namespace

std::vector<CHighlightRun> ScanVisibleLines(const std::vector<CScanLine>& lines, int32_t visibleCount, bool bottomUp,
                                            const std::array<CMarkSlot, kHighlightSlotCount>& slots,
                                            const CWildMatcher* tables, CRegexBudget& budget) {
  const size_t count = std::min(lines.size(), static_cast<size_t>(std::max(visibleCount, 0)));
  CMarks marks;
  for (size_t c = 0; c < count; ++c) ScanLine(lines, bottomUp ? count - 1 - c : c, slots, tables, budget, marks);
  return ToRuns(marks);
}
