// Conversions between the program's UTF-16 text and wx strings. Text shown in
// a widget goes through ToWx, which shows a lone surrogate as U+FFFD (wx
// would turn the whole string into an empty one). Paths never round-trip
// through a widget.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

namespace lv {

wxString ToWx(std::u16string_view text);
std::u16string FromWx(const wxString& text);

}  // namespace lv
