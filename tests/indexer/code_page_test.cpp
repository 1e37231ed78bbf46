/*
 * Tests how raw file bytes become UTF-16 text. DecodeText either detects the code page or takes a
 * forced one, and DecodeWithCandidates starts from two reported candidate code pages. Each reports
 * the chosen text code page, echoes the candidates, gives a text, binary or cancelled result, and
 * calls the context's state callback at each stage. The cases cover Japanese, Unicode and other
 * Asian samples, the choice rules, decoding a second time when the first result looks broken, the
 * zero-unit binary check, cancellation at each stage, the largest content, ConvertCodePage, the
 * DetectEucJp byte test, and concurrent readers that each own a detector.
 */
#include "indexer/code_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/text_encoding.h"

namespace lv {
namespace {

using test::Bytes;

// Thin wrappers so the tables can encode a text by charset name and join byte runs inline.
Bytes Encode(const char* charset, std::u16string_view text) { return test::EncodeBytes(charset, text); }
Bytes Join(Bytes a, const Bytes& b) { return test::JoinBytes(std::move(a), b); }

const std::u16string kNovel =
    u"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n";
// Half-width katakana are single bytes in CP932 but 0x8E-prefixed pairs in EUC-JP, so this memo
// gives the two Japanese code pages different byte shapes.
const std::u16string kKatakanaMemo = u"ﾃｽﾄ用のﾒﾓです。ｶﾀｶﾅとかなと漢字。\r\n";

// Texts of the double-byte code pages whose bytes are also well-formed
// Shift-JIS (read as half-width katakana).
const std::u16string kKorean =
    u"대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 나온다. "
    u"오늘은 날씨가 맑고 따뜻해서 공원에 산책을 나갔습니다.\r\n";
const std::u16string kSimplifiedChinese =
    u"北京市海淀区中关村大街一号，电话：010-12345678。会议将于下周一上午十点开始，请准时参加。\r\n";
const std::u16string kTraditionalChinese =
    u"臺北市中正區重慶南路一段一二二號，電話：02-2345-6789。會議將於下週一上午十點開始，請準時參加。\r\n";

// Every decode goes through a context pointing at the fixture's detector and cancel flag. Each
// state code is appended to m_States, so a test can raise m_Cancel beforehand or inspect the
// states afterwards.
class CodePageTest : public ::testing::Test {
 protected:
  CDecodeContext Context() {
    CDecodeContext context;
    context.m_pDetector = &m_Detector;
    context.m_pCancel = &m_Cancel;
    context.m_SetStateCode = [this](int32_t code) { m_States.push_back(code); };
    return context;
  }
  // A forcedCodePage of 0 lets DecodeText detect. Any other value takes the place of detection,
  // though the byte test can still overrule it.
  CDecodedText Decode(const Bytes& raw, int32_t forcedCodePage = 0) {
    return DecodeText(Context(), raw, forcedCodePage);
  }
  // Skips detection and gives the two candidates straight to the choice rules. A second of 0
  // stands for no second candidate.
  CDecodedText DecodeAs(const Bytes& raw, int32_t first, int32_t second) {
    return DecodeWithCandidates(Context(), raw, {first, second});
  }

