// Decoding of raw bytes into UTF-16 text: the choice of a code page from the
// detector's two candidates, the program's own rules for Japanese texts (a
// comparison of conversion lengths, a byte test that tells EUC-JP from
// Shift-JIS, a plausibility check of the decoded text that may decode it once
// more, and where Chinese or half-width katakana make the bytes ambiguous,
// how typical each reading's characters are of its language), and the
// conversion itself.
//
// The document reader's CDocText::Decode, CDocText::ConvertCodePage and
// CDocText::DetectEucJp are thin forwards to DecodeText, ConvertCodePage and
// DetectEucJp: the reader checks its own preconditions (text already there, no
// path, a failed read), passes its raw bytes, cancel flag, detector and state
// setter, and stores the text, the two code pages and the result. The
// converter output rewrite calls ConvertCodePage. No process-wide lock is
// needed: every reader has its own detector, which carries its own lock, and
// the common Japanese code pages (932, 51932, 65001, 1200, 1201) are decoded
// without it, by decoders (indexer/utf_decoders.h,
// indexer/multi_byte_decoder.h) that give exactly what its converter gives
// and share nothing but tables that never change.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "foundation/reader_states.h"
#include "indexer/unit_writer.h"
#include "platform/code_page_detector.h"

namespace lv {

// Outcome of a decode. The values are the reader's load results; a cancelled
// decode has the load result of an interrupted load, so that its empty text
// is never cached nor taken for the file's content.
enum EDecodeResult : int32_t {
  DECODE_TEXT = 0,       // text decoded
  DECODE_BINARY = 1,     // decoded, but a 0 unit not followed by a space makes the content binary
  DECODE_NO_MEMORY = 2,  // no memory for the text
  DECODE_CANCELLED = 3,  // the cancel flag cut the decode short; the text is empty
};

// Detection looks at no more than this many leading bytes.
inline constexpr size_t kDetectionBytes = 0x300000;
// The length comparison converts no more than this many leading bytes.
inline constexpr size_t kLengthComparisonBytes = 0x100000;

// What a decode borrows from its reader.
struct CDecodeContext {
  CCodePageDetector* m_pDetector = nullptr;         // the reader's own; null: nothing detected or converted
  const std::atomic<int32_t>* m_pCancel = nullptr;  // non-zero: stop; null: never cancelled
  std::function<void(int32_t)> m_SetStateCode;      // the reader's state setter; may be empty

  bool IsCancelled() const { return m_pCancel && m_pCancel->load(std::memory_order_relaxed) != 0; }
};

struct CDecodedText {
  std::u16string m_Text;       // UTF-16, no byte-order mark; empty when cancelled
  int32_t m_CodePage1 = 0;     // first candidate of the detection (or the forced code page); 0 for an empty text
  int32_t m_CodePage2 = 0;     // second candidate; 0 when none, when forced and for an empty text
  int32_t m_TextCodePage = 0;  // the code page m_Text was converted with, the second decoding's when there was one
  EDecodeResult m_Result = DECODE_TEXT;
};

// CDocText::Decode: detection of the candidates (skipped when a code page is
// forced: a part of a large file passes the one its part table records),
// then DecodeWithCandidates. The detection looks at the first
// kDetectionBytes of `raw`, a window of the text when `raw` is longer.
// `raw` is a whole text unless `rawWindow` says that more of the text
// follows it (the head of a large file).
CDecodedText DecodeText(const CDecodeContext& context, std::span<const uint8_t> raw, int32_t forcedCodePage,
                        ETextWindow rawWindow = ETextWindow::WholeText);
// The same, with the text written to `text` instead of m_Text (left empty);
// `text` is emptied first, and left empty when the decode is cancelled or
// runs out of memory.
CDecodedText DecodeText(const CDecodeContext& context, std::span<const uint8_t> raw, int32_t forcedCodePage,
                        CUnitText& text, ETextWindow rawWindow = ETextWindow::WholeText);

// Everything of the decode after the detection, with the candidates A and B
// given: the choice of the code page, the conversion of all bytes, the
// plausibility check and the second decoding.
CDecodedText DecodeWithCandidates(const CDecodeContext& context, std::span<const uint8_t> raw,
                                  CCodePageCandidates candidates);
CDecodedText DecodeWithCandidates(const CDecodeContext& context, std::span<const uint8_t> raw,
                                  CCodePageCandidates candidates, CUnitText& text);

// CDocText::ConvertCodePage: converts all of `source` from the code page into
// `destination` and returns the number of UTF-16 units produced (at most one
// per byte). A set cancel flag returns 0 and leaves the destination alone.
size_t ConvertCodePage(const CDecodeContext& context, std::span<const uint8_t> source, std::u16string& destination,
                       uint32_t codePage);
size_t ConvertCodePage(const CDecodeContext& context, std::span<const uint8_t> source, CUnitText& destination,
                       uint32_t codePage);

// CDocText::DetectEucJp: the byte test over at most the first 0x100001 bytes.
// 1 EUC-JP, 0 Shift-JIS, -1 undecided.
int32_t DetectEucJp(std::span<const uint8_t> bytes);

}  // namespace lv
