// 設定 → フォント: the font dialog for the text panes, opened on the panes'
// current font. Tests answer the dialog through SetFontPickerHook.
#pragma once

#include <wx/font.h>

#include <functional>
#include <optional>

class wxWindow;

// Opens the font dialog on `font` (not at all when `font` is not valid);
// true with the chosen font in `font` after OK. The window then applies it
// to the panes and lays itself out again, whatever the answer.
bool ChoosePaneFont(wxWindow* parent, wxFont& font);

// The hook gets the font the dialog would open on and returns the chosen
// one, or nothing for ｷｬﾝｾﾙ; an empty function removes the hook.
using CFontPickerHook = std::function<std::optional<wxFont>(const wxFont& font)>;
void SetFontPickerHook(CFontPickerHook hook);
