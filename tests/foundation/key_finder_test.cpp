// CKeyFinder against CWildMatcher::Find: the same verdict for every line,
// and no line that holds the key passed over by the candidate scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/wild_matcher.h"
#include "platform/utf16.h"

namespace {

// Lines made of units that normalise alike (case, width), word and non-word
// units, and the key's own units, in every order up to a length.
std::vector<std::u16string> MixedLines() {
  // Full-width and case variants of the key's letters sit beside word characters, separators and
  // kanji.
  const std::u16string units = u"aAａＡlpLPｌｐhH_ -検索ｹ1x";
  // The last fixed line places the key after 1500 units.
  std::vector<std::u16string> lines = {u"",
                                       u"alpha",
                                       u"ALPHA",
                                       u"ａｌｐｈａ",
                                       u"alphabet",
                                       u"_alpha",
                                       u"alpha_1",
                                       u"x-alpha-y",
                                       u"全文検索",
                                       u"検 索",
                                       std::u16string(1500, u'x') + u"検索"};
  // A fixed seed makes the 400 generated lines the same on every run.
  uint32_t seed = 7;
  for (int i = 0; i < 400; ++i) {
    std::u16string line;
    // Lengths cycle from 1 to 12 units.
    const int length = 1 + i % 12;
    for (int j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      // The higher bits of the state pick each unit.
      line += units[(seed >> 16) % units.size()];
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(KeyFinder, LineHolds_AgreesWithFind_AndTheCandidateScanPassesOverNoLineThatHoldsTheKey) {
  const std::vector<std::u16string> lines = MixedLines();
  CWildMatcher matcher;
  for (const std::u16string_view key : {u"alpha", u"ALPHA", u"ａｌ", u"検索", u"a-", u"h_", u"索", u" "}) {
    for (const bool wordMode : {false, true}) {
      SCOPED_TRACE(lv::Utf16ToUtf8(key) + (wordMode ? " word" : ""));
      CKeyFinder finder(key, wordMode);
      for (const std::u16string& line : lines) {
        const auto length = static_cast<int32_t>(line.size());
        // Find's result is the reference verdict: any non-negative position means the line holds
        // the key.
        const bool holds =
            matcher.Find(line.data(), length, key.data(), static_cast<int32_t>(key.size()), wordMode ? 1 : 0, 1) >= 0;
        EXPECT_EQ(finder.LineHolds(line.data(), length), holds) << lv::Utf16ToUtf8(line);
        if (holds) {
          // The scan starts at the line's beginning, so a result at the end would skip a line that
          // matches.
          EXPECT_LT(finder.NextCandidate(line.data(), line.data() + length), line.data() + length);
        }
      }
    }
  }
}

TEST(KeyFinder, KeysThatHoldALineEnd_PassNoLineOver) {
  const std::u16string text = u"one\ntwo";
  // Each key holds a line-end unit or is empty, so no line can be skipped.
  for (const std::u16string& key : {std::u16string(u"a\nb"), std::u16string(u"\r"), std::u16string()}) {
    const CKeyFinder finder(key, false);
    EXPECT_FALSE(finder.CanSkipLines());
    // Started at offset 2, the scan must come back at once without moving.
    EXPECT_EQ(finder.NextCandidate(text.data() + 2, text.data() + text.size()), text.data() + 2);
  }
}

TEST(KeyFinder, FindAnyUnit_FindsTheFirstOfUpToFourUnitsAcrossBlocks) {
  std::u16string text(100, u'.');
  text[37] = u'b';
  text[61] = u'a';
  const char16_t* begin = text.data();
  const char16_t* end = begin + text.size();
  // 'b' at 37 comes before 'a' at 61, so the earliest unit of the set wins.
  EXPECT_EQ(FindAnyUnit(begin, end, u"ab"), begin + 37);
  EXPECT_EQ(FindAnyUnit(begin + 38, end, u"xyza"), begin + 61);
  // With none of the units present, the end pointer is returned.
  EXPECT_EQ(FindAnyUnit(begin + 62, end, u"ab"), end);
  // The unit at the range start matches at once.
  EXPECT_EQ(FindAnyUnit(begin + 3, begin + 5, u"."), begin + 3);
}

}  // namespace
