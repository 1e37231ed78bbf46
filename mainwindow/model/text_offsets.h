// Offsets between the program's UTF-16 text and the UTF-8 bytes the preview
// pane's editor (Scintilla) counts in. The pane maps every offset it is
// given or gives back through these, one line at a time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "mainwindow/model/highlight_scan.h"

// The UTF-16 units of `utf8`: one per sequence of one to three bytes, two
// per four-byte sequence (a surrogate pair).
int32_t Utf16LengthOfUtf8(std::string_view utf8);

// The number of leading bytes of `utf8` that hold its first `units` UTF-16
// units. An offset between the two units of a pair stops before the pair;
// one past the end gives the whole length.
int32_t Utf8PrefixOfUtf16Units(std::string_view utf8, int32_t units);

// The editor's byte positions of `offsets` inside the lines a rescan read,
// line i starting at byte starts[i]. The offsets must not decrease: the
// lines' text is walked once for all of them, so the work is that of the
// text read, however long the lines are beyond it. An offset in no line
// gives -1; one between the two units of a pair stops before the pair.
std::vector<int32_t> PositionsInScannedLines(const std::vector<CScanLine>& lines, const std::vector<int32_t>& starts,
                                             const std::vector<int32_t>& offsets);
