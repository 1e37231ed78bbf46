// The PDF reader module over poppler's C++ library. Poppler and the thirty
// libraries it brings are loaded only by the converter runs that read a PDF
// file, through converters/readers/pdf_document.h, instead of by every run of
// XDoc2txt and Fieldpluck.
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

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

// A loaded document, or what kept it from loading.
struct CLoaded {
  std::unique_ptr<poppler::document> m_Document;
  std::string m_Failure;
};

CLoaded Load(const std::string& path) {
  // A damaged file makes poppler complain on standard error, many lines for
  // one file; the caller says in one line what was wrong.
  poppler::set_debug_error_function(IgnoreMessage, nullptr);
  CLoaded loaded;
  loaded.m_Document.reset(poppler::document::load_from_file(path));
  if (!loaded.m_Document) {
    loaded.m_Failure = "not a PDF file, or damaged beyond repair";
  } else if (loaded.m_Document->is_locked()) {
    loaded.m_Failure = "encrypted, and needs a password";
  } else if (loaded.m_Document->pages() <= 0) {
    // Poppler loads a file whose catalog has no page tree, as one without
    // pages: it holds no document.
    loaded.m_Failure = "no page tree (no pages)";
  }
  if (!loaded.m_Failure.empty()) loaded.m_Document.reset();
  return loaded;
}

std::string Utf8Of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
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
template <typename Read>
bool HandResult(const char* path, char** buffer, size_t* length, Read&& read) {
  *buffer = nullptr;
  *length = 0;
  std::string failure;
  try {
    CLoaded loaded = Load(path);
    if (!loaded.m_Document) {
      failure = std::move(loaded.m_Failure);
    } else if (Hand(read(*loaded.m_Document), buffer, length)) {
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

std::string Text(const poppler::document& document) {
  std::string text;
  for (int index = 0; index < document.pages(); ++index) {
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    if (!page) continue;
    // Content order: the order the writer laid the text down in, which keeps
    // lines whole where the reading-order guess of pdftotext reorders them.
    text += Utf8Of(page->text(poppler::rectf(), poppler::page::raw_order_layout));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text.push_back('\f');
  }
  return text;
}

// The fields as name and value, each ended by a NUL byte.
std::string Properties(const poppler::document& document) {
  std::vector<std::pair<std::string, std::string>> fields;
  int major = 0, minor = 0;
  document.get_pdf_version(&major, &minor);
  fields.emplace_back("PDFVersion", std::to_string(major) + "." + std::to_string(minor));
  fields.emplace_back("Linearized", document.is_linearized() ? "Yes" : "No");
  fields.emplace_back("PageCount", std::to_string(document.pages()));
  const std::pair<const char*, const char*> kKeys[] = {
      {"Title", "Title"},     {"Author", "Author"},     {"Subject", "Subject"},         {"Keywords", "Keywords"},
      {"Creator", "Creator"}, {"Producer", "Producer"}, {"CreationDate", "CreateDate"}, {"ModDate", "ModifyDate"}};
  for (const auto& [key, field] : kKeys) {
    std::string value = lv::convert::OneLine(Utf8Of(document.info_key(key)));
    if (value.empty()) continue;
    if (std::string_view(field).ends_with("Date")) {
      std::optional<std::string> date = lv::convert::PdfDate(value);
      if (!date) continue;
      value = std::move(*date);
    }
    fields.emplace_back(field, std::move(value));
  }
  std::string packed;
  for (const auto& [field, value] : fields) packed += field + '\0' + value + '\0';
  return packed;
}

}  // namespace

extern "C" bool LvPdfText(const char* path, char** buffer, size_t* length) {
  return HandResult(path, buffer, length, Text);
}

extern "C" bool LvPdfProperties(const char* path, char** buffer, size_t* length) {
  return HandResult(path, buffer, length, Properties);
}
