#include "indexer/code_page.h"

#include <algorithm>
#include <new>

#include "foundation/char_tables.h"
#include "indexer/multi_byte_decoder.h"
#include "indexer/utf_decoders.h"

namespace lv {
namespace {

// A conversion that produced nothing counts as this many units in the length
// comparison, so that it never looks shorter than a real one.
constexpr size_t kNoUnitsProduced = 0xA00000;
// The byte test gives up on Shift-JIS past this position.
constexpr size_t kEucJpTestLastPosition = 0x100000;

constexpr char16_t kReplacementCharacter = 0xFFFD;

struct CCodePageChoice {
  int32_t m_CodePage = 0;
  bool m_ByteTestRan = false;
  int32_t m_ByteTest = -1;
};

bool IsEucJpByte(uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

bool IsChineseOrKorean(int32_t codePage) { return codePage == 936 || codePage == 949 || codePage == 950; }

double Plausibility(const CDecodeContext& context, std::span<const uint8_t> bytes, int32_t codePage) {
  return context.m_pDetector ? context.m_pDetector->Plausibility(codePage, bytes) : -1.0;
}

// The Japanese test takes a Chinese first candidate for a misread Japanese
// text; a Chinese text reads better in its own code page than in either
// Japanese one, and keeps it.
bool ReadsBetterThanJapanese(const CDecodeContext& context, std::span<const uint8_t> head, int32_t codePage) {
  const double own = Plausibility(context, head, codePage);
  return own > Plausibility(context, head, kCodePageShiftJis) && own > Plausibility(context, head, kCodePageEucJp);
}

// The code page to convert with, chosen from the two candidates.
CCodePageChoice ChooseCodePage(const CDecodeContext& context, std::span<const uint8_t> raw,
                               CCodePageCandidates candidates) {
  const int32_t first = candidates.m_First;
  const int32_t second = candidates.m_Second;
  if (first == kCodePageWestern && second == 850) {
    return {kCodePageUtf8};
  }
  if (!IsJapaneseTestCandidate(first)) {
    return {first};
  }
  const auto head = raw.first(std::min(raw.size(), kLengthComparisonBytes));
  if (IsChineseOrKorean(first) && ReadsBetterThanJapanese(context, head, first)) {
    return {first};
  }
  if (second != 0) {
    // A Japanese text is shorter in its own code page than in a wrong one;
    // a second candidate that beats 932 is taken.
    std::u16string work;
    size_t units932 = context.IsCancelled() ? 0 : ConvertCodePage(context, head, work, kCodePageShiftJis);
    size_t unitsSecond = ConvertCodePage(context, head, work, static_cast<uint32_t>(second));
    if (units932 == 0) units932 = kNoUnitsProduced;
    if (unitsSecond == 0) unitsSecond = kNoUnitsProduced;
    if (unitsSecond < units932 && second != kCodePageShiftJis) {
      return {second};
    }
  }
  const int32_t byteTest = DetectEucJp(raw);
  return {byteTest == 1 ? kCodePageEucJp : kCodePageShiftJis, true, byteTest};
}

struct CTextCheck {
  bool m_Binary = false;
  size_t m_ReplacementPairs = 0;       // r
  size_t m_ReplacementCharacters = 0;  // every U+FFFD, paired or not
  size_t m_HalfwidthKatakana = 0;      // k
  size_t m_Cp932DoubleByteChars = 0;   // j
};

// Counts over units 0 .. N-3; the first 0 unit not followed by a
// space makes the content binary and ends the count.
CTextCheck CheckDecodedText(std::u16string_view text) {
  CTextCheck check;
  if (text.size() <= 3) {
    return check;
  }
  BuildCharTables();
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const char16_t unit = text[i];
    const char16_t next = text[i + 1];
    if (unit == 0 && next != u' ') {
      check.m_Binary = true;
      break;
    }
    if (unit == kReplacementCharacter) {
      ++check.m_ReplacementCharacters;
      if (next == kReplacementCharacter) ++check.m_ReplacementPairs;
    }
    const uint8_t flags = g_CharFlags[unit];
    if (flags == CHARFLAG_HALFWIDTH_KATAKANA) {
      ++check.m_HalfwidthKatakana;
    } else if (flags == CHARFLAG_CP932_DOUBLE_BYTE) {
      ++check.m_Cp932DoubleByteChars;
    }
  }
  return check;
}

// A text full of half-width katakana or of broken characters was
// decoded with the wrong Japanese code page; 0 when the text stands. A UTF-8
// decoding without a single U+FFFD read well-formed UTF-8, which Shift-JIS
// text never is (its kana lead bytes 0x82 and 0x83 start no UTF-8
// sequence): its half-width katakana are genuine and it stands. Half-width
// katakana that form words (ledgers, bank-transfer and POS exports) are
// genuine too: the Shift-JIS reading stands unless the EUC-JP one reads at
// least as well.
int32_t SecondDecodingCodePage(const CDecodeContext& context, std::span<const uint8_t> raw,
                               const CCodePageChoice& choice, const CTextCheck& check) {
  const size_t tenth = check.m_Cp932DoubleByteChars / 10;
  if (choice.m_CodePage == kCodePageUtf8 && check.m_ReplacementCharacters > 0 &&
      (check.m_HalfwidthKatakana > tenth || check.m_ReplacementPairs > tenth)) {
    return kCodePageShiftJis;
  }
  if (choice.m_CodePage == kCodePageShiftJis && choice.m_ByteTestRan && choice.m_ByteTest == -1 &&
      check.m_HalfwidthKatakana > tenth) {
    const auto head = raw.first(std::min(raw.size(), kLengthComparisonBytes));
    if (Plausibility(context, head, kCodePageEucJp) >= Plausibility(context, head, kCodePageShiftJis)) {
      return kCodePageEucJp;
    }
  }
  return 0;
}

// The common Japanese code pages are decoded without the detector's
// converter, by decoders that give exactly what it gives; false for the
// other code pages.
bool DecodeDirectly(int32_t codePage, std::span<const uint8_t> source, CUnitText& destination) {
  const auto text = source.subspan(ByteOrderMarkLength(codePage, source));
  switch (codePage) {
    case kCodePageUtf8:
      AppendUtf8(text, destination);
      return true;
    case kCodePageUtf16Le:
    case kCodePageUtf16Be:
      AppendUtf16(text, codePage == kCodePageUtf16Be, destination);
      return true;
    default:
      break;
  }
  const CMultiByteDecoder* decoder = CMultiByteDecoder::For(codePage);
  if (!decoder) return false;
  decoder->Append(text, destination);
  return true;
}

void SetState(const CDecodeContext& context, int32_t stateCode) {
  if (context.m_SetStateCode) {
    context.m_SetStateCode(stateCode);
  }
}

CDecodedText Cancelled(CDecodedText decoded, CUnitText& text) {
  text.Truncate(0);
  decoded.m_Result = DECODE_CANCELLED;
  return decoded;
}

// A decode into a store of units, with its text in m_Text.
template <class Decode>
CDecodedText DecodeIntoString(Decode decode) {
  std::u16string text;
  CStringUnits units(text);
  CDecodedText decoded = decode(units);
  decoded.m_Text = std::move(text);
  return decoded;
}

}  // namespace

size_t ConvertCodePage(const CDecodeContext& context, std::span<const uint8_t> source, CUnitText& destination,
                       uint32_t codePage) {
  if (context.IsCancelled()) {
    return 0;
  }
  destination.Truncate(0);
  destination.Reserve(source.size());
  if (context.m_pDetector && !DecodeDirectly(static_cast<int32_t>(codePage), source, destination)) {
    if (std::u16string* string = destination.String()) {
      context.m_pDetector->AppendUtf16(static_cast<int32_t>(codePage), source, *string);
    } else {
      std::u16string units;
      units.reserve(source.size());
      context.m_pDetector->AppendUtf16(static_cast<int32_t>(codePage), source, units);
      destination.Append(units.data(), units.size());
    }
  }
  // The destination has room for one unit per byte, as many as any code page gives.
  destination.Truncate(source.size());
  return destination.Size();
}

size_t ConvertCodePage(const CDecodeContext& context, std::span<const uint8_t> source, std::u16string& destination,
                       uint32_t codePage) {
  CStringUnits units(destination);
  return ConvertCodePage(context, source, units, codePage);
}

int32_t DetectEucJp(std::span<const uint8_t> bytes) {
  int lead = -1;  // -1: a lead byte is expected
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > kEucJpTestLastPosition) {
      return 0;
    }
    const uint8_t c = bytes[i];
    if (lead < 0) {
      if (c <= 0x80) continue;
      if (c <= 0xFC) {
        lead = c;
        continue;
      }
      return c == 0xFF ? 0 : 1;  // 0xFD and 0xFE lead only in EUC-JP
    }
    const int l = lead;
    lead = -1;
    const bool shiftJisTrail = c >= 0x40 && c <= 0xFC && c != 0x7F;
    if (l == 0x8E) {
      // EUC-JP half-width katakana; the same bytes are also Shift-JIS.
      if (c >= 0xA1 && c <= 0xDF) continue;
      if (shiftJisTrail) return 0;
    } else if (l == 0x8F && IsEucJpByte(c) && i + 1 < bytes.size() && IsEucJpByte(bytes[i + 1])) {
      // A JIS X 0212 character of EUC-JP; its first two bytes are a
      // Shift-JIS character too, so it proves neither.
      ++i;
    } else if (l <= 0x9F) {
      if (shiftJisTrail) return 0;
    } else if (l == 0xA0) {
      continue;
    } else if (l <= 0xDF) {
      // Shift-JIS half-width katakana unless an EUC-JP byte follows.
      if (c == 0x8E || IsEucJpByte(c)) continue;
      return 0;
    } else {
      if (c >= 0xA1 && c <= 0xFC) continue;
      if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xA0)) return 0;
      if (c == 0xFD || c == 0xFE) return 1;
    }
  }
  return -1;
}

