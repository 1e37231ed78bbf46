// The three fonts of the main window, all of the face the settings name (or
// the fallback face when it is not installed): the main font for every
// control, the same face kSmallButtonFontPixels high for the buttons 色 and
// 分布, and the same face scaled by m_CKeySeparationFontSize for the
// extension grid; all three carry the effects of the settings: the weight
// and slant chosen in the font dialog, the underline and strike-out that
// only the settings file sets. Heights are character heights in
// pixels; Ctrl+wheel over any control makes the main font one pixel taller
// or smaller, within 6 to 72, and the close stores the height reached. The
// line list's number columns widen to their numbers in the new font.
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>

#include "mainwindow/color_cedit.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/listing_display.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/font_rules.h"
#include "platform/ui/font_face.h"
#include "platform/ui/wx_text.h"

namespace {

// A grid row holds a file-type icon beside its text.
constexpr int kGridIconPixels = 16;
constexpr int kGridCellMargin = 4;

// Every window below `window`, itself included.
void ForEachWindowBelow(wxWindow* window, const std::function<void(wxWindow*)>& visit) {
  visit(window);
  for (wxWindow* child : window->GetChildren()) ForEachWindowBelow(child, visit);
}

}  // namespace

void CLumenvale_searchDlg::SetPaneFont() {
  m_FontPixels = FontPixelsOfSetting(m_State.m_FontSize);
  ApplyFonts(SettingsFont(m_FontPixels));
}

// An effect of 0 leaves the face as the system draws it, so settings
// written before the effects were kept give the font they always gave.
wxFont CLumenvale_searchDlg::SettingsFont(int32_t pixels) const {
  const CProgramState& state = m_State;
  wxFont font = lv::MakePixelFont(state.m_FontName, pixels);
  if (state.m_FontWeight != 0) font.SetNumericWeight(state.m_FontWeight);
  if (state.m_FontItalic != 0) font.SetStyle(wxFONTSTYLE_ITALIC);
  if (state.m_FontUnderline != 0) font.SetUnderlined(true);
  if (state.m_FontStrikeOut != 0) font.SetStrikethrough(true);
  return font;
}

// Underline and strike-out are left as stored: GTK's chooser does not offer
// them, so its font never has them, and storing that would clear the only
// place they are set.
void CLumenvale_searchDlg::StoreFontSettings(const wxFont& font) {
  CProgramState& state = m_State;
  state.m_FontName = lv::FromWx(font.GetFaceName());
  state.m_FontSize = FontSettingOfPixels(lv::FontPixelHeight(font));
  state.m_FontWeight = font.GetNumericWeight();
  state.m_FontItalic = font.GetStyle() != wxFONTSTYLE_NORMAL ? 1 : 0;
}

void CLumenvale_searchDlg::ApplyFonts(const wxFont& font) {
  if (!font.IsOk()) return;
  const wxFont buttonFont = lv::WithPixelHeight(font, kSmallButtonFontPixels);
  for (wxWindow* control : m_Panel->GetChildren()) {
    if (control == m_ExtensionGrid) continue;
    if (auto* pane = dynamic_cast<CColorCEdit*>(control)) {
      pane->SetPaneFont(font);
      continue;
    }
    const int id = control->GetId();
    control->SetFont(id == IDC_COLOR_BUTTON || id == IDC_TOGGLE_DISTRIBUTION ? buttonFont : font);
  }
  ApplyGridFont(font);
  m_LineList->FitColumnCaptions();
  FitLineListNumbers();
}

void CLumenvale_searchDlg::FitLineListNumbers() {
  CProgramState& state = m_State;
  const int32_t largestLineNo = m_ListingDisplay->LargestLineNo();
  m_LineList->FitNumberColumns([&state, largestLineNo](int32_t kind) -> int64_t {
    if (kind == KIND_LINE_FILE_NUMBER) return state.m_fileNameDB.GetFileCount();
    return kind == KIND_LINE_NUMBER ? largestLineNo : 0;
  });
  m_FittedLineNo = largestLineNo;
}

void CLumenvale_searchDlg::ApplyGridFont(const wxFont& font) {
  if (!font.IsOk()) return;
  const int32_t pixels = m_FontPixels != 0 ? m_FontPixels : lv::FontPixelHeight(font);
  const wxFont gridFont = lv::WithPixelHeight(font, ScaledFontPixels(pixels, m_State.m_CKeySeparationFontSize));
  int textHeight = 0;
  m_ExtensionGrid->GetTextExtent(wxT("Ag"), nullptr, &textHeight, nullptr, nullptr, &gridFont);
  m_ExtensionGrid->BeginBatch();
  m_ExtensionGrid->SetDefaultCellFont(gridFont);
  m_ExtensionGrid->SetLabelFont(gridFont);
  m_ExtensionGrid->SetDefaultRowSize(std::max(textHeight, kGridIconPixels) + kGridCellMargin, true);
  m_ExtensionGrid->SetColLabelSize(textHeight + kGridCellMargin);
  m_ExtensionGrid->EndBatch();
  m_ExtensionGrid->ForceRefresh();
}

void CLumenvale_searchDlg::OnFontWheel(wxMouseEvent& event) {
  if (!event.ControlDown() || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelRotation() == 0) {
    event.Skip();
    return;
  }
  // Scintilla would zoom its own text: the panes follow the window's font.
  const int32_t pixels = m_FontPixels != 0 ? m_FontPixels : lv::FontPixelHeight(m_PathEdit->GetFont());
  m_FontPixels = FontPixelsAfterWheel(pixels, event.GetWheelRotation());
  ApplyFonts(SettingsFont(m_FontPixels));
  LayoutControls();
}

void CLumenvale_searchDlg::BindFontEvents() {
  ForEachWindowBelow(
      m_Panel, [this](wxWindow* window) { window->Bind(wxEVT_MOUSEWHEEL, &CLumenvale_searchDlg::OnFontWheel, this); });
}
