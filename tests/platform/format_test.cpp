/*
 * Checks that FormatText turns printf-style UTF-16 format strings and their arguments into the
 * expected UTF-16 text. The cases cover widths, padding, precision, star widths, the I64 length
 * prefix and a directive left without an argument.
 */
#include "platform/format.h"

#include <gtest/gtest.h>

#include "platform/utf16.h"

namespace lv {
namespace {

// One case: the text the format must give, and the text FormatText gave when the table was built.
struct CFormatCase {
  std::u16string m_Expected;
  std::u16string m_Actual;
};

TEST(FormatText, FormatStringsOfTheProgramGiveTheirTexts) {
  const std::u16string name = u"_lv_index/m_WordDB";
  const CFormatCase cases[] = {
      {u"_lv_index/m_WordDB0000002a.tmp", FormatText(u"%s%08x.tmp", name, 42)},
      {u"ABC_00000000DEADBEEF", FormatText(u"%s_%016I64X", u"ABC", 0xDEADBEEFULL)},
      {u"ABC_FFFFFFFFFFFFFFFF", FormatText(u"%s_%016I64X", u"ABC", -1LL)},
      {u"BinaryDB_00000.cdb", FormatText(u"BinaryDB_%05x.cdb", 0)},
      {u"メモリの確保に失敗しました。\r\n(ID=2)(GetLastError=12)(size=0x0001e000)",
       FormatText(u"メモリの確保に失敗しました。\r\n(ID=2)(GetLastError=%d)(size=0x%08x)", 12, 0x1e000)},
      {u"-42|42|  7|7  |007", FormatText(u"%d|%u|%3d|%-3d|%03d", -42, 42u, 7, 7, 7)},
      {u"-0042", FormatText(u"%05d", -42)},
      {u"ff|FF|%|x", FormatText(u"%x|%X|%%|%c", 255, 255, u'x')},
      {u"4294967295", FormatText(u"%u", -1)},
      {u"-1", FormatText(u"%I64d", -1LL)},
      {u"9223372036854775807", FormatText(u"%I64d", 9223372036854775807LL)},
      {u"CVList3", FormatText(u"%s%d", u"CVList", 3)},
      {u"  ab|ab  |a", FormatText(u"%4s|%-4s|%.1s", u"ab", u"ab", u"ab")},
      {u"1.50", FormatText(u"%.2f", 1.5)},
      {u"[   5]", FormatText(u"[%*d]", 4, 5)},
      {u"missing:", FormatText(u"missing:%d")},
      {u"日本語テキスト", FormatText(u"%s", std::u16string(u"日本語テキスト"))},
  };
  for (const CFormatCase& item : cases) {
    // Comparing as UTF-8 shows a mismatch as readable text.
    EXPECT_EQ(Utf16ToUtf8(item.m_Expected), Utf16ToUtf8(item.m_Actual));
  }
}

TEST(FormatText, IntegerWithoutLengthPrefixIsTakenAs32Bits) {
  // Without I64 only the low 32 bits of 0x100000001 are read, giving 1; with I64 all 64 bits are
  // read, giving 100000001.
  EXPECT_EQ(FormatText(u"%x", 0x1'0000'0001LL), u"1");
  EXPECT_EQ(FormatText(u"%I64x", 0x1'0000'0001LL), u"100000001");
}

}  // namespace
}  // namespace lv
