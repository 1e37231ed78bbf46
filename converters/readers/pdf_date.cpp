// Compiled into the converter readers and into the PDF reader module, which
// links nothing else of them.
#include <cctype>

#include "converters/readers/pdf_document.h"

namespace lv::convert {

namespace {

int TwoDigits(std::string_view digits, size_t at) { return (digits[at] - '0') * 10 + (digits[at + 1] - '0'); }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "YYYYMMDDHHmmSS", defaults filled in, names a moment of the calendar.
bool IsCalendarMoment(std::string_view full) {
  const int year = TwoDigits(full, 0) * 100 + TwoDigits(full, 2);
  const int month = TwoDigits(full, 4);
  if (month < 1 || month > 12) return false;
  const int day = TwoDigits(full, 6);
  return day >= 1 && day <= DaysInMonth(year, month) && TwoDigits(full, 8) <= 23 && TwoDigits(full, 10) <= 59 &&
         TwoDigits(full, 12) <= 59;
}

bool IsTwoDigits(std::string_view text) {
  return text.size() == 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
         std::isdigit(static_cast<unsigned char>(text[1]));
}

}  // namespace

std::optional<std::string> PdfDate(const std::string& text) {
  std::string_view date(text);
  if (date.starts_with("D:")) date.remove_prefix(2);
  size_t digits = 0;
  while (digits < date.size() && digits < 14 && std::isdigit(static_cast<unsigned char>(date[digits]))) ++digits;
  if (digits < 4 || digits % 2 != 0) return text;
  // Missing parts default as the PDF reference says: month and day 1, time 0.
  std::string full(date.substr(0, digits));
  full += std::string("0101000000").substr(digits - 4);
  // Written out, a thirteenth month would read as a date that never was.
  if (!IsCalendarMoment(full)) return std::nullopt;
  std::string out = full.substr(0, 4) + ":" + full.substr(4, 2) + ":" + full.substr(6, 2) + " " + full.substr(8, 2) +
                    ":" + full.substr(10, 2) + ":" + full.substr(12, 2);
  std::string_view zone = date.substr(digits);
  if (zone.starts_with("Z")) {
    out += "Z";
  } else if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-')) {
    std::string_view hours = zone.substr(1, 2);
    std::string_view minutes = "00";
    if (zone.size() >= 6 && zone[3] == '\'') minutes = zone.substr(4, 2);
    if (!IsTwoDigits(hours) || !IsTwoDigits(minutes) || TwoDigits(hours, 0) > 23 || TwoDigits(minutes, 0) > 59) {
      return std::nullopt;
    }
    out += std::string(zone.substr(0, 3)) + ":" + std::string(minutes);
  }
  return out;
}

}  // namespace lv::convert
