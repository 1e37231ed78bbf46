// printf-style formatting into UTF-16.
//
// The program's messages and file names are written as printf format strings
// ("%s%08x.tmp", "%s_%016I64X", "(size=0x%08x)"). FormatText takes such a
// string and type-checked arguments: %s takes UTF-16 text, the integer
// conversions %d %i %u %x %X %c take any integer, the I64 and l/ll/h length
// prefixes are accepted, flags '-', '0', '+', ' ' and widths and precisions
// (also '*') work as in printf. %% is a percent sign. A conversion without a
// matching argument prints nothing; extra arguments are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lv {

class CFormatArg {
 public:
  enum class Kind { Signed, Unsigned, Float, Text };

  template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  CFormatArg(T value) : m_Kind(Kind::Signed), m_Signed(value) {}
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  CFormatArg(T value) : m_Kind(Kind::Unsigned), m_Unsigned(value) {}
  CFormatArg(double value) : m_Kind(Kind::Float), m_Float(value) {}
  CFormatArg(char16_t value) : m_Kind(Kind::Unsigned), m_Unsigned(value) {}
  CFormatArg(std::u16string_view value) : m_Kind(Kind::Text), m_Text(value) {}
  CFormatArg(const std::u16string& value) : m_Kind(Kind::Text), m_Text(value) {}
  CFormatArg(const char16_t* value) : m_Kind(Kind::Text), m_Text(value ? value : u"") {}

  Kind m_Kind;
  int64_t m_Signed = 0;
  uint64_t m_Unsigned = 0;
  double m_Float = 0;
  std::u16string_view m_Text;

  int64_t AsSigned() const;
  uint64_t AsUnsigned() const;
};

std::u16string FormatTextArgs(std::u16string_view format, const std::vector<CFormatArg>& args);

template <typename... Args>
std::u16string FormatText(std::u16string_view format, const Args&... args) {
  return FormatTextArgs(format, std::vector<CFormatArg>{CFormatArg(args)...});
}

}  // namespace lv
