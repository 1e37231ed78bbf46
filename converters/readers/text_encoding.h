// Character set conversions of the converters, over glibc's iconv (valid
// UTF-8 to UTF-16LE, the output of nearly every run, is written without it):
// their outputs in UTF-16LE or code page 932, and the texts of web pages and
// mail parts in whatever charset they declare or their bytes tell, all with
// a replacement for what cannot be converted so that one bad byte never
// loses a whole text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lv::convert {

// UTF-8 to UTF-16LE without byte-order mark; an invalid byte becomes U+FFFD.
// A non-empty `linePrefix` (UTF-8) is put in front of every line.
std::string Utf8ToUtf16Le(std::string_view utf8, std::string_view linePrefix = {});

// UTF-8 to code page 932; a character that the code page lacks becomes '?'.
std::string Utf8ToCodePage932(std::string_view utf8);

// Text in the charset named by a MIME header (any spelling) to UTF-8; bytes
// that do not decode become U+FFFD. Without a usable name the bytes are taken
// as UTF-8 when they are valid UTF-8, else as ISO-2022-JP when they hold an
// escape, else as EUC-JP when they read as EUC-JP whole, else as code page
// 932 (the common cases of Japanese mail and web pages).
std::string CharsetToUtf8(std::string_view bytes, std::string_view charset);

// The same to UTF-16LE without byte-order mark.
std::string CharsetToUtf16Le(std::string_view bytes, std::string_view charset);

bool IsValidUtf8(std::string_view bytes);

class CIconv;

// Reads texts in code page 932 (as Windows reads it, vendor extensions
// included) as UTF-8, one converter for many short texts such as the member
// names of an archive listing. The converter opens at the first text, so
// that a run that never needs it does not pay for its loading.
class CCodePage932Decoder {
 public:
  CCodePage932Decoder();
  ~CCodePage932Decoder();
  CCodePage932Decoder(const CCodePage932Decoder&) = delete;
  CCodePage932Decoder& operator=(const CCodePage932Decoder&) = delete;

  // The UTF-8 form of `bytes`; nothing when any of them does not decode.
  std::optional<std::string> Decode(std::string_view bytes);

 private:
  std::unique_ptr<CIconv> m_Converter;
};

// Appends the UTF-8 form of a code point (U+FFFD for a surrogate or a value
// beyond U+10FFFF).
void AppendUtf8(std::string* out, uint32_t codePoint);

}  // namespace lv::convert
