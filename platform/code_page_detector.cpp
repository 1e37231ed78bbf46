#include "platform/code_page_detector.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace lv {
namespace {

struct CNameAndCodePage {
  const char* m_Name;
  int32_t m_CodePage;
};

// What ICU's detector reports, as the Windows code page that stands for it.
// ISO-8859-1 and -9 become their Windows supersets, as a Windows detector says.
constexpr CNameAndCodePage kDetectedNames[] = {
    {"UTF-8", kCodePageUtf8},
    {"Shift_JIS", kCodePageShiftJis},
    {"EUC-JP", kCodePageEucJp},
    {"ISO-2022-JP", 50220},
    {"ISO-2022-KR", 50225},
    {"ISO-2022-CN", 50227},
    {"GB18030", 936},
    {"Big5", 950},
    {"EUC-KR", 949},
    {"ISO-8859-1", 1252},
    {"windows-1252", 1252},
    {"ISO-8859-2", 28592},
    {"windows-1250", 1250},
    {"ISO-8859-5", 28595},
    {"windows-1251", 1251},
    {"KOI8-R", 20866},
    {"ISO-8859-6", 28596},
    {"windows-1256", 1256},
    {"ISO-8859-7", 28597},
    {"windows-1253", 1253},
    {"ISO-8859-8", 28598},
    {"ISO-8859-8-I", 38598},
    {"windows-1255", 1255},
    {"ISO-8859-9", 1254},
    {"windows-1254", 1254},
};

// Converter names of the code pages whose ICU name is not "windows-N" or "ibm-N".
constexpr CNameAndCodePage kConverterNames[] = {
    {"windows-31j", kCodePageShiftJis},
    {"EUC-JP", kCodePageEucJp},
    {"UTF-8", kCodePageUtf8},
    {"UTF-16LE", kCodePageUtf16Le},
    {"UTF-16BE", kCodePageUtf16Be},
    {"UTF-32LE", 12000},
    {"UTF-32BE", 12001},
    {"UTF-7", 65000},
    {"US-ASCII", 20127},
    {"GB18030", 54936},
    {"EUC-KR", 51949},
    {"EUC-CN", 51936},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"ISO-2022-JP", 50220},
    {"ISO-2022-JP", 50221},
    {"ISO-2022-JP", 50222},
    {"ISO-2022-KR", 50225},
    {"ISO-2022-CN", 50227},
    {"ISO-8859-8-I", 38598},
    {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
};

// Below this many non-ASCII bytes ICU's statistics say nothing: a handful of
// kana come out as KOI8-R, Greek or Central European with high confidence.
constexpr size_t kFewNonAsciiBytes = 40;

// ICU's substitute for an unmappable single byte is U+001A in some tables;
// the program counts U+FFFD, so every unmappable sequence becomes U+FFFD.
void U_CALLCONV SubstituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                               UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) {
    return;
  }
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

bool IsPlausibleTextUnit(char16_t unit) {
  if (unit < 0x20) {
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f';
  }
  if (unit >= 0x7F && unit < 0xA0) {
    return false;
  }
  if (unit == 0xFFFE || unit == 0xFFFF) {
    return false;
  }
  return U16_IS_SURROGATE(unit) || u_isdefined(unit);
}

// Whether every byte belongs to a well-formed Shift-JIS character (a lead
// byte may end a sample that was cut).
bool IsWellFormedShiftJis(std::span<const uint8_t> bytes, bool cut) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    if (byte < 0x80 || (byte >= 0xA1 && byte <= 0xDF)) {
      continue;
    }
    if (!((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC))) {
      return false;
    }
    if (i + 1 == bytes.size()) {
      return cut;
    }
    const uint8_t trail = bytes[++i];
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) {
      return false;
    }
  }
  return true;
}

// The same for EUC-JP: two bytes A1-FE, half-width katakana behind 8E, and
// the three-byte characters behind 8F.
bool IsWellFormedEucJp(std::span<const uint8_t> bytes, bool cut) {
  auto isEucByte = [](uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; };
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    if (byte < 0x80) {
      continue;
    }
    const size_t length = byte == 0x8F ? 3 : 2;
    if (byte != 0x8E && byte != 0x8F && !isEucByte(byte)) {
      return false;
    }
    if (i + length > bytes.size()) {
      return cut;
    }
    if (byte == 0x8E ? !(bytes[i + 1] >= 0xA1 && bytes[i + 1] <= 0xDF) : !isEucByte(bytes[i + 1])) {
      return false;
    }
    if (length == 3 && !isEucByte(bytes[i + 2])) {
      return false;
    }
    i += length - 1;
  }
  return true;
}

