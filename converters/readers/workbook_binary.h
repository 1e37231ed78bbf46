// The text of Excel 97-2003 workbooks and templates (xls, xlt: BIFF8) and
// of Excel 5 and 95 workbooks (BIFF5), from their compound file: each
// worksheet's name on a line, then its cells row by row, apart by tabs, as
// the sheets of an xlsx workbook come out; then the comments on the cells
// (the text of their note objects), sheet by sheet, each on a line of its
// own. A cell shows its text, its number (a date or time where its format
// is one, as yyyy/m/d and h:mm:ss), TRUE or FALSE, or its error; a formula
// shows its last result. Reading stops once the text is longer than
// XDoc2txt writes.
#pragma once

#include <optional>
#include <string>

#include "converters/readers/compound_file.h"

namespace lv::convert {

// UTF-8 text; nothing when the workbook cannot be converted: it is no
// workbook, is encrypted, or is damaged (the file's Failure says why).
std::optional<std::string> WorkbookBinaryText(CCompoundFile& file);

}  // namespace lv::convert
