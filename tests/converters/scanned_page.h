// A page as a scanner writes it, made at test time: a colour image of a
// whole sheet, mostly white, with one line of text. Large in pixels but small
// on disk, it makes image recognition hold the page as a real scan does.
#pragma once

#include <string>

namespace lv::test {

// A3 scanned at 600 dpi.
inline constexpr int kA3At600DpiWidth = 7016;
inline constexpr int kA3At600DpiHeight = 9921;
// The words on the page.
inline constexpr char kScannedPageWords[] = "harbor lantern";

// Writes the page as an RGB PNG (8 bits a channel) of `width` x `height`
// pixels with kScannedPageWords in black, 220 pixels high, near its top
// left; false when it cannot be written.
bool WriteScannedPage(const std::string& path, int width = kA3At600DpiWidth, int height = kA3At600DpiHeight);

}  // namespace lv::test