// ICU accepts a UTF-8 sequence cut by the end of its sample; at the end of
// a whole text such a sequence is not UTF-8 (a window's end cuts anything).
bool EndsInsideUtf8Sequence(std::span<const uint8_t> bytes) {
  const size_t size = bytes.size();
  for (size_t back = 1; back <= 4 && back <= size; ++back) {
    const uint8_t byte = bytes[size - back];
    if ((byte & 0xC0) == 0x80) {
      continue;
    }
    const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back;
  }
  return false;
}

// Lines of an input copied one after the other into a sample of at most
// kStatisticalSampleBytes.
class CLineSample {
 public:
  std::span<const uint8_t> Bytes() const { return m_Bytes; }
  bool IsFull() const { return m_Full; }
  bool IsEmpty() const { return m_Bytes.empty(); }
  // True when the last line taken ends where the input ends (which is the
  // end of the text only when the input is the whole text).
  bool EndsTheInput() const { return m_EndsTheInput; }

  // Takes bytes [start, end) of `input`, a line up to its line end, or the
  // start of a line that runs on (`whole` false). A line broken off where the
  // sample is full is taken only when the lines before fill less than half
  // of it; either way the sample is full.
  void Take(std::span<const uint8_t> input, size_t start, size_t end, bool whole) {
    constexpr size_t kSampleBytes = CCodePageDetector::kStatisticalSampleBytes;
    const size_t taken = std::min(end - start, kSampleBytes - m_Bytes.size());
    const bool brokenOff = !whole || taken < end - start;
    if (brokenOff && m_Bytes.size() > kSampleBytes / 2) {
      m_Full = true;
      return;
    }
    const auto first = input.begin() + static_cast<std::ptrdiff_t>(start);
    m_Bytes.insert(m_Bytes.end(), first, first + static_cast<std::ptrdiff_t>(taken));
    m_EndsTheInput = start + taken == input.size();
    m_Full = brokenOff || m_Bytes.size() == kSampleBytes;
  }

 private:
  std::vector<uint8_t> m_Bytes;
  bool m_Full = false;
  bool m_EndsTheInput = false;
};

// ICU judges the code page from the lines of `input` that hold bytes above
// 0x7F, in order, wherever they stand within the bytes given (3 MiB for a
// document): a body in another code page decides however much English comes
// before it (a README, a licence, a log) and however few of its bytes the
// first sample's worth would hold (a first line that crosses the end of that
// sample). Lines of ASCII alone tell ICU nothing a code page is made of. A
// line whose only such byte stands among ASCII (a copyright sign, one
// accented name) says little either, and would make ICU rule out UTF-8 for
// a whole body: such lines are sampled only when no line holds more
// (`singleByteLines`). Of a line longer than a sample, the piece from half a
// sample before its first such byte to half a sample after it is taken:
// every byte before that byte is ASCII, so that no character is cut in two
// at the start, and a piece with one such byte ends before a character, so
// that the search goes on after it.
void SampleLinesAboveAscii(std::span<const uint8_t> input, CLineSample& lines, CLineSample& singleByteLines) {
  constexpr size_t kSampleBytes = CCodePageDetector::kStatisticalSampleBytes;
  size_t position = 0;  // the lines before it are looked at
  size_t above = FirstByteAboveAscii(input);
  while (above < input.size() && !lines.IsFull()) {
    const size_t next = above + 1 + FirstByteAboveAscii(input.subspan(above + 1));
    const size_t limit = std::min(input.size(), above + kSampleBytes / 2);
    const void* lineEnd = std::memchr(input.data() + above, '\n', limit - above);
    const size_t end = lineEnd ? static_cast<size_t>(static_cast<const uint8_t*>(lineEnd) - input.data()) + 1 : limit;
    CLineSample& sample = next < end ? lines : singleByteLines;
    if (!sample.IsFull()) {
      const size_t earliest = std::max(position, above - std::min(above, kSampleBytes / 2));
      size_t start = above;
      while (start > earliest && input[start - 1] != '\n') {
        --start;
      }
      sample.Take(input, start, end, lineEnd || end == input.size());
    }
    position = end;
    above = next >= end ? next : end + FirstByteAboveAscii(input.subspan(end));
  }
}

