// The text of office documents kept in zip containers: Office Open XML word
// documents (docx, docm), workbooks (xlsx, xlsm) and presentations (pptx,
// pptm), and OpenDocument files of every kind (odt, ods, odp, odg and their
// OpenOffice.org 1 forms sxw, sxc, sxi, sxd). Paragraphs come on lines of
// their own, the cells of a table row apart by tabs, in document order.
// After the body come the parts that hold text beside it, each read whole
// as the body is, so that a broken one fails the document: a word
// document's headers, footers, footnotes, endnotes and comments, the cell
// comments of a workbook, a presentation's speaker notes and a text
// document's page headers and footers. Reading stops once the text is
// longer than XDoc2txt writes (kMaxDocumentTextBytes), shared strings
// counted at every cell they fill.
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
// The body, then the parts its relationships name: headers, footers,
// footnotes, endnotes and comments, each kind in the natural order of the
// parts' names (header2 before header10).
std::optional<std::string> WordDocumentText(CZipContainer& container);
// The sheets' cells row by row under each sheet's name, without the
// phonetic guides that Japanese workbooks keep beside the text. The sheets
// and the shared strings are read as a stream, a cell or a string at a
// time, so that a workbook of millions of cells converts within a
// converter's memory. The sheet in which the text reaches the cap is still
// parsed to its end: a part broken past there fails the document as it
// would had the text gone on. After the sheets, the comments on their
// cells, sheet by sheet, also read as a stream: a sheet's threaded comments
// and their replies where it links a part of them, then its legacy comments
// but for the copies that Excel keeps there of those threads.
std::optional<std::string> SpreadsheetText(CZipContainer& container);
// The slides in the order of the presentation's list, then their speaker
// notes in the same order, without the slide number and date that every
// notes page fills in.
std::optional<std::string> PresentationText(CZipContainer& container);
// The body; for a text document, then the headers and footers of its
// master pages (styles.xml), in the order they stand there.
std::optional<std::string> OpenDocumentText(CZipContainer& container);

// The part that a package-relative link of `sourcePart` names: targets are
// relative to the source part's folder unless they start with '/'.
std::string ResolvePartTarget(const std::string& sourcePart, const std::string& target);

}  // namespace lv::convert
