// The PDF reader module over poppler. Poppler and the thirty libraries it
// brings are loaded only by the converter runs that read a PDF file, through
// converters/readers/pdf_document.h, instead of by every run of XDoc2txt and
// Fieldpluck. The fields come through poppler's C++ library; the text comes
// through poppler's own text device, as the C++ library's page text does,
// so that a page can leave forms out as it is drawn, with the values of the
// form's fields (form_values.h) and vertical writing read whole
// (column_lines.h).
#include <Annot.h>
#include <Catalog.h>
#include <Error.h>
#include <Gfx.h>
#include <GlobalParams.h>
#include <OptionalContent.h>
#include <PDFDoc.h>
#include <Page.h>
#include <TextOutputDev.h>
#include <poppler-document.h>
#include <poppler-global.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "converters/pdf_module/column_lines.h"
#include "converters/pdf_module/form_values.h"
#include "converters/readers/pdf_document.h"
#include "converters/readers/text_pieces.h"

namespace {

using lv::pdf::CFormValues;
using lv::pdf::ColumnLines;
using lv::pdf::RecordPiece;

// Forms that one page may draw inside other forms before it draws each
// form only once. A few kilobytes of forms that each draw the next one twice
// make a page draw its last form millions of times, and poppler keeps every
// character drawn (well over a hundred bytes each, and a font for every form
// drawn) until the page ends: left alone, such a page runs into the memory
// limit after tens of seconds. Past the bound a form drawn before on the
// page is left out, since its words are the same at every draw, while one
// not yet drawn is drawn with everything in it; the forms of such a page are
// then drawn once each. Real pages reach the bound: a plotting program draws
// each marker of a scatter plot as a form, and printing two up draws each
// page as a form. Forms and soft masks drawn by the page itself or by an
// annotation's appearance are bounded by the size of the file and never left
// out, nor is any text outside the forms. This many forms inside forms, each
// showing a word in a font of its own, take poppler under half a second and
// 70 MB; the cost grows with the square of the count (four times as many
// take six seconds), as poppler looks for the font of each form among those
// of all the forms before it.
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

// The text of one page in content order (the order the writer laid the text
// down in, which keeps lines whole where the reading-order guess of pdftotext
// reorders them), as poppler's C++ library gives it, with the forms drawn
// inside other forms past kMaxNestedFormDraws drawn once each. Poppler
// writes it into `pieces` (column_lines.h) when the drawing ends.
class CPageText : public TextOutputDev {
 public:
  explicit CPageText(std::vector<std::string>* pieces) : TextOutputDev(RecordPiece, pieces, false, 0, true, false) {}

  // Draws page `number` as PDFDoc::displayPage does at 72 dpi, its contents
  // and then its annotations, but through a drawing that the device holds,
  // so that it can draw a form itself. The widgets of form fields whose
  // value is read go by `form`: an appearance that poppler would make from
  // the value is left undrawn, and `form` learns what the others show.
  void Display(Page* page, int number, CFormValues& form) {
    const std::unique_ptr<Gfx> drawing(
        page->createGfx(this, 72, 72, 0, false, true, -1, -1, -1, -1, false, Stopped, this));
    m_Page = page;
    m_Gfx = drawing.get();
    page->display(m_Gfx);
    for (Annot* annot : page->getAnnots()->getAnnots()) {
      const int field = form.FieldOf(annot);
      if (field < 0) {
        annot->draw(m_Gfx, false);
        continue;
      }
      m_Shown.clear();
      if (!form.AppearanceMadeFromValue(annot)) {
        m_Showing = true;
        annot->draw(m_Gfx, false);
        m_Showing = false;
      }
      form.StandsOn(field, number, m_Shown);
    }
    m_Gfx = nullptr;
  }

  // Asked before each form drawn by reference, without saying which form:
  // the answer false has poppler draw it (beginForm to endForm), true has it
  // call drawForm with the form's reference instead. Past the bound, forms
  // inside forms go there to be drawn once.
  bool useDrawForm() override {
    return m_LeftOutOpen > 0 || (m_OpenForms > 0 && m_NestedFormDraws >= kMaxNestedFormDraws);
  }
  void beginForm(Ref form) override { Begin(EKind::Form, form); }
  void endForm(Ref) override { End(); }
  void drawForm(Ref form) override {
    if (m_LeftOutOpen > 0) return;  // inside a mask being left out
    if (m_Drawn.contains(form)) {
      m_LeftOut = true;
    } else {
      DrawOnce(form);
    }
  }

  // A soft mask is a form drawn where a graphics state names it; poppler
  // neither asks before it draws one nor says which form it is, so masks
  // cannot be told apart. Past the bound a mask that a form sets is drawn,
  // as part of that form, and one that another mask sets is left out, which
  // keeps masks that set each other from drawing a word millions of times.
  // Forms drawn by reference as transparency groups begin and end a group
  // here too.
  void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool forSoftMask) override {
    Begin(forSoftMask ? EKind::Mask : EKind::Group, Ref::INVALID());
  }
  void endTransparencyGroup(GfxState*) override { End(); }