// The first sample's worth of bytes of a text of ASCII alone, ended at its
// last line end when there is one in its second half.
std::span<const uint8_t> LeadingSample(std::span<const uint8_t> bytes) {
  auto sample = bytes.first(CCodePageDetector::kStatisticalSampleBytes);
  for (size_t end = sample.size(); end > sample.size() / 2; --end) {
    if (sample[end - 1] == '\n') {
      return sample.first(end);
    }
  }
  return sample;
}

// Undoes the rotation of the IBM tables; these units come from nothing but
// the three single bytes.
void RestoreRotatedControls(std::span<char16_t> units) {
  for (char16_t& unit : units) {
    if (unit == 0x1C) {
      unit = 0x1A;
    } else if (unit == 0x7F) {
      unit = 0x1C;
    } else if (unit == 0x1A) {
      unit = 0x7F;
    }
  }
}

bool IsJapaneseCodePage(int32_t codePage) { return codePage == kCodePageShiftJis || codePage == kCodePageEucJp; }

// A guess of ICU's that is neither Unicode nor Japanese: Chinese, Korean, or a
// single-byte code page.
bool IsLegacyGuess(int32_t codePage) {
  return codePage != 0 && codePage != kCodePageUtf8 && codePage != kCodePageUtf16Le && codePage != kCodePageUtf16Be &&
         !IsJapaneseCodePage(codePage);
}

// ------------------------------------------------------------------ plausibility of a reading

using CUnitSet = std::vector<bool>;

// Marks every unit that a code of the double-byte charset from `first` to
// `last` (lead byte high, trail byte low, trail bytes from `lowestTrail`)
// decodes to, when `wanted` takes it. A `prefix` other than 0 comes before
// every code (0x8F of the three-byte codes of EUC-JP).
void MarkCodes(CUnitSet& set, const char* charset, uint16_t first, uint16_t last, uint8_t lowestTrail,
               bool (*wanted)(UChar32), uint8_t prefix = 0) {
  UErrorCode error = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset, &error);
  if (U_FAILURE(error)) {
    return;
  }
  for (uint32_t code = first; code <= last; ++code) {
    if ((code & 0xFF) < lowestTrail) continue;
    const char codeBytes[3] = {static_cast<char>(prefix), static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const char* bytes = prefix != 0 ? codeBytes : codeBytes + 1;
    UChar unit[2] = {};
    error = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    const int32_t length = ucnv_toUChars(converter, unit, 2, bytes, prefix != 0 ? 3 : 2, &error);
    if (U_SUCCESS(error) && length == 1 && wanted(unit[0])) {
      set[unit[0]] = true;
    }
  }
  ucnv_close(converter);
}

bool IsIdeograph(UChar32 unit) { return u_hasBinaryProperty(unit, UCHAR_IDEOGRAPHIC); }
// A character of a code above ASCII, neither a substitute nor user-defined.
bool IsJapaneseCharacter(UChar32 unit) { return unit >= 0x80 && unit != 0xFFFD && !(unit >= 0xE000 && unit <= 0xF8FF); }
bool IsHangulSyllable(UChar32 unit) { return unit >= 0xAC00 && unit <= 0xD7A3; }

// The common characters of the CJK code pages: the first level of each
// national standard, which holds the characters in everyday use; every
// character of Shift-JIS, what a Japanese text in UTF-16 is made of; and
// the supplementary kanji of JIS X 0212, which EUC-JP alone of the Japanese
// code pages writes (three bytes behind 0x8F).
struct CCommonCharacters {
  CUnitSet m_ShiftJis = CUnitSet(0x10000);            // every character of Shift-JIS (code page 932)
  CUnitSet m_Kanji = CUnitSet(0x10000);               // JIS X 0208 level 1 (Shift-JIS 889F-9872)
  CUnitSet m_SupplementaryKanji = CUnitSet(0x10000);  // JIS X 0212 (EUC-JP 8FB0A1-8FEDE3)
  CUnitSet m_Hangul = CUnitSet(0x10000);              // KS X 1001 (EUC-KR B0A1-C8FE)
  CUnitSet m_Simplified = CUnitSet(0x10000);          // GB 2312 level 1 (B0A1-D7F9)
  CUnitSet m_Traditional = CUnitSet(0x10000);         // Big5 level 1 (A440-C67E)

