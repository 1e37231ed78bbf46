// Compiled into the converter readers and into the PDF reader module, which
// links nothing else of them.
#include <cctype>

#include "converters/readers/pdf_document.h"

namespace lv::convert {

std::string PdfDate(const std::string& text) {
  std::string_view date(text);
  if (date.starts_with("D:")) date.remove_prefix(2);
  size_t digits = 0;
  while (digits < date.size() && digits < 14 && std::isdigit(static_cast<unsigned char>(date[digits]))) ++digits;
  if (digits < 4 || digits % 2 != 0) return text;
  // Missing parts default as the PDF reference says: month and day 1, time 0.
  std::string full(date.substr(0, digits));
  full += std::string("0101000000").substr(digits - 4);
  std::string out = full.substr(0, 4) + ":" + full.substr(4, 2) + ":" + full.substr(6, 2) + " " + full.substr(8, 2) +
                    ":" + full.substr(10, 2) + ":" + full.substr(12, 2);
  std::string_view zone = date.substr(digits);
  if (zone.starts_with("Z")) {
    out += "Z";
  } else if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-')) {
    std::string minutes = "00";
    if (zone.size() >= 6 && zone[3] == '\'') minutes = std::string(zone.substr(4, 2));
    out += std::string(zone.substr(0, 3)) + ":" + minutes;
  }
  return out;
}

}  // namespace lv::convert
