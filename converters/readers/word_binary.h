// The text of Word 97-2003 documents and templates (doc, dot), and of Word
// 6 and 95 documents, from their compound file. The text comes through the
// piece table, story by story in the order the document keeps them: the
// main text, footnotes, headers and footers, comments, endnotes, text boxes
// and the text boxes of headers. Field codes are left out and their results
// kept; paragraph and line ends end a line, table cells are apart by tabs
// and rows end a line, and the marks of pictures, objects and note
// references are dropped. Pieces of 8-bit text are in code page 1252 (a
// Word 6 or 95 document: the code page of its language), the others in
// UTF-16. Reading stops once the text is longer than XDoc2txt writes.
#pragma once

#include <optional>
#include <string>

#include "converters/readers/compound_file.h"

namespace lv::convert {

// UTF-8 text; nothing when the document cannot be converted: it is no Word
// document, is encrypted, or is damaged (the file's Failure says why).
std::optional<std::string> WordBinaryText(CCompoundFile& file);

}  // namespace lv::convert
