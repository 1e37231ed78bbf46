/*
 * Converts between UTF-16 and wxString through UTF-8; ToWx first replaces lone surrogates, so
 * escaped raw bytes show as U+FFFD.
 */
#include "platform/ui/wx_text.h"

#include "platform/utf16.h"

namespace lv {

wxString ToWx(std::u16string_view text) {
  const std::string utf8 = Utf16ToUtf8(ReplaceLoneSurrogates(text));
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::u16string FromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return Utf8ToUtf16(std::string_view(utf8.data(), utf8.length()));
}

}  // namespace lv
