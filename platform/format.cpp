/*
 * A printf-like formatter over UTF-16. FormatTextArgs scans the format, parses each directive's
 * flags, width, precision and length into a CSpec, and takes arguments in order from the vector.
 * It hands them to FormatInteger, FormatFloat or Pad, which all append to one output string.
 * CFormatArg converts between kinds, so an argument of the wrong kind still prints, and a missing
 * argument prints nothing.
 */
#include "platform/format.h"

#include <cstdio>

namespace lv {

int64_t CFormatArg::AsSigned() const {
  switch (m_Kind) {
    case Kind::Signed:
      return m_Signed;
    case Kind::Unsigned:
      return static_cast<int64_t>(m_Unsigned);
    case Kind::Float:
      // A float is truncated toward zero, e.g. -2.7 gives -2. Text gives 0.
      return static_cast<int64_t>(m_Float);
    case Kind::Text:
      return 0;
  }
  return 0;
}

uint64_t CFormatArg::AsUnsigned() const {
  // Unsigned values pass through unchanged. All others go through AsSigned, so -1 becomes
  // 0xFFFFFFFFFFFFFFFF.
  return m_Kind == Kind::Unsigned ? m_Unsigned : static_cast<uint64_t>(AsSigned());
}

namespace {

struct CSpec {
  bool m_LeftAlign = false;
  bool m_ZeroPad = false;
  bool m_Plus = false;
  bool m_Space = false;
  int m_Width = 0;
  int m_Precision = -1;
  bool m_Is64 = false;  // I64 or ll: without it, integers are taken as 32-bit like printf
};

// Left alignment wins over zero padding. Numeric zero padding goes after a leading sign, e.g.
// "-42" at width 6 with the 0 flag gives "-00042".
void Pad(std::u16string& out, std::u16string_view body, const CSpec& spec, bool numeric) {
  const int fill = spec.m_Width - static_cast<int>(body.size());
  if (fill <= 0) {
    out.append(body);
  } else if (spec.m_LeftAlign) {
    out.append(body);
    out.append(fill, u' ');
  } else if (spec.m_ZeroPad && numeric) {
    // Zeros go after a sign or 0x prefix.
    size_t prefix = 0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) prefix = 1;
    out.append(body.substr(0, prefix));
    out.append(fill, u'0');
    out.append(body.substr(prefix));
  } else {
    out.append(fill, u' ');
    out.append(body);
  }
}

std::u16string Digits(uint64_t value, unsigned base, bool upper) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string digits;
  do {
    // Digits come out least significant first and are prepended. The do-while still yields "0" for
    // zero.
    digits.insert(digits.begin(), static_cast<char16_t>(alphabet[value % base]));
    value /= base;
  } while (value != 0);
  return digits;
}

void FormatInteger(std::u16string& out, char16_t conversion, const CFormatArg& arg, const CSpec& spec) {
  std::u16string body;
  if (conversion == u'd' || conversion == u'i') {
    int64_t value = arg.AsSigned();
    // Without a 64-bit prefix the value is truncated to 32 bits, as printf's int would be:
    // 4294967295 with %d prints -1.
    if (!spec.m_Is64) value = static_cast<int32_t>(value);
    const bool negative = value < 0;
    // The negation is done in unsigned arithmetic, so INT64_MIN gets its magnitude without signed
    // overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    body = Digits(magnitude, 10, false);
    if (spec.m_Precision >= 0 && static_cast<int>(body.size()) < spec.m_Precision)
      body.insert(0, spec.m_Precision - body.size(), u'0');
    if (negative)
      body.insert(body.begin(), u'-');
    else if (spec.m_Plus)
      body.insert(body.begin(), u'+');
    else if (spec.m_Space)
      body.insert(body.begin(), u' ');
  } else {
    uint64_t value = arg.AsUnsigned();
    if (!spec.m_Is64) value = static_cast<uint32_t>(value);
    body = Digits(value, conversion == u'u' ? 10 : 16, conversion == u'X');
    if (spec.m_Precision >= 0 && static_cast<int>(body.size()) < spec.m_Precision)
      body.insert(0, spec.m_Precision - body.size(), u'0');
  }
  CSpec padSpec = spec;
  // As in printf, an explicit precision turns off the 0 flag for integers, e.g. "%08.3d" of 5
  // gives "     005".
  if (spec.m_Precision >= 0) padSpec.m_ZeroPad = false;
  Pad(out, body, padSpec, true);
}

