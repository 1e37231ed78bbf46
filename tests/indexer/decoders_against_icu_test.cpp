// The decoders of the common Japanese code pages (indexer/utf_decoders.h,
// indexer/multi_byte_decoder.h), reached through ConvertCodePage, against
// the detector's ICU converter that they replace: unit for unit over every
// character of each code page and over bytes that are not well-formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "indexer/code_page.h"
#include "indexer/multi_byte_decoder.h"
#include "tests/support/text_encoding.h"

namespace lv {
namespace {

using test::Bytes;

constexpr int32_t kCodePages[] = {kCodePageShiftJis, kCodePageEucJp, kCodePageUtf8, kCodePageUtf16Le, kCodePageUtf16Be};

class DecodersAgainstIcu : public ::testing::Test {
 protected:
  std::u16string Direct(int32_t codePage, const Bytes& bytes) {
    CDecodeContext context;
    context.m_pDetector = &m_Detector;
    std::u16string text;
    const size_t units = ConvertCodePage(context, bytes, text, uint32_t(codePage));
    EXPECT_EQ(units, text.size());
    return text;
  }
  std::u16string Icu(int32_t codePage, const Bytes& bytes) {
    std::u16string text;
    text.reserve(bytes.size());
    m_IcuConverter.AppendUtf16(codePage, bytes, text);
    return text;
  }
  // Fails with the first input (at most a few per call) whose decodings differ.
  void ExpectSameAsIcu(int32_t codePage, const std::vector<Bytes>& inputs) {
    int failures = 0;
    for (const Bytes& input : inputs) {
      if (Direct(codePage, input) == Icu(codePage, input)) continue;
      std::string shown;
      for (const uint8_t byte : input) shown += " " + std::to_string(byte);
      ADD_FAILURE() << "code page " << codePage << ", bytes" << shown.substr(0, 120);
      if (++failures == 5) return;
    }
  }

