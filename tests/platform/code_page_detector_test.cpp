/*
 * Checks how the code page detector guesses and converts encodings. Detect ranks a first and a
 * second candidate code page for a byte buffer read as a whole text or as a leading window.
 * ReadingPlausibility scores a decoded reading, and CodePageFromIcuName maps ICU charset names to
 * Windows code page numbers. ConvertToUtf16 and AppendUtf16 decode bytes to UTF-16. Each sample is
 * made by encoding a UTF-16 literal through test::EncodeBytes, so it holds the exact bytes of a
 * named charset. Every conversion goes through the Convert helper, which runs both conversion
 * forms and checks that they agree.
 */
#include "platform/code_page_detector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/text_encoding.h"

namespace lv {
namespace {

using test::Bytes;

// Reading the buffer as the whole text means a multibyte sequence cut off by the last byte counts
// against a code page. The LeadingWindow case further down shows the contrast.
constexpr ETextWindow kWholeText = ETextWindow::WholeText;

Bytes Encode(const char* charset, std::u16string_view text) { return test::EncodeBytes(charset, text); }
Bytes Join(Bytes a, const Bytes& b) { return test::JoinBytes(std::move(a), b); }

// Gives piece repeated `times` times back to back, or an empty buffer when times is 0.
Bytes Repeat(const Bytes& piece, size_t times) {
  Bytes out;
  for (size_t i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Converts with both forms of the conversion, which must agree.
std::u16string Convert(CCodePageDetector& detector, int32_t codePage, const Bytes& bytes) {
  // The destination is sized to the byte count because a conversion never yields more units than
  // bytes, as Convert_NeverMoreUnitsThanBytes checks. The resize then trims it to the count
  // actually written.
  std::u16string text(bytes.size(), u'\0');
  text.resize(detector.ConvertToUtf16(codePage, bytes, text.data(), text.size()));
  // Starting from "x" shows that AppendUtf16 adds after existing text instead of overwriting it.
  // Its return value is the number of units it added, which must equal the length from
  // ConvertToUtf16.
  std::u16string appended = u"x";
  EXPECT_EQ(detector.AppendUtf16(codePage, bytes, appended), text.size());
  EXPECT_EQ(appended, u"x" + text);
  return text;
}

// Japanese prose ending in CRLF. Several tests drop those last two units with substr(0, size - 2)
// to get text with no line break.
const std::u16string kNovel =
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n";

// Their bytes are well-formed Shift-JIS too.
const std::u16string kKorean = u"대한민국은 민주공화국이다. 오늘은 날씨가 맑고 따뜻해서 공원에 산책을 나갔습니다.\r\n";
// The simplified and traditional sentences say the same thing, so the 936 and 950 cases differ
// mainly in which characters each code page holds.
const std::u16string kSimplifiedChinese =
    u"今天天气很好，我们去公园散步了。会议将于下周一上午十点开始，请准时参加。\r\n";
const std::u16string kTraditionalChinese =
    u"今天天氣很好，我們去公園散步了。會議將於下週一上午十點開始，請準時參加。\r\n";

// m_First is the expected first candidate. m_Second is the expected second candidate when it is 0
// or more, and 0 means Detect must give no second candidate.
struct CDetectCase {
  const char* m_Name;
  Bytes m_Bytes;
  int32_t m_First;
  int32_t m_Second;  // -1: not checked
};

TEST(CodePageDetector, Detect_TableOfSamples_GivesWindowsCodePages) {
  // A binary header with many zero bytes. It is checked only below the table, and only to be sure
  // it is not taken as UTF-16.
  const Bytes elfHeader = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3E, 0, 1, 0, 0, 0};
  std::u16string longLine;
  while (longLine.size() < 300) longLine += kNovel.substr(0, kNovel.size() - 2);
  // Appends kNovel without its CRLF until the string reaches at least 300 units, then cuts it to
  // exactly 300. The result is one line with no break.
  longLine.resize(300);
  const std::vector<CDetectCase> cases = {
      {"empty", {}, 0, 0},
      {"UTF-8 byte-order mark", Join({0xEF, 0xBB, 0xBF}, Encode("UTF-8", u"abc")), kCodePageUtf8, 0},
      {"UTF-16LE byte-order mark", Encode("UTF-16LE", u"\uFEFF日本"), kCodePageUtf16Le, 0},
      {"UTF-16BE byte-order mark", Encode("UTF-16BE", u"\uFEFF日本"), kCodePageUtf16Be, 0},
      {"UTF-16LE of three units, no mark", Encode("UTF-16LE", u"a\r\n"), kCodePageUtf16Le, 0},
      {"UTF-16BE of three units, no mark", Encode("UTF-16BE", u"a\r\n"), kCodePageUtf16Be, 0},
      {"Japanese UTF-16LE, no mark", Encode("UTF-16LE", kNovel + kNovel), kCodePageUtf16Le, 0},
      {"Japanese UTF-16LE, paragraphs indented with U+3000, no mark",
       Encode("UTF-16LE", u"\u3000" + kNovel + u"\u3000" + kNovel), kCodePageUtf16Le, 0},
      {"Japanese UTF-16BE, one line of 300 characters, no mark", Encode("UTF-16BE", longLine + u"\n"), kCodePageUtf16Be,
       0},
      {"long Shift-JIS", Encode("windows-31j", kNovel + kNovel), kCodePageShiftJis, -1},
      {"long EUC-JP", Encode("EUC-JP", kNovel + kNovel), kCodePageEucJp, -1},
      {"long UTF-8", Encode("UTF-8", kNovel), kCodePageUtf8, -1},
      {"few kana in Shift-JIS", Encode("windows-31j", u"こんにちは"), kCodePageShiftJis, 0},
      {"few kana in EUC-JP", Encode("EUC-JP", u"こんにちは"), kCodePageShiftJis, 0},
      {"three half-width katakana, UTF-8 by accident", Encode("windows-31j", u"ﾃｽﾄ"), kCodePageShiftJis, 0},
      {"Latin-1 text", Encode("windows-1252", u"Le café est très bon à Paris.\n"), kCodePageWestern, -1},
      {"Latin-1 text that is also well-formed Shift-JIS", Encode("windows-1252", u"Grüße aus München\n"),
       kCodePageShiftJis, 0},
      {"plain ASCII", Encode("US-ASCII", u"Hello world, this is plain ASCII text.\n"), kCodePageWestern, -1},
      // ICU reads these lines as Korean first and Big5 second.
      {"half-width katakana lines",
       Encode("windows-31j",
              u"1,ﾊﾅｺﾃﾞｨｽｸｼﾃﾝｻﾄｳﾌｧｲﾙｲﾁﾛｳ,41036\r\n1,ﾌｧｲﾙｻﾝﾄﾞｲｯﾁ,68767\r\n1,ﾃﾞｨｽｸｶ)ﾀﾛｳｽｲﾄﾞｳﾃｽｳﾘｮｳ,74176\r\n"),
       kCodePageShiftJis, 0},
      {"Korean", Encode("windows-949", kKorean), 949, -1},
      {"Simplified Chinese", Encode("windows-936", kSimplifiedChinese), 936, -1},
      {"Traditional Chinese", Encode("windows-950", kTraditionalChinese), 950, -1},
  };
  // One detector serves every case, so any state it keeps between calls must not leak from one
  // sample into the next.
  CCodePageDetector detector;
  for (const auto& sample : cases) {
    const CCodePageCandidates candidates = detector.Detect(sample.m_Bytes, kWholeText);
    EXPECT_EQ(candidates.m_First, sample.m_First) << sample.m_Name;
    if (sample.m_Second >= 0) {
      EXPECT_EQ(candidates.m_Second, sample.m_Second) << sample.m_Name;
    }
    // A missing second candidate (0) is compared as -1 so that it never clashes with the first.
    // For example, "few kana in Shift-JIS" gives 932 and 0, and 932 is compared with -1. For
    // "empty", 0 is compared with -1, so an empty buffer passes even though its first candidate is
    // also 0.
    EXPECT_NE(candidates.m_First, candidates.m_Second == 0 ? -1 : candidates.m_Second) << sample.m_Name;
  }
  // No exact answer is required for the binary header. Detect only must not pick either UTF-16
  // byte order.
  const CCodePageCandidates binary = detector.Detect(elfHeader, kWholeText);
  EXPECT_NE(binary.m_First, kCodePageUtf16Le);
  EXPECT_NE(binary.m_First, kCodePageUtf16Be);
}

// The plausibility is the share of telling characters that belong to the code page's language, and
// -1 means no character tells anything. For "ｱﾞｲ,ｬｷ" there are five kana. The voicing mark after ｱ
// and the small ｬ after a comma do not fit, so the score is 3/5. In "тоюЁ" the capital Ё after
// small letters fails, giving 3/4. Under 950, 华 is outside the traditional set while 中 fits,
// giving 0.5.
TEST(CodePageDetector, ReadingPlausibility_ShareOfTheLanguagesOwnCharacters) {
  struct CCase {
    int32_t m_CodePage;
    std::u16string m_Reading;
    double m_Plausibility;
  };
  const std::vector<CCase> cases = {
      {kCodePageShiftJis, u"ﾔﾏﾀﾞ ﾀﾛｳ,ｷｭｳﾘｮｳ,ﾊﾟﾝ,ｺｰﾋｰ", 1.0},
      {kCodePageEucJp, u"漢字とカナ、「々」。", 1.0},
      // A supplementary kanji of JIS X 0212 tells nothing.
      {kCodePageEucJp, u"森鷗外と鴎外", 1.0},
      // A voicing mark after a kana that takes none, a small kana after no kana.
      {kCodePageShiftJis, u"ｱﾞｲ,ｬｷ", 3.0 / 5.0},
      {kCodePageShiftJis, u"대한", 0.0},
      {949, u"대한민국", 1.0},
      {949, u"ｱｲ漢", 0.0},
      // Hangul that only the UHC extension of code page 949 holds.
      {949, u"똠똡", 0.0},
      {936, u"中华人民", 1.0},
      {950, u"中華民國", 1.0},
      {950, u"中华", 0.5},
      {28597, u"Ελλάδα", 1.0},
      // A capital after a small letter belongs to no word.
      {20866, u"тоюЁ", 0.75},
      // Nothing but ASCII and shared punctuation tells a language.
      {kCodePageShiftJis, u"abc、。（）", -1.0},
  };
  for (const auto& sample : cases) {
    // The message prints the reading's length rather than the reading itself, because a u16string
    // cannot be streamed into the failure message.
    EXPECT_DOUBLE_EQ(ReadingPlausibility(sample.m_CodePage, sample.m_Reading), sample.m_Plausibility)
        << sample.m_CodePage << " " << sample.m_Reading.size();
  }
}

TEST(CodePageDetector, Detect_PlainAsciiWithStrayZeroByte_IsNotUtf16) {
  // One zero byte among thousands of letters is no UTF-16 text.
  Bytes bytes = Repeat(Encode("US-ASCII", u"plain words and more words\n"), 40);
  // Each line is 27 bytes, so 40 repeats make 1080 bytes. Exactly one of them, at offset 101,
  // becomes zero.
  bytes[101] = 0;
  CCodePageDetector detector;
  EXPECT_NE(detector.Detect(bytes, kWholeText).m_First, kCodePageUtf16Le);
  EXPECT_NE(detector.Detect(bytes, kWholeText).m_First, kCodePageUtf16Be);
}

TEST(CodePageDetector, Detect_LongInput_LooksAtOneSampleFromTheFirstLineAboveAscii) {
  // A head of ASCII alone longer than the sample says nothing: the sample
  // starts at the line of the first byte above 0x7F.
  const Bytes ascii = Repeat(Encode("US-ASCII", u"0123456789 abcdefghij\n"), 4000);
  ASSERT_GT(ascii.size(), CCodePageDetector::kStatisticalSampleBytes);
  CCodePageDetector detector;
  // If the sample were taken from the start of the buffer, it would see only ASCII and could not
  // tell Shift-JIS from UTF-8.
  EXPECT_EQ(detector.Detect(Join(ascii, Encode("windows-31j", kNovel)), kWholeText).m_First, kCodePageShiftJis);
  EXPECT_EQ(detector.Detect(Join(ascii, Encode("UTF-8", kNovel)), kWholeText).m_First, kCodePageUtf8);
  // A sample full of lines that hold such bytes decides: text beyond it
  // changes nothing.
  const Bytes latin = Repeat(Encode("windows-1252", u"Le café est très bon à Paris.\n"), 3000);
  ASSERT_GT(latin.size(), CCodePageDetector::kStatisticalSampleBytes);
  const CCodePageCandidates alone = detector.Detect(latin, kWholeText);
  const CCodePageCandidates withTail = detector.Detect(Join(latin, Encode("windows-31j", kNovel)), kWholeText);
  EXPECT_EQ(alone.m_First, withTail.m_First);
  EXPECT_EQ(alone.m_Second, withTail.m_Second);
}

TEST(CodePageDetector, Detect_CharacterCutByTheEndOfAWindow_RulesOutNoCodePage) {
  // The text ends in "。", which is multibyte in all three charsets. Dropping the last byte of the
  // buffer therefore always cuts a character in half.
  const std::u16string text = kNovel.substr(0, kNovel.size() - 2);
  const struct {
    const char* m_Charset;
    int32_t m_CodePage;
  } cases[] = {{"UTF-8", kCodePageUtf8}, {"windows-31j", kCodePageShiftJis}, {"EUC-JP", kCodePageEucJp}};
  CCodePageDetector detector;
  for (const auto& c : cases) {
    Bytes bytes = Encode(c.m_Charset, text + text);
    bytes.pop_back();
    // Under LeadingWindow, the buffer is the start of a longer text, so a half character at its
    // end must not rule out the code page.
    EXPECT_EQ(detector.Detect(bytes, ETextWindow::LeadingWindow).m_First, c.m_CodePage) << c.m_Charset;
  }
  // A text that ends inside a UTF-8 sequence is no UTF-8.
  Bytes cutShort = Encode("UTF-8", text + text);
  cutShort.pop_back();
  // The same cut bytes read as a whole text must not come out as UTF-8.
  EXPECT_NE(detector.Detect(cutShort, kWholeText).m_First, kCodePageUtf8);
}

TEST(CodePageDetector, CodePageFromIcuName_MapsDetectedNamesAndDropsOthers) {
  // Names ICU can report but the detector does not use are dropped as 0, such as the UTF-16 and
  // UTF-32 forms and the IBM420 and IBM424 variants. Related charsets are folded into Windows code
  // pages: ISO-8859-1 to 1252, GB18030 to 936 and ISO-8859-9 to 1254.
  const std::vector<std::pair<const char*, int32_t>> cases = {
      {"Shift_JIS", 932}, {"EUC-JP", 51932}, {"UTF-8", 65001},       {"ISO-8859-1", 1252},   {"windows-1252", 1252},
      {"GB18030", 936},   {"Big5", 950},     {"windows-1251", 1251}, {"ISO-8859-9", 1254},   {"UTF-16LE", 0},
      {"UTF-32BE", 0},    {"IBM420_ltr", 0}, {"IBM424_rtl", 0},      {"no-such-charset", 0},
  };
  for (const auto& [name, codePage] : cases) {
    EXPECT_EQ(CodePageFromIcuName(name), codePage) << name;
  }
}

TEST(CodePageDetector, Convert_EachCodePage_GivesTheText) {
  // The text mixes kanji, half-width katakana, ASCII and CRLF, so one round trip covers
  // single-byte and multibyte paths in each code page.
  const std::u16string text = u"日本語 ﾃｽﾄ abc\r\n";
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {kCodePageShiftJis, "windows-31j"}, {kCodePageEucJp, "EUC-JP"},     {kCodePageUtf8, "UTF-8"},
      {kCodePageUtf16Le, "UTF-16LE"},     {kCodePageUtf16Be, "UTF-16BE"},
  };
  CCodePageDetector detector;
  for (const auto& [codePage, charset] : cases) {
    EXPECT_EQ(Convert(detector, codePage, Encode(charset, text)), text) << codePage;
  }
  EXPECT_EQ(Convert(detector, 50220, Encode("ISO-2022-JP", u"日本語")), u"日本語");
  // Under 1252, byte 0x80 gives U+20AC, which is the Windows mapping and not the C1 control that
  // ISO-8859-1 would give.
  EXPECT_EQ(Convert(detector, 1252, {'a', 0xE9, 0x80}), u"a\u00E9\u20AC");
  EXPECT_EQ(Convert(detector, 1251, {0xC0, 0xE0}), u"\u0410\u0430");
}

TEST(CodePageDetector, Convert_TextLongerThanOnePieceOfTheAppend_GivesTheText) {
  std::u16string text;
  while (text.size() < 0x10000) text += kNovel + u"ﾃｽﾄ";
  CCodePageDetector detector;
  EXPECT_EQ(Convert(detector, kCodePageShiftJis, Encode("windows-31j", text)), text);
  EXPECT_EQ(Convert(detector, kCodePageUtf8, Encode("UTF-8", text)), text);
}

TEST(CodePageDetector, Convert_ControlBytes_MapToThemselvesAsOnWindows) {
  CCodePageDetector detector;
  const Bytes controls = {0x1A, 0x1C, 0x7F, 'a', 0x82, 0xA0};
  // The control bytes 0x1A, 0x1C and 0x7F come through as the same code points. The pair 0x82 0xA0
  // decodes to あ (U+3042) in Shift-JIS.
  EXPECT_EQ(Convert(detector, kCodePageShiftJis, controls), u"\u001A\u001C\u007Fa\u3042");
  EXPECT_EQ(Convert(detector, 850, {0x1A, 0x1C, 0x7F}), u"\u001A\u001C\u007F");
  EXPECT_EQ(Convert(detector, 437, {0x1A, 0x1C, 0x7F}), u"\u001A\u001C\u007F");
}

TEST(CodePageDetector, Convert_LeadingByteOrderMark_IsNotText) {
  CCodePageDetector detector;
  EXPECT_EQ(Convert(detector, kCodePageUtf8, {0xEF, 0xBB, 0xBF, 'a'}), u"a");
  // A leading mark is dropped only when it matches the code page's own byte order. FF FE under
  // UTF-16LE disappears, and the 'a' after it remains.
  EXPECT_EQ(Convert(detector, kCodePageUtf16Le, {0xFF, 0xFE, 'a', 0}), u"a");
  EXPECT_EQ(Convert(detector, kCodePageUtf16Be, {0xFE, 0xFF, 0, 'a'}), u"a");
  // A mark that is not the code page's own stays text.
  EXPECT_EQ(Convert(detector, kCodePageUtf16Le, {0xFE, 0xFF}), u"\uFFFE");
}

TEST(CodePageDetector, Convert_UnmappableBytes_BecomeReplacementCharacter) {
  CCodePageDetector detector;
  // ICU's own substitute for these would be U+001A.
  EXPECT_EQ(Convert(detector, kCodePageShiftJis, {'a', 0xFD, 'b'}), u"a\uFFFDb");
  // The unmapped two-byte pair 0x85 0x40 becomes a single U+FFFD that takes both bytes.
  EXPECT_EQ(Convert(detector, kCodePageShiftJis, {'a', 0x85, 0x40}), u"a\uFFFD");
  // In UTF-8, two stray continuation bytes give two replacement characters. A sequence cut off at
  // the end (E3 81) gives one.
  EXPECT_EQ(Convert(detector, kCodePageUtf8, {'a', 0x82, 0xA0}), u"a\uFFFD\uFFFD");
  EXPECT_EQ(Convert(detector, kCodePageUtf8, {'a', 0xE3, 0x81}), u"a\uFFFD");
  // The odd trailing byte 'b' cannot form a UTF-16 unit, so it becomes U+FFFD.
  EXPECT_EQ(Convert(detector, kCodePageUtf16Le, {'a', 0, 'b'}), u"a\uFFFD");
}

TEST(CodePageDetector, Convert_NeverMoreUnitsThanBytes) {
  // The fixed seed makes the random bytes the same on every run.
  std::mt19937 random(7);
  Bytes bytes(4096);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  CCodePageDetector detector;
  for (int32_t codePage : {932, 51932, 65001, 1200, 1201, 1252, 936, 949, 950, 20866, 50220, 28592}) {
    // The destination has 16 spare units, so capacity never caps the count. The bound tested comes
    // from the conversion alone.
    std::u16string text(bytes.size() + 16, u'\0');
    EXPECT_LE(detector.ConvertToUtf16(codePage, bytes, text.data(), text.size()), bytes.size()) << codePage;
  }
}

TEST(CodePageDetector, Convert_SmallDestination_StopsAtItsCapacity) {
  CCodePageDetector detector;
  const Bytes bytes = Encode("windows-31j", u"日本語");
  char16_t unit[2] = {u'x', u'x'};
  // With capacity 1, only 日 is written. The count returned is 1 and unit[1] keeps its 'x'.
  EXPECT_EQ(detector.ConvertToUtf16(kCodePageShiftJis, bytes, unit, 1), 1u);
  EXPECT_EQ(unit[0], u'日');
  EXPECT_EQ(unit[1], u'x');
  // The next call starts afresh.
  EXPECT_EQ(Convert(detector, kCodePageShiftJis, Encode("windows-31j", u"語")), u"語");
}

TEST(CodePageDetector, Convert_UnknownCodePage_ConvertsNothing) {
  CCodePageDetector detector;
  // A code page reported as unsupported converts nothing. Both forms in Convert give empty text
  // for 12345 and for 0.
  EXPECT_FALSE(detector.IsSupported(12345));
  EXPECT_TRUE(detector.IsSupported(kCodePageShiftJis));
  EXPECT_TRUE(detector.IsSupported(850));
  EXPECT_EQ(Convert(detector, 12345, {'a', 'b'}), u"");
  EXPECT_EQ(Convert(detector, 0, {'a', 'b'}), u"");
}

TEST(CodePageDetector, DetectorConcurrent_LentToAnotherThread_GivesTheSameResults) {
  CCodePageDetector detector;
  const Bytes sjis = Encode("windows-31j", kNovel + kNovel);
  const Bytes euc = Encode("EUC-JP", kNovel + kNovel);
  // Each thread runs 50 rounds of detection and conversion on the detector they share. It counts
  // its failures through its own pointer, so no counter is shared between the threads.
  auto work = [&](const Bytes& bytes, int32_t codePage, int* failures) {
    for (int i = 0; i < 50; ++i) {
      if (detector.Detect(bytes, kWholeText).m_First != codePage ||
          Convert(detector, codePage, bytes) != kNovel + kNovel) {
        ++*failures;
      }
    }
  };
  int failuresA = 0;
  int failuresB = 0;
  std::thread a(work, std::cref(sjis), kCodePageShiftJis, &failuresA);
  std::thread b(work, std::cref(euc), kCodePageEucJp, &failuresB);
  a.join();
  b.join();
  EXPECT_EQ(failuresA, 0);
  EXPECT_EQ(failuresB, 0);
}

}  // namespace
}  // namespace lv
