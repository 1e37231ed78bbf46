// The text of office documents kept in zip containers: Office Open XML word
// documents (docx, docm), workbooks (xlsx, xlsm) and presentations (pptx,
// pptm), and OpenDocument files of every kind (odt, ods, odp, odg and their
// OpenOffice.org 1 forms sxw, sxc, sxi, sxd). Paragraphs come on lines of
// their own, the cells of a table row apart by tabs, in document order.
// Reading stops once the text is longer than XDoc2txt writes
// (kMaxDocumentTextBytes), shared strings counted at every cell they fill.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "converters/readers/document_kind.h"
#include "converters/readers/zip_container.h"

namespace lv::convert {

// The part that holds the body of each kind of office document (empty for
// the other kinds): a zip archive without it is no such document.
std::string_view MainPartOf(EDocumentKind kind);

// UTF-8 text; nothing when the document cannot be converted: its main part
// is missing or no XML, or the container failed (its Failure says why).
std::optional<std::string> WordDocumentText(CZipContainer& container);
// The sheets' cells row by row under each sheet's name, without the
// phonetic guides that Japanese workbooks keep beside the text. The sheets
// and the shared strings are read as a stream, a cell or a string at a
// time, so that a workbook of millions of cells converts within a
// converter's memory. The sheet in which the text reaches the cap is still
// parsed to its end: a part broken past there fails the document as it
// would had the text gone on.
std::optional<std::string> SpreadsheetText(CZipContainer& container);
// The slides in the order of the presentation's list.
std::optional<std::string> PresentationText(CZipContainer& container);
std::optional<std::string> OpenDocumentText(CZipContainer& container);

// The part that a package-relative link of `sourcePart` names: targets are
// relative to the source part's folder unless they start with '/'.
std::string ResolvePartTarget(const std::string& sourcePart, const std::string& target);

}  // namespace lv::convert
