// The most text the main window's file list takes: what goes beyond is left
// out, so that a huge listing cannot exhaust the memory of the text control.
#pragma once

#include <cstddef>
#include <string_view>

// UTF-16 units.
inline constexpr size_t kTextControlLimit = 0xA00000;

// The start of `text` that fits behind `held` units without passing
// `limit`; it never ends between the two units of a surrogate pair.
std::u16string_view TextWithinLimit(std::u16string_view text, size_t held, size_t limit = kTextControlLimit);
