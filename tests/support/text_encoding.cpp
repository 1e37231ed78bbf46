/*
 * Converts UTF-16 text to bytes in a named charset with an ICU converter, failing the calling test
 * on any error.
 */
#include "tests/support/text_encoding.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

namespace lv::test {

std::string EncodeText(const char* charset, std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset, &status);
  // Four bytes per UTF-16 unit plus 16: three units give a 28-byte buffer, and output that does
  // not fit sets a failed status.
  std::string bytes(text.size() * 4 + 16, '\0');
  const int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  ucnv_close(converter);
  EXPECT_TRUE(U_SUCCESS(status)) << charset << ": " << u_errorName(status);
  // Cut to the bytes written, or to empty after an error, so a failed conversion returns no
  // partial bytes.
  bytes.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return bytes;
}

Bytes EncodeBytes(const char* charset, std::u16string_view text) {
  const std::string bytes = EncodeText(charset, text);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes JoinBytes(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace lv::test