  CCommonCharacters() {
    // The Korean and Chinese code pages extend the national standards with
    // trail bytes below 0xA1 (UHC, GBK); those rare characters are left out.
    MarkCodes(m_ShiftJis, "windows-31j", 0x8140, 0xFCFC, 0x40, IsJapaneseCharacter);
    for (char16_t halfwidthKana = 0xFF61; halfwidthKana <= 0xFF9F; ++halfwidthKana) {
      m_ShiftJis[halfwidthKana] = true;  // the single bytes A1-DF
    }
    MarkCodes(m_Kanji, "windows-31j", 0x889F, 0x9872, 0x40, IsIdeograph);
    MarkCodes(m_SupplementaryKanji, "EUC-JP", 0xB0A1, 0xEDE3, 0xA1, IsIdeograph, 0x8F);
    MarkCodes(m_Hangul, "windows-949", 0xB0A1, 0xC8FE, 0xA1, IsHangulSyllable);
    MarkCodes(m_Simplified, "windows-936", 0xB0A1, 0xD7F9, 0xA1, IsIdeograph);
    MarkCodes(m_Traditional, "windows-950", 0xA440, 0xC67E, 0x40, IsIdeograph);
  }
};

const CCommonCharacters& CommonCharacters() {
  static const CCommonCharacters characters;
  return characters;
}

// Units that tell no language apart: blanks, and the punctuation, full-width
// forms and symbols that every CJK code page holds.
bool IsSharedPunctuation(char16_t unit) {
  return unit == 0x00A0 || (unit >= 0x2010 && unit <= 0x203B) || (unit >= 0x3000 && unit <= 0x3003) ||
         (unit >= 0x3008 && unit <= 0x3011) || (unit >= 0x3014 && unit <= 0x301F) || unit == 0x30FB ||
         (unit >= 0xFF01 && unit <= 0xFF65) || (unit >= 0xFFE0 && unit <= 0xFFE5);
}

bool IsHalfwidthKana(char16_t unit) { return unit >= 0xFF66 && unit <= 0xFF9F; }

// Half-width katakana as words hold them: the voicing marks follow a kana
// that takes them, the small kana and the long-vowel mark follow a kana.
bool HalfwidthKanaFits(char16_t unit, char16_t previous) {
  const bool voiceable =
      previous == 0xFF73 || (previous >= 0xFF76 && previous <= 0xFF84) || (previous >= 0xFF8A && previous <= 0xFF8E);
  if (unit == 0xFF9E) return voiceable;
  if (unit == 0xFF9F) return previous >= 0xFF8A && previous <= 0xFF8E;
  if (unit >= 0xFF67 && unit <= 0xFF70) return IsHalfwidthKana(previous);
  return true;
}

bool IsTypicalJapanese(char16_t unit, char16_t previous) {
  if ((unit >= 0x3041 && unit <= 0x3096) || unit == 0x309D || unit == 0x309E) return true;    // hiragana
  if ((unit >= 0x30A1 && unit <= 0x30FA) || (unit >= 0x30FC && unit <= 0x30FE)) return true;  // katakana
  if (unit >= 0x3005 && unit <= 0x3007) return true;                                          // 々 〆 〇
  if (IsHalfwidthKana(unit)) return HalfwidthKanaFits(unit, previous);
  return CommonCharacters().m_Kanji[unit];
}

bool IsTypicalOf(int32_t codePage, char16_t unit, char16_t previous) {
  switch (codePage) {
    case kCodePageShiftJis:
    case kCodePageEucJp:
      return IsTypicalJapanese(unit, previous);
    case 949:
      return CommonCharacters().m_Hangul[unit];
    case 936:
      return CommonCharacters().m_Simplified[unit];
    case 950:
      return CommonCharacters().m_Traditional[unit];
    default:
      // Letters; a capital right after a small letter belongs to no word.
      return !U16_IS_SURROGATE(unit) && u_isalpha(unit) && !(u_isupper(unit) && u_islower(previous));
  }
}

// A supplementary kanji tells nothing of a Japanese reading. Rare as it is,
// a name that needs one (森鷗外) can be written in EUC-JP alone, so a text
// that holds one is no less likely EUC-JP for it; nor does it count for
// the reading, since other bytes read as EUC-JP may give one by chance.
bool TellsNothingOf(int32_t codePage, char16_t unit) {
  return IsJapaneseCodePage(codePage) && CommonCharacters().m_SupplementaryKanji[unit];
}

