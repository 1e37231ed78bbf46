/*
 * Runs a modal dialog that edits the three highlight key colours and the colour strength, then
 * copies the result back into the settings. The constructor builds one choice per key, filled from
 * kHighlightColourNames, and a slider from kColourStrengthMin to kColourStrengthMax. OnOK reads
 * the controls into the public m_KeyColor and m_Strength. ShowColorSetting writes those members
 * into CSettings only when the dialog ends with wxID_OK.
 */
#include "mainwindow/color_set_dialog.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "foundation/settings.h"
#include "mainwindow/dialog_buttons.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/display_options.h"
#include "platform/ui/wx_text.h"

using lv::ToWx;

namespace {

constexpr int kBorder = 6;
constexpr int kSliderWidth = 220;
constexpr int kStrengthTicks = 50;

}  // namespace

Clumenvale_ColorSetDlg::Clumenvale_ColorSetDlg(wxWindow* parent, int32_t strength,
                                               const std::array<int32_t, 3>& keyColors)
    : wxDialog(parent, IDD_COLOR_SET, ToWx(u"色設定ダイアログ")), m_Strength(strength), m_KeyColor(keyColors) {
  wxArrayString names;
  for (std::u16string_view name : kHighlightColourNames) names.Add(ToWx(name));
  auto* grid = new wxFlexGridSizer(2, kBorder, kBorder);
  const char16_t* labels[] = {u"キー１", u"キー２", u"キー３"};
  const int ids[] = {IDC_COLORSET_KEY1, IDC_COLORSET_KEY2, IDC_COLORSET_KEY3};
  for (size_t key = 0; key < m_KeyChoice.size(); ++key) {
    grid->Add(new wxStaticText(this, wxID_ANY, ToWx(labels[key])), 0, wxALIGN_CENTER_VERTICAL);
    m_KeyChoice[key] = new wxChoice(this, ids[key], wxDefaultPosition, wxDefaultSize, names);
    // The stored colour number is used directly as the choice index, so each key colour must lie
    // within the count of names in kHighlightColourNames.
    m_KeyChoice[key]->SetSelection(m_KeyColor[key]);
    grid->Add(m_KeyChoice[key], 0, wxEXPAND);
  }
  grid->Add(new wxStaticText(this, wxID_ANY, ToWx(u"  色の濃さ\n（薄　⇔　濃）")), 0, wxALIGN_CENTER_VERTICAL);
  m_StrengthSlider = new wxSlider(this, IDC_COLORSET_STRENGTH, m_Strength, kColourStrengthMin, kColourStrengthMax,
                                  wxDefaultPosition, wxSize(kSliderWidth, -1), wxSL_HORIZONTAL | wxSL_AUTOTICKS);
  // With kStrengthTicks at 50, a mark is drawn every 50 strength units along the slider.
  m_StrengthSlider->SetTickFreq(kStrengthTicks);
  grid->Add(m_StrengthSlider, 0, wxEXPAND);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(grid, 0, wxALL | wxEXPAND, kBorder * 2);
  FinishWithOkCancel(this, page, wxEXPAND, kBorder);
  // Binding wxID_OK here means the default OK handling does not run: OnOK ends the dialog itself,
  // after copying the controls.
  Bind(wxEVT_BUTTON, &Clumenvale_ColorSetDlg::OnOK, this, wxID_OK);
  CentreOnParent();
}

void Clumenvale_ColorSetDlg::OnOK(wxCommandEvent&) {
  // Cancel never reaches this handler, so after ｷｬﾝｾﾙ or Esc the members keep the values given to
  // the constructor.
  for (size_t key = 0; key < m_KeyChoice.size(); ++key) m_KeyColor[key] = m_KeyChoice[key]->GetSelection();
  m_Strength = m_StrengthSlider->GetValue();
  EndModal(wxID_OK);
}

bool ShowColorSetting(wxWindow* parent, CSettings& settings) {
  Clumenvale_ColorSetDlg dialog(parent, settings.m_ColorBarColorPoint,
                                {settings.m_ColorBarColor1, settings.m_ColorBarColor2, settings.m_ColorBarColor3});
  // On any end other than OK the settings stay as they were and the caller gets false.
  if (RunModalDialog(dialog) != wxID_OK) return false;
  settings.m_ColorBarColorPoint = dialog.m_Strength;
  settings.m_ColorBarColor1 = dialog.m_KeyColor[0];
  settings.m_ColorBarColor2 = dialog.m_KeyColor[1];
  settings.m_ColorBarColor3 = dialog.m_KeyColor[2];
  return true;
}
