// The name by which a screen reader announces a control. A text box has no
// label of its own: the static text before it names it on the screen, and
// this gives the box the same name on the accessibility bus (ATK), as a
// label tied to its control would.
#pragma once

#include <string_view>

class wxWindow;

namespace lv {

// `control`'s accessible name becomes `name`; callable again when the
// label's text changes.
void SetAccessibleName(wxWindow* control, std::u16string_view name);

}  // namespace lv
