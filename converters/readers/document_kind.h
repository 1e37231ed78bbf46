// The kind of document a path names, by its extension, as XDoc2txt and
// Fieldpluck both decide how to read it.
#pragma once

#include <string_view>

namespace lv::convert {

enum class EDocumentKind {
  None,
  Pdf,
  Word,          // docx, docm
  Spreadsheet,   // xlsx, xlsm
  Presentation,  // pptx, pptm
  OpenDocument,  // odt, ods, odp, odg and sxw, sxc, sxi, sxd
  LegacyWord,    // doc, dot
  LegacySheet,   // xls, xlt
  LegacySlides,  // ppt
  WebPage,       // html, htm
  Mail,          // eml, mht
  RichText,      // rtf
  Write,         // wri
};

EDocumentKind DocumentKindOf(std::string_view path);

}  // namespace lv::convert
