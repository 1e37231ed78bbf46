// Glyphsift: prints the readable text of an executable file as UTF-16LE.
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: Glyphsift FILE\n");
    return 1;
  }
  return 1;
}
