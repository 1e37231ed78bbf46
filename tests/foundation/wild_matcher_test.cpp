/*
 * Checks CWildMatcher through its public calls and its fields. SetPattern splits a pattern into
 * anchored segments, which Match and MatchCapture then walk over a text, and Find searches for a
 * plain key with optional word boundaries and normalisation. Most tests reuse one matcher across
 * many SetPattern calls, so each call must replace all state the previous pattern left. Normalize,
 * MaskNormalized, MaskRaw and ToAsciiWildcards are checked on fixed strings.
 */
#include "foundation/wild_matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/utf16.h"

namespace {

// One Match row. The README.TXT rows show that mode 1 folds ASCII case and mode 0 compares
// exactly.
struct SMatchCase {
  const char16_t* pattern;
  const char16_t* text;
  int mode;
  bool matches;
};

TEST(WildMatcher, MatchesPatternsWithStarsQuestionMarksAnchorsAndCaseModes) {
  const SMatchCase cases[] = {
      {u"*.txt", u"readme.txt", 1, true},
      {u"*.txt", u"README.TXT", 1, true},
      {u"*.txt", u"README.TXT", 0, false},
      {u"*.txt", u"a.txt.bak", 1, false},
      {u"*.txt", u"a.txt.txt", 1, true},
      {u"*.txt", u".txt", 1, true},
      {u"a?c", u"abc", 0, true},
      {u"a?c", u"a-c", 0, true},
      {u"a?c", u"ac", 0, false},
      {u"a?c", u"abbc", 0, false},
      {u"**", u"", 0, true},
      {u"**", u"anything at all", 0, true},
      {u"*", u"", 0, true},
      {u"", u"", 0, true},
      {u"", u"x", 0, false},
      {u"a*b*c", u"aXbYc", 0, true},
      {u"a*b*c", u"abc", 0, true},
      {u"a*b*c", u"aXbYcZ", 0, false},
      {u"a*b*c", u"aXcYb", 0, false},
      {u"ab", u"ab", 0, true},
      {u"ab", u"abab", 0, false},
      {u"ab", u"xab", 0, false},
      {u"ab*", u"abxyz", 0, true},
      {u"ab*", u"xabyz", 0, false},
      {u"*ab", u"xyzab", 0, true},
      {u"*ab*", u"xyABz", 1, true},
      {u"*ab*", u"xyABz", 0, false},
      {u"?", u"", 0, false},
      {u"?", u"x", 0, true},
      {u"??", u"x", 0, false},
      {u"*?", u"x", 0, true},
      {u"*a?", u"bab", 0, true},
      {u"*a??", u"ab", 0, false},
      {u"*x?z*", u"xxyz", 1, true},
      {u"*ß*", u"STRAßE", 1, true},
      {u"*é*", u"É", 1, false},  // only ASCII letters ignore case
      {u"日本*", u"日本語", 0, true},
  };
  // One matcher serves every row, so segments left over from a longer pattern would break a later,
  // shorter one.
  CWildMatcher matcher;
  for (const SMatchCase& c : cases) {
    matcher.SetPattern(c.pattern);
    EXPECT_EQ(matcher.Match(c.text, c.mode), c.matches)
        << "pattern '" << lv::Utf16ToUtf8(c.pattern) << "' text '" << lv::Utf16ToUtf8(c.text) << "' mode " << c.mode;
  }
}

// A leading \1 ties a segment to the text start and a trailing \1 ties it to the end. A leading or
// trailing star leaves a bare \1 segment, and runs of stars merge, so "a**?c*" gives three
// segments.
TEST(WildMatcher, ParsesPatternsIntoAnchoredSegments) {
  const struct {
    const char16_t* pattern;
    std::vector<std::u16string> segments;
  } cases[] = {
      {u"a*b", {u"\1a", u"b\1"}},
      {u"*.txt", {u"\1", u".txt\1"}},
      {u"abc", {u"\1abc\1"}},
      {u"a**?c*", {u"\1a", u"?c", u"\1"}},
  };
  CWildMatcher matcher;
  for (const auto& c : cases) {
    matcher.SetPattern(c.pattern);
    EXPECT_EQ(matcher.m_Segments, c.segments);
    EXPECT_EQ(matcher.m_SegmentCount, static_cast<int32_t>(c.segments.size()));
  }
  matcher.SetPattern(u"a**?c*");
  // The lengths count the \1 marker: "\1a" is 2 units, "?c" is 2 and "\1" is 1. Only the middle
  // segment holds a '?'.
  EXPECT_EQ(matcher.m_SegmentHasQuestion, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(matcher.m_SegmentLengths, (std::vector<int32_t>{2, 2, 1}));
}

// m_Captured copies the text but shows each unit matched by '?' as '?'. m_MatchStart lists where
// each segment began and ends with kCaptureEnd.
TEST(WildMatcher, CaptureShowsWhereQuestionMarksMatched) {
  CWildMatcher matcher;
  matcher.SetPattern(u"?b");
  ASSERT_TRUE(matcher.MatchCapture(u"xb", 0, true));
  EXPECT_EQ(matcher.m_Captured, u"?b");
  // The single segment is start-anchored, and its entry here is -1.
  EXPECT_EQ(matcher.m_MatchStart[0], -1);
  EXPECT_EQ(matcher.m_MatchStart[1], CWildMatcher::kCaptureEnd);

  matcher.SetPattern(u"*a?c*");
  ASSERT_TRUE(matcher.MatchCapture(u"xxaBcyy", 0, true));
  EXPECT_EQ(matcher.m_Captured, u"xxa?cyy");
  // In "xxaBcyy" the middle segment "a?c" starts at 2 and spans 3 units. The end-anchored segment
  // records the text length, 7.
  EXPECT_EQ(matcher.m_MatchStart[1], 2);
  EXPECT_EQ(matcher.m_MatchLength[1], 3);
  EXPECT_EQ(matcher.m_MatchStart[2], 7);
  EXPECT_EQ(matcher.m_MatchStart[3], CWildMatcher::kCaptureEnd);
}

TEST(WildMatcher, RecordsTheSecondSegmentStartWithoutCapture) {
  CWildMatcher matcher;
  matcher.SetPattern(u"*needle*");
  // Plain Match still stores where segment 1 starts: "haystack " is 9 units long.
  ASSERT_TRUE(matcher.Match(u"haystack needle hay", 1));
  EXPECT_EQ(matcher.m_MatchStart[1], 9);
}

// The pattern splits into a bare start segment, 99 "x" segments and an end-anchored "x\1". The
// extra trailing "-" in the first call defeats that end anchor.
TEST(WildMatcher, CapturesOnlyTheFirstSegmentsOfALongPattern) {
  std::u16string pattern, text;
  for (int i = 0; i < 100; ++i) {
    pattern += u"*x";
    text += u"-x";
  }
  CWildMatcher matcher;
  matcher.SetPattern(pattern);
  EXPECT_TRUE(matcher.MatchCapture(text + u"-", 0, true) == false);
  EXPECT_TRUE(matcher.MatchCapture(text, 0, true));
  // Entry 62 holds the 62nd x, at 2*61+1 = 123. Entry 63 is already kCaptureEnd, so only 63
  // segment starts are recorded.
  EXPECT_EQ(matcher.m_MatchStart[62], 2 * 62 - 1);
  EXPECT_EQ(matcher.m_MatchStart[63], CWildMatcher::kCaptureEnd);
}

TEST(WildMatcher, HandlesTextsAndPatternsLongerThanTheLocalArrays) {
  const std::u16string text = std::u16string(5000, u'a') + u"needle" + std::u16string(5000, u'b');
  CWildMatcher matcher;
  matcher.SetPattern(u"*NEEDLE*");
  EXPECT_TRUE(matcher.Match(text, 1));
  // With no star, the 3000 '?' are anchored at both ends, so they match only a text of exactly
  // 3000 units.
  matcher.SetPattern(std::u16string(3000, u'?'));
  EXPECT_FALSE(matcher.Match(text, 0));
  EXPECT_TRUE(matcher.Match(std::u16string(3000, u'z'), 0));
  // Find takes the text, its length, the key, its length, a word mode and a normalise flag.
  // Normalised, "NEEDLE" is found at 5000. In word mode the 'a' before it and the 'b' after it are
  // word units, so the result is -1.
  EXPECT_EQ(matcher.Find(text.data(), static_cast<int32_t>(text.size()), u"NEEDLE", 6, 0, 1), 5000);
  EXPECT_EQ(matcher.Find(text.data(), static_cast<int32_t>(text.size()), u"NEEDLE", 6, 1, 1), -1);
  const std::u16string longKey(2000, u'a');
  EXPECT_EQ(matcher.Find(text.data(), static_cast<int32_t>(text.size()), longKey.data(), 2000, 0, 0), 0);
}

// One Find row. A position of -1 means not found.
struct SFindCase {
  const char16_t* text;
  const char16_t* key;
  int wordMode;
  int normalise;
  int32_t position;
};

TEST(WildMatcher, FindsKeysAsWholeWordsOrAnywhere) {
  const SFindCase cases[] = {
      {u"x ABC-d", u"ABC", 1, 0, 2},
      {u"ABCD", u"ABC", 1, 0, -1},
      {u"ABCD", u"ABC", 0, 0, 0},
      {u"xABC ABC", u"ABC", 1, 0, 5},
      {u"ABC", u"ABC", 1, 0, 0},
      {u"x abc-d", u"ABC", 1, 1, 2},   // normalised: case folded
      {u"x abc-d", u"ABC", 1, 0, -1},  // raw: case kept
      {u"foo_bar", u"foo", 1, 0, -1},  // '_' is a word character
      {u"foo.bar", u"foo", 1, 0, 0},
      {u"a-b", u"-", 1, 0, 1},  // a key starting with a non-word unit is found anywhere
      {u"カタカナ", u"ｶﾀｶﾅ", 0, 1, 0},
      {u"すかたかな", u"ｶﾀｶﾅ", 0, 1, 1},
      {u"カタカナ", u"ｶﾀｶﾅ", 0, 0, -1},
      {u"", u"x", 0, 0, -1},
      {u"", u"", 0, 0, -1},
      {u"abc", u"", 0, 0, 0},
      {u"abc", u"", 1, 1, 0},  // an empty key is not taken in word mode
      {u"abc", u"abcd", 0, 0, -1},
  };
  CWildMatcher matcher;
  for (const SFindCase& c : cases) {
    const std::u16string text = c.text;
    const std::u16string key = c.key;
    EXPECT_EQ(matcher.Find(text.data(), static_cast<int32_t>(text.size()), key.data(), static_cast<int32_t>(key.size()),
                           c.wordMode, c.normalise),
              c.position)
        << "text '" << lv::Utf16ToUtf8(text) << "' key '" << lv::Utf16ToUtf8(key) << "' word " << c.wordMode
        << " normalise " << c.normalise;
  }
}

// Four threads share one matcher, and each expects its key right after the space, at t*300+11, on
// all 2000 tries. Any scratch state that Find shared across threads would show up as failures.
TEST(WildMatcher, ConcurrentFindsOnOneMatcherDoNotDisturbEachOther) {
  CWildMatcher matcher;
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const std::u16string text = std::u16string(t * 300 + 10, u'x') + u" key" + char16_t(u'0' + t);
      const std::u16string key = std::u16string(u"KEY") + char16_t(u'0' + t);
      for (int i = 0; i < 2000; ++i) {
        if (matcher.Find(text.data(), static_cast<int32_t>(text.size()), key.data(), 4, 1, 1) != t * 300 + 11) {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(WildMatcher, NormaliseAndMaskUseTheTables) {
  // Normalize uppercases ASCII letters, widens '-' and turns half-width ｶ into か. The masks keep
  // units of the given class and put a space elsewhere; MaskNormalized keeps the normalised unit
  // and MaskRaw keeps the source unit.
  const std::u16string source = u"aB-ｶ_ 1";
  std::u16string destination(source.size(), 0);
  CWildMatcher::Normalize(destination.data(), source.data(), source.size());
  EXPECT_EQ(destination, u"AB－か_ 1");
  CWildMatcher::MaskNormalized(destination.data(), source.data(), source.size(), CHARCLASS_WORD);
  EXPECT_EQ(destination, u"AB  _ 1");
  CWildMatcher::MaskRaw(destination.data(), source.data(), source.size(), CHARCLASS_WORD);
  EXPECT_EQ(destination, u"aB  _ 1");
  CWildMatcher::MaskRaw(destination.data(), source.data(), source.size(), CHARCLASS_OTHER);
  EXPECT_EQ(destination, u"  -ｶ   ");
}

TEST(ToAsciiWildcards, TurnsFullWidthWildcardsIntoAscii) {
  // Full-width ＊ and ？ become ASCII. The result tells whether the text holds any wildcard, whether
  // converted or already ASCII.
  std::u16string text = u"a＊b？c";
  EXPECT_TRUE(ToAsciiWildcards(text));
  EXPECT_EQ(text, u"a*b?c");
  std::u16string ascii = u"a*";
  EXPECT_TRUE(ToAsciiWildcards(ascii));
  std::u16string plain = u"abc";
  EXPECT_FALSE(ToAsciiWildcards(plain));
  EXPECT_EQ(plain, u"abc");
}

}  // namespace