  CCodePageDetector m_Detector;      // the reader's
  CCodePageDetector m_IcuConverter;  // the reference
};

// Every input of one and of two bytes, each on its own, so that every
// sequence is also seen cut by the end of the input.
std::vector<Bytes> AllShortInputs() {
  std::vector<Bytes> inputs;
  for (int first = 0; first < 256; ++first) {
    inputs.push_back({uint8_t(first)});
    for (int second = 0; second < 256; ++second) inputs.push_back({uint8_t(first), uint8_t(second)});
  }
  return inputs;
}

Bytes Concatenate(const std::vector<Bytes>& pieces) {
  Bytes all;
  all.reserve(pieces.size() * 4);
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

// Random bytes drawn mostly from those that start, continue or break the
// sequences of the code page, with ASCII between them.
Bytes RandomBytes(size_t size, uint32_t seed, const std::vector<uint8_t>& telling) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (uint8_t& byte : bytes) {
    const uint32_t draw = random();
    if (draw % 4 == 0) {
      byte = uint8_t(draw >> 8);
    } else if (draw % 4 == 1) {
      byte = uint8_t('a' + (draw >> 8) % 26);
    } else {
      byte = telling[(draw >> 8) % telling.size()];
    }
  }
  return bytes;
}

TEST_F(DecodersAgainstIcu, EveryInputOfOneAndTwoBytes_AsIcuGivesIt) {
  const std::vector<Bytes> inputs = AllShortInputs();
  for (const int32_t codePage : kCodePages) ExpectSameAsIcu(codePage, inputs);
}

// Every two-byte code of Shift-JIS and EUC-JP, every three-byte code of
// EUC-JP (behind 8F) and every code point of UTF-8 and UTF-16, one after the
// other in one input: each character as in a text.
TEST_F(DecodersAgainstIcu, EveryCharacterOfTheCodePage_InOneText_AsIcuGivesIt) {
  std::vector<Bytes> doubleByte;
  std::vector<Bytes> eucJp;
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int trail = 0x40; trail < 256; ++trail) {
      doubleByte.push_back({uint8_t(lead), uint8_t(trail), 'a'});
      eucJp.push_back({0x8F, uint8_t(lead), uint8_t(trail)});
    }
  }
  eucJp.insert(eucJp.end(), doubleByte.begin(), doubleByte.end());
  // Built by hand: ICU's encoders are the siblings of what is compared.
  std::u16string text;
  text.reserve(0x110000 * 2);
  Bytes utf8;
  utf8.reserve(0x110000 * 4);
  for (char32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;
    if (codePoint < 0x10000) {
      text += char16_t(codePoint);
    } else {
      text += char16_t(0xD7C0 + (codePoint >> 10));
      text += char16_t(0xDC00 | (codePoint & 0x3FF));
    }
    if (codePoint < 0x80) {
      utf8.push_back(uint8_t(codePoint));
    } else if (codePoint < 0x800) {
      utf8.insert(utf8.end(), {uint8_t(0xC0 | codePoint >> 6), uint8_t(0x80 | (codePoint & 0x3F))});
    } else if (codePoint < 0x10000) {
      utf8.insert(utf8.end(), {uint8_t(0xE0 | codePoint >> 12), uint8_t(0x80 | (codePoint >> 6 & 0x3F)),
                               uint8_t(0x80 | (codePoint & 0x3F))});
    } else {
      utf8.insert(utf8.end(), {uint8_t(0xF0 | codePoint >> 18), uint8_t(0x80 | (codePoint >> 12 & 0x3F)),
                               uint8_t(0x80 | (codePoint >> 6 & 0x3F)), uint8_t(0x80 | (codePoint & 0x3F))});
    }
  }
  Bytes utf16le(2 * text.size());
  Bytes utf16be(2 * text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    utf16le[2 * i] = utf16be[2 * i + 1] = uint8_t(text[i] & 0xFF);
    utf16le[2 * i + 1] = utf16be[2 * i] = uint8_t(text[i] >> 8);
  }
  ExpectSameAsIcu(kCodePageShiftJis, {Concatenate(doubleByte)});
  ExpectSameAsIcu(kCodePageEucJp, {Concatenate(eucJp)});
  ExpectSameAsIcu(kCodePageUtf8, {utf8});
  ExpectSameAsIcu(kCodePageUtf16Le, {utf16le});
  ExpectSameAsIcu(kCodePageUtf16Be, {utf16be});
  EXPECT_EQ(Direct(kCodePageUtf8, utf8), text);
  EXPECT_EQ(Direct(kCodePageUtf16Be, utf16be), text);
}

// Bad and cut sequences of the bytes that tell sequences apart: the
// three-byte inputs that start a sequence of three or four bytes each on its
// own (cut by the end of the input); the other three-byte inputs and the
// four-byte ones that start a sequence one after the other; and random
// bytes.
TEST_F(DecodersAgainstIcu, BadAndTruncatedSequences_AsIcuGivesThem) {
  const std::vector<uint8_t> telling = {0x00, 0x0A, 0x1A, 0x40, 0x41, 0x7F, 0x80, 0x81, 0x8E, 0x8F,
                                        0x90, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xC2, 0xD8, 0xDC, 0xDF,
                                        0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF};
  const std::vector<uint8_t> longLeads = {0x8F, 0xE0, 0xED, 0xEF, 0xF0, 0xF4};
  const std::vector<uint8_t> leads = {0x81, 0x8E, 0x8F, 0xA1, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xFC};
  std::vector<Bytes> cutLongSequences;
  Bytes others;
  for (const uint8_t a : telling) {
    const bool isLead = std::find(leads.begin(), leads.end(), a) != leads.end();
    const bool isLongLead = std::find(longLeads.begin(), longLeads.end(), a) != longLeads.end();
    for (const uint8_t b : telling) {
      for (const uint8_t c : telling) {
        if (isLongLead) {
          cutLongSequences.push_back({a, b, c});
        } else {
          others.insert(others.end(), {a, b, c});
        }
        if (!isLead) continue;
        for (const uint8_t d : telling) others.insert(others.end(), {a, b, c, d});
      }
    }
  }
  for (const int32_t codePage : kCodePages) {
    ExpectSameAsIcu(codePage, cutLongSequences);
    ExpectSameAsIcu(codePage, {others});
    ExpectSameAsIcu(codePage, {RandomBytes(1 << 18, uint32_t(codePage), telling)});
  }
}