  CCodePageDetector m_Detector;
  std::atomic<int32_t> m_Cancel{0};
  std::vector<int32_t> m_States;
};

struct CDecodeCase {
  const char* m_Name;
  Bytes m_Raw;
  int32_t m_TextCodePage;
  std::u16string m_Text;
  EDecodeResult m_Result = DECODE_TEXT;
};

// Builds a row whose bytes are CP932 and whose expected code page is Shift-JIS, used for the
// half-width katakana ledger lines.
CDecodeCase ShiftJis(const char* name, const std::u16string& text) {
  return {name, Encode("windows-31j", text), kCodePageShiftJis, text};
}

TEST_F(CodePageTest, Decode_TableOfSamples_ChoosesCodePageAndText) {
  const Bytes euc = Encode("EUC-JP", kNovel);
  // Row 94 of EUC-JP (lead 0xFE) exists in no other Japanese code page.
  const Bytes eucWithRow94 = Join(Encode("EUC-JP", u"社内"), {0xFE, 0xA1, '\r', '\n'});
  // Notable rows: the EUC-JP pair with lead 0xFE decodes to one U+FFFD, yet still makes the file
  // EUC-JP. Long pure ASCII ends as Shift-JIS, but three ASCII units end as UTF-8. The binary
  // sample keeps all 16 units, zeros included, with DECODE_BINARY.
  const std::vector<CDecodeCase> cases = {
      {"UTF-8", Encode("UTF-8", kNovel), kCodePageUtf8, kNovel},
      {"UTF-8 with byte-order mark", Join({0xEF, 0xBB, 0xBF}, Encode("UTF-8", kNovel)), kCodePageUtf8, kNovel},
      {"CP932", Encode("windows-31j", kNovel), kCodePageShiftJis, kNovel},
      {"CP932 with half-width katakana", Encode("windows-31j", kKatakanaMemo + kNovel), kCodePageShiftJis,
       kKatakanaMemo + kNovel},
      {"EUC-JP", euc, kCodePageEucJp, kNovel},
      {"EUC-JP with half-width katakana", Encode("EUC-JP", kKatakanaMemo + kNovel), kCodePageEucJp,
       kKatakanaMemo + kNovel},
      {"EUC-JP with a 0xFE lead", eucWithRow94, kCodePageEucJp, u"社内\uFFFD\r\n"},
      {"UTF-16LE with byte-order mark", Encode("UTF-16LE", u"\uFEFF" + kNovel), kCodePageUtf16Le, kNovel},
      {"UTF-16BE with byte-order mark", Encode("UTF-16BE", u"\uFEFF" + kNovel), kCodePageUtf16Be, kNovel},
      {"UTF-16LE without byte-order mark", Encode("UTF-16LE", kNovel), kCodePageUtf16Le, kNovel},
      {"UTF-16BE without byte-order mark", Encode("UTF-16BE", u"Plain words\r\n"), kCodePageUtf16Be,
       u"Plain words\r\n"},
      {"pure ASCII", Encode("US-ASCII", u"Hello world, plain ASCII text.\r\n"), kCodePageShiftJis,
       u"Hello world, plain ASCII text.\r\n"},
      {"binary with NULs",
       {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 'a', 'b', 'c', 'd'},
       kCodePageShiftJis,
       std::u16string(u"\u007FELF\u0002\u0001\u0001\0\0\0\0\0abcd", 16),
       DECODE_BINARY},
      {"three units of CP932", Encode("windows-31j", u"日本語"), kCodePageShiftJis, u"日本語"},
      {"three units of EUC-JP", Encode("EUC-JP", u"日本語"), kCodePageEucJp, u"日本語"},
      {"three units of UTF-8", Encode("UTF-8", u"日本語"), kCodePageUtf8, u"日本語"},
      {"three units of UTF-16LE", Encode("UTF-16LE", u"a\r\n"), kCodePageUtf16Le, u"a\r\n"},
      {"three ASCII units", Encode("US-ASCII", u"abc"), kCodePageUtf8, u"abc"},
      // Ledger and bank-transfer lines with 8 to 20 half-width katakana: ICU
      // reads them as Korean, Big5, GB, KOI8-R, Greek or Central European,
      // and the byte test leaves an even run undecided.
      ShiftJis("Korean guess", u"1,ｷﾞｭｳﾆｭｳﾌﾘｺﾐｻﾝﾄﾞｲｯﾁ,63269\r\n1,ﾕｳｺｷｭｳﾘｮｳﾋﾞｰﾙﾊﾅｺ,5925\r\n1,ﾋﾞｰﾙｶ)ﾌﾘｺﾐﾔﾏﾀﾞ,90460\r\n"),
      ShiftJis("Big5 guess", u"1,ﾀﾛｳﾁｮｷﾝﾕｳｺﾌｧｲﾙ,11319\r\n1,ｼﾃﾝｽｲﾄﾞｳﾊﾟﾝﾌｧｲﾙﾊﾅｺ,45613\r\n1,ｹﾝｼﾞﾃｽｳﾘｮｳｶ)ﾔﾏﾀﾞ,55812\r\n"),
      ShiftJis("GB guess, Korean second",
               u"1,ｽｽﾞｷｷﾞﾝｺｳﾃｽｳﾘｮｳ,13674\r\n1,ｽｲﾄﾞｳｻﾄｳﾁｮｷﾝﾃﾞﾝｷｹﾝｼﾞ,18032\r\n1,ﾕｳｺｺｰﾋｰﾋﾞｰﾙｼｬｶｲﾎｹﾝﾌｧｲﾙ,1475\r\n"),
      ShiftJis("KOI8-R guess",
               u"1,ﾔﾏﾀﾞ ｼﾃﾝ ｺｰﾋｰ ｽｲﾄﾞｳ,74394\r\n1,ﾊﾟﾝ ｼｬｶｲﾎｹﾝ ﾀｶﾊｼ,11068\r\n1,ﾔﾏﾀﾞ ｺｰﾋｰ ｼﾃﾝ ﾐｽﾞﾎ ｼﾃﾝ,63742\r\n"),
      ShiftJis("Greek guess",
               u"1,ｹﾝｼﾞ ｻﾝﾄﾞｲｯﾁ,52006\r\n1,ﾋﾞｰﾙ ﾁｮｷﾝ ｶｰﾄﾞ,78404\r\n1,ﾔﾏﾀﾞ ｷﾞﾝｺｳ ｽｽﾞｷ,88318\r\n"
               u"1,ｲﾁﾛｳ ﾔﾏﾀﾞ ﾃｽｳﾘｮｳ ﾃﾞﾝｷ,81109\r\n"),
      ShiftJis("undecided byte test", u"1,ﾔﾏﾀﾞｲﾁﾛｳﾃｽｳﾘｮｳｷｭｳﾘｮｳ,95804\r\n"),
      ShiftJis("Korean guess, with kanji", u"1,合計,ﾀﾛｳｷﾞｭｳﾆｭｳｶﾞｽｷﾞﾝｺｳ,17058\r\n1,普通,ﾊﾅｺﾃｽｳﾘｮｳｻﾝﾄﾞｲｯﾁ,2803\r\n"),
      ShiftJis("Big5 guess, with kanji",
               u"1,合計,ﾜﾀﾅﾍﾞﾃﾞﾝｷﾐｽﾞﾎ,77383\r\n1,合計,ｻﾄｳｽｲﾄﾞｳｺｰﾋｰ,98720\r\n1,入金,ｶﾞｽｷﾞｭｳﾆｭｳﾃｽｳﾘｮｳ,2739\r\n"),
      ShiftJis("GB guess, Korean second, with kanji",
               u"1,手数料,ﾃｽｳﾘｮｳﾁｮｷﾝ,72380\r\n1,手数料,ｷﾞｭｳﾆｭｳｻﾄｳﾁｮｷﾝﾋﾞｰﾙ,91447\r\n"
               u"1,普通,ｶﾞｽﾃﾞｨｽｸﾀｶﾊｼﾊﾟﾝｶﾞｽ,91178\r\n"),
      ShiftJis("Greek guess, with kanji", u"1,株式会社,ﾊﾅｺﾃｽｳﾘｮｳﾊﾅｺｷｭｳﾘｮｳ,36796\r\n1,普通,ﾌﾘｺﾐﾃﾞﾝｷﾔﾏﾀﾞ,81538\r\n"),
      ShiftJis("Central European guess, with kanji",
               u"1,出金,ｹﾝｼﾞﾃﾞｨｽｸﾐｽﾞﾎﾔﾏﾀﾞ,87840\r\n"
               u"1,合計,ﾃﾞﾝｷｻﾄｳｽｲﾄﾞｳﾊﾅｺｷﾞｭｳﾆｭｳ,1386\r\n1,合計,ｷｭｳﾘｮｳｶﾞｽｺｰﾋｰ,17356\r\n"),
      // Their bytes read as Shift-JIS too, but worse than in their own code page.
      {"Korean", Encode("windows-949", kKorean), 949, kKorean},
      {"Simplified Chinese", Encode("windows-936", kSimplifiedChinese), 936, kSimplifiedChinese},
      {"Traditional Chinese", Encode("windows-950", kTraditionalChinese), 950, kTraditionalChinese},
  };
  for (const auto& sample : cases) {
    const CDecodedText decoded = Decode(sample.m_Raw);
    EXPECT_EQ(decoded.m_TextCodePage, sample.m_TextCodePage) << sample.m_Name;
    EXPECT_EQ(decoded.m_Text, sample.m_Text) << sample.m_Name;
    EXPECT_EQ(decoded.m_Result, sample.m_Result) << sample.m_Name;
    // Every sample here records a non-zero first candidate, whether or not it has a byte-order
    // mark. Only empty content leaves both candidates at 0.
    EXPECT_NE(decoded.m_CodePage1, 0) << sample.m_Name;
  }
}

TEST_F(CodePageTest, Decode_EmptyContent_GivesEmptyTextWithoutCodePages) {
  const CDecodedText decoded = Decode({});
  EXPECT_EQ(decoded.m_Result, DECODE_TEXT);
  EXPECT_EQ(decoded.m_Text, u"");
  EXPECT_EQ(decoded.m_CodePage1, 0);
  EXPECT_EQ(decoded.m_CodePage2, 0);
}

// The order of state codes for one decode that needs no second decoding. Tests below raise the
// cancel flag on the second and third of these.
TEST_F(CodePageTest, Decode_StatesOfANormalDecode) {
  Decode(Encode("windows-31j", kNovel));
  EXPECT_EQ(m_States, (std::vector<int32_t>{DOCSTATE_DETECTING, DOCSTATE_CONVERTING_CHARS, DOCSTATE_CHECKING_TEXT,
                                            DOCSTATE_DECODED}));
}

struct CChoiceCase {
  const char* m_Name;
  Bytes m_Raw;
  int32_t m_First;
  int32_t m_Second;
  int32_t m_TextCodePage;
};

// Whatever the rule picks, m_CodePage1 and m_CodePage2 echo the reported pair unchanged. Only
// m_TextCodePage shows the outcome, so callers see what the detector said beside what was used.
TEST_F(CodePageTest, DecodeWithCandidates_RulesOfTheChoice) {
  const Bytes utf8 = Encode("UTF-8", kNovel);
  const Bytes sjis = Encode("windows-31j", kNovel);
  const Bytes euc = Encode("EUC-JP", kNovel);
  const Bytes ascii = Encode("US-ASCII", u"Hello world\r\n");
  const std::vector<CChoiceCase> cases = {
      {"1252 with 850 is UTF-8", utf8, 1252, 850, kCodePageUtf8},
      {"Shift-JIS reported as 936 with 932 goes to the byte test", sjis, 936, 932, kCodePageShiftJis},
      {"UTF-8 reported as 1252 with 65001 wins the length comparison", utf8, 1252, 65001, kCodePageUtf8},
      {"EUC-JP reported as 1251 with 51932 wins the length comparison", euc, 1251, 51932, kCodePageEucJp},
      {"a longer second candidate loses the length comparison", sjis, 1252, 1250, kCodePageShiftJis},
      {"EUC-JP reported as 1252 alone is found by the byte test", euc, 1252, 0, kCodePageEucJp},
      {"no candidate goes to the Japanese test", sjis, 0, 0, kCodePageShiftJis},
      {"pure ASCII reported as 1252 alone is 932", ascii, 1252, 0, kCodePageShiftJis},
      {"any other first candidate is taken as it is", Encode("ISO-8859-7", u"Ελλάδα\r\n"), 28597, 0, 28597},
      {"UTF-16 is taken as it is", Encode("UTF-16LE", u"abc"), kCodePageUtf16Le, 0, kCodePageUtf16Le},
  };
  for (const auto& sample : cases) {
    const CDecodedText decoded = DecodeAs(sample.m_Raw, sample.m_First, sample.m_Second);
    EXPECT_EQ(decoded.m_TextCodePage, sample.m_TextCodePage) << sample.m_Name;
    EXPECT_EQ(decoded.m_CodePage1, sample.m_First) << sample.m_Name;
    EXPECT_EQ(decoded.m_CodePage2, sample.m_Second) << sample.m_Name;
  }
}

// Forced Shift-JIS is overruled because the byte test finds a 0xFE lead, which CP932 never uses as
// a lead byte. The forced value still shows as m_CodePage1, and m_CodePage2 stays 0.
TEST_F(CodePageTest, Decode_ForcedCodePage_SkipsDetectionButNotTheByteTest) {
  const Bytes eucWithRow94 = Join(Encode("EUC-JP", u"社内の文書"), {0xFE, 0xA1});
  const CDecodedText decoded = Decode(eucWithRow94, kCodePageShiftJis);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageEucJp);
  EXPECT_EQ(decoded.m_CodePage1, kCodePageShiftJis);
  EXPECT_EQ(decoded.m_CodePage2, 0);
  EXPECT_EQ(decoded.m_Text.substr(0, 5), u"社内の文書");

