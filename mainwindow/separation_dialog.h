// The rules dialog "振り分け設定" of the extension grid, opened by a click on
// the grid's first column header: the names and search strings of the
// column rules (rules 2 to 15 are shown as 優先度1 to 14; rules 0 and 1 are
// kept but not shown), the grid's font size in percent, changed by a spin
// within 0 to 100, and whether the grid draws file-type icons. OK stores
// everything; ｷｬﾝｾﾙ changes nothing.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "foundation/settings.h"

class wxCheckBox;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

inline constexpr int IDD_SEPARATION = 161;

enum : int {
  IDC_SEPARATION_RULE_NAME_FIRST = 1175,  // rule k: 1175 + k
  IDC_SEPARATION_RULE_KEY_FIRST = 1191,   // rule k: 1191 + k
  IDC_SEPARATION_FONT_SPIN = 1207,
  IDC_SEPARATION_FONT_SIZE = 1212,
  IDC_SEPARATION_EXPLANATION = 1213,
  IDC_SEPARATION_ICONS = 1230,
};

// Rules the dialog does not show.
inline constexpr size_t kHiddenSeparationRules = 2;

class CLumenvaleSeparation : public wxDialog {
 public:
  // Edits the rules, the font size and the icon flag of `settings`.
  CLumenvaleSeparation(wxWindow* parent, CSettings& settings);

  std::array<std::u16string, kSeparationRuleCount>* m_pColumnView;
  std::array<std::u16string, kSeparationRuleCount>* m_pColumnKey;
  int32_t* m_pFontSize;
  int32_t m_FontSize;  // the working copy the spin changes
  int32_t* m_pIconViewFlg;

  std::array<wxTextCtrl*, kSeparationRuleCount> m_RuleName{};
  std::array<wxTextCtrl*, kSeparationRuleCount> m_RuleKey{};
  wxStaticText* m_FontSizeText = nullptr;
  wxSpinButton* m_FontSpin = nullptr;
  wxCheckBox* m_Icons = nullptr;

 private:
  void OnSpin(wxSpinEvent& event);
  void OnOK(wxCommandEvent& event);
  void ShowFontSize();
};

// Shows the dialog modally over the rules of `settings`; true after OK (the
// grid then rebuilds its columns and font from the rules).
bool ShowSeparationSetting(wxWindow* parent, CSettings& settings);
