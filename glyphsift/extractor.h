// Glyphsift's main sequence: read one file of at most 0x500000 bytes, pull its
// readable text out twice (as Shift-JIS/ASCII bytes and as UTF-16LE units),
// filter both readings and write them as UTF-16LE behind one byte-order mark.
// main() runs it on the process's arguments; tests run it in-process.
#pragma once

#include <cstdint>
#include <cstdio>

#include "glyphsift/wide_buffer.h"
#include "platform/code_page_detector.h"

// Files larger than this are refused.
inline constexpr int64_t kGlyphsiftMaxFileBytes = 0x500000;

// The Shift-JIS/ASCII reading of the raw bytes into `text`: a Shift-JIS pair
// becomes the unit code page 932 gives it (U+30FB, the code page's replacement
// character, when it maps to nothing), a printable ASCII byte itself, every
// other byte a carriage return.
void ReadShiftJisAscii(CWideBuffer& raw, lv::CCodePageDetector& converter, CWideBuffer& text);

// The whole program: argv[1] is the file. Output goes to `output`, the usage
// line to `errors`. Exit codes: 0 after the text; 1 for a missing argument,
// a file that is not a regular file or cannot be opened or read
// ("FileOpenError(%s)"), a file over the limit ("FileSizeError(%s) MAX 5M!"),
// and output that could not be written. The messages are UTF-16LE without a
// line end, like the text.
int RunGlyphsift(int argc, char** argv, std::FILE* output, std::FILE* errors);
