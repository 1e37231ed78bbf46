#include "converters/readers/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <utility>

#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `at`, or 0 when there is none; its
// code point in `codePoint`.
size_t DecodeUtf8(std::string_view bytes, size_t at, uint32_t* codePoint) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  const uint8_t lead = byte(at);
  size_t length;
  uint32_t low;  // smallest code point of this length (rejects overlong forms)
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, low = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, low = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, low = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  uint32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = value << 6 | (byte(at + i) & 0x3F);
  }
  if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

size_t Utf8SequenceLength(std::string_view bytes, size_t at) {
  uint32_t codePoint;
  return DecodeUtf8(bytes, at, &codePoint);
}

// Valid UTF-8 has exactly one UTF-16LE form, written here without iconv:
// iconv's first use in a process loads its module cache and a module, a
// good part of a converter's start. Nothing when `utf8` is not valid, whose
// replacements iconv makes.
std::optional<std::string> ValidUtf8ToUtf16Le(std::string_view utf8) {
  std::string output;
  output.reserve(utf8.size() * 2);
  const auto append = [&](uint32_t unit) {
    output.push_back(static_cast<char>(unit & 0xFF));
    output.push_back(static_cast<char>(unit >> 8));
  };
  for (size_t at = 0; at < utf8.size();) {
    uint32_t codePoint;
    const size_t length = DecodeUtf8(utf8, at, &codePoint);
    if (length == 0) return std::nullopt;
    if (codePoint < 0x10000) {
      append(codePoint);
    } else {
      append(0xD800 | ((codePoint - 0x10000) >> 10));
      append(0xDC00 | (codePoint & 0x3FF));
    }
    at += length;
  }
  return output;
}