  // When the forced code page and the byte test agree, the text decodes unchanged.
  const CDecodedText forcedEuc = Decode(Encode("EUC-JP", kNovel), kCodePageEucJp);
  EXPECT_EQ(forcedEuc.m_TextCodePage, kCodePageEucJp);
  EXPECT_EQ(forcedEuc.m_Text, kNovel);
}

TEST_F(CodePageTest, Decode_Utf8ChoiceFullOfBrokenCharacters_IsDecodedAgainAsShiftJis) {
  // Shift-JIS bytes read as UTF-8 give runs of U+FFFD.
  const Bytes sjis = Encode("windows-31j", kNovel);
  // The pair 1252 with 850 selects UTF-8 first. The result, full of U+FFFD, is decoded again as
  // Shift-JIS and comes back exact, while both candidates are still reported.
  const CDecodedText decoded = DecodeAs(sjis, 1252, 850);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageShiftJis);
  EXPECT_EQ(decoded.m_Text, kNovel);
  EXPECT_EQ(decoded.m_CodePage1, 1252);
  EXPECT_EQ(decoded.m_CodePage2, 850);
}

TEST_F(CodePageTest, Decode_Utf8ChoiceWithFewBrokenCharacters_Stays) {
  // One broken pair among many double-byte Japanese characters is below a tenth.
  const Bytes utf8 = Join(Encode("UTF-8", kNovel + kNovel), {0xFF, 0xFF, '\r', '\n'});
  // The two bad bytes stay as two U+FFFD, and the rest of the text is not decoded again.
  const CDecodedText decoded = DecodeAs(utf8, 1252, 850);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageUtf8);
  EXPECT_EQ(decoded.m_Text, kNovel + kNovel + u"\uFFFD\uFFFD\r\n");
}

