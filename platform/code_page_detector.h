// Code-page detection and conversion to UTF-16, over ICU, with the program's
// Windows code-page numbers (932 Shift-JIS, 51932 EUC-JP, 65001 UTF-8, 1200/1201
// UTF-16LE/BE, 125x and so on). The document readers decode raw bytes with it,
// the part registry records the code page of large files with it, and Glyphsift
// converts Shift-JIS pairs with it. Each user owns one detector; a detector may
// also be lent to another thread, since every call holds the detector's own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct UCharsetDetector;
struct UConverter;

namespace lv {

// Windows code-page numbers that the program names.
inline constexpr int32_t kCodePageShiftJis = 932;
inline constexpr int32_t kCodePageEucJp = 51932;
inline constexpr int32_t kCodePageUtf8 = 65001;
inline constexpr int32_t kCodePageUtf16Le = 1200;
inline constexpr int32_t kCodePageUtf16Be = 1201;
inline constexpr int32_t kCodePageWestern = 1252;

// What the bytes given to a detection are: a whole text, or the leading
// window of a longer one (its first 3 MiB, say), whose end may cut a
// character in two. A character cut by a window's end rules out no code
// page; one cut by the end of the text rules out those it is not whole in.
enum class ETextWindow : int32_t { WholeText, LeadingWindow };

// The first and second candidate of a detection; 0 where there is none.
struct CCodePageCandidates {
  int32_t m_First = 0;
  int32_t m_Second = 0;
};

class CCodePageDetector {
 public:
  CCodePageDetector();
  ~CCodePageDetector();
  CCodePageDetector(const CCodePageDetector&) = delete;
  CCodePageDetector& operator=(const CCodePageDetector&) = delete;

  // Up to two candidates, best first, decided in this order:
  // 1. a byte-order mark of UTF-8 or UTF-16 decides alone;
  // 2. UTF-16 without a mark, in the byte order that reads as ordinary text
  //    over the first kStatisticalSampleBytes: ASCII or a line end as units
  //    with a zero high byte, the other units mostly characters of
  //    Shift-JIS, 16 of them at the least (in other scripts: ASCII or line
  //    ends often), surrogates in pairs, controls and unassigned units rare;
  // 3. ICU's statistical detection over an input of kStatisticalSampleBytes
  //    or less, else over the lines that hold more than one byte above 0x7F
  //    (or, when none does, one), up to kStatisticalSampleBytes of them (of
  //    ASCII alone, the first as many bytes): matches of confidence 10 or
  //    less, UTF-16/32 without a mark and the EBCDIC charsets are dropped;
  //    equal confidences put Japanese first;
  // 4. a text with too few non-ASCII bytes for ICU's statistics that is
  //    well-formed Shift-JIS or EUC-JP, and where step 3 found neither UTF-8 nor
  //    a Japanese code page, is reported as 932 alone (ICU's guesses for a few
  //    kana are random single-byte code pages);
  // 5. in a well-formed Shift-JIS sample, when ICU's first guess is 932, or
  //    is Chinese, Korean or single-byte and no such guess reads
  //    (ReadingPlausibility) as well as the Shift-JIS reading, 932 comes
  //    first and the guesses that read worse go: text rich in half-width
  //    katakana reads to ICU like Korean, Big5, KOI8-R or Greek.
  // Empty input gives no candidate. `window` says whether more of the text
  // follows the bytes: only the end of a whole text ends a character.
  CCodePageCandidates Detect(std::span<const uint8_t> bytes, ETextWindow window);

  // Converts `bytes` from the code page into at most `capacity` UTF-16 units
  // at `destination` and returns the number of units written. A leading
  // byte-order mark of UTF-8 or UTF-16 is not part of the text; bytes that
  // cannot be mapped become U+FFFD. An unknown code page converts nothing.
  // Every code page gives at most one unit per byte.
  size_t ConvertToUtf16(int32_t codePage, std::span<const uint8_t> bytes, char16_t* destination, size_t capacity);

  // The same conversion of all `bytes`, appended to `text` piece by piece
  // (without filling the text's room first); returns the units appended.
  size_t AppendUtf16(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text);

