// A compact look for the controls of a window that places its controls
// itself. The toolkit's theme gives text boxes, buttons, choices and tabs a
// least height of about two lines of text and draws them clipped below it;
// in a window with this style they draw whole at a line of text plus
// kCompactFrameHeight, as the main window's layout gives them.
#pragma once

#include <wx/toplevel.h>

namespace lv {

// What a text box, button or choice of one line takes around its text.
inline constexpr int kCompactFrameHeight = 6;
// What a button takes beside its text, on both sides together.
inline constexpr int kCompactButtonFrameWidth = 12;
// What a check box takes beside its text: the box and its gap.
inline constexpr int kCompactCheckFrameWidth = 20;

// Gives the controls of `window` and of its children the compact look.
void UseCompactControls(wxTopLevelWindow* window);

}  // namespace lv
