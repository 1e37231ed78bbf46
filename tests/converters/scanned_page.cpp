#include "tests/converters/scanned_page.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace lv::test {

bool WriteScannedPage(const std::string& path, int width, int height) {
  // RGB24 is written as a PNG of colour type 2, which the image library of
  // tesseract reads into 32 bits a pixel, as it reads a colour JPEG.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* drawing = cairo_create(surface);
  cairo_set_source_rgb(drawing, 1, 1, 1);
  cairo_paint(drawing);
  cairo_set_source_rgb(drawing, 0, 0, 0);
  cairo_select_font_face(drawing, "Noto Sans CJK JP", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(drawing, 220);
  cairo_move_to(drawing, 600, 1200);
  cairo_show_text(drawing, kScannedPageWords);
  const bool drawn = cairo_status(drawing) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(drawing);
  const bool written = drawn && cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // cairo keeps the font it looked up, and fontconfig its configuration, for
  // the life of the process unless told otherwise; the leak check of the
  // sanitizer builds would count both.
  cairo_debug_reset_static_data();
  FcFini();
  return written;
}

}  // namespace lv::test
