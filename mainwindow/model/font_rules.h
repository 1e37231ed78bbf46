// The pixel heights of the window's fonts. The font setting m_FontSize keeps
// its Windows form (a negative number is the character height, 0 the
// default size of the system's font); the window uses its magnitude in
// pixels, kept within 6 to 72 so that neither a wrong setting nor Ctrl+wheel
// can make the text vanish or the layout's row unit absurd. The face
// fallback is platform/ui/font_face.h.
#pragma once

#include <cstdint>

inline constexpr int32_t kMinFontPixels = 6;
inline constexpr int32_t kMaxFontPixels = 72;
// Height of the font of the small buttons 色 and 分布.
inline constexpr int32_t kSmallButtonFontPixels = 8;

// The pixel height that the setting asks for: 0 for the default size,
// otherwise its magnitude within the bounds.
int32_t FontPixelsOfSetting(int32_t fontSize);

// The setting that stores a font `pixels` high (the character height, as a
// negative number; 0 stays the default size).
int32_t FontSettingOfPixels(int32_t pixels);

// The height after one Ctrl+wheel step from `pixels`: one pixel taller when
// the wheel turns forward (rotation at least 1), one smaller otherwise,
// within the bounds.
int32_t FontPixelsAfterWheel(int32_t pixels, int32_t wheelRotation);

// The height of the extension grid's font: `pixels` scaled by `percent`
// (m_CKeySeparationFontSize; truncated towards 0), within the bounds.
int32_t ScaledFontPixels(int32_t pixels, int32_t percent);
