// Decoders of UTF-8 (65001) and UTF-16LE/BE (1200/1201) that give exactly
// what the detector's ICU converters give, without a converter or a lock
// per call. ConvertCodePage (indexer/code_page.h) uses them for every decode
// of these code pages; a leading byte-order mark is the caller's to drop.
//
// What ICU gives for bytes that are not well-formed, and so these decoders:
// - UTF-8: one U+FFFD for each maximal subpart of a bad sequence (a lead byte
//   and the trail bytes that may follow it, as far as they go), after which
//   the byte that broke the sequence is read afresh. Overlong forms, encoded
//   surrogates and code points past U+10FFFF are caught at their second byte.
// - UTF-16: one U+FFFD for a lone surrogate; a lead surrogate that the input
//   ends after, with or without an odd last byte, and an odd last byte, give
//   one U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "indexer/unit_writer.h"

namespace lv {

// Appends the decoding of all `bytes` (a whole input) to `text`; returns the
// units appended, never more than there are bytes.
size_t AppendUtf8(std::span<const uint8_t> bytes, CUnitText& text);
size_t AppendUtf16(std::span<const uint8_t> bytes, bool bigEndian, CUnitText& text);
size_t AppendUtf8(std::span<const uint8_t> bytes, std::u16string& text);
size_t AppendUtf16(std::span<const uint8_t> bytes, bool bigEndian, std::u16string& text);

}  // namespace lv
