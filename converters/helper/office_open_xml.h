// The text of Office Open XML workbooks (xlsx, xlsm) and presentations
// (pptx, pptm), for which Debian has no text converter: the sheets' cells
// row by row (tabs between cells) under each sheet's name, and the slides'
// paragraphs, in document order.
#pragma once

#include <optional>
#include <string>

#include "converters/helper/zip_archive.h"

namespace lv::convert {

// UTF-8 text; nothing when the archive has no workbook or presentation part.
std::optional<std::string> SpreadsheetText(const CZipArchive& archive);
std::optional<std::string> PresentationText(const CZipArchive& archive);

}  // namespace lv::convert
