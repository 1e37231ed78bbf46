#include "foundation/char_tables.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <mutex>
#include <vector>

#include "foundation/md5.h"

uint8_t g_CharClass[kCharTableSize];
char16_t g_CharNorm[kCharTableSize];
uint8_t g_CharFlags[kCharTableSize];
std::atomic<int> g_bCharTablesBuilt{0};

namespace {

constexpr char16_t kHalfwidthKatakanaFirst = 0xFF66;
constexpr char16_t kHalfwidthKatakanaLast = 0xFF9F;

// Code page 932 double-byte codes of JIS levels 0, 1 and 2: lead bytes
// 0x81-0x9F and 0xE0-0xFC, trail bytes 0x40-0x7E and 0x80-0xFC, in the code
// ranges 0x8140-0x9872 (non-kanji and level 1) and 0x989F-0xFCFC (level 2 and
// the vendor rows). The gap between them holds no characters.
bool IsCp932LevelCode(unsigned code) {
  const unsigned lead = code >> 8;
  const unsigned trail = code & 0xFF;
  const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  const bool trailOk = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
  const bool inLevels = (code >= 0x8140 && code <= 0x9872) || (code >= 0x989F && code <= 0xFCFC);
  return leadOk && trailOk && inLevels;
}

// Marks the first unit of every double-byte character of code page 932, as
// ICU's windows-31j converter decodes it. Codes the converter does not map
// mark nothing.
void MarkCp932DoubleByteUnits(bool* marked) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-31j", &status);
  if (U_FAILURE(status)) return;
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
    if (!IsCp932LevelCode(code)) continue;
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    UChar units[4];
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t length = ucnv_toUChars(converter, units, 4, bytes, 2, &status);
    if (U_SUCCESS(status) && length > 0) marked[units[0]] = true;
  }
  ucnv_close(converter);
}

// Half-width to full-width mapping of every BMP unit, taken from the
// Unicode <wide> and <narrow> compatibility decompositions: a unit whose
// full-width form decomposes to it maps to that form, a half-width form maps
// to what it decomposes to. The half-width sound marks decompose to combining
// marks; they map to the spacing marks U+309B and U+309C, which are their
// full-width forms in code page 932.
void BuildFullwidthMap(char16_t* fullwidth) {
  for (size_t unit = 0; unit < kCharTableSize; ++unit) fullwidth[unit] = static_cast<char16_t>(unit);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
  if (U_FAILURE(status)) return;
  for (UChar32 unit = 0; unit < static_cast<UChar32>(kCharTableSize); ++unit) {
    const int32_t type = u_getIntPropertyValue(unit, UCHAR_DECOMPOSITION_TYPE);
    if (type != U_DT_WIDE && type != U_DT_NARROW) continue;
    UChar decomposition[8];
    status = U_ZERO_ERROR;
    const int32_t length = unorm2_getRawDecomposition(nfkd, unit, decomposition, 8, &status);
    if (U_FAILURE(status) || length != 1) continue;
    const char16_t target = decomposition[0];
    if (type == U_DT_WIDE) {
      fullwidth[target] = static_cast<char16_t>(unit);
    } else if (target == 0x3099) {
      fullwidth[unit] = 0x309B;
    } else if (target == 0x309A) {
      fullwidth[unit] = 0x309C;
    } else {
      fullwidth[unit] = target;
    }
  }
}

// Katakana to the hiragana of the same sound; every other unit unchanged.
char16_t KatakanaToHiragana(char16_t unit) {
  if (unit >= 0x30A1 && unit <= 0x30F6) return static_cast<char16_t>(unit - 0x60);
  if (unit == 0x30FD || unit == 0x30FE) return static_cast<char16_t>(unit - 0x60);  // iteration marks
  return unit;
}

bool IsAsciiLetterOrDigit(UChar32 unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9');
}

void FillTables() {
  static bool marked[kCharTableSize];
  static char16_t fullwidth[kCharTableSize];
  MarkCp932DoubleByteUnits(marked);
  BuildFullwidthMap(fullwidth);
  for (size_t index = 0; index < kCharTableSize; ++index) {
    const char16_t unit = static_cast<char16_t>(index);
    uint8_t flags = 0;
    if (unit >= kHalfwidthKatakanaFirst && unit <= kHalfwidthKatakanaLast) flags = CHARFLAG_HALFWIDTH_KATAKANA;
    if (marked[index]) flags = CHARFLAG_CP932_DOUBLE_BYTE;
    g_CharFlags[index] = flags;

    if (u_charType(unit) == U_CONTROL_CHAR || unit == u' ') {
      g_CharClass[index] = CHARCLASS_SPACE;
      g_CharNorm[index] = unit;
      continue;
    }
    const UChar32 upper = u_toupper(unit);
    if (IsAsciiLetterOrDigit(upper) || unit == u'_') {
      g_CharClass[index] = CHARCLASS_WORD;
      g_CharNorm[index] = static_cast<char16_t>(upper);
      continue;
    }
    g_CharClass[index] = CHARCLASS_OTHER;
    g_CharNorm[index] = KatakanaToHiragana(fullwidth[index]);
  }
}

std::once_flag g_CharTablesOnce;

// Builds the tables while the program starts, so that code reading them
// directly never sees them empty.
[[maybe_unused]] const bool g_CharTablesBuiltAtStart = (BuildCharTables(), true);

}  // namespace

void BuildCharTables() {
  std::call_once(g_CharTablesOnce, [] {
    FillTables();
    g_bCharTablesBuilt.store(1, std::memory_order_release);
  });
}

const std::u16string& CharTablesFingerprint() {
  static const std::u16string fingerprint = [] {
    BuildCharTables();
    lv::CMD5 md5;
    md5.Update(g_CharClass, sizeof g_CharClass);
    std::vector<uint8_t> norm(2 * kCharTableSize);
    for (size_t i = 0; i < kCharTableSize; ++i) {
      norm[2 * i] = static_cast<uint8_t>(g_CharNorm[i] & 0xFF);
      norm[2 * i + 1] = static_cast<uint8_t>(g_CharNorm[i] >> 8);
    }
    md5.Update(norm.data(), norm.size());
    md5.Update(g_CharFlags, sizeof g_CharFlags);
    return lv::MD5DigestToName(md5.Finish());
  }();
  return fingerprint;
}

void TabsToSpaces(char16_t* destination, const char16_t* source, size_t n) {
  for (size_t i = 0; i < n; ++i) destination[i] = source[i] == u'\t' ? u' ' : source[i];
}

int CopyLine(char16_t* destination, size_t capacity, const char16_t* text) {
  if (capacity == 0) return text[0] == 0 ? -1 : 0;
  if (text[0] == 0) {
    destination[0] = 0;
    return -1;
  }
  size_t count = 0;
  while (count + 1 < capacity && !IsLineEnd(text[count])) {
    destination[count] = text[count];
    ++count;
  }
  destination[count] = 0;
  return static_cast<int>(count);
}