TEST_F(CodePageTest, Decode_WellFormedUtf8FullOfHalfwidthKatakana_Stays) {
  // Half-width katakana read from well-formed UTF-8 are the file's own
  // characters: decoding it again as Shift-JIS would garble every line.
  const std::u16string text = kKatakanaMemo + u"ﾃﾞｰﾀとｼｽﾃﾑのﾌｧｲﾙ\r\n";
  // Both a UTF-8 first candidate and the 1252/850 pair that selects UTF-8 must keep the half-width
  // katakana as they are.
  for (const CCodePageCandidates candidates :
       {CCodePageCandidates{kCodePageUtf8, 1252}, CCodePageCandidates{1252, 850}}) {
    const CDecodedText decoded = DecodeAs(Encode("UTF-8", text), candidates.m_First, candidates.m_Second);
    EXPECT_EQ(decoded.m_TextCodePage, kCodePageUtf8) << candidates.m_First;
    EXPECT_EQ(decoded.m_Text, text) << candidates.m_First;
  }
}

TEST_F(CodePageTest, Decode_UndecidedShiftJisFullOfHalfwidthKatakana_IsDecodedAgainAsEucJp) {
  // EUC-JP kana read as Shift-JIS are half-width katakana; the byte test
  // cannot decide since every byte is also Shift-JIS.
  const Bytes euc = Encode("EUC-JP", u"あいうえおかきくけこ\r\n");
  // A result of -1 means the byte test is undecided. That is what lets the half-width katakana
  // send this text on to a second decoding as EUC-JP.
  ASSERT_EQ(DetectEucJp(euc), -1);
  const CDecodedText decoded = DecodeAs(euc, 1252, 0);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageEucJp);
  EXPECT_EQ(decoded.m_Text, u"あいうえおかきくけこ\r\n");
}

