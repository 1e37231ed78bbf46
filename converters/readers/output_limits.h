// How much text the converter programs write. The document reader refuses a
// converter output of kMaxConverterOutputBytes (indexer/converter_run.h,
// 125 MiB) or more, and that output is XDoc2txt's text with Fieldpluck's
// lines appended to it; so each program stops at a bound of its own, the two
// together well below the reader's, and keeps its text up to there. A real
// document longer than that still has the words of its first hundred MiB
// found, where a failure would lose them all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lv::convert {

// UTF-16LE bytes, as the programs write them.
inline constexpr size_t kMaxDocumentTextBytes = 100u << 20;
inline constexpr size_t kMaxMetadataBytes = 1u << 20;

// `utf8` as UTF-16LE (as Utf8ToUtf16Le converts it) up to `maxBytes`, cut
// at a character; `*cut` tells whether anything was left out. A text far
// longer than the bound costs no more memory than the bound.
std::string Utf16LeUpTo(std::string_view utf8, size_t maxBytes, bool* cut);

// Cuts UTF-16LE `text` to at most `maxBytes`, never inside a surrogate pair;
// false when it fitted whole.
bool CutUtf16Le(std::string* text, size_t maxBytes);

}  // namespace lv::convert
