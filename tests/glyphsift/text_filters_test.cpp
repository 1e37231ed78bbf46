/*
 * Checks the Glyphsift character classes and each text pass on its own. A helper loads UTF-16
 * units into a CWideBuffer, runs one pass and reads the units back, so every case shows the exact
 * input and output of one pass. EmitText and ReadShiftJisAscii, which write into a second buffer,
 * are called directly.
 */
#include "glyphsift/text_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyphsift/char_classes.h"
#include "glyphsift/extractor.h"

namespace {

void Fill(CWideBuffer& buffer, std::u16string_view text) {
  buffer.Clear();
  // Append takes a byte count, hence two bytes per unit.
  buffer.Append(text.data(), static_cast<int32_t>(text.size() * 2));
}

std::u16string Units(CWideBuffer& buffer) { return std::u16string(buffer.GetData(), buffer.GetLength()); }

template <typename Pass>
std::u16string ApplyPass(Pass pass, std::u16string_view text) {
  CWideBuffer buffer;
  Fill(buffer, text);
  pass(buffer);
  return Units(buffer);
}

TEST(GlyphsiftCharClasses, AcceptedUnitsAndControlUnits) {
  struct CCase {
    char16_t m_Unit;
    bool m_Accepted;
    bool m_Control;
  };
  const std::vector<CCase> cases = {
      {u'a', true, false},    {0x0000, true, true},   {0x007F, true, true},   {0x0085, false, true},
      {0x009F, false, true},  {0x00A0, false, false}, {0x3042, true, false},  {0x30FF, true, false},
      {0x4E00, true, false},  {0x9FCF, true, false},  {0x9FD0, false, false}, {0x3400, true, false},
      {0x4DBF, true, false},  {0x4DC0, false, false}, {0xF900, true, false},  {0xFADF, true, false},
      {0xFAE0, false, false}, {0xFF61, true, false},  {0xFF9F, true, false},  {0xFF60, false, false},
      {0x2000, true, false},  {0x206F, true, false},  {0x2E7F, true, false},  {0x3000, true, false},
      {0xFE10, true, false},  {0xFE1F, true, false},  {0xFE20, false, false}, {0xFE30, true, false},
      {0xFE6F, true, false},  {0xFFFD, false, false}, {0x0A6C, false, false},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(IsAcceptedChar(sample.m_Unit), sample.m_Accepted) << std::hex << int{sample.m_Unit};
    EXPECT_EQ(IsControlUnit(sample.m_Unit), sample.m_Control) << std::hex << int{sample.m_Unit};
  }
  // These rows pin the edges. Lead bytes 0x81, 0x9F and 0xFC pass, while 0xA0 and 0xFD fail. Trail
  // bytes 0x40, 0x7F and 0xFC pass, while 0x3F and 0xFD fail.
  EXPECT_TRUE(IsSjisPair(0x81, 0x40));
  EXPECT_TRUE(IsSjisPair(0xFC, 0xFC));
  EXPECT_TRUE(IsSjisPair(0x9F, 0x7F));
  EXPECT_FALSE(IsSjisPair(0xA0, 0x40));
  EXPECT_FALSE(IsSjisPair(0x81, 0x3F));
  EXPECT_FALSE(IsSjisPair(0x81, 0xFD));
  EXPECT_FALSE(IsSjisPair(0xFD, 0x40));
}

TEST(GlyphsiftFilters, MarkUnacceptedChars_MarksWhatIsNeitherTextNorControl) {
  // α and U+FFFD become U+0001. U+0085 is not accepted, but it is a control unit, so it stays.
  EXPECT_EQ(ApplyPass(MarkUnacceptedChars, u"a\u03B1\r\u0085漢\uFFFD"), u"a\u0001\r\u0085漢\u0001");
}

TEST(GlyphsiftFilters, BlankBeforeBadChars_BlanksTheStretchUpToItsLastBadUnit) {
  // Each bad unit, together with the units before it back to the last break, turns into spaces, so
  // the length is kept.
  EXPECT_EQ(ApplyPass(BlankBeforeBadChars, u"abc\u0001def\rgh\u0002\tij"), u"    def\r   \tij");
  // Back to the previous NUL, TAB, LF or CR, and no further.
  EXPECT_EQ(ApplyPass(BlankBeforeBadChars, std::u16string(u"x\0ab\u001Fc", 6)), std::u16string(u"x\0   c", 6));
  EXPECT_EQ(ApplyPass(BlankBeforeBadChars, u"ab\u0085"), u"   ");
}

TEST(GlyphsiftFilters, CollapseControlPairs_DropsBreakAndSpaceRunsAndTheLastUnit) {
  // The trailing 'f' goes as the last unit. "\r\r " and the double space shrink to one space, and
  // " \r" becomes "\r".
  EXPECT_EQ(ApplyPass(CollapseControlPairs, u"ab\r\r cd  e \rf"), u"ab cd e\r");
  EXPECT_EQ(ApplyPass(CollapseControlPairs, u"ab"), u"a");
  EXPECT_EQ(ApplyPass(CollapseControlPairs, u"a"), u"");
  EXPECT_EQ(ApplyPass(CollapseControlPairs, u""), u"");
}

TEST(GlyphsiftFilters, DropIsolatedChars_DropsSingleUnitsBetweenBreaksAndTheLastTwoUnits) {
  // x, alone between breaks, goes along with its break, and the last two units, z and \r, are
  // dropped.
  EXPECT_EQ(ApplyPass(DropIsolatedChars, u"\rx\ryz\r"), u"\ry");
  EXPECT_EQ(ApplyPass(DropIsolatedChars, u"abc"), u"a");
  EXPECT_EQ(ApplyPass(DropIsolatedChars, u"ab"), u"");
}

TEST(GlyphsiftFilters, EmitText_RunsOfControlUnitsBecomeOneLineBreak) {
  CWideBuffer text;
  CWideBuffer output;
  bool lineBroken = false;
  Fill(text, u"ab\r\n\u0001cd");
  // lineBroken tells whether the output ends in a break. After "cd" it is false.
  EmitText(text, lineBroken, output);
  EXPECT_EQ(Units(output), u"ab\r\ncd");
  EXPECT_FALSE(lineBroken);
  // The flag carries over: a text that starts with a break after one adds none.
  Fill(text, u"e\r");
  EmitText(text, lineBroken, output);
  Fill(text, u"\rx");
  EmitText(text, lineBroken, output);
  EXPECT_EQ(Units(output), u"ab\r\ncde\r\nx");
}

TEST(GlyphsiftFilters, ReadShiftJisAscii_PairsPrintableBytesAndBreaks) {
  // 0xA0, 0xFF, 0x80 and half-width katakana are no printable bytes (taken
  // as unsigned); 0x93 0xFA is a pair; 0x81 0x7F and 0x85 0x40 are pairs
  // that map to nothing, read as code page 932's replacement character; a
  // lead byte at the end stands alone.
  const std::vector<uint8_t> bytes = {'A', 0xA0, 0xFF, 0x80, 0xB1, 0x93, 0xFA, 0x81, 0x7F, 0x85, 0x40, '~', 0x81};
  CWideBuffer raw;
  raw.Append(bytes.data(), static_cast<int32_t>(bytes.size()));
  CWideBuffer text;
  lv::CCodePageDetector converter;
  ReadShiftJisAscii(raw, converter, text);
  // 0xA0, 0xFF, 0x80 and 0xB1 each give one \r. Both undefined pairs give ・, and the lone 0x81
  // gives a final \r.
  EXPECT_EQ(Units(text), u"A\r\r\r\r日・・~\r");
  // The text is also zero-terminated just past its length.
  EXPECT_EQ(text.GetData()[text.GetLength()], 0);
}

}  // namespace