TEST_F(CodePageTest, Decode_DecidedShiftJisFullOfHalfwidthKatakana_Stays) {
  // A second byte of 0x5C cannot occur in an EUC-JP double-byte character, whose bytes are all at
  // least 0xA1. The test is therefore decided and Shift-JIS stays despite the katakana.
  const std::u16string text = u"ｱｲｳｴｵｶｷｸｹｺ表\r\n";  // 表 is 0x95 0x5C: a proof of Shift-JIS
  const CDecodedText decoded = DecodeAs(Encode("windows-31j", text), 1252, 0);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageShiftJis);
  EXPECT_EQ(decoded.m_Text, text);
}

TEST_F(CodePageTest, Decode_TextOfThreeUnits_IsNeverDecodedAgainNorBinary) {
  // Three half-width katakana bytes read as UTF-8 are three U+FFFD.
  const CDecodedText broken = DecodeAs(Encode("windows-31j", u"ｱｲｳ"), 1252, 850);
  EXPECT_EQ(broken.m_TextCodePage, kCodePageUtf8);
  EXPECT_EQ(broken.m_Text, u"\uFFFD\uFFFD\uFFFD");

  const CDecodedText zeros = DecodeAs({'a', 0, 'b'}, 1252, 0);
  EXPECT_EQ(zeros.m_Result, DECODE_TEXT);
}

