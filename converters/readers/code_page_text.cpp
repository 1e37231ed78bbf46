#include "converters/readers/code_page_text.h"

#include <unicode/ucnv.h>

#include <iterator>
#include <new>
#include <vector>

#include "converters/readers/text_encoding.h"

namespace lv::convert {

namespace {

// ICU's names of the code pages whose name is not "windows-N" or "ibm-N".
struct CCodePageName {
  int32_t m_CodePage;
  const char* m_Name;
};
constexpr CCodePageName kIcuNames[] = {
    {kCodePageShiftJis, "windows-31j"}, {10000, "macintosh"}, {54936, "GB18030"}, {65001, "UTF-8"}};

// Code pages are 16-bit numbers: any other number has no table, and is not
// remembered, so that a document naming millions of them costs nothing.
constexpr int32_t kHighestCodePage = 0xFFFF;

// Some of ICU's single-byte tables substitute U+001A for a byte they do not
// define; the bytes given are never controls, so it is always such a byte.
constexpr char16_t kSubstitute = 0x1A;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

CCodePageText::~CCodePageText() {
  for (const auto& [codePage, converter] : m_Converters) {
    if (converter) ucnv_close(converter);
  }
}

bool CCodePageText::Knows(int32_t codePage) { return ConverterFor(codePage) != nullptr; }

UConverter* CCodePageText::ConverterFor(int32_t codePage) {
  if (codePage <= 0 || codePage > kHighestCodePage) return nullptr;
  if (const auto found = m_Converters.find(codePage); found != m_Converters.end()) return found->second;
  std::vector<std::string> names;
  for (const CCodePageName& entry : kIcuNames) {
    if (entry.m_CodePage == codePage) names.push_back(entry.m_Name);
  }
  names.push_back("windows-" + std::to_string(codePage));
  names.push_back("ibm-" + std::to_string(codePage));
  UConverter* converter = nullptr;
  for (const std::string& name : names) {
    UErrorCode error = U_ZERO_ERROR;
    converter = ucnv_open(name.c_str(), &error);
    if (U_SUCCESS(error) && converter) break;
    // A table that could not be loaded is no table that is missing: the
    // text must not be read in another code page.
    if (error == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    converter = nullptr;
  }
  return m_Converters[codePage] = converter;
}

void CCodePageText::Decode(int32_t codePage, std::string_view bytes, std::string* utf8) {
  UConverter* converter = ConverterFor(codePage);
  if (!converter) converter = ConverterFor(kCodePageWestern);
  if (!converter || bytes.empty()) return;
  ucnv_resetToUnicode(converter);
  const char* source = bytes.data();
  const char* const sourceEnd = source + bytes.size();
  char16_t piece[4096];
  uint32_t highSurrogate = 0;
  for (;;) {
    UChar* target = piece;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, piece + std::size(piece), &source, sourceEnd, nullptr, true, &error);
    for (const char16_t* unit = piece; unit < target; ++unit) {
      uint32_t codePoint = *unit == kSubstitute ? kReplacementCharacter : *unit;
      if (highSurrogate) {
        if (IsLowSurrogate(codePoint)) {
          codePoint = 0x10000 + ((highSurrogate - 0xD800) << 10) + (codePoint - 0xDC00);
        } else {
          AppendUtf8(utf8, kReplacementCharacter);
        }
        highSurrogate = 0;
      } else if (IsHighSurrogate(codePoint)) {
        highSurrogate = codePoint;
        continue;
      }
      AppendUtf8(utf8, codePoint);
    }
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
  }
  if (highSurrogate) AppendUtf8(utf8, kReplacementCharacter);
}

bool IsDoubleByteCodePage(int32_t codePage) {
  return codePage == kCodePageShiftJis || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsLeadByte(int32_t codePage, uint8_t byte) {
  if (codePage == kCodePageShiftJis) return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return IsDoubleByteCodePage(codePage) && byte >= 0x81 && byte <= 0xFE;
}

size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    // A character starts at every byte but a continuation byte; one of four
    // bytes takes a surrogate pair.
    units += (byte & 0xC0) != 0x80;
    units += byte >= 0xF0;
  }
  return units;
}

}  // namespace lv::convert