  // Nothing that a mask being left out shows reaches the page, nor does text
  // standing in for its characters (ActualText), whose span would stay open
  // where the drawing stops.
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                CharCode code, int bytes, const Unicode* unicode, int length) override {
    if (m_LeftOutOpen > 0) return;
    TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, bytes, unicode, length);
    if (m_Showing && unicode) m_Shown.insert(m_Shown.end(), unicode, unicode + length);
  }
  void beginActualText(GfxState* state, const GooString* text) override {
    if (m_LeftOutOpen == 0) TextOutputDev::beginActualText(state, text);
  }
  void endActualText(GfxState* state) override {
    if (m_LeftOutOpen == 0) TextOutputDev::endActualText(state);
  }

  // Asked every few operators of the page, and of each form and mask in it,
  // whether to stop drawing the one it is in: a mask being left out runs,
  // showing nothing and drawing no form, only until then.
  static bool Stopped(void* page) { return static_cast<CPageText*>(page)->m_LeftOutOpen > 0; }

  bool LeftOut() const { return m_LeftOut; }

 private:
  // A form drawn by reference, a soft mask, or the transparency group of a
  // form (or of an annotation's appearance), which counts for nothing.
  enum class EKind { Form, Mask, Group };
  struct CDrawing {
    EKind m_Kind;
    Ref m_Form;  // Ref::INVALID() but for a form drawn by reference
    bool m_LeftOut;
  };

  void Begin(EKind kind, Ref form) {
    const bool leftOut = m_LeftOutOpen > 0 || (kind != EKind::Group && !Admit(kind, form));
    if (leftOut && m_LeftOutOpen++ == 0) m_LeftOut = true;
    if (kind != EKind::Group) ++m_OpenForms;
    m_Drawing.push_back({kind, form, leftOut});
  }

  void End() {
    const CDrawing ended = m_Drawing.back();
    m_Drawing.pop_back();
    if (ended.m_LeftOut) --m_LeftOutOpen;
    if (ended.m_Kind != EKind::Group) --m_OpenForms;
    if (!ended.m_LeftOut && ended.m_Form != Ref::INVALID()) m_Drawn.insert(ended.m_Form);
  }

  // Whether a form or mask about to be drawn is drawn; those inside forms
  // count against the bound while it lasts.
  bool Admit(EKind kind, Ref form) {
    if (m_OpenForms == 0) return true;
    if (m_NestedFormDraws < kMaxNestedFormDraws) {
      ++m_NestedFormDraws;
      return true;
    }
    if (kind == EKind::Form) return !m_Drawn.contains(form);
    return InnermostIsForm();
  }

  bool InnermostIsForm() const {
    for (auto drawing = m_Drawing.rbegin(); drawing != m_Drawing.rend(); ++drawing) {
      if (drawing->m_Kind != EKind::Group) return drawing->m_Kind == EKind::Form;
    }
    return false;
  }

  // Draws a form not drawn before on the page as poppler draws a form named
  // by a page (Gfx::doForm), inside the form being drawn. A form in hidden
  // optional content shows no text; a transparency group changes no text.
  void DrawOnce(Ref form) {
    Object stream = m_Gfx->getXRef()->fetch(form);
    if (!stream.isStream()) return;
    Dict* dictionary = stream.streamGetDict();
    OCGs* layers = m_Page->getDoc()->getOptContentConfig();
    if (layers && !layers->optContentIsVisible(&dictionary->lookupNF("OC"))) return;
    double box[4];
    const Object boxArray = dictionary->lookup("BBox");
    if (!boxArray.isArray() || boxArray.arrayGetLength() < 4) return;
    for (int index = 0; index < 4; ++index) {
      const Object number = boxArray.arrayGet(index);
      if (!number.isNum()) return;
      box[index] = number.getNum();
    }
    double matrix[6] = {1, 0, 0, 1, 0, 0};
    const Object matrixArray = dictionary->lookup("Matrix");
    for (int index = 0; matrixArray.isArray() && index < 6; ++index) {
      const Object number = matrixArray.arrayGet(index);
      matrix[index] = number.isNum() ? number.getNum() : 0;
    }
    const Object resources = dictionary->lookup("Resources");
    Begin(EKind::Form, form);
    m_Gfx->drawForm(&stream, resources.isDict() ? resources.getDict() : nullptr, matrix, box);
    End();
  }

  Page* m_Page = nullptr;
  Gfx* m_Gfx = nullptr;             // the drawing of m_Page, while it lasts
  std::vector<CDrawing> m_Drawing;  // innermost last
  std::unordered_set<Ref> m_Drawn;  // forms drawn whole on the page
  int m_OpenForms = 0;              // forms and soft masks being drawn
  int m_LeftOutOpen = 0;            // of those, being left out
  long m_NestedFormDraws = 0;
  bool m_LeftOut = false;
  bool m_Showing = false;        // a widget of a field with a value is being drawn
  std::vector<Unicode> m_Shown;  // the characters it drew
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
  CFormValues form(document);
  const int pages = document.getNumPages();
  for (int number = 1; number <= pages; ++number) {
    Page* const page = document.getPage(number);
    std::string pageText;
    if (page) {
      std::vector<std::string> pieces;
      CPageText device(&pieces);
      device.Display(page, number, form);
      if (device.LeftOut() && pagesCut++ == 0) firstCut = number;
      std::string values = form.ValuesOf(number);
      if (number == pages) values += form.ValuesOnNoPage();
      pageText = ColumnLines(pieces, *device.makeWordList(), values);
    } else if (number == pages) {
      pageText = form.ValuesOnNoPage();
    } else {
      continue;
    }
    // Through UTF-16 and back, as poppler's C++ library gives a page's text:
    // the text ends at its first NUL byte, or where iconv finds no character.
    text += Utf8Of(poppler::ustring::from_utf8(pageText.c_str()));
    if (!text.empty() && text.back() != '\n') text.push_back('\n');
    text.push_back('\f');
  }
  if (pagesCut > 0) {
    read.m_Note = "page " + std::to_string(firstCut) +
                  (pagesCut > 1 ? " and " + std::to_string(pagesCut - 1) + " more pages draw" : " draws") +
                  " forms inside forms more than " + std::to_string(kMaxNestedFormDraws) +
                  " times: past that, forms already drawn and soft masks inside soft masks left out";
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