// ------------------------------------------------------------------ UTF-16 without a byte-order mark

// A text holds at most one unit in this many that no text holds (a control,
// an unassigned unit): a stray control of an export, or a character newer
// than ICU's tables.
constexpr size_t kRareUnitShare = 256;

// Characters of Shift-JIS that make a reading Japanese text at the least:
// a few pairs of other bytes read so by chance, and a text shorter than
// this is UTF-16 only by ASCII and line ends.
constexpr size_t kFewestJapaneseUnits = 16;

// What the units of a sample read as in one byte order.
struct CUtf16Reading {
  bool m_Text = true;          // false: an unpaired surrogate, or more than a few units no text holds
  size_t m_ZeroHighUnits = 0;  // ASCII, line ends included, and Latin-1
  size_t m_JapaneseUnits = 0;  // characters of Shift-JIS (U+3000 and U+4E00 among them), surrogate pairs
  size_t m_ZeroLowUnits = 0;   // U+3000, U+4E00 and the like, or ASCII read in the other byte order
};

CUtf16Reading ReadAsUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  const CUnitSet& shiftJis = CommonCharacters().m_ShiftJis;
  const size_t unitCount = bytes.size() / 2;
  auto unitAt = [&](size_t i) {
    return static_cast<char16_t>(bigEndian ? bytes[2 * i] << 8 | bytes[2 * i + 1]
                                           : bytes[2 * i + 1] << 8 | bytes[2 * i]);
  };
  CUtf16Reading reading;
  size_t rareUnits = 0;
  for (size_t i = 0; i < unitCount; ++i) {
    const char16_t unit = unitAt(i);
    if (U16_IS_SURROGATE(unit)) {
      if (U16_IS_LEAD(unit) && i + 1 == unitCount) {
        break;  // the pair's second half lies beyond the sample
      }
      if (!U16_IS_LEAD(unit) || !U16_IS_TRAIL(unitAt(i + 1))) {
        reading.m_Text = false;
        return reading;
      }
      reading.m_JapaneseUnits += 2;
      ++i;
    } else if (!IsPlausibleTextUnit(unit)) {
      if (++rareUnits * kRareUnitShare > unitCount) {
        reading.m_Text = false;
        return reading;
      }
    } else if (unit < 0x100) {
      ++reading.m_ZeroHighUnits;
    } else {
      if (shiftJis[unit]) ++reading.m_JapaneseUnits;
      if ((unit & 0xFF) == 0) ++reading.m_ZeroLowUnits;
    }
  }
  return reading;
}

// UTF-16 without a byte-order mark: ASCII and line ends give units with a
// zero high byte, which a single-byte or UTF-8 text never holds. A reading
// made for the most part of such units and characters of Shift-JIS is
// Japanese text however long its lines, and whatever zero low bytes its
// characters have (the ideographic space U+3000 that indents paragraphs,
// U+4E00): the pairs of bytes of other texts read as scattered ideographs,
// few of them in Shift-JIS. A text in another script must hold ASCII or
// line ends often and few units with a zero low byte (its ASCII in the
// other byte order). Of two readings that pass, the one of more such
// ordinary units gives the byte order.
int32_t Utf16ByteOrder(std::span<const uint8_t> bytes) {
  if (std::memchr(bytes.data(), 0, bytes.size()) == nullptr) {
    return 0;
  }
  const size_t unitCount = bytes.size() / 2;
  auto ordinaryUnits = [unitCount](const CUtf16Reading& reading) -> size_t {
    const size_t ordinary = reading.m_ZeroHighUnits + reading.m_JapaneseUnits;
    const bool mostlyJapanese =
        reading.m_ZeroHighUnits > 0 && reading.m_JapaneseUnits >= kFewestJapaneseUnits && ordinary * 4 >= unitCount * 3;
    const bool asciiOften = reading.m_ZeroHighUnits >= std::min<size_t>(2, unitCount) &&
                            reading.m_ZeroHighUnits * 64 >= unitCount &&
                            reading.m_ZeroLowUnits * 4 <= reading.m_ZeroHighUnits;
    return reading.m_Text && (mostlyJapanese || asciiOften) ? ordinary : 0;
  };
  const size_t littleEndian = ordinaryUnits(ReadAsUtf16(bytes, false));
  const size_t bigEndian = ordinaryUnits(ReadAsUtf16(bytes, true));
  if (littleEndian == 0 && bigEndian == 0) {
    return 0;
  }
  return littleEndian >= bigEndian ? kCodePageUtf16Le : kCodePageUtf16Be;
}

