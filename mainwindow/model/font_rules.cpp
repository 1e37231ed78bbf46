/*
 * Conversions between the stored font setting and pixel heights; Bounded keeps every height result
 * within kMinFontPixels to kMaxFontPixels.
 */
#include "mainwindow/model/font_rules.h"

#include <algorithm>
#include <cstdlib>

namespace {

int32_t Bounded(int64_t pixels) {
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, kMinFontPixels, kMaxFontPixels));
}

}  // namespace

// The value is widened before llabs, so even INT32_MIN is handled. For example, -14 gives 14, -200
// gives 72, and 0 stays 0.
int32_t FontPixelsOfSetting(int32_t fontSize) { return fontSize == 0 ? 0 : Bounded(std::llabs(fontSize)); }

int32_t FontSettingOfPixels(int32_t pixels) { return -pixels; }

int32_t FontPixelsAfterWheel(int32_t pixels, int32_t wheelRotation) {
  return Bounded(int64_t{pixels} + (wheelRotation >= 1 ? 1 : -1));
}

// For example, 14 pixels at 150 percent gives 21.
int32_t ScaledFontPixels(int32_t pixels, int32_t percent) { return Bounded(int64_t{pixels} * percent / 100); }
