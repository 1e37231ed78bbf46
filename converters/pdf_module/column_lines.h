// The lines of a page read in content order, with vertical writing kept
// whole. Poppler writes a page's words in the order the writer laid them
// down, each followed by a space, a line end or nothing, and ends a line at
// every word that does not stand to the right of the word before it. Where
// characters are set one below the other in a column (vertical writing in
// a vertical font, upright characters placed one by one as LibreOffice
// places them, Latin words turned to run down the column) that made one
// line of every character. Here such a column reads as one line, and every
// other break and space stays as poppler wrote it, so horizontal text,
// tables and columns of horizontal lines read as before. Part of the PDF
// reader module (pdf_poppler.cpp).
#pragma once

#include <TextOutputDev.h>

#include <string>
#include <vector>

namespace lv::pdf {

// What poppler writes of one page, piece by piece: a word, or what follows
// it. `pieces` is a std::vector<std::string>, given to poppler as its
// output stream.
void RecordPiece(void* pieces, const char* bytes, int length);

// The page's text from `pieces`, which poppler wrote for `words` (the
// page's words in content order), with the line ends inside a column of
// vertical writing left out and `tail` added behind the last line, before
// the page break.
std::string ColumnLines(const std::vector<std::string>& pieces, TextWordList& words, const std::string& tail);

}  // namespace lv::pdf
