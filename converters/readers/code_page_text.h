// Bytes in a Windows code page read as UTF-8 through ICU's tables, for the
// readers of documents that name the code page of their bytes (RTF) or keep
// them in the code page of the Windows that wrote them (Write). A reader
// owns one CCodePageText; each code page's converter opens at its first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct UConverter;

namespace lv::convert {

inline constexpr int32_t kCodePageShiftJis = 932;
inline constexpr int32_t kCodePageWestern = 1252;

class CCodePageText {
 public:
  CCodePageText() = default;
  ~CCodePageText();
  CCodePageText(const CCodePageText&) = delete;
  CCodePageText& operator=(const CCodePageText&) = delete;

  // Whether ICU has a table for the code page.
  bool Knows(int32_t codePage);

  // Appends `bytes` read in `codePage` (in 1252 when ICU has no table for
  // it) to `utf8`; a byte sequence that the code page does not define, or a
  // double-byte character cut off at the end, becomes U+FFFD. Bytes below
  // 0x20 and 0x7F are no text and must not be given: some of ICU's tables
  // turn them into one another.
  void Decode(int32_t codePage, std::string_view bytes, std::string* utf8);

 private:
  UConverter* ConverterFor(int32_t codePage);

  std::map<int32_t, UConverter*> m_Converters;  // null: ICU has no table
};

// Whether the code page has characters of two bytes (Shift-JIS, GBK, UHC,
// Big5), and whether `byte` leads one of them there.
bool IsDoubleByteCodePage(int32_t codePage);
bool IsLeadByte(int32_t codePage, uint8_t byte);

// The UTF-16 units that the UTF-8 text `utf8` takes.
size_t Utf16Units(std::string_view utf8);

}  // namespace lv::convert
