// The PDF reader module over poppler. Poppler and the thirty libraries it
// brings are loaded only by the converter runs that read a PDF file, through
// converters/readers/pdf_document.h, instead of by every run of XDoc2txt and
// Fieldpluck. The fields come through poppler's C++ library; the text comes
// through poppler's own text device, as the C++ library's page text does,
// where the drawing of a page can be watched.
#include <Catalog.h>
#include <Error.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <poppler-document.h>
#include <poppler-global.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "converters/readers/pdf_document.h"
#include "converters/readers/text_pieces.h"

namespace {

void IgnoreMessage(const std::string&, void*) {}
void IgnoreError(ErrorCategory, Goffset, const char*) {}

// Why a loaded document holds nothing to read; empty when it does.
std::string FailureOf(bool loaded, bool locked, int pages) {
  if (!loaded) return "not a PDF file, or damaged beyond repair";
  if (locked) return "encrypted, and needs a password";
  // Poppler loads a file whose catalog has no page tree, as one without
  // pages: it holds no document.
  if (pages <= 0) return "no page tree (no pages)";
  return "";
}

// What a reading hands back: the result, or what kept it from being read.
struct CRead {
  std::string m_Result;
  std::string m_Failure;
};

std::string Utf8Of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

void AppendText(void* text, const char* bytes, int length) { static_cast<GooString*>(text)->append(bytes, length); }

// The text of every page, a form feed after each.
CRead Text(const char* path) {
  const GlobalParamsIniter parameters(IgnoreError);
  PDFDoc document(std::make_unique<GooString>(path), GooString(""), GooString(""));
  const bool encrypted = document.getErrorCode() == errEncrypted;
  CRead read;
  read.m_Failure = FailureOf(document.isOk() || encrypted, encrypted, document.isOk() ? document.getNumPages() : 0);
  if (!read.m_Failure.empty()) return read;
  std::string& text = read.m_Result;
  for (int number = 1; number <= document.getNumPages(); ++number) {
    if (!document.getCatalog()->getPage(number)) continue;
    GooString page;
    // Content order: the order the writer laid the text down in, which keeps
    // lines whole where the reading-order guess of pdftotext reorders them.
    TextOutputDev device(AppendText, &page, false, 0, true, false);
    document.displayPage(&device, number, 72, 72, 0, false, true, false);
    // Through UTF-16 and back, as poppler's C++ library gives a page's text:
    // the text ends at its first NUL byte, or where iconv finds no character.
    text += Utf8Of(poppler::ustring::from_utf8(page.c_str()));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text.push_back('\f');
  }
  return read;
}

// The fields as name and value, each ended by a NUL byte.
CRead Properties(const char* path) {
  // A damaged file makes poppler complain on standard error, many lines for
  // one file; the caller says in one line what was wrong.
  poppler::set_debug_error_function(IgnoreMessage, nullptr);
  const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  const bool locked = document && document->is_locked();
  CRead read;
  read.m_Failure = FailureOf(document != nullptr, locked, document && !locked ? document->pages() : 0);
  if (!read.m_Failure.empty()) return read;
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
    std::string value = lv::convert::OneLine(Utf8Of(document->info_key(key)));
    if (value.empty()) continue;
    if (std::string_view(field).ends_with("Date")) {
      std::optional<std::string> date = lv::convert::PdfDate(value);
      if (!date) continue;
      value = std::move(*date);
    }
    fields.emplace_back(field, std::move(value));
  }
  for (const auto& [field, value] : fields) read.m_Result += field + '\0' + value + '\0';
  return read;
}

// The bytes in a buffer of malloc's that the caller frees.
bool Hand(const std::string& bytes, char** buffer, size_t* length) {
  *buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!*buffer) return false;
  std::memcpy(*buffer, bytes.data(), bytes.size());
  (*buffer)[bytes.size()] = '\0';
  *length = bytes.size();
  return true;
}

// Runs `read` on the document at `path` and hands back its result (true), or
// the line that says why there is none (false). Nothing thrown crosses into
// the program, which carries a C++ library of its own.
bool HandResult(const char* path, char** buffer, size_t* length, CRead (*read)(const char*)) {
  *buffer = nullptr;
  *length = 0;
  std::string failure;
  try {
    const CRead done = read(path);
    if (!done.m_Failure.empty()) {
      failure = done.m_Failure;
    } else if (Hand(done.m_Result, buffer, length)) {
      return true;
    } else {
      failure = "out of memory";
    }
  } catch (const std::bad_alloc&) {
    failure = "out of memory";
  } catch (const std::exception& error) {
    failure = error.what();
  }
  Hand(failure, buffer, length);
  return false;
}

}  // namespace

extern "C" bool LvPdfText(const char* path, char** buffer, size_t* length) {
  return HandResult(path, buffer, length, Text);
}

extern "C" bool LvPdfProperties(const char* path, char** buffer, size_t* length) {
  return HandResult(path, buffer, length, Properties);
}