// Equal confidences: Unicode first, then the Japanese code pages, then ICU's order.
int TieRank(int32_t codePage) {
  if (codePage == kCodePageUtf8) return 0;
  if (IsJapaneseCodePage(codePage)) return 1;
  return 2;
}

}  // namespace

size_t FirstByteAboveAscii(std::span<const uint8_t> bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (; bytes.size() - i >= 32; i += 32) {
    uint64_t words[4];
    std::memcpy(words, bytes.data() + i, sizeof words);
    if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) != 0) {
      break;
    }
  }
  for (; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x80) {
      return i;
    }
  }
  return bytes.size();
}

bool IsJapaneseTestCandidate(int32_t codePage) {
  switch (codePage) {
    case 0:
    case 850:
    case kCodePageShiftJis:
    case 936:
    case 1251:
    case kCodePageWestern:
    case 1254:
      return true;
    default:
      return false;
  }
}

size_t ByteOrderMarkLength(int32_t codePage, std::span<const uint8_t> bytes) {
  auto startsWith = [&](std::initializer_list<uint8_t> mark) {
    return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
  };
  if (codePage == kCodePageUtf8 && startsWith({0xEF, 0xBB, 0xBF})) return 3;
  if (codePage == kCodePageUtf16Le && startsWith({0xFF, 0xFE})) return 2;
  if (codePage == kCodePageUtf16Be && startsWith({0xFE, 0xFF})) return 2;
  return 0;
}

int32_t CodePageOfByteOrderMark(std::span<const uint8_t> bytes) {
  for (int32_t codePage : {kCodePageUtf8, kCodePageUtf16Le, kCodePageUtf16Be}) {
    if (ByteOrderMarkLength(codePage, bytes) > 0) {
      return codePage;
    }
  }
  return 0;
}

double ReadingPlausibility(int32_t codePage, std::u16string_view reading) {
  size_t typical = 0;
  size_t told = 0;
  char16_t previous = 0;
  for (const char16_t unit : reading) {
    if (unit >= 0x80 && !IsSharedPunctuation(unit)) {
      if (IsTypicalOf(codePage, unit, previous)) {
        ++told;
        ++typical;
      } else if (!TellsNothingOf(codePage, unit)) {
        ++told;
      }
    }
    previous = unit;
  }
  return told == 0 ? -1.0 : static_cast<double>(typical) / static_cast<double>(told);
}

int32_t CodePageFromIcuName(const char* icuName) {
  for (const auto& entry : kDetectedNames) {
    if (std::strcmp(entry.m_Name, icuName) == 0) {
      return entry.m_CodePage;
    }
  }
  return 0;
}

CCodePageDetector::CCodePageDetector() {
  UErrorCode error = U_ZERO_ERROR;
  m_pCharsetDetector = ucsdet_open(&error);
  if (U_FAILURE(error)) {
    m_pCharsetDetector = nullptr;
  }
}

CCodePageDetector::~CCodePageDetector() {
  for (auto& [codePage, converter] : m_Converters) {
    if (converter.m_pConverter) {
      ucnv_close(converter.m_pConverter);
    }
  }
  if (m_pCharsetDetector) {
    ucsdet_close(m_pCharsetDetector);
  }
}

CCodePageCandidates CCodePageDetector::Detect(std::span<const uint8_t> bytes, ETextWindow window) {
  if (bytes.empty()) {
    return {};
  }
  if (int32_t codePage = CodePageOfByteOrderMark(bytes)) {
    return {codePage, 0};
  }
  if (int32_t codePage = Utf16ByteOrder(bytes.first(std::min(bytes.size(), kStatisticalSampleBytes) & ~size_t{1}))) {
    return {codePage, 0};
  }
  std::lock_guard guard(m_Lock);
  const bool wholeText = window == ETextWindow::WholeText;
  // An input that fits in a sample is seen whole.
  if (bytes.size() <= kStatisticalSampleBytes) {
    return DetectStatistically(bytes, wholeText);
  }
  CLineSample lines;
  CLineSample singleByteLines;
  SampleLinesAboveAscii(bytes, lines, singleByteLines);
  if (lines.IsEmpty() && singleByteLines.IsEmpty()) {
    return DetectStatistically(LeadingSample(bytes), false);
  }
  const CLineSample& sample = lines.IsEmpty() ? singleByteLines : lines;
  return DetectStatistically(sample.Bytes(), wholeText && sample.EndsTheInput());
}

