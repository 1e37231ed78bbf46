// The values typed into the fields of a PDF form, read from the fields
// themselves (/V) once per field, with the page that its first widget stands
// on. Poppler rebuilds the appearance of a widget whose form asks for it
// (NeedAppearances, as LibreOffice and many form tools write it) or that
// has none, in the font of the field's /DA, mostly Helvetica, which drops
// every character it has no glyph for: such an appearance is left undrawn
// and the value read instead. A widget with an appearance of its own is
// drawn, and the value read beside it unless that appearance draws the same
// text (blanks aside).
// Part of the PDF reader module (pdf_poppler.cpp).
#pragma once

#include <Annot.h>
#include <CharTypes.h>
#include <Object.h>

#include <string>
#include <unordered_map>
#include <vector>

class PDFDoc;

namespace lv::pdf {

class CFormValues {
 public:
  // Reads the values of every field of `document`'s form (none without one).
  explicit CFormValues(PDFDoc& document);

  // The number of `annot` when it is a widget of a field with a value to
  // read, and -1 when it is anything else (to be drawn as it is).
  int FieldOf(const Annot* annot) const;

  // Whether poppler would draw `annot`, a widget of a field, from an
  // appearance that it rebuilds out of the value.
  bool AppearanceMadeFromValue(const Annot* annot) const;

  // Field `field` has a widget on page `page`, whose appearance showed
  // `drawn` (nothing when it was left undrawn).
  void StandsOn(int field, int page, const std::vector<Unicode>& drawn);

  // The values of the fields first met on `page` that no appearance there
  // showed, one line each (UTF-8).
  std::string ValuesOf(int page);

  // The values of the fields that stand on no page.
  std::string ValuesOnNoPage() const;

 private:
  struct CField {
    std::string m_Value;             // UTF-8, lines ended by '\n'
    std::vector<Unicode> m_Letters;  // its characters without blanks
    int m_Page = 0;                  // the first page with a widget of it; 0 for none yet
    bool m_Shown = false;            // an appearance on that page draws the same text
  };

  // Reads the value of the field that `node` (a node with widgets) belongs
  // to: its number, or -1 when it holds no text.
  int Add(class FormField* node);

  std::vector<CField> m_Fields;
  std::unordered_map<Ref, int> m_FieldOfWidget;
  std::vector<int> m_MetOnPage;  // the fields first met on the page being read
  bool m_NeedAppearances = false;
};

}  // namespace lv::pdf
