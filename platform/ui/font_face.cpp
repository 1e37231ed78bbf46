#include "platform/ui/font_face.h"

#include <wx/fontenum.h>
#include <wx/settings.h>

#include "platform/ui/wx_text.h"

namespace lv {

namespace {

bool IsInstalled(std::u16string_view face) { return !face.empty() && wxFontEnumerator::IsValidFacename(ToWx(face)); }

}  // namespace

std::u16string InstalledFontFace(std::u16string_view face) {
  if (IsInstalled(face)) return std::u16string(face);
  for (const std::u16string_view fallback : kFallbackFontFaces) {
    if (IsInstalled(fallback)) return std::u16string(fallback);
  }
  return {};
}

wxFont MakePixelFont(std::u16string_view face, int32_t pixels) {
  wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  const std::u16string installed = InstalledFontFace(face);
  if (!installed.empty()) font.SetFaceName(ToWx(installed));
  if (pixels > 0) font.SetPixelSize(wxSize(0, pixels));
  return font;
}

}  // namespace lv