// The zero check looks at units 0 to N-3, and a zero counts as binary unless the next unit is a
// space. Zero at 2 before ' ' gives text. Zero at 2 before 'c' gives binary. Zero at 0 gives
// binary. Zero at 3 of 5 units is unit N-2, so text.
TEST_F(CodePageTest, Decode_ZeroUnit_IsBinaryUnlessASpaceFollows) {
  struct CCase {
    Bytes m_Raw;
    EDecodeResult m_Result;
  };
  const std::vector<CCase> cases = {
      {{'a', 'b', 0, ' ', 'c', 'd'}, DECODE_TEXT},
      {{'a', 'b', 0, 'c', 'd', 'e'}, DECODE_BINARY},
      {{0, 'a', 'b', 'c'}, DECODE_BINARY},
      // Units N-2 and N-1 are not looked at.
      {{'a', 'b', 'c', 0, 'd'}, DECODE_TEXT},
  };
  for (const auto& sample : cases) {
    const CDecodedText decoded = DecodeAs(sample.m_Raw, 1252, 0);
    EXPECT_EQ(decoded.m_Result, sample.m_Result) << decoded.m_Text.size();
    // Binary or not, the text keeps one unit per byte, since 1252 maps each byte to one unit.
    EXPECT_EQ(decoded.m_Text.size(), sample.m_Raw.size());
  }
}

TEST_F(CodePageTest, Decode_CancelledBeforehand_ReportsCancelledWithoutText) {
  // With the flag set before the call, no text is produced and DOCSTATE_DECODED is never reported.
  m_Cancel = 1;
  const CDecodedText decoded = Decode(Encode("windows-31j", kNovel));
  EXPECT_EQ(decoded.m_Result, DECODE_CANCELLED);
  EXPECT_EQ(decoded.m_Text, u"");
  EXPECT_EQ(std::count(m_States.begin(), m_States.end(), DOCSTATE_DECODED), 0);
}

TEST_F(CodePageTest, Decode_CancelledWhileConverting_ReportsCancelledWithoutText) {
  CDecodeContext context = Context();
  // The flag is raised as DOCSTATE_CONVERTING_CHARS is reported, and the decode still ends
  // cancelled with no partial text.
  context.m_SetStateCode = [this](int32_t code) {
    if (code == DOCSTATE_CONVERTING_CHARS) m_Cancel = 1;
  };
  const CDecodedText decoded = DecodeText(context, Encode("windows-31j", kNovel), 0);
  EXPECT_EQ(decoded.m_Result, DECODE_CANCELLED);
  EXPECT_EQ(decoded.m_Text, u"");
}

TEST_F(CodePageTest, Decode_CancelledBeforeTheSecondDecoding_ReportsCancelled) {
  CDecodeContext context = Context();
  // Raised at DOCSTATE_CHECKING_TEXT, after the first UTF-8 result but before the Shift-JIS
  // decoding that these bytes would otherwise get, the cancel still discards all text.
  context.m_SetStateCode = [this](int32_t code) {
    if (code == DOCSTATE_CHECKING_TEXT) m_Cancel = 1;
  };
  const CDecodedText decoded = DecodeWithCandidates(context, Encode("windows-31j", kNovel), {1252, 850});
  EXPECT_EQ(decoded.m_Result, DECODE_CANCELLED);
  EXPECT_EQ(decoded.m_Text, u"");
}

