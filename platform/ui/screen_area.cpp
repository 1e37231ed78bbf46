/*
 * Gives the client area of the display the window stands on, display 0 when the window is null or
 * on none, unless tests set an area.
 */
#include "platform/ui/screen_area.h"

#include <wx/display.h>

namespace lv {

namespace {

std::optional<wxRect> g_WorkArea;

}  // namespace

wxRect ScreenWorkArea(const wxWindow* window) {
  if (g_WorkArea) return *g_WorkArea;
  const int display = window ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
  return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

void SetScreenWorkArea(std::optional<wxRect> area) { g_WorkArea = area; }

}  // namespace lv