// Lone and reversed surrogates of UTF-16, every lead surrogate before every
// kind of unit, and overlong forms, encoded surrogates and code points past
// U+10FFFF in UTF-8, in the cases ICU's documentation names.
TEST_F(DecodersAgainstIcu, SurrogatesAndOverlongForms_AsIcuGivesThem) {
  std::vector<Bytes> utf16;
  for (int lead = 0xD8; lead <= 0xDF; ++lead) {
    for (int next = 0; next < 256; ++next) {
      utf16.push_back({0x00, uint8_t(lead), 0x00, uint8_t(next)});
      utf16.push_back({0x00, uint8_t(lead), 0x41});
      utf16.push_back({0x41, 0x00, 0x00, uint8_t(lead), uint8_t(next)});
    }
  }
  for (const int32_t codePage : {kCodePageUtf16Le, kCodePageUtf16Be}) ExpectSameAsIcu(codePage, utf16);
  const std::vector<Bytes> utf8 = {{0xC0, 0x80},
                                   {0xC1, 0xBF},
                                   {0xE0, 0x80, 0x80},
                                   {0xE0, 0x9F, 0xBF},
                                   {0xED, 0xA0, 0x80},
                                   {0xED, 0xBF, 0xBF},
                                   {0xF0, 0x8F, 0xBF},
                                   {0xF4, 0x90, 0x80, 0x80},
                                   {0xF5, 0x80, 0x80, 0x80},
                                   {0xF8, 0x88, 0x80},
                                   {0xE3, 0x81, 'a'},
                                   {0xF0, 0x9F, 0x98},
                                   {0xE3, 0x81, 0xE3, 0x81, 0x82}};
  ExpectSameAsIcu(kCodePageUtf8, utf8);
  EXPECT_EQ(Direct(kCodePageUtf8, {0xE3, 0x81, 'a', 0xED, 0xA0, 0x80}),
            u"\xFFFD"
            u"a\xFFFD\xFFFD\xFFFD");
}

// UTF-16 is decoded a piece of 8,192 units at a time: a surrogate pair, a
// lead surrogate with a unit that is no trail, and a lead surrogate with an
// odd last byte after it, each across a piece boundary (the first, and the
// second one, which a carried lead surrogate moves back by a unit).
TEST_F(DecodersAgainstIcu, SurrogatesAcrossTheDecodersPieceBoundary_AsIcuGivesThem) {
  constexpr size_t kPieceUnits = 8192;
  struct CTail {
    const char* m_Name;
    std::vector<char16_t> m_Units;
    bool m_OddByte;
    std::u16string m_Text;
  };
  const CTail tails[] = {
      {"a pair", {0xD83D, 0xDE00, u'z'}, false, u"\xD83D\xDE00z"},
      {"a lead and no trail",
       {0xD83D, u'b', u'z'},
       false,
       u"\xFFFD"
       u"bz"},
      {"a lead, no trail, an odd byte",
       {0xD83D, u'b'},
       true,
       u"\xFFFD"
       u"b\xFFFD"},
      {"a lead and an odd byte", {0xD83D}, true, u"\xFFFD"},
      {"two leads and a trail", {0xD83D, 0xD83D, 0xDE00}, false, u"\xFFFD\xD83D\xDE00"},
      {"a trail alone",
       {0xDE00, u'z'},
       false,
       u"\xFFFD"
       u"z"},
  };
  for (const size_t before : {kPieceUnits - 1, kPieceUnits - 2, 2 * kPieceUnits - 2, 2 * kPieceUnits - 1}) {
    for (const CTail& tail : tails) {
      // Before the tail a pair that ends at the first boundary, so that the
      // later pieces start one unit back.
      std::u16string units(before, u'a');
      if (before > kPieceUnits) {
        units[kPieceUnits - 1] = 0xD83D;
        units[kPieceUnits] = 0xDE00;
      }
      units.append(tail.m_Units.begin(), tail.m_Units.end());
      const std::u16string expected = units.substr(0, before) + tail.m_Text;
      for (const bool bigEndian : {false, true}) {
        Bytes bytes;
        for (const char16_t unit : units) {
          const uint8_t high = uint8_t(unit >> 8);
          const uint8_t low = uint8_t(unit & 0xFF);
          bytes.insert(bytes.end(), bigEndian ? std::initializer_list<uint8_t>{high, low}
                                              : std::initializer_list<uint8_t>{low, high});
        }
        if (tail.m_OddByte) bytes.push_back(0x41);
        const int32_t codePage = bigEndian ? kCodePageUtf16Be : kCodePageUtf16Le;
        ExpectSameAsIcu(codePage, {bytes});
        const std::u16string text = Direct(codePage, bytes);
        // Only the text from the first surrogate on can differ.
        const size_t from = std::min(before, kPieceUnits - 1);
        EXPECT_EQ(text.substr(std::min(from, text.size())), expected.substr(from))
            << tail.m_Name << " after " << before << " units, " << (bigEndian ? "big" : "little") << " endian";
      }
    }
  }
}