TEST_F(CodePageTest, Decode_ContentOfExactly0x7D00000Bytes_IsConvertedWhole) {
  // The byte-order mark decides the code page without a statistical detection.
  Bytes raw(0x7D00000, 'a');
  raw[0] = 0xEF;
  raw[1] = 0xBB;
  raw[2] = 0xBF;
  for (size_t i = 99; i < raw.size(); i += 100) raw[i] = '\n';
  const CDecodedText decoded = Decode(raw);
  EXPECT_EQ(decoded.m_Result, DECODE_TEXT);
  EXPECT_EQ(decoded.m_TextCodePage, kCodePageUtf8);
  ASSERT_EQ(decoded.m_Text.size(), raw.size() - 3);
  EXPECT_EQ(decoded.m_Text[decoded.m_Text.size() - 2], u'a');
  EXPECT_EQ(decoded.m_Text.back(), u'\n');
}

TEST_F(CodePageTest, ConvertCodePage_ReturnsTheUnitsProduced) {
  std::u16string destination = u"old";
  // The return counts the UTF-16 units written, and the destination is replaced rather than
  // appended to. 3 kanji + 3 ASCII give 6. The UTF-8 mark yields no unit, so "a" gives 1. The
  // unknown 12345 gives 0 and empties the destination.
  EXPECT_EQ(ConvertCodePage(Context(), Encode("windows-31j", u"日本語abc"), destination, 932), 6u);
  EXPECT_EQ(destination, u"日本語abc");
  EXPECT_EQ(ConvertCodePage(Context(), Join({0xEF, 0xBB, 0xBF}, Encode("UTF-8", u"a")), destination, 65001), 1u);
  EXPECT_EQ(destination, u"a");
  EXPECT_EQ(ConvertCodePage(Context(), Encode("UTF-8", u"a"), destination, 12345), 0u);
  EXPECT_EQ(destination, u"");
}

TEST_F(CodePageTest, ConvertCodePage_Cancelled_ReturnsZeroAndLeavesTheDestination) {
  std::u16string destination = u"old";
  m_Cancel = 1;
  // Cancel returns 0 like a failure. Unlike the unknown code page, it leaves the old destination
  // text in place.
  EXPECT_EQ(ConvertCodePage(Context(), Encode("UTF-8", u"new"), destination, 65001), 0u);
  EXPECT_EQ(destination, u"old");
}

struct CByteTestCase {
  const char* m_Name;
  Bytes m_Bytes;
  int32_t m_Expected;
};

