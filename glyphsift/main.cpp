// Glyphsift: prints the readable text of an executable file as UTF-16LE.
#include <cstdio>

#include "glyphsift/extractor.h"

int main(int argc, char** argv) { return RunGlyphsift(argc, argv, stdout, stderr); }
