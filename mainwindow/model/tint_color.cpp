#include "mainwindow/model/tint_color.h"

CColorRef TintColor(CColorRef color, int32_t divisor, int32_t mask) {
  const uint32_t k = divisor < kTintDivisorMin || divisor > kTintDivisorMax ? kTintDivisorMin : divisor;
  const auto tint = [&](uint32_t channel, int32_t bit) {
    // No clamping: from a divisor of 159 on no channel passes 255; below it
    // the bright channels wrap, as the colour setting has always shown them.
    return (mask & bit) != 0 ? channel : (channel + kTintLift) * 100 / k & 0xFF;
  };
  return MakeColorRef(tint(ColorRefRed(color), 1), tint(ColorRefGreen(color), 2), tint(ColorRefBlue(color), 4));
}