CCodePageCandidates CCodePageDetector::DetectStatistically(std::span<const uint8_t> sample, bool sampleEndsTheText) {
  if (!m_pCharsetDetector) {
    return {};
  }
  UErrorCode error = U_ZERO_ERROR;
  ucsdet_setText(m_pCharsetDetector, reinterpret_cast<const char*>(sample.data()), static_cast<int32_t>(sample.size()),
                 &error);
  int32_t matchCount = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(m_pCharsetDetector, &matchCount, &error);
  if (U_FAILURE(error)) {
    return {};
  }

  struct CMatch {
    int32_t m_CodePage;
    int32_t m_Confidence;
  };
  std::vector<CMatch> kept;
  const bool cutUtf8 = sampleEndsTheText && EndsInsideUtf8Sequence(sample);
  for (int32_t i = 0; i < matchCount; ++i) {
    UErrorCode matchError = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &matchError);
    const int32_t confidence = ucsdet_getConfidence(matches[i], &matchError);
    if (U_FAILURE(matchError) || !name) {
      continue;
    }
    const int32_t codePage = CodePageFromIcuName(name);
    if (confidence <= 10 || codePage == 0 || (codePage == kCodePageUtf8 && cutUtf8)) {
      continue;
    }
    kept.push_back({codePage, confidence});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const CMatch& a, const CMatch& b) {
    if (a.m_Confidence != b.m_Confidence) return a.m_Confidence > b.m_Confidence;
    return TieRank(a.m_CodePage) < TieRank(b.m_CodePage);
  });

  std::vector<int32_t> codePages;
  for (const auto& match : kept) {
    if (std::find(codePages.begin(), codePages.end(), match.m_CodePage) == codePages.end()) {
      codePages.push_back(match.m_CodePage);
    }
  }

  const size_t nonAsciiBytes = std::count_if(sample.begin(), sample.end(), [](uint8_t byte) { return byte >= 0x80; });
  const bool unicodeOrJapaneseFound = std::any_of(codePages.begin(), codePages.end(), [](int32_t codePage) {
    return codePage == kCodePageUtf8 || IsJapaneseCodePage(codePage);
  });
  const bool wellFormedJapanese =
      IsWellFormedShiftJis(sample, !sampleEndsTheText) || IsWellFormedEucJp(sample, !sampleEndsTheText);
  if (wellFormedJapanese && nonAsciiBytes > 0 && nonAsciiBytes <= kFewNonAsciiBytes && !unicodeOrJapaneseFound) {
    return {kCodePageShiftJis, 0};
  }
  if (nonAsciiBytes > 0 && IsWellFormedShiftJis(sample, !sampleEndsTheText)) {
    PreferPlausibleShiftJis(sample, codePages);
  }

  CCodePageCandidates candidates;
  if (!codePages.empty()) candidates.m_First = codePages[0];
  if (codePages.size() > 1) candidates.m_Second = codePages[1];
  return candidates;
}

void CCodePageDetector::PreferPlausibleShiftJis(std::span<const uint8_t> sample, std::vector<int32_t>& codePages) {
  if (std::none_of(codePages.begin(), codePages.end(), IsLegacyGuess)) {
    return;
  }
  const bool shiftJisFirst = codePages[0] == kCodePageShiftJis;
  if (!shiftJisFirst && !IsLegacyGuess(codePages[0])) {
    return;
  }
  const double japanese = PlausibilityLocked(kCodePageShiftJis, sample);
  std::vector<int32_t> kept;
  bool guessReadsAsWell = false;
  for (const int32_t codePage : codePages) {
    if (codePage == kCodePageShiftJis) continue;
    if (IsLegacyGuess(codePage)) {
      if (PlausibilityLocked(codePage, sample) < japanese) continue;
      guessReadsAsWell = true;
    }
    kept.push_back(codePage);
  }
  if (!shiftJisFirst && guessReadsAsWell) {
    return;
  }
  kept.insert(kept.begin(), kCodePageShiftJis);
  codePages = std::move(kept);
}

