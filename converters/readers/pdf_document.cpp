#include "converters/readers/pdf_document.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cctype>
#include <memory>

namespace lv::convert {

namespace {

void IgnoreMessage(const std::string&, void*) {}

std::unique_ptr<poppler::document> Load(const std::string& path) {
  // A damaged file makes poppler complain on standard error; the exit code
  // alone tells the caller.
  poppler::set_debug_error_function(IgnoreMessage, nullptr);
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  if (!document || document->is_locked()) return nullptr;
  return document;
}

std::string Utf8Of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

// Line breaks of a field become spaces: each field is one line.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> PdfText(const std::string& path) {
  const std::unique_ptr<poppler::document> document = Load(path);
  if (!document) return std::nullopt;
  std::string text;
  for (int index = 0; index < document->pages(); ++index) {
    const std::unique_ptr<poppler::page> page(document->create_page(index));
    if (!page) continue;
    text += Utf8Of(page->text(poppler::rectf(), poppler::page::raw_order_layout));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text.push_back('\f');
  }
  return text;
}

std::optional<std::vector<std::pair<std::string, std::string>>> PdfProperties(const std::string& path) {
  const std::unique_ptr<poppler::document> document = Load(path);
  if (!document) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> fields;
  int major = 0, minor = 0;
  document->get_pdf_version(&major, &minor);
  fields.emplace_back("PDFVersion", std::to_string(major) + "." + std::to_string(minor));
  fields.emplace_back("Linearized", document->is_linearized() ? "Yes" : "No");
  fields.emplace_back("PageCount", std::to_string(document->pages()));
  const std::pair<const char*, const char*> kKeys[] = {
      {"Title", "Title"},     {"Author", "Author"},     {"Subject", "Subject"},         {"Keywords", "Keywords"},
      {"Creator", "Creator"}, {"Producer", "Producer"}, {"CreationDate", "CreateDate"}, {"ModDate", "ModifyDate"}};
  for (const auto& [key, field] : kKeys) {
    std::string value = OneLine(Utf8Of(document->info_key(key)));
    if (value.empty()) continue;
    if (std::string_view(field).ends_with("Date")) value = PdfDate(value);
    fields.emplace_back(field, std::move(value));
  }
  return fields;
}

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
