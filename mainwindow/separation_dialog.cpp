/*
 * Edits the separation rules, font size and icon flag held in CSettings through a modal dialog.
 * The constructor keeps pointers into the settings and a working copy of the font size, builds a
 * name box and a key box for each rule, and binds the spin and OK. The spin changes only the
 * working copy; OnOK alone writes everything back before closing. ShowSeparationSetting creates
 * the dialog on the stack and reports whether it ended with OK.
 */
#include "mainwindow/separation_dialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "mainwindow/dialog_buttons.h"
#include "mainwindow/modal_dialog_hook.h"
#include "mainwindow/model/display_options.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"

using lv::FromWx;
using lv::ToWx;

namespace {

constexpr int kBorder = 3;
constexpr int kLabelWidth = 60;
constexpr int kNameWidth = 140;
constexpr int kKeyWidth = 260;

}  // namespace

CLumenvaleSeparation::CLumenvaleSeparation(wxWindow* parent, CSettings& settings)
    : wxDialog(parent, IDD_SEPARATION, ToWx(u"振り分け設定")),
      m_pColumnView(&settings.m_CKeySeparationColumnView),
      m_pColumnKey(&settings.m_CKeySeparationColumnKey),
      m_pFontSize(&settings.m_CKeySeparationFontSize),
      m_FontSize(settings.m_CKeySeparationFontSize),
      m_pIconViewFlg(&settings.m_CKeySeparationIconViewFlg) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  // The explanation keeps off the dialog's right edge.
  auto* explanation = new wxBoxSizer(wxHORIZONTAL);
  explanation->Add(new wxStaticText(this, IDC_SEPARATION_EXPLANATION,
                                    ToWx(u"■カラム振り分けルール\n"
                                         u"　フォルダ名に含まれる文字列を使用して振り分けを行います。\n"
                                         u"　この設定はこのリストビューにのみに使用されます。")),
                   0, wxALL, kBorder * 2);
  explanation->AddSpacer(kBorder);
  page->Add(explanation);
  // Three columns: the first row is a spacer kLabelWidth wide above the priority labels, then the
  // two headings.
  auto* rules = new wxFlexGridSizer(3, kBorder, kBorder);
  rules->Add(kLabelWidth, 0);
  rules->Add(new wxStaticText(this, wxID_ANY, ToWx(u"ルール名")));
  rules->Add(new wxStaticText(this, wxID_ANY, ToWx(u"検索文字列")));
  for (size_t rule = 0; rule < kSeparationRuleCount; ++rule) {
    const int offset = static_cast<int>(rule);
    // Controls are made for every rule, hidden ones too, so OnOK can read every rule back. Hidden
    // ones keep their stored text and are written back unchanged.
    m_RuleName[rule] = new wxTextCtrl(this, IDC_SEPARATION_RULE_NAME_FIRST + offset, ToWx((*m_pColumnView)[rule]),
                                      wxDefaultPosition, wxSize(kNameWidth, -1));
    m_RuleKey[rule] = new wxTextCtrl(this, IDC_SEPARATION_RULE_KEY_FIRST + offset, ToWx((*m_pColumnKey)[rule]),
                                     wxDefaultPosition, wxSize(kKeyWidth, -1));
    // Hidden rules are not added to the grid, so they take no row and no label.
    if (rule < kHiddenSeparationRules) {
      m_RuleName[rule]->Hide();
      m_RuleKey[rule]->Hide();
      continue;
    }
    // Labels count from the first shown rule: rule 2 (offset 2) is labelled 優先度1.
    const std::u16string label = lv::FormatText(u"優先度%d", offset - 1);
    rules->Add(new wxStaticText(this, wxID_ANY, ToWx(label)), 0, wxALIGN_CENTER_VERTICAL);
    rules->Add(m_RuleName[rule]);
    rules->Add(m_RuleKey[rule], 1, wxEXPAND);
  }
  page->Add(rules, 0, wxALL | wxEXPAND, kBorder * 2);

  auto* fontRow = new wxBoxSizer(wxHORIZONTAL);
  m_FontSizeText = new wxStaticText(this, IDC_SEPARATION_FONT_SIZE, wxEmptyString);
  m_FontSpin = new wxSpinButton(this, IDC_SEPARATION_FONT_SPIN, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  // The range is set before ShowFontSize puts the working size into the spin.
  m_FontSpin->SetRange(kSeparationFontSizeMin, kSeparationFontSizeMax);
  fontRow->Add(m_FontSizeText, 0, wxALL | wxALIGN_CENTER_VERTICAL, kBorder);
  fontRow->Add(m_FontSpin, 0, wxALL, kBorder);
  page->Add(fontRow, 0, wxALL, kBorder);
  ShowFontSize();

  auto* icons = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"■アイコンの描画"));
  // The check box is a child of the static box, not of the dialog, as wxStaticBoxSizer contents
  // are to be.
  m_Icons = new wxCheckBox(icons->GetStaticBox(), IDC_SEPARATION_ICONS,
                           ToWx(u"アイコンの描画を有効にする(PC負荷が高くなります)"));
  m_Icons->SetValue(*m_pIconViewFlg != 0);
  icons->Add(m_Icons, 0, wxALL, kBorder);
  page->Add(icons, 0, wxALL | wxEXPAND, kBorder * 2);

  FinishWithOkCancel(this, page, wxALL | wxEXPAND, kBorder);

  Bind(wxEVT_SPIN_UP, &CLumenvaleSeparation::OnSpin, this, IDC_SEPARATION_FONT_SPIN);
  Bind(wxEVT_SPIN_DOWN, &CLumenvaleSeparation::OnSpin, this, IDC_SEPARATION_FONT_SPIN);
  // Only OK has a handler that stores anything; closing any other way leaves the settings as they
  // were.
  Bind(wxEVT_BUTTON, &CLumenvaleSeparation::OnOK, this, wxID_OK);
  CentreOnParent();
}

void CLumenvaleSeparation::ShowFontSize() {
  // Label and spin are set together from m_FontSize, so after every step both show the same size.
  m_FontSizeText->SetLabel(ToWx(lv::FormatText(kSeparationFontSizeFormat, m_FontSize)));
  m_FontSpin->SetValue(m_FontSize);
}

void CLumenvaleSeparation::OnSpin(wxSpinEvent& event) {
  // The up arrow grows the size: it counts as a step of -1, which is subtracted.
  const int32_t reportedStep = event.GetEventType() == wxEVT_SPIN_UP ? -1 : 1;
  // The settings themselves change only in OnOK.
  m_FontSize = StepSeparationFontSize(m_FontSize, reportedStep);
  ShowFontSize();
}

void CLumenvaleSeparation::OnOK(wxCommandEvent&) {
  for (size_t rule = 0; rule < kSeparationRuleCount; ++rule) {
    (*m_pColumnView)[rule] = FromWx(m_RuleName[rule]->GetValue());
    (*m_pColumnKey)[rule] = FromWx(m_RuleKey[rule]->GetValue());
  }
  *m_pFontSize = m_FontSize;
  *m_pIconViewFlg = m_Icons->GetValue() ? 1 : 0;
  // The settings are written before EndModal, so the caller sees them as soon as the dialog
  // returns wxID_OK.
  EndModal(wxID_OK);
}

bool ShowSeparationSetting(wxWindow* parent, CSettings& settings) {
  CLumenvaleSeparation dialog(parent, settings);
  return RunModalDialog(dialog) == wxID_OK;
}
