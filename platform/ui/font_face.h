// Fonts of the window from the font settings: a face name and a height in
// pixels. A face that is not installed (the Windows default "ＭＳ ゴシック")
// falls back to a Japanese face of fonts-noto-cjk, without changing the
// setting, so the setting still names the user's choice on a machine that
// has it. Used by the main window for its three fonts.
#pragma once

#include <wx/font.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace lv {

// The faces tried in order when the asked face is not installed: monospaced
// first, since the panes line up text by columns.
inline constexpr std::u16string_view kFallbackFontFaces[] = {u"Noto Sans Mono CJK JP", u"Noto Sans CJK JP"};

// `face` when it is installed, else the first installed fallback face, else
// empty (the toolkit's default face).
std::u16string InstalledFontFace(std::u16string_view face);

// A font of `face` (through InstalledFontFace) whose characters are `pixels`
// high (the em height, what a Windows font height of -pixels asks for; a
// line of text is taller); 0 pixels gives the default size of the system's
// font.
wxFont MakePixelFont(std::u16string_view face, int32_t pixels);

// `font` with characters `pixels` high.
wxFont WithPixelHeight(const wxFont& font, int32_t pixels);

// The character height of `font` in pixels, as the toolkit draws it on this
// screen (rounded).
int32_t FontPixelHeight(const wxFont& font);

}  // namespace lv