CDecodedText DecodeText(const CDecodeContext& context, std::span<const uint8_t> raw, int32_t forcedCodePage,
                        CUnitText& text, ETextWindow rawWindow) {
  SetState(context, DOCSTATE_DETECTING);
  CCodePageCandidates candidates{forcedCodePage, 0};
  if (forcedCodePage == 0 && context.m_pDetector) {
    const auto detected = raw.first(std::min(raw.size(), kDetectionBytes));
    candidates =
        context.m_pDetector->Detect(detected, detected.size() < raw.size() ? ETextWindow::LeadingWindow : rawWindow);
  }
  return DecodeWithCandidates(context, raw, candidates, text);
}

CDecodedText DecodeText(const CDecodeContext& context, std::span<const uint8_t> raw, int32_t forcedCodePage,
                        ETextWindow rawWindow) {
  return DecodeIntoString([&](CUnitText& text) { return DecodeText(context, raw, forcedCodePage, text, rawWindow); });
}

CDecodedText DecodeWithCandidates(const CDecodeContext& context, std::span<const uint8_t> raw,
                                  CCodePageCandidates candidates) {
  return DecodeIntoString([&](CUnitText& text) { return DecodeWithCandidates(context, raw, candidates, text); });
}

CDecodedText DecodeWithCandidates(const CDecodeContext& context, std::span<const uint8_t> raw,
                                  CCodePageCandidates candidates, CUnitText& text) {
  CDecodedText decoded;
  text.Truncate(0);
  try {
    text.Reserve(raw.size() + 1);
    decoded.m_CodePage1 = candidates.m_First;
    decoded.m_CodePage2 = candidates.m_Second;
    SetState(context, DOCSTATE_CONVERTING_CHARS);

    const CCodePageChoice choice = ChooseCodePage(context, raw, candidates);
    const size_t units = ConvertCodePage(context, raw, text, static_cast<uint32_t>(choice.m_CodePage));
    if (context.IsCancelled()) {
      return Cancelled(std::move(decoded), text);
    }
    decoded.m_TextCodePage = choice.m_CodePage;
    if (units == 0) {
      decoded.m_CodePage1 = 0;
      decoded.m_CodePage2 = 0;
    }
    SetState(context, DOCSTATE_CHECKING_TEXT);

    const CTextCheck check = CheckDecodedText(text.View());
    decoded.m_Result = check.m_Binary ? DECODE_BINARY : DECODE_TEXT;
    if (const int32_t secondCodePage = SecondDecodingCodePage(context, raw, choice, check)) {
      ConvertCodePage(context, raw, text, static_cast<uint32_t>(secondCodePage));
      if (context.IsCancelled()) {
        return Cancelled(std::move(decoded), text);
      }
      decoded.m_TextCodePage = secondCodePage;
    }
  } catch (const std::bad_alloc&) {
    text.Truncate(0);
    if (std::u16string* string = text.String()) string->shrink_to_fit();
    decoded.m_Result = DECODE_NO_MEMORY;
    return decoded;
  }
  SetState(context, DOCSTATE_DECODED);
  return decoded;
}

}  // namespace lv
