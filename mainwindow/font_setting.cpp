/*
 * Lets the user pick the pane font, either in the wx font dialog opened on the current font or
 * through a hook. `font` is replaced only by a valid choice.
 */
#include "mainwindow/font_setting.h"

#include <wx/cmndata.h>
#include <wx/fontdlg.h>

#include <utility>

namespace {

CFontPickerHook g_FontPickerHook;

}  // namespace

bool ChoosePaneFont(wxWindow* parent, wxFont& font) {
  // An invalid font opens nothing and leaves `font` as it was.
  if (!font.IsOk()) return false;
  if (g_FontPickerHook) {
    const std::optional<wxFont> chosen = g_FontPickerHook(font);
    // A hook that returns nothing, or an invalid font, counts as a cancel.
    if (!chosen || !chosen->IsOk()) return false;
    font = *chosen;
    return true;
  }
  wxFontData data;
  data.SetInitialFont(font);
  data.EnableEffects(true);
  wxFontDialog dialog(parent, data);
  if (dialog.ShowModal() != wxID_OK) return false;
  const wxFont chosen = dialog.GetFontData().GetChosenFont();
  if (!chosen.IsOk()) return false;
  font = chosen;
  return true;
}

void SetFontPickerHook(CFontPickerHook hook) { g_FontPickerHook = std::move(hook); }
