// The part of the screen a window may take: the work area of the display it
// stands on, the desktop's panels left out. The main window and the dialogs
// never ask for more; tests stand in a smaller screen.
#pragma once

#include <wx/gdicmn.h>

#include <optional>

class wxWindow;

namespace lv {

wxRect ScreenWorkArea(const wxWindow* window);

// Every window's work area is `area` until it is set back to std::nullopt.
void SetScreenWorkArea(std::optional<wxRect> area);

}  // namespace lv
