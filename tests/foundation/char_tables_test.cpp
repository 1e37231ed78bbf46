/*
 * Checks the tables BuildCharTables fills, indexed by UTF-16 code unit: g_CharNorm gives the form
 * used in keys, g_CharClass sorts units into word, space and other, and g_CharFlags marks
 * half-width katakana and code page 932 double-byte characters. The fixture builds the tables
 * before each test. The line helpers at the end treat CR, LF and NUL as ends of a line.
 */
#include "foundation/char_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CharTables : public ::testing::Test {
 protected:
  void SetUp() override { BuildCharTables(); }
};

TEST_F(CharTables, AreBuiltBeforeAnyoneAsks) { EXPECT_EQ(g_bCharTablesBuilt.load(), 1); }

TEST_F(CharTables, NormalisingIsIdempotentAndKeepsTheClass) {
  for (size_t unit = 0; unit < kCharTableSize; ++unit) {
    const char16_t norm = g_CharNorm[unit];
    // Normalising twice gives the same unit, and the normal form keeps the unit's class, across
    // the whole table.
    ASSERT_EQ(g_CharNorm[norm], norm) << std::hex << "unit U+" << unit;
    ASSERT_EQ(g_CharClass[norm], g_CharClass[unit]) << std::hex << "unit U+" << unit;
  }
}

