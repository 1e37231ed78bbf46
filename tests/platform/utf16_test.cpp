/*
 * Checks the conversions between UTF-8 and UTF-16. Valid text, including characters beyond U+FFFF,
 * survives both ways as surrogate pairs, and invalid UTF-8 bytes become units that turn back into
 * the same bytes with no U+FFFD. Lone surrogates outside that escape range become U+FFFD on
 * output, ReplaceLoneSurrogates keeps only paired units, and ParseInt16 reads a leading integer or
 * gives 0.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(Utf8Conversion, ValidTextRoundTripsWithSurrogatePairs) {
  const std::string utf8 = "abc 日本語 ｶﾀｶﾅ \xF0\x9F\x98\x80 \xF0\xA0\x80\x8B";  // emoji and U+2000B
  const std::u16string text = Utf8ToUtf16(utf8);
  EXPECT_EQ(text, u"abc 日本語 ｶﾀｶﾅ \U0001F600 \U0002000B");
  EXPECT_EQ(Utf16ToUtf8(text), utf8);
}

TEST(Utf8Conversion, InvalidBytesRoundTripLosslessly) {
  const std::string cases[] = {
      std::string("\xFF\xFE", 2),                        // never valid
      std::string("name_\x83\x65\x83\x58\x83\x67.txt"),  // Shift-JIS file name
      std::string("\xC0\xAF"),                           // overlong '/'
      std::string("\xED\xA0\x80"),                       // encoded surrogate
      std::string("\xE6\x97"),                           // truncated sequence
      std::string("a\x80"
                  "b"),                 // lone continuation byte
      std::string("\xF4\x90\x80\x80"),  // above U+10FFFF
  };
  for (const std::string& bytes : cases) {
    const std::u16string text = Utf8ToUtf16(bytes);
    EXPECT_EQ(Utf16ToUtf8(text), bytes) << "bytes of size " << bytes.size();
    // No replacement character may appear, since U+FFFD would lose which byte stood there and
    // break the round trip.
    for (char16_t unit : text) EXPECT_NE(unit, 0xFFFD);
  }
}

TEST(Utf8Conversion, LoneSurrogatesOutsideTheEscapeRangeBecomeReplacement) {
  // 0xD800 and 0xDFFF lie outside the range that invalid bytes map to, so they do not turn back
  // into raw bytes; each becomes EF BF BD.
  const std::u16string text{u'a', static_cast<char16_t>(0xD800), u'b', static_cast<char16_t>(0xDFFF)};
  EXPECT_EQ(Utf16ToUtf8(text),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(ReplaceLoneSurrogates, KeepsPairsAndReplacesLoneUnits) {
  // 0xD83D 0xDE00 is a valid pair, 0xDC00 is a low unit with no high unit before it, and 0xD800 is
  // a high unit at the end, so only the last two are replaced.
  const std::u16string text{u'x', 0xD83D, 0xDE00, 0xDC00, 0xD800};
  const std::u16string expected{u'x', 0xD83D, 0xDE00, 0xFFFD, 0xFFFD};
  EXPECT_EQ(ReplaceLoneSurrogates(text), expected);
}

TEST(ParseInt16, BehavesLikeTheLenientParser) {
  // Leading spaces are skipped and reading stops at the first non-digit, so "  42abc" gives 42.
  EXPECT_EQ(ParseInt16(u"  42abc"), 42);
  EXPECT_EQ(ParseInt16(u"-17"), -17);
  EXPECT_EQ(ParseInt16(u"x"), 0);
  EXPECT_EQ(ParseInt16(u""), 0);
}

}  // namespace
}  // namespace lv
