// The colour dialog "色設定ダイアログ" behind the 色 button (1144) of the main
// window: the colour of each of the three highlight keys and the strength of
// the colours. OK hands the choice back; ｷｬﾝｾﾙ changes nothing.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>

class wxChoice;
class wxSlider;
struct CSettings;

inline constexpr int IDD_COLOR_SET = 159;

enum : int {
  IDC_COLORSET_KEY1 = 1152,
  IDC_COLORSET_KEY2 = 1153,
  IDC_COLORSET_KEY3 = 1154,
  IDC_COLORSET_STRENGTH = 1155,
};

class Clumenvale_ColorSetDlg : public wxDialog {
 public:
  // Starts with the strength (100 to 500) and the three key colours (0 to 7).
  Clumenvale_ColorSetDlg(wxWindow* parent, int32_t strength, const std::array<int32_t, 3>& keyColors);

  int32_t m_Strength;
  std::array<int32_t, 3> m_KeyColor;

  std::array<wxChoice*, 3> m_KeyChoice{};
  wxSlider* m_StrengthSlider = nullptr;

 private:
  void OnOK(wxCommandEvent& event);
};

// 色 up to the dialog's end: the dialog starts with m_ColorBarColorPoint and
// m_ColorBarColor1 to 3, and OK stores its values back into them. True after
// OK; the window then gives the values to the preview pane and its hit strip.
bool ShowColorSetting(wxWindow* parent, CSettings& settings);