  // The conversion of `bytes` as the start of a longer input: the bytes of a
  // character that they leave unfinished give nothing yet, where
  // AppendUtf16 would end the text there. Decoders that stand in for the
  // converter learn its table this way, so that they give what it gives.
  size_t AppendUtf16OfPrefix(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text);

  // Whether the code page can be converted.
  bool IsSupported(int32_t codePage);

  // ReadingPlausibility of the reading of `bytes` in the code page.
  double Plausibility(int32_t codePage, std::span<const uint8_t> bytes);

  // ICU sees no more than this many bytes: its statistics settle long
  // before, and its cost grows with the sample.
  static constexpr size_t kStatisticalSampleBytes = 0x10000;

 private:
  struct CConverter {
    UConverter* m_pConverter = nullptr;  // null: a code page ICU lacks
    // IBM tables (ICU's windows-31j among them) rotate the bytes 0x1A, 0x1C
    // and 0x7F to U+001C, U+007F and U+001A; Windows maps them to themselves.
    bool m_RotatesControls = false;
  };

  const CConverter& ConverterFor(int32_t codePage);
  // Starts a conversion: the converter, reset, or null; `bytes` loses its byte-order mark.
  const CConverter* StartConversion(int32_t codePage, std::span<const uint8_t>& bytes);
  CCodePageCandidates DetectStatistically(std::span<const uint8_t> sample, bool sampleEndsTheText);
  // Among ICU's candidates (best first), drops the legacy single-byte
  // guesses that read less plausibly than Shift_JIS and puts Shift_JIS
  // first, unless a leading guess reads as well.
  void PreferPlausibleShiftJis(std::span<const uint8_t> sample, std::vector<int32_t>& codePages);
  // `endOfInput` false: the bytes of an unfinished last character wait.
  size_t AppendUtf16Locked(int32_t codePage, std::span<const uint8_t> bytes, std::u16string& text,
                           bool endOfInput = true);
  double PlausibilityLocked(int32_t codePage, std::span<const uint8_t> bytes);

  std::mutex m_Lock;
  UCharsetDetector* m_pCharsetDetector = nullptr;
  std::map<int32_t, CConverter> m_Converters;
};

// How typical the characters of a reading are of the language its code page
// is made for, from 0 to 1: of the units that tell languages apart (not ASCII,
// blanks, nor the punctuation that every CJK code page holds), the share that
// a text in that language is made of. Japanese (932, 51932): kana where a word
// can hold them and the first-level kanji of JIS X 0208; Korean (949): the
// hangul of KS X 1001; Chinese (936, 950): the first-level hanzi of GB 2312 and
// Big5; any other code page: letters. The supplementary kanji of JIS X 0212
// tell nothing of a Japanese reading. -1 when no unit tells.
double ReadingPlausibility(int32_t codePage, std::u16string_view reading);

// The code pages that a Windows detector reports for Japanese texts it does
// not recognise as such. A text whose first candidate is one of them goes
// through the decoding's Japanese test, which reads it as Shift-JIS unless
// its bytes prove EUC-JP (indexer/code_page.h).
bool IsJapaneseTestCandidate(int32_t codePage);

// The length of the byte-order mark of the code page (UTF-8, UTF-16LE or
// UTF-16BE) at the start of `bytes`; 0 when there is none. The mark is not
// part of the text.
size_t ByteOrderMarkLength(int32_t codePage, std::span<const uint8_t> bytes);

// The code page (UTF-8, UTF-16LE or UTF-16BE) whose byte-order mark starts
// `bytes`; 0 when none does. Such a mark decides the detection alone.
int32_t CodePageOfByteOrderMark(std::span<const uint8_t> bytes);

// The position of the first byte above 0x7F, or the size when there is
// none; 32 bytes at a time, for runs of megabytes.
size_t FirstByteAboveAscii(std::span<const uint8_t> bytes);

// The Windows code page of an ICU charset name as the detector reports it;
// 0 for names the detector does not report (UTF-16/32 without a byte-order
// mark, the EBCDIC charsets, anything unknown).
int32_t CodePageFromIcuName(const char* icuName);

}  // namespace lv
