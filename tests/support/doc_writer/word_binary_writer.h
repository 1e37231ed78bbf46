// Word documents in the binary formats: Word 97-2003 (its text in one piece,
// or in pieces of 8-bit and 16-bit characters, found through the piece table
// of its table stream) and Word 6 and 95 (8-bit text in the code page of its language),
// each with just the parts a reader of the text needs. The converter tests
// make their doc and dot files with them.
#pragma once

#include <cstdint>
#include <string>

namespace lv::test {

// A document's stories as Word keeps their characters: a paragraph ends in
// '\r', a table cell in u'\x07' and its row in one more; a field is
// u'\x13' code u'\x14' result u'\x15'; u'\x01' and u'\x08' stand for
// pictures and drawn objects, u'\x02' for a note's mark, u'\x05' for a
// comment's anchor. Each story that is not empty ends in '\r'.
struct CWordStories {
  std::u16string m_Main;
  std::u16string m_Footnotes;
  std::u16string m_Headers;
  std::u16string m_Comments;
  std::u16string m_Endnotes;
  std::u16string m_TextBoxes;
  std::u16string m_HeaderTextBoxes;
};

struct CWordOptions {
  // Saved fast: the text in pieces of 8-bit and 16-bit characters by turns,
  // out of order in the stream; else in one piece, as Word saves it whole.
  bool m_FastSaved = false;
  bool m_Encrypted = false;
  uint32_t m_SectorBytes = 512;  // of the compound file
};

// The two streams of a Word 97-2003 document. The table stream holds the
// piece table (CLX) alone, from offset 0: one formatting entry (01, two
// bytes of length, that many bytes), then 02, the length of the pieces'
// table, the character positions of n + 1 piece bounds and n piece
// descriptors of 8 bytes (flags, position in WordDocument, formatting).
// The pieces as CWordOptions::m_FastSaved says.
struct CWordStreams {
  std::string m_WordDocument;
  std::string m_Table;  // 1Table
};
CWordStreams WordStreams(const CWordStories& stories, const CWordOptions& options = {});

// The document in a compound file.
std::string WordDocument(const CWordStories& stories, const CWordOptions& options = {});
std::string WordDocument(const CWordStreams& streams, uint32_t sectorBytes = 512);

// A Word 6 or 95 document whose main text is `text`, 8-bit bytes in the code
// page of `language` (0x0411: Japanese, code page 932), each paragraph ended
// by '\r'; its footnotes `footnotes` likewise. Saved whole, its text lies in
// one run of the WordDocument stream; saved fast (`inPieces`), in two pieces
// (its first paragraph and the rest) in the other order, found through its
// piece table.
std::string Word6Document(const std::string& text, const std::string& footnotes, uint16_t language, bool inPieces);

}  // namespace lv::test