TEST(DetectEucJp, TableOfByteSequences) {
  // DetectEucJp returns 1 for bytes only EUC-JP can hold and 0 for bytes that rule EUC-JP out. It
  // returns -1 while both remain possible, which covers empty or ASCII input and a lead byte cut
  // off at the end. 0x8F rows follow the three-byte EUC-JP form, 0x8F plus two bytes from 0xA1 to
  // 0xFE.
  const std::vector<CByteTestCase> cases = {
      {"empty", {}, -1},
      {"pure ASCII", {'a', 'b', 'c', '\r', '\n'}, -1},
      {"0x80 stays in the lead state", {0x80, 'a'}, -1},
      {"0xFD as a lead byte", {'a', 0xFD, 'b'}, 1},
      {"0xFE as a lead byte", {0xFE, 0xA1}, 1},
      {"0xFF as a lead byte", {0xFF}, 0},
      {"lead 0x81-0x9F with a Shift-JIS second byte", {0x82, 0xA0}, 0},
      {"lead 0x9F with 0x40", {0x9F, 0x40}, 0},
      {"lead 0x81-0x9F with 0x7F goes on", {0x81, 0x7F}, -1},
      {"0x8F with two EUC-JP bytes goes on", {0x8F, 0xEC, 0xBF, 0xBF, 0xB9}, -1},
      {"0x8F with two EUC-JP bytes, then a Shift-JIS pair", {0x8F, 0xEC, 0xBF, 0x82, 0xA0}, 0},
      {"0x8F with two EUC-JP bytes, then a 0xFE lead", {0x8F, 0xA1, 0xFE, 0xFE, 0xA1}, 1},
      {"0x8F with an EUC-JP byte and ASCII", {0x8F, 0xEC, 'a'}, 0},
      {"0x8F with an EUC-JP byte at the end", {'a', 0x8F, 0xEC}, 0},
      {"0x8F with a Shift-JIS second byte below 0xA1", {0x8F, 0x91, 0xA1}, 0},
      {"lead 0x81-0x9F with a byte below 0x40 goes on", {0x81, 0x30, 0xFD}, 1},
      {"0x8E with EUC-JP half-width katakana goes on", {0x8E, 0xB1, 0x8E, 0xDF}, -1},
      {"0x8E with another Shift-JIS second byte", {0x8E, 0x40}, 0},
      {"0x8E with 0xE0", {0x8E, 0xE0}, 0},
      {"lead 0xA0 goes on", {0xA0, 0x40}, -1},
      {"lead 0xA1-0xDF with an EUC-JP byte goes on", {0xA4, 0xA2, 0xB0, 0xFE, 0xDF, 0x8E}, -1},
      {"lead 0xA1-0xDF with ASCII", {0xB1, 'a'}, 0},
      {"lead 0xA1-0xDF with 0xFF", {0xB1, 0xFF}, 0},
      {"lead 0xE0-0xFC with 0xA1-0xFC goes on", {0xE0, 0xA1, 0xFC, 0xFC}, -1},
      {"lead 0xE0-0xFC with 0x40-0x7E", {0xE0, 0x40}, 0},
      {"lead 0xE0-0xFC with 0x80-0xA0", {0xFC, 0xA0}, 0},
      {"lead 0xE0-0xFC with 0xFD", {0xE0, 0xFD}, 1},
      {"lead 0xE0-0xFC with 0xFE", {0xEA, 0xFE}, 1},
      {"lead 0xE0-0xFC with 0x7F goes on", {0xE0, 0x7F, 0xFE}, 1},
      {"lead 0xE0-0xFC with 0xFF goes on", {0xE0, 0xFF}, -1},
      {"a lead as the last byte", {'a', 0xE0}, -1},
  };
  for (const auto& sample : cases) {
    EXPECT_EQ(DetectEucJp(sample.m_Bytes), sample.m_Expected) << sample.m_Name;
  }
}

TEST(DetectEucJp, LooksAtNoMoreThan0x100001Bytes) {
  // 0x100001 ASCII bytes are undecided, giving -1. Once the content is longer than that, the same
  // undecided scan gives 0, and only a 0xFE inside the scanned part, at index 0x100000, still
  // gives 1.
  Bytes ascii(0x100001, 'a');
  EXPECT_EQ(DetectEucJp(ascii), -1);
  ascii.push_back(0xFE);  // byte 0x100001 is never looked at
  EXPECT_EQ(DetectEucJp(ascii), 0);
  ascii[0x100000] = 0xFE;
  EXPECT_EQ(DetectEucJp(ascii), 1);
}

// Four threads decode the same four samples 20 times each, giving 80 texts apiece. Each thread's
// list must equal a run done alone, so decodes running at once do not change one another's
// results.
TEST(CodePageConcurrent, ReadersDecodingAtTheSameTime_GiveTheResultsOfOneAlone) {
  const std::vector<Bytes> samples = {Encode("windows-31j", kNovel), Encode("EUC-JP", kKatakanaMemo + kNovel),
                                      Encode("UTF-8", kNovel), Encode("UTF-16LE", kNovel)};
  auto decodeAll = [&](std::vector<std::u16string>* texts) {
    CCodePageDetector detector;  // each reader has its own
    CDecodeContext context;
    context.m_pDetector = &detector;
    for (int round = 0; round < 20; ++round) {
      for (const auto& sample : samples) texts->push_back(DecodeText(context, sample, 0).m_Text);
    }
  };
  std::vector<std::u16string> alone;
  decodeAll(&alone);
  std::vector<std::vector<std::u16string>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back(decodeAll, &result);
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, alone);
}

}  // namespace
}  // namespace lv
