// The PDF reader module over poppler. Poppler and the thirty libraries it
// brings are loaded only by the converter runs that read a PDF file, through
// converters/readers/pdf_document.h, instead of by every run of XDoc2txt and
// Fieldpluck. The fields come through poppler's C++ library; the text comes
// through poppler's own text device, as the C++ library's page text does,
// so that a page can leave forms out as it is drawn.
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

// Forms that one page may draw inside other forms. A few kilobytes of forms
// that each draw the next one twice make a page draw its last form millions
// of times, and poppler keeps every character drawn (well over a hundred
// bytes each, and a font for every form drawn) until the page ends: left
// alone, such a page runs into the memory limit after tens of seconds. Forms
// and soft masks drawn by the page itself or by an annotation's appearance
// are bounded by the size of the file and never left out, nor is any text
// outside the forms. This many forms inside forms, each showing a word in a
// font of its own, take poppler under half a second and 70 MB; the cost
// grows with the square of the count (four times as many take six seconds),
// as poppler looks for the font of each form among those of all the forms
// before it.
constexpr long kMaxNestedFormDraws = 16384;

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

// What a reading hands back: the result, or what kept it from being read,
// and a line to say beside a result from which part of the document was
// left out.
struct CRead {
  std::string m_Result;
  std::string m_Failure;
  std::string m_Note;
};

std::string Utf8Of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.begin(), bytes.end());
}

void AppendText(void* text, const char* bytes, int length) { static_cast<GooString*>(text)->append(bytes, length); }

// The text of one page in content order (the order the writer laid the text
// down in, which keeps lines whole where the reading-order guess of pdftotext
// reorders them), as poppler's C++ library gives it, with at most
// kMaxNestedFormDraws forms drawn inside other forms.
class CPageText : public TextOutputDev {
 public:
  explicit CPageText(GooString* text) : TextOutputDev(AppendText, text, false, 0, true, false) {}

  // Asked before each form drawn by reference; the answer true has the form
  // left out (drawForm, which would draw it, draws nothing). Forms drawn by
  // an annotation's appearance count as those drawn by the page.
  bool useDrawForm() override { return !Admit(); }
  void beginForm(Ref) override { ++m_OpenForms; }
  void endForm(Ref) override { --m_OpenForms; }

  // A soft mask is a form drawn where a graphics state names it, and nothing
  // asks before it is drawn: one past the bound is drawn until poppler next
  // asks whether to stop (Stopped), a few operators in. Forms drawn by
  // reference as transparency groups begin and end a group here too.
  void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool forSoftMask) override {
    EGroup group = EGroup::Form;
    if (forSoftMask) {
      group = Admit() ? EGroup::Mask : EGroup::StoppedMask;
      ++m_OpenForms;
    }
    if (group == EGroup::StoppedMask) ++m_StoppedMasks;
    m_Groups.push_back(group);
  }
  void endTransparencyGroup(GfxState*) override {
    if (m_Groups.back() != EGroup::Form) --m_OpenForms;
    if (m_Groups.back() == EGroup::StoppedMask) --m_StoppedMasks;
    m_Groups.pop_back();
  }

  // Asked every few operators of the page, and of each form and mask in it,
  // whether to stop drawing the one it is in.
  static bool Stopped(void* page) { return static_cast<CPageText*>(page)->m_StoppedMasks > 0; }

  bool LeftOut() const { return m_LeftOut; }

 private:
  enum class EGroup { Form, Mask, StoppedMask };

  // Counts a form about to be drawn; false when it is to be left out.
  bool Admit() {
    if (m_OpenForms == 0) return true;
    if (m_NestedFormDraws < kMaxNestedFormDraws) {
      ++m_NestedFormDraws;
      return true;
    }
    m_LeftOut = true;
    return false;
  }

  int m_OpenForms = 0;  // forms and soft masks being drawn
  long m_NestedFormDraws = 0;
  std::vector<EGroup> m_Groups;  // the transparency groups being drawn, innermost last
  int m_StoppedMasks = 0;
  bool m_LeftOut = false;
};

// The text of every page, a form feed after each.
CRead Text(const char* path) {
  const GlobalParamsIniter parameters(IgnoreError);
  PDFDoc document(std::make_unique<GooString>(path), GooString(""), GooString(""));
  const bool encrypted = document.getErrorCode() == errEncrypted;
  CRead read;
  read.m_Failure = FailureOf(document.isOk() || encrypted, encrypted, document.isOk() ? document.getNumPages() : 0);
  if (!read.m_Failure.empty()) return read;
  int firstCut = 0, pagesCut = 0;
  std::string& text = read.m_Result;
  for (int number = 1; number <= document.getNumPages(); ++number) {
    if (!document.getCatalog()->getPage(number)) continue;
    GooString page;
    CPageText device(&page);
    document.displayPage(&device, number, 72, 72, 0, false, true, false, CPageText::Stopped, &device);
    if (device.LeftOut() && pagesCut++ == 0) firstCut = number;
    // Through UTF-16 and back, as poppler's C++ library gives a page's text:
    // the text ends at its first NUL byte, or where iconv finds no character.
    text += Utf8Of(poppler::ustring::from_utf8(page.c_str()));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text.push_back('\f');
  }
  if (pagesCut > 0) {
    read.m_Note = "page " + std::to_string(firstCut) +
                  (pagesCut > 1 ? " and " + std::to_string(pagesCut - 1) + " more pages draw" : " draws") +
                  " forms inside forms more than " + std::to_string(kMaxNestedFormDraws) + " times: the rest left out";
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

// The bytes in a buffer of malloc's that the caller frees; none for none.
bool Hand(const std::string& bytes, char** buffer, size_t* length) {
  if (bytes.empty()) return true;
  *buffer = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!*buffer) return false;
  std::memcpy(*buffer, bytes.data(), bytes.size());
  (*buffer)[bytes.size()] = '\0';
  *length = bytes.size();
  return true;
}

// Runs `read` on the document at `path` and hands back its result and its
// note (true), or the line that says why there is no result (false). Nothing
// thrown crosses into the program, which carries a C++ library of its own.
bool HandResult(const char* path, char** buffer, size_t* length, char** note, CRead (*read)(const char*)) {
  *buffer = nullptr;
  *length = 0;
  *note = nullptr;
  std::string failure;
  try {
    const CRead done = read(path);
    size_t noteLength = 0;
    if (!done.m_Failure.empty()) {
      failure = done.m_Failure;
    } else if (Hand(done.m_Result, buffer, length) && Hand(done.m_Note, note, &noteLength)) {
      return true;
    } else {
      std::free(*buffer);
      *buffer = nullptr;
      *length = 0;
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

extern "C" bool LvPdfText(const char* path, char** buffer, size_t* length, char** note) {
  return HandResult(path, buffer, length, note, Text);
}

extern "C" bool LvPdfProperties(const char* path, char** buffer, size_t* length, char** note) {
  return HandResult(path, buffer, length, note, Properties);
}