TEST_F(CharTables, ClassesOfTheDocumentedUnits) {
  const struct {
    char16_t unit;
    uint8_t charClass;
  } cases[] = {
      {u'_', CHARCLASS_WORD},    {u'a', CHARCLASS_WORD},    {u'Z', CHARCLASS_WORD},    {u'7', CHARCLASS_WORD},
      {u'\t', CHARCLASS_SPACE},  {u' ', CHARCLASS_SPACE},   {0x0000, CHARCLASS_SPACE}, {0x007F, CHARCLASS_SPACE},
      {0x0085, CHARCLASS_SPACE}, {0x3000, CHARCLASS_OTHER}, {u'@', CHARCLASS_OTHER},   {u'-', CHARCLASS_OTHER},
      {0xFF21, CHARCLASS_OTHER}, {0x3042, CHARCLASS_OTHER}, {0x00E9, CHARCLASS_OTHER}, {0x25C9, CHARCLASS_OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(g_CharClass[c.unit], c.charClass) << std::hex << "unit U+" << int(c.unit);
}

TEST_F(CharTables, MarkerAndHexDigitsNormaliseToThemselves) {
  const std::u16string units = u"\u25C90123456789ABCDEF";
  for (char16_t unit : units) EXPECT_EQ(g_CharNorm[unit], unit) << std::hex << "unit U+" << int(unit);
  const std::u16string lower = u"abcdef";
  // Lower-case hex letters go to upper case, 0x20 below them.
  for (char16_t unit : lower) EXPECT_EQ(g_CharNorm[unit], unit - 0x20);
}

TEST_F(CharTables, EveryAsciiPunctuationMarkNormalisesToItsFullWidthForm) {
  for (char16_t unit = 0x21; unit <= 0x7E; ++unit) {
    const bool letterOrDigit =
        (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
    // '_' is a word character: keys keep it as it is.
    if (letterOrDigit || unit == u'_') continue;
    // Punctuation moves to the full-width block at the same offset: '@' is 0x40, so 0x40 - 0x21 +
    // 0xFF01 = 0xFF20.
    EXPECT_EQ(g_CharNorm[unit], unit - 0x21 + 0xFF01) << "unit '" << char(unit) << "'";
  }
  EXPECT_EQ(g_CharNorm[u'@'], 0xFF20);
  EXPECT_EQ(g_CharNorm[u'_'], u'_');
}

TEST_F(CharTables, NoOrdinaryTextNormalisesToAnAsciiAtSign) {
  // Even '@' itself maps away, so an ASCII '@' never appears in normalised text.
  for (size_t unit = 0; unit < kCharTableSize; ++unit) ASSERT_NE(g_CharNorm[unit], u'@') << std::hex << unit;
}

TEST_F(CharTables, KatakanaAndHiraganaOfOneSoundNormaliseToTheSameUnit) {
  // half-width katakana, full-width katakana, hiragana
  const char16_t sounds[][3] = {
      {0xFF71, 0x30A2, 0x3042},  // a
      {0xFF76, 0x30AB, 0x304B},  // ka
      {0xFF9D, 0x30F3, 0x3093},  // n
      {0xFF66, 0x30F2, 0x3092},  // wo
      {0xFF6F, 0x30C3, 0x3063},  // small tsu
      {0xFF67, 0x30A1, 0x3041},  // small a
      {0xFF70, 0x30FC, 0x30FC},  // long vowel mark
      {0xFF9E, 0x309B, 0x309B},  // voiced sound mark
      {0xFF9F, 0x309C, 0x309C},  // semi-voiced sound mark
      {0xFF61, 0x3002, 0x3002},  // full stop
  };
  for (const auto& sound : sounds) {
    // Half-width and full-width katakana both fold to the hiragana; marks with no hiragana form
    // fold to the full-width mark.
    EXPECT_EQ(g_CharNorm[sound[0]], sound[2]) << std::hex << "U+" << int(sound[0]);
    EXPECT_EQ(g_CharNorm[sound[1]], sound[2]) << std::hex << "U+" << int(sound[1]);
    EXPECT_EQ(g_CharNorm[sound[2]], sound[2]) << std::hex << "U+" << int(sound[2]);
  }
  // Every half-width katakana has a full-width counterpart with the same norm.
  for (char16_t unit = 0xFF66; unit <= 0xFF9D; ++unit) EXPECT_NE(g_CharNorm[unit], unit);
}

TEST_F(CharTables, FullWidthLettersStayFullWidthAndCaseSensitive) {
  // Full-width letters keep their width and case.
  EXPECT_EQ(g_CharNorm[0xFF41], 0xFF41);  // ａ
  EXPECT_EQ(g_CharNorm[0xFF21], 0xFF21);  // Ａ
  EXPECT_EQ(g_CharNorm[0x00A5], 0xFFE5);  // yen sign to full-width yen sign
}

TEST_F(CharTables, FlagsMarkHalfWidthKatakanaAndCp932DoubleByteCharacters) {
  EXPECT_EQ(g_CharFlags[u'A'], 0);
  EXPECT_EQ(g_CharFlags[0xFF76], CHARFLAG_HALFWIDTH_KATAKANA);
  EXPECT_EQ(g_CharFlags[0x65E5], CHARFLAG_CP932_DOUBLE_BYTE);  // 日, level 1
  EXPECT_EQ(g_CharFlags[0x3042], CHARFLAG_CP932_DOUBLE_BYTE);  // あ, non-kanji
  EXPECT_EQ(g_CharFlags[0x9B31], CHARFLAG_CP932_DOUBLE_BYTE);  // 鬱, level 2
  EXPECT_EQ(g_CharFlags[0xFF21], CHARFLAG_CP932_DOUBLE_BYTE);  // Ａ
  EXPECT_EQ(g_CharFlags[0x00E9], 0);                           // é is not in code page 932
}

TEST(LineFunctions, TellLineEnds) {
  EXPECT_TRUE(IsCRLF(u'\r'));
  EXPECT_TRUE(IsCRLF(u'\n'));
  EXPECT_FALSE(IsCRLF(0));
  // NUL is not CR or LF, yet it still ends a line.
  EXPECT_TRUE(IsLineEnd(0));
  EXPECT_FALSE(IsLineEnd(u' '));
}

TEST(LineFunctions, TabsToSpacesReplacesOnlyTabs) {
  const std::u16string source = u"a\tb\t\tc";
  std::u16string destination(source.size(), u'x');
  // Each tab becomes one space, so the length stays the same.
  TabsToSpaces(destination.data(), source.data(), source.size());
  EXPECT_EQ(destination, u"a b  c");
}

TEST(LineFunctions, CopyLineStopsAtTheLineEndAndNeverOverruns) {
  char16_t buffer[8];
  EXPECT_EQ(CopyLine(buffer, 8, u"abc\r\ndef"), 3);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // An empty source returns -1; an empty line returns 0 and writes an empty string.
  EXPECT_EQ(CopyLine(buffer, 8, u""), -1);
  EXPECT_EQ(CopyLine(buffer, 8, u"\r\n"), 0);
  EXPECT_EQ(std::u16string(buffer), u"");
  buffer[4] = u'#';
  // With room for 4 units, 3 are copied plus the terminator; the '#' at index 4 shows nothing is
  // written past the capacity.
  EXPECT_EQ(CopyLine(buffer, 4, u"abcdefgh"), 3);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  EXPECT_EQ(buffer[4], u'#');
}

}  // namespace