const CCodePageDetector::CConverter& CCodePageDetector::ConverterFor(int32_t codePage) {
  if (auto found = m_Converters.find(codePage); found != m_Converters.end()) {
    return found->second;
  }
  std::vector<std::string> names;
  for (const auto& entry : kConverterNames) {
    if (entry.m_CodePage == codePage) {
      names.push_back(entry.m_Name);
    }
  }
  if (codePage > 0) {
    names.push_back("windows-" + std::to_string(codePage));
    names.push_back("ibm-" + std::to_string(codePage));
  }
  CConverter converter;
  for (const auto& name : names) {
    UErrorCode error = U_ZERO_ERROR;
    converter.m_pConverter = ucnv_open(name.c_str(), &error);
    if (U_SUCCESS(error) && converter.m_pConverter) {
      break;
    }
    converter.m_pConverter = nullptr;
  }
  if (converter.m_pConverter) {
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.m_pConverter, SubstituteReplacementCharacter, nullptr, nullptr, nullptr, &error);
    const char controls[] = {0x1A, 0x1C, 0x7F};
    UChar units[4] = {};
    error = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(converter.m_pConverter, units, 4, controls, 3, &error);
    converter.m_RotatesControls = length == 3 && units[0] == 0x1C && units[1] == 0x7F && units[2] == 0x1A;
  }
  return m_Converters[codePage] = converter;
}

const CCodePageDetector::CConverter* CCodePageDetector::StartConversion(int32_t codePage,
                                                                        std::span<const uint8_t>& bytes) {
  const CConverter& converter = ConverterFor(codePage);
  if (!converter.m_pConverter) {
    return nullptr;
  }
  bytes = bytes.subspan(ByteOrderMarkLength(codePage, bytes));
  ucnv_resetToUnicode(converter.m_pConverter);
  return &converter;
}

size_t CCodePageDetector::ConvertToUtf16(int32_t codePage, std::span<const uint8_t> bytes, char16_t* destination,
                                         size_t capacity) {
  std::lock_guard guard(m_Lock);
  const CConverter* converter = StartConversion(codePage, bytes);
  if (!converter || capacity == 0) {
    return 0;
  }
  const char* source = reinterpret_cast<const char*>(bytes.data());
  UChar* target = destination;
  UErrorCode error = U_ZERO_ERROR;
  // A full destination ends the conversion with U_BUFFER_OVERFLOW_ERROR; the
  // units written so far are the result.
  ucnv_toUnicode(converter->m_pConverter, &target, destination + capacity, &source, source + bytes.size(), nullptr,
                 true, &error);
  const size_t units = static_cast<size_t>(target - destination);
  if (converter->m_RotatesControls) {
    RestoreRotatedControls(std::span(destination, units));
  }
  return units;
}

size_t CCodePageDetector::AppendUtf16(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text) {
  std::lock_guard guard(m_Lock);
  return AppendUtf16Locked(codePage, bytes, text);
}

size_t CCodePageDetector::AppendUtf16OfPrefix(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text) {
  std::lock_guard guard(m_Lock);
  return AppendUtf16Locked(codePage, bytes, text, false);
}

size_t CCodePageDetector::AppendUtf16Locked(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text,
                                            bool endOfInput) {
  const CConverter* converter = StartConversion(codePage, bytes);
  if (!converter) {
    return 0;
  }
  const size_t oldLength = text.size();
  const char* source = reinterpret_cast<const char*>(bytes.data());
  const char* sourceEnd = source + bytes.size();
  char16_t piece[0x4000];
  for (;;) {
    UChar* target = piece;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter->m_pConverter, &target, piece + std::size(piece), &source, sourceEnd, nullptr, endOfInput,
                   &error);
    const size_t units = static_cast<size_t>(target - piece);
    if (converter->m_RotatesControls) {
      RestoreRotatedControls(std::span(piece, units));
    }
    text.append(piece, units);
    if (error != U_BUFFER_OVERFLOW_ERROR) {
      break;
    }
  }
  return text.size() - oldLength;
}

double CCodePageDetector::Plausibility(int32_t codePage, std::span<const uint8_t> bytes) {
  std::lock_guard guard(m_Lock);
  return PlausibilityLocked(codePage, bytes);
}

double CCodePageDetector::PlausibilityLocked(int32_t codePage, std::span<const uint8_t> bytes) {
  std::u16string reading;
  AppendUtf16Locked(codePage, bytes, reading);
  return ReadingPlausibility(codePage, reading);
}

bool CCodePageDetector::IsSupported(int32_t codePage) {
  std::lock_guard guard(m_Lock);
  return ConverterFor(codePage).m_pConverter != nullptr;
}

}  // namespace lv
