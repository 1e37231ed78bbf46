// The tint of a highlighted character: how a slot's colour setting turns
// the pane's text and background colours into the colours of its matches.
// The highlighting edit control (mainwindow/color_cedit.h) colours each
// slot's matches with it.
#pragma once

#include <cstdint>

#include "mainwindow/model/hit_grid_geometry.h"

// The tint divisor used when the setting lies outside its range.
inline constexpr int32_t kTintDivisorMin = 100;
inline constexpr int32_t kTintDivisorMax = 1000;
// A channel is lifted by this before the division.
inline constexpr uint32_t kTintLift = 150;

// Each channel of `color` whose bit is clear in `mask` (bit 0 red, bit 1
// green, bit 2 blue; the colour number of the key-colour setting) becomes
// (c + 150) × 100 / divisor, of which only the low 8 bits are kept; the
// channels of the mask stay. A divisor outside 100..1000 counts as 100.
CColorRef TintColor(CColorRef color, int32_t divisor, int32_t mask);
