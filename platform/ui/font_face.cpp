#include "platform/ui/font_face.h"

#include <gtk/gtk.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

#include <cmath>

#include "platform/ui/wx_text.h"

namespace lv {

namespace {

constexpr double kPointsPerInch = 72.0;
// Pango's resolution when the screen sets none.
constexpr double kDefaultTextResolution = 96.0;

bool IsInstalled(std::u16string_view face) { return !face.empty() && wxFontEnumerator::IsValidFacename(ToWx(face)); }

// Pixels per inch of the text the toolkit draws.
double TextResolution() {
  GdkScreen* screen = gdk_screen_get_default();
  const double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
  return resolution > 0 ? resolution : kDefaultTextResolution;
}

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
  return pixels > 0 ? WithPixelHeight(font, pixels) : font;
}

// The toolkit's "pixel size" is the height of a line, not of the characters:
// the characters' height is set as points at the resolution that text is
// drawn with (which the text panes, sized in points, follow too).
wxFont WithPixelHeight(const wxFont& font, int32_t pixels) {
  wxFont sized = font;
  sized.SetFractionalPointSize(pixels * kPointsPerInch / TextResolution());
  return sized;
}

int32_t FontPixelHeight(const wxFont& font) {
  return static_cast<int32_t>(std::lround(font.GetFractionalPointSize() * TextResolution() / kPointsPerInch));
}

}  // namespace lv
