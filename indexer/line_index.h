// Line indexes of a UTF-16 text: where each line starts, how long a line is,
// and the line and column of an offset. The document reader
// (indexer/doc_text.h) keeps one index of its decoded text and one of its
// view text, built on first use.
#pragma once

#include <cstdint>

#include "foundation/grow_buffer.h"

// Fills `starts` with the int32 start of every line of text[0, length) (a
// line ends at CR, LF or CR LF), then the start after the last line end, then
// `length`.
void BuildLineIndex(CGrowBuffer& starts, const char16_t* text, int32_t length);
// Entry n of an index that BuildLineIndex filled, n clamped to its entries.
int32_t LineStartAt(CGrowBuffer& starts, int32_t n);
// The units of the line at `line` before its end (CR, LF or 0).
int32_t LineLength(const char16_t* line);
// The column and line of `offset` in the first `length` units of a view
// text, whose lines end in CR LF.
void LineColumnAt(const char16_t* view, int32_t length, int32_t offset, int32_t* column, int32_t* line);
