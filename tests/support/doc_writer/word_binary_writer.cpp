#include "tests/support/doc_writer/word_binary_writer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "tests/support/doc_writer/compound_file_writer.h"
#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

void PutAt16(std::string* out, size_t at, uint32_t value) {
  (*out)[at] = static_cast<char>(value & 0xFF);
  (*out)[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void PutAt32(std::string* out, size_t at, uint32_t value) {
  PutAt16(out, at, value & 0xFFFF);
  PutAt16(out, at + 2, value >> 16);
}

// Word 97: the file information block, with its counts of 16-bit fields
// (14), 32-bit fields (22) and offset-length pairs (93, the piece table's
// the 34th); the text follows it.
constexpr size_t kFibBytes = 0x400;
constexpr size_t kStoryLengthsAt = 0x40 + 4 * 3;
constexpr size_t kClxPairAt = 0x9A + 8 * 33;
constexpr uint16_t kTable1Flag = 0x0200, kEncryptedFlag = 0x0100, kComplexFlag = 0x0004,
                   kExtendedCharactersFlag = 0x1000;
constexpr uint32_t kEightBitPiece = 0x40000000;

// Word 6: a FIB of fixed layout; the text's run at 0x18, the stories'
// lengths at 0x34, the piece table's pair at 0x160.
constexpr size_t kWord6FibBytes = 0x180;

struct CPiece {
  uint32_t m_Start;  // character position
  std::u16string m_Text;
  bool m_EightBit;
};

// The byte of code page 1252 that holds `c`; none for characters it lacks.
std::optional<char> CodePage1252Byte(char16_t c) {
  static const std::u16string kHigh =
      u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
      u"\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178";
  if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return static_cast<char>(c);
  const size_t at = kHigh.find(c);
  if (at != std::u16string::npos) return static_cast<char>(0x80 + at);
  return std::nullopt;
}

// Saved fast, runs of characters that code page 1252 holds are 8-bit
// pieces and the others 16-bit ones; saved whole, the text is one piece,
// 8-bit when code page 1252 holds all of it.
std::vector<CPiece> Pieces(const std::u16string& text, bool fastSaved) {
  std::vector<CPiece> pieces;
  for (size_t at = 0; at < text.size(); ++at) {
    const bool eightBit = CodePage1252Byte(text[at]).has_value();
    if (pieces.empty() || (fastSaved && pieces.back().m_EightBit != eightBit)) {
      pieces.push_back({static_cast<uint32_t>(at), u"", eightBit});
    }
    pieces.back().m_Text.push_back(text[at]);
    pieces.back().m_EightBit = pieces.back().m_EightBit && eightBit;
  }
  return pieces;
}

}  // namespace

CWordStreams WordStreams(const CWordStories& stories, const CWordOptions& options) {
  std::u16string text = stories.m_Main;
  bool beside = false;
  for (const std::u16string* story : {&stories.m_Footnotes, &stories.m_Headers, &stories.m_Comments,
                                      &stories.m_Endnotes, &stories.m_TextBoxes, &stories.m_HeaderTextBoxes}) {
    text += *story;
    beside = beside || !story->empty();
  }
  // Past the stories beside the main text, one more paragraph mark ends
  // the document.
  if (beside) text += u'\r';

  CWordStreams streams;
  std::string& document = streams.m_WordDocument;
  document.assign(kFibBytes, '\0');
  PutAt16(&document, 0x00, 0xA5EC);
  PutAt16(&document, 0x02, 0x00C1);
  PutAt16(&document, 0x06, 0x0411);
  PutAt16(&document, 0x0A,
          kTable1Flag | kExtendedCharactersFlag | (options.m_FastSaved ? kComplexFlag : 0) |
              (options.m_Encrypted ? kEncryptedFlag : 0));
  PutAt16(&document, 0x0C, 0x00BF);
  PutAt16(&document, 0x20, 14);
  PutAt16(&document, 0x3E, 22);
  PutAt16(&document, 0x98, 93);
  // The stories' lengths: main text, footnotes, headers, macros (none),
  // comments, endnotes, text boxes, header text boxes.
  size_t slot = 0;
  for (const std::u16string* story :
       {&stories.m_Main, &stories.m_Footnotes, &stories.m_Headers, static_cast<const std::u16string*>(nullptr),
        &stories.m_Comments, &stories.m_Endnotes, &stories.m_TextBoxes, &stories.m_HeaderTextBoxes}) {
    PutAt32(&document, kStoryLengthsAt + 4 * slot++, story ? static_cast<uint32_t>(story->size()) : 0);
  }

  // Saved fast, the pieces lie in the stream in the other order than the
  // text's, so that only their descriptors tell where each is.
  const std::vector<CPiece> pieces = Pieces(text, options.m_FastSaved);
  std::vector<uint32_t> positions(pieces.size());
  for (size_t step = 0; step < pieces.size(); ++step) {
    const size_t index = options.m_FastSaved ? pieces.size() - 1 - step : step;
    const CPiece& piece = pieces[index];
    if (piece.m_EightBit) {
      positions[index] = static_cast<uint32_t>(document.size()) * 2 | kEightBitPiece;
      for (const char16_t c : piece.m_Text) document.push_back(*CodePage1252Byte(c));
    } else {
      if (document.size() % 2) document.push_back('\0');
      positions[index] = static_cast<uint32_t>(document.size());
      for (const char16_t c : piece.m_Text) Put16(&document, c);
    }
  }
  std::string pieceTable;
  for (const CPiece& piece : pieces) Put32(&pieceTable, piece.m_Start);
  Put32(&pieceTable, static_cast<uint32_t>(text.size()));
  for (const uint32_t position : positions) {
    Put16(&pieceTable, 0);
    Put32(&pieceTable, position);
    Put16(&pieceTable, 0);
  }
  std::string& table = streams.m_Table;
  table = std::string("\x01\x02\x00\x00\x00", 5) + "\x02";
  Put32(&table, static_cast<uint32_t>(pieceTable.size()));
  table += pieceTable;
  PutAt32(&document, kClxPairAt, 0);
  PutAt32(&document, kClxPairAt + 4, static_cast<uint32_t>(table.size()));
  // Where the text begins and ends, which older readers take from here,
  // and the stream's bytes in use.
  PutAt32(&document, 0x18, static_cast<uint32_t>(kFibBytes));
  PutAt32(&document, 0x1C, static_cast<uint32_t>(document.size()));
  PutAt32(&document, 0x40, static_cast<uint32_t>(document.size()));
  // Word pads the stream to whole sectors, 4096 bytes at least, so that it
  // never lies in the mini stream.
  document.resize(std::max<size_t>(4096, (document.size() + 511) / 512 * 512), '\0');
  return streams;
}

std::string WordDocument(const CWordStreams& streams, uint32_t sectorBytes) {
  return CompoundFile({{"WordDocument", streams.m_WordDocument}, {"1Table", streams.m_Table}}, sectorBytes);
}

std::string WordDocument(const CWordStories& stories, const CWordOptions& options) {
  return WordDocument(WordStreams(stories, options), options.m_SectorBytes);
}

std::string Word6Document(const std::string& text, const std::string& footnotes, uint16_t language, bool inPieces) {
  const std::string all = text + footnotes + (footnotes.empty() ? "" : "\r");
  std::string document(kWord6FibBytes, '\0');
  PutAt16(&document, 0x00, 0xA5EC);
  PutAt16(&document, 0x02, 101);
  PutAt16(&document, 0x06, language);
  PutAt16(&document, 0x0A, inPieces ? kComplexFlag : 0);
  PutAt32(&document, 0x34, static_cast<uint32_t>(text.size()));
  PutAt32(&document, 0x38, static_cast<uint32_t>(footnotes.size()));
  PutAt32(&document, 0x18, static_cast<uint32_t>(document.size()));
  if (!inPieces) {
    document += all;
  } else {
    // Two pieces, the text after its first paragraph first in the stream
    // (a piece never cuts a double-byte character apart).
    const size_t half = all.find('\r') + 1;
    const uint32_t secondAt = static_cast<uint32_t>(document.size());
    document += all.substr(half);
    const uint32_t firstAt = static_cast<uint32_t>(document.size());
    document += all.substr(0, half);
    std::string pieceTable;
    for (const size_t bound : {size_t{0}, half, all.size()}) Put32(&pieceTable, static_cast<uint32_t>(bound));
    for (const uint32_t at : {firstAt, secondAt}) {
      Put16(&pieceTable, 0);
      Put32(&pieceTable, at);
      Put16(&pieceTable, 0);
    }
    PutAt32(&document, 0x160, static_cast<uint32_t>(document.size()));
    document += "\x02";
    Put32(&document, static_cast<uint32_t>(pieceTable.size()));
    document += pieceTable;
    PutAt32(&document, 0x164, static_cast<uint32_t>(5 + pieceTable.size()));
  }
  PutAt32(&document, 0x1C, static_cast<uint32_t>(document.size()));
  return CompoundFile({{"WordDocument", document}});
}

}  // namespace lv::test
