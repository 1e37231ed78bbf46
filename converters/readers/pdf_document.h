// PDF files read in the converter's own process through poppler's C++
// library: the text of every page, and the searchable fields of the
// information dictionary. Encrypted files that need a password, files
// poppler cannot load and files without pages read as nothing, and what was
// wrong is said in one line on standard error. Poppler lives in a module of
// its own (kPdfModuleName, beside the program), loaded at the first PDF
// file, so that the runs for other documents do not load it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lv::convert {

inline constexpr const char* kPdfModuleName = "lv_pdf_reader.so";

// UTF-8 text in content order, a form feed after each page as pdftotext
// writes it; nothing also when the module cannot be loaded. A page that
// draws forms inside forms many thousands of times draws each form only once
// past a bound, and says so on standard error.
std::optional<std::string> PdfText(const std::string& path);

// PDFVersion, Linearized and PageCount, then Title, Author, Subject,
// Keywords, Creator, Producer, CreateDate and ModifyDate where the file has
// them (dates as "2024:01:02 03:04:05+09:00").
std::optional<std::vector<std::pair<std::string, std::string>>> PdfProperties(const std::string& path);

// A PDF date ("D:20240102030405+09'00'") in the form above; the text as it
// stands when it is no such date; nothing when its digits name no moment of
// the calendar (month 13, 31 April, hour 24, a zone of +25 hours).
std::optional<std::string> PdfDate(const std::string& text);

}  // namespace lv::convert