// The byte-order mark of the code page is not text; a second one is.
TEST_F(DecodersAgainstIcu, ByteOrderMarks_AsIcuGivesThem) {
  const std::vector<std::pair<int32_t, Bytes>> cases = {
      {kCodePageUtf8, {0xEF, 0xBB, 0xBF, 'a'}},
      {kCodePageUtf8, {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF}},
      {kCodePageUtf8, {0xEF, 0xBB}},
      {kCodePageUtf16Le, {0xFF, 0xFE, 'a', 0}},
      {kCodePageUtf16Le, {0xFF, 0xFE, 0xFF, 0xFE, 0xFF}},
      {kCodePageUtf16Le, {0xFE, 0xFF, 'a', 0}},
      {kCodePageUtf16Be, {0xFE, 0xFF, 0, 'a'}},
      {kCodePageUtf16Be, {0xFF, 0xFE}},
      {kCodePageShiftJis, {0xEF, 0xBB, 0xBF}},
  };
  for (const auto& [codePage, bytes] : cases) ExpectSameAsIcu(codePage, {bytes});
  EXPECT_EQ(Direct(kCodePageUtf8, {0xEF, 0xBB, 0xBF, 'a'}), u"a");
}

TEST_F(DecodersAgainstIcu, JapaneseTexts_AsIcuGivesThem) {
  std::u16string text;
  for (int i = 0; i < 200; ++i) {
    text += u"吾輩は猫である。名前はまだ無い。ﾃｽﾄ用のﾒﾓ ①②Ⅲ㈱ 髙﨑 abc 123\r\n";
  }
  const std::vector<std::pair<int32_t, const char*>> cases = {{kCodePageShiftJis, "windows-31j"},
                                                              {kCodePageEucJp, "EUC-JP"},
                                                              {kCodePageUtf8, "UTF-8"},
                                                              {kCodePageUtf16Le, "UTF-16LE"},
                                                              {kCodePageUtf16Be, "UTF-16BE"}};
  for (const auto& [codePage, charset] : cases) {
    const Bytes bytes = test::EncodeBytes(charset, text);
    ExpectSameAsIcu(codePage, {bytes});
    // EUC-JP lacks the vendor characters of code page 932 (①, Ⅲ, 髙).
    if (codePage != kCodePageEucJp) {
      EXPECT_EQ(Direct(codePage, bytes), text) << charset;
    }
  }
}

// A code page that the table cannot hold (UTF-8 has too many sequences, and
// too long ones) keeps its converter instead of a decoder that would give
// something else.
TEST(MultiByteDecoder, ConverterTheTableCannotHold_GivesNoDecoder) {
  CCodePageDetector converter;
  EXPECT_EQ(CMultiByteDecoder::Build(converter, kCodePageUtf8), nullptr);
  EXPECT_EQ(CMultiByteDecoder::Build(converter, 12345), nullptr);
  EXPECT_NE(CMultiByteDecoder::For(kCodePageShiftJis), nullptr);
  EXPECT_NE(CMultiByteDecoder::For(kCodePageEucJp), nullptr);
  EXPECT_EQ(CMultiByteDecoder::For(936), nullptr);
}

}  // namespace
}  // namespace lv
