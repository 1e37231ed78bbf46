// Font heights stay within 6 to 72 pixels, whatever the setting says and
// however far Ctrl+wheel turns; 0 stays the default size.
#include "mainwindow/model/font_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(FontRules, SettingToPixels) {
  // A negative setting counts by its size, and the result is clamped to 6 to 72. So -1 and 3
  // become 6, and -200 becomes 72. INT32_MIN also gives 72, though its negation does not fit in
  // int32_t.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {-12, 12}, {12, 12},   {-1, 6},
                                               {3, 6}, {-72, 72}, {-200, 72}, {INT32_MIN, 72}};
  for (const auto& [setting, pixels] : cases) EXPECT_EQ(FontPixelsOfSetting(setting), pixels) << setting;
  EXPECT_EQ(FontSettingOfPixels(13), -13);
}

TEST(FontRules, CtrlWheel_StepsOnePixelAndStopsAtTheBounds) {
  int32_t pixels = 12;
  // Any positive delta, even 1, steps one pixel up: 12, then 13, then 14. A delta of 0 steps down,
  // so 10 gives 9.
  pixels = FontPixelsAfterWheel(pixels, 120);
  pixels = FontPixelsAfterWheel(pixels, 1);
  EXPECT_EQ(pixels, 14);
  for (int i = 0; i < 100; ++i) pixels = FontPixelsAfterWheel(pixels, 120);
  EXPECT_EQ(pixels, kMaxFontPixels);
  for (int i = 0; i < 100; ++i) pixels = FontPixelsAfterWheel(pixels, -120);
  EXPECT_EQ(pixels, kMinFontPixels);
  EXPECT_EQ(FontPixelsAfterWheel(10, 0), 9);
}

TEST(FontRules, GridFont_ScalesByPercentWithinTheBounds) {
  // Scaling truncates: 12 at 80% is 9.6 and gives 9, and 13 at 80% is 10.4 and gives 10. Percents
  // of 0 or below fall to the 6-pixel floor, and 40 at 500% stops at 72.
  const std::tuple<int32_t, int32_t, int32_t> cases[] = {{12, 80, 9},   {13, 80, 10}, {12, 100, 12}, {12, 10, 6},
                                                         {40, 500, 72}, {12, 0, 6},   {12, -50, 6}};
  for (const auto& [pixels, percent, scaled] : cases) {
    EXPECT_EQ(ScaledFontPixels(pixels, percent), scaled) << pixels << " " << percent;
  }
}

}  // namespace
