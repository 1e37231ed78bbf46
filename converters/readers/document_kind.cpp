/*
 * Maps a path to its document kind by its lower-cased extension, looked up in a fixed table of
 * extension and kind pairs; an extension the table lacks, or a name without one, gives None.
 */
#include "converters/readers/document_kind.h"

#include <string>
#include <utility>

#include "converters/readers/file_io.h"

namespace lv::convert {

EDocumentKind DocumentKindOf(std::string_view path) {
  // Each extension appears once, so the table's order does not matter; case is settled before the
  // lookup, so "Report.DOCX" gives "docx" and then Word.
  static constexpr std::pair<std::string_view, EDocumentKind> kKinds[] = {
      {"pdf", EDocumentKind::Pdf},           {"docx", EDocumentKind::Word},
      {"docm", EDocumentKind::Word},         {"xlsx", EDocumentKind::Spreadsheet},
      {"xlsm", EDocumentKind::Spreadsheet},  {"pptx", EDocumentKind::Presentation},
      {"pptm", EDocumentKind::Presentation}, {"odt", EDocumentKind::OpenDocument},
      {"ods", EDocumentKind::OpenDocument},  {"odp", EDocumentKind::OpenDocument},
      {"odg", EDocumentKind::OpenDocument},  {"sxw", EDocumentKind::OpenDocument},
      {"sxc", EDocumentKind::OpenDocument},  {"sxi", EDocumentKind::OpenDocument},
      {"sxd", EDocumentKind::OpenDocument},  {"doc", EDocumentKind::LegacyWord},
      {"dot", EDocumentKind::LegacyWord},    {"rtf", EDocumentKind::RichText},
      {"wri", EDocumentKind::Write},         {"xls", EDocumentKind::LegacySheet},
      {"xlt", EDocumentKind::LegacySheet},   {"ppt", EDocumentKind::LegacySlides},
      {"html", EDocumentKind::WebPage},      {"htm", EDocumentKind::WebPage},
      {"eml", EDocumentKind::Mail},          {"mht", EDocumentKind::Mail},
  };
  // Only the text after the last dot counts: "notes.tar.doc" gives "doc", and a name ending in a
  // dot gives an empty extension, which no entry matches.
  const std::string extension = LowerExtension(path);
  for (const auto& [candidate, kind] : kKinds) {
    if (candidate == extension) return kind;
  }
  return EDocumentKind::None;
}

}  // namespace lv::convert