void FormatFloat(std::u16string& out, char16_t conversion, const CFormatArg& arg, const CSpec& spec) {
  char format[16];
  // Builds a narrow format such as "%.2f" and lets snprintf convert the value; the default
  // precision is 6.
  std::snprintf(format, sizeof format, "%%.%d%c", spec.m_Precision < 0 ? 6 : spec.m_Precision,
                static_cast<char>(conversion));
  char buffer[512];
  const double value = arg.m_Kind == CFormatArg::Kind::Float ? arg.m_Float : static_cast<double>(arg.AsSigned());
  std::snprintf(buffer, sizeof buffer, format, value);
  std::u16string body(buffer, buffer + std::char_traits<char>::length(buffer));
  // snprintf already wrote any minus; a '+' is added only for non-negative values when asked.
  if (value >= 0 && spec.m_Plus) body.insert(body.begin(), u'+');
  Pad(out, body, spec, true);
}

}  // namespace

std::u16string FormatTextArgs(std::u16string_view format, const std::vector<CFormatArg>& args) {
  std::u16string out;
  out.reserve(format.size() + 16 * args.size());
  size_t next = 0;
  // Returns the next argument, or null once they are used up; directives with no argument left
  // print nothing.
  const auto take = [&]() -> const CFormatArg* { return next < args.size() ? &args[next++] : nullptr; };
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      out.push_back(format[i]);
      continue;
    }
    // "%%" yields a single '%'.
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    CSpec spec;
    size_t k = i + 1;
    for (; k < format.size(); ++k) {
      const char16_t flag = format[k];
      if (flag == u'-')
        spec.m_LeftAlign = true;
      else if (flag == u'0')
        spec.m_ZeroPad = true;
      else if (flag == u'+')
        spec.m_Plus = true;
      else if (flag == u' ')
        spec.m_Space = true;
      else if (flag == u'#')
        continue;
      else
        break;
    }
    if (k < format.size() && format[k] == u'*') {
      const CFormatArg* width = take();
      spec.m_Width = width ? static_cast<int>(width->AsSigned()) : 0;
      // A negative width from '*' means left alignment, as in printf.
      if (spec.m_Width < 0) {
        spec.m_LeftAlign = true;
        spec.m_Width = -spec.m_Width;
      }
      ++k;
    }
    for (; k < format.size() && format[k] >= u'0' && format[k] <= u'9'; ++k)
      spec.m_Width = spec.m_Width * 10 + (format[k] - u'0');
    if (k < format.size() && format[k] == u'.') {
      spec.m_Precision = 0;
      ++k;
      if (k < format.size() && format[k] == u'*') {
        const CFormatArg* precision = take();
        spec.m_Precision = precision ? static_cast<int>(precision->AsSigned()) : 0;
        ++k;
      }
      for (; k < format.size() && format[k] >= u'0' && format[k] <= u'9'; ++k)
        spec.m_Precision = spec.m_Precision * 10 + (format[k] - u'0');
    }
    // Length prefixes: I64, ll, l, h, hh, z.
    if (format.substr(k, 3) == u"I64") {
      spec.m_Is64 = true;
      k += 3;
    } else {
      while (k < format.size() && (format[k] == u'l' || format[k] == u'h' || format[k] == u'z')) {
        if (format[k] == u'z' || (format[k] == u'l' && k + 1 < format.size() && format[k + 1] == u'l'))
          spec.m_Is64 = true;
        ++k;
      }
    }
    // A directive cut off by the end of the format is copied as it stands, so "100%" prints
    // "100%".
    if (k >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    const char16_t conversion = format[k];
    i = k;
    switch (conversion) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X': {
        if (const CFormatArg* arg = take()) FormatInteger(out, conversion, *arg, spec);
        break;
      }
      case u'f':
      case u'e':
      case u'g':
      case u'E':
      case u'G': {
        if (const CFormatArg* arg = take()) FormatFloat(out, conversion, *arg, spec);
        break;
      }
      case u'c': {
        if (const CFormatArg* arg = take()) {
          // %c writes one UTF-16 code unit, keeping only the low 16 bits of the value.
          const char16_t unit = static_cast<char16_t>(arg->AsUnsigned());
          Pad(out, std::u16string_view(&unit, 1), spec, false);
        }
        break;
      }
      case u's':
      case u'S': {
        if (const CFormatArg* arg = take()) {
          // A non-text argument prints as an empty string. A precision cuts text to that many code
          // units.
          std::u16string_view text = arg->m_Kind == CFormatArg::Kind::Text ? arg->m_Text : std::u16string_view();
          if (spec.m_Precision >= 0 && text.size() > static_cast<size_t>(spec.m_Precision))
            text = text.substr(0, spec.m_Precision);
          Pad(out, text, spec, false);
        }
        break;
      }
      default:
        // An unknown conversion prints its own character and uses no argument.
        out.push_back(conversion);
        break;
    }
  }
  return out;
}

}  // namespace lv
