// The rules of the display options without widgets: the highlight colours
// and their strength (色, Clumenvale_ColorSetDlg), the font size of the
// extension grid's rules dialog (CLumenvaleSeparation), and the search tabs
// that follow the wrap setting after the option dialog.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names of the highlight colours, by index (bit 0 red, bit 1 green, bit 2
// blue).
inline constexpr std::array<std::u16string_view, 8> kHighlightColourNames = {u"黒", u"赤",     u"緑",   u"黄",
                                                                             u"青", u"ピンク", u"水色", u"白"};
// Range of the colour strength slider (m_ColorBarColorPoint).
inline constexpr int32_t kColourStrengthMin = 100;
inline constexpr int32_t kColourStrengthMax = 500;

// The grid font size in percent, as the rules dialog shows it.
inline constexpr std::u16string_view kSeparationFontSizeFormat = u"■フォントサイズ　　%d%%";
inline constexpr int32_t kSeparationFontSizeMin = 0;
inline constexpr int32_t kSeparationFontSizeMax = 100;
// The font size after one step of the spin, which reports -1 for its up
// arrow: the reported step is subtracted, within 0 to 100.
int32_t StepSeparationFontSize(int32_t size, int32_t reportedStep);

// The search tab strip after the wrap setting changed: a wrapping preview
// has the single tab "new" over the wrapping pane (tab 11), else the tabs
// "new" and "..." start over at tab 0.
struct CSearchTabReset {
  std::vector<std::u16string> m_Labels;
  int32_t m_CurSearchTab = 0;
};
inline constexpr int32_t kWrappingPaneTab = 11;
// The strip to build for `editScrollChange` when it holds `tabCount` tabs;
// nothing when it already fits the setting.
std::optional<CSearchTabReset> SearchTabsForWrap(int32_t editScrollChange, size_t tabCount);