// What to skip of a UTF-8 sequence that cannot be converted: a valid
// character whole, a broken one with the continuation bytes that belong to
// its lead, so that one broken character gives one replacement.
size_t Utf8SkipLength(std::string_view bytes, size_t at) {
  if (const size_t length = Utf8SequenceLength(bytes, at)) return length;
  const uint8_t lead = static_cast<uint8_t>(bytes[at]);
  const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t length = 1;
  while (length < expected && at + length < bytes.size() && (static_cast<uint8_t>(bytes[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

class CIconv {
 public:
  CIconv(const char* to, const char* from) : m_Handle(iconv_open(to, from)) {}
  ~CIconv() {
    if (Usable()) iconv_close(m_Handle);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;
  bool Usable() const { return m_Handle != reinterpret_cast<iconv_t>(-1); }

  // True when every byte of `input` converts.
  bool ConvertsWhole(std::string_view input) {
    if (!Usable()) return false;
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof(buffer);
      if (iconv(m_Handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG) return false;
    }
    return true;
  }

  // Converts all of `input`; where a sequence cannot be converted, appends
  // `replacement` (already in the target charset) and skips the sequence
  // (the whole UTF-8 character when the source is UTF-8, else one byte).
  std::string Convert(std::string_view input, std::string_view replacement, bool sourceIsUtf8) {
    std::string output;
    output.resize(input.size() * 2 + 16);
    size_t written = 0;
    size_t at = 0;
    while (at < input.size()) {
      char* in = const_cast<char*>(input.data() + at);
      size_t inLeft = input.size() - at;
      char* out = output.data() + written;
      size_t outLeft = output.size() - written;
      const size_t result = iconv(m_Handle, &in, &inLeft, &out, &outLeft);
      at = input.size() - inLeft;
      written = output.size() - outLeft;
      if (result != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) {
        output.resize(output.size() * 2);
        continue;
      }
      // EILSEQ, or EINVAL for a sequence cut off at the end (one replacement).
      if (output.size() < written + replacement.size() + 16) output.resize(output.size() * 2 + 16);
      output.replace(written, replacement.size(), replacement);
      written += replacement.size();
      if (errno == EINVAL) break;
      at += sourceIsUtf8 ? Utf8SkipLength(input, at) : 1;
    }
    // Flush the shift state of stateful targets.
    char* out = output.data() + written;
    size_t outLeft = output.size() - written;
    iconv(m_Handle, nullptr, nullptr, &out, &outLeft);
    output.resize(output.size() - outLeft);
    return output;
  }

 private:
  iconv_t m_Handle;
};

namespace {

// The iconv name of a MIME charset name, for the names Japanese mail uses
// where glibc's own name covers less (the vendor extensions of 932).
std::string IconvName(std::string_view charset) {
  const std::string name = LowerAscii(charset);
  if (name == "shift_jis" || name == "shift-jis" || name == "sjis" || name == "x-sjis" || name == "ms932" ||
      name == "windows-31j" || name == "cp932") {
    return "CP932";
  }
  if (name == "euc-jp" || name == "x-euc-jp") return "EUC-JP-MS";
  if (name == "iso-2022-jp") return "ISO-2022-JP-2";
  return std::string(charset);
}

// An escape of ISO-2022-JP into JIS X 0208 or JIS X 0212.
bool HoldsJisEscape(std::string_view bytes) {
  return bytes.find("\x1B$B") != std::string_view::npos || bytes.find("\x1B$@") != std::string_view::npos ||
         bytes.find("\x1B$(D") != std::string_view::npos;
}

}  // namespace

CCodePage932Decoder::CCodePage932Decoder() = default;
CCodePage932Decoder::~CCodePage932Decoder() = default;

std::optional<std::string> CCodePage932Decoder::Decode(std::string_view bytes) {
  if (!m_Converter) m_Converter = std::make_unique<CIconv>("UTF-8", "CP932");
  if (!m_Converter->ConvertsWhole(bytes)) return std::nullopt;
  return m_Converter->Convert(bytes, kReplacementUtf8, false);
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = Utf8SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void AppendUtf8(std::string* out, uint32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = 0xFFFD;
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(static_cast<char>(0xC0 | codePoint >> 6));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | codePoint >> 12));
    out->push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | codePoint >> 18));
    out->push_back(static_cast<char>(0x80 | (codePoint >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string Utf8ToUtf16Le(std::string_view utf8, std::string_view linePrefix) {
  std::string prefixed;
  if (!linePrefix.empty() && !utf8.empty()) {
    prefixed.reserve(utf8.size() + linePrefix.size() * 16);
    bool lineStart = true;
    for (char c : utf8) {
      if (lineStart) prefixed.append(linePrefix);
      prefixed.push_back(c);
      lineStart = c == '\n';
    }
    utf8 = prefixed;
  }
  if (std::optional<std::string> output = ValidUtf8ToUtf16Le(utf8)) return std::move(*output);
  CIconv converter("UTF-16LE", "UTF-8");
  return converter.Convert(utf8, std::string_view("\xFD\xFF", 2), true);
}

std::string Utf8ToCodePage932(std::string_view utf8) {
  CIconv converter("CP932", "UTF-8");
  return converter.Convert(utf8, "?", true);
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  std::string name = IconvName(charset);
  if (name.empty() || LowerAscii(name) == "us-ascii" || LowerAscii(name) == "utf-8") {
    // ISO-2022-JP is seven-bit, so valid UTF-8 too: its escapes tell it.
    if (IsValidUtf8(bytes) && !(name.empty() && HoldsJisEscape(bytes))) return std::string(bytes);
    if (!name.empty() && LowerAscii(name) != "us-ascii") {
      name = "UTF-8";
    } else if (bytes.find('\x1B') != std::string_view::npos) {
      name = "ISO-2022-JP-2";
    } else {
      // Japanese text in code page 932 almost never reads as EUC-JP whole
      // (its hiragana and most kanji have second bytes below 0xA1), while
      // EUC-JP text often reads as 932 with half-width katakana.
      name = CIconv("UTF-8", "EUC-JP-MS").ConvertsWhole(bytes) ? "EUC-JP-MS" : "CP932";
    }
  }
  CIconv converter("UTF-8", name.c_str());
  if (!converter.Usable()) return CharsetToUtf8(bytes, "utf-8");
  return converter.Convert(bytes, kReplacementUtf8, LowerAscii(name) == "utf-8");
}

std::string CharsetToUtf16Le(std::string_view bytes, std::string_view charset) {
  return Utf8ToUtf16Le(CharsetToUtf8(bytes, charset));
}

}  // namespace lv::convert
