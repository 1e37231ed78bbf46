#include "converters/readers/word_binary.h"

#include <algorithm>
#include <array>
#include <vector>

#include "converters/readers/little_endian.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/text_out.h"

namespace lv::convert {

namespace {

// The start of the file information block (FIB) at the head of the
// WordDocument stream, alike in every version: its mark, its version, the
// document's language and its flags.
constexpr size_t kIdentAt = 0x00;
constexpr size_t kVersionAt = 0x02;
constexpr size_t kLanguageAt = 0x06;
constexpr size_t kFlagsAt = 0x0A;
constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kWord6Ident = 0xA5DC;     // some Word 6 documents
constexpr uint16_t kComplexFlag = 0x0004;    // saved fast: the text is in pieces
constexpr uint16_t kEncryptedFlag = 0x0100;  // or obfuscated with a password
constexpr uint16_t kTable1Flag = 0x0200;     // the tables are in 1Table, not 0Table
// Versions: Word 6 wrote 101, Word 95 104; Word 97 and later 193 and up.
constexpr uint16_t kFirstWord6Version = 101;
constexpr uint16_t kFirstWord97Version = 192;

// Word 97 and later: after the start, counts of 16-bit and 32-bit fields,
// each followed by its fields, then a count of offset and length pairs and
// the pairs. The 32-bit fields hold the stories' lengths in characters
// from the fourth on; the piece table (CLX) is the 34th pair.
constexpr size_t kShortCountAt = 0x20;
constexpr size_t kFirstStoryLength = 3;
constexpr size_t kClxPair = 33;
// Word 6 and 95: one fixed layout, the text's start in the stream, the
// stories' lengths and the piece table's pair at fixed offsets.
constexpr size_t kWord6TextStartAt = 0x18;
constexpr size_t kWord6StoryLengthsAt = 0x34;
constexpr size_t kWord6ClxAt = 0x160;

// The stories in the order of their characters: main text, footnotes,
// headers and footers, macros (read by no one), comments, endnotes, text
// boxes, header text boxes.
constexpr size_t kStories = 8;
constexpr size_t kMacroStory = 3;

// The piece table: entries of type 1 (formatting, skipped) and one of type
// 2, whose bytes are n + 1 character positions and n piece descriptors:
// two bytes of flags, the position in the WordDocument stream, two bytes
// of formatting. Bit 30 of the position marks 8-bit text at half of it.
constexpr uint8_t kClxFormatting = 1;
constexpr uint8_t kClxPieces = 2;
constexpr size_t kPieceDescriptorBytes = 8;
constexpr size_t kPiecePositionAt = 2;
constexpr uint32_t kEightBitPiece = 0x40000000;

// Text is read at most this many characters at a time.
constexpr uint32_t kCharactersAtOnce = 1 << 15;

// Code page 1252 at 0x80 to 0x9F, where it is not Latin-1; undefined bytes
// keep their value, as Word reads them.
constexpr std::array<char16_t, 32> kCodePage1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows code page of a Word 6 or 95 document's language.
uint32_t CodePageOfLanguage(uint16_t language) {
  switch (language & 0x3FF) {
    case 0x11:  // Japanese
      return 932;
    case 0x04:  // Chinese: Taiwan and Hong Kong traditional, the others simplified
      return language == 0x0804 || language == 0x1004 ? 936 : 950;
    case 0x12:  // Korean
      return 949;
    case 0x1E:  // Thai
      return 874;
    case 0x02:
    case 0x19:
    case 0x22:
    case 0x23:
    case 0x2F:  // Cyrillic
      return 1251;
    case 0x08:
      return 1253;
    case 0x1F:
      return 1254;
    case 0x0D:
      return 1255;
    case 0x01:
      return 1256;
    case 0x25:
    case 0x26:
    case 0x27:  // Baltic
      return 1257;
    case 0x2A:
      return 1258;
    case 0x05:
    case 0x0E:
    case 0x15:
    case 0x18:
    case 0x1A:
    case 0x1B:
    case 0x1C:
    case 0x24:  // Central Europe
      return 1250;
    default:
      return 1252;
  }
}

// Where the text is and how to read it, from the file information block.
struct CLayout {
  std::array<uint64_t, kStories> m_StoryLengths{};
  bool m_Word97 = true;
  uint32_t m_CodePage = 1252;  // of 8-bit text in a Word 6 or 95 document
  bool m_Complex = true;       // in pieces; else whole from m_TextStart
  uint32_t m_TextStart = 0;
  uint32_t m_ClxOffset = 0;
  uint32_t m_ClxBytes = 0;
  bool m_ClxInTable1 = false;
};

// The characters of one story as they come, made into lines and cells of
// text: field codes out, controls dropped or made into line and cell ends.
class CStoryText {
 public:
  explicit CStoryText(CTextOut* out) : m_Out(out) {}

  void Character(char16_t c) {
    switch (c) {
      case 0x13:  // a field begins with its code
        m_Fields.push_back(true);
        ++m_CodeLevels;
        return;
      case 0x14:  // the code ends; its result follows
        if (!m_Fields.empty() && m_Fields.back()) {
          m_Fields.back() = false;
          --m_CodeLevels;
        }
        return;
      case 0x15:  // the field ends
        if (!m_Fields.empty()) {
          if (m_Fields.back()) --m_CodeLevels;
          m_Fields.pop_back();
        }
        return;
      default:
        break;
    }
    if (m_CodeLevels == 0) Shown(c);
  }

  // Ends the story: fields do not reach past it.
  void End() {
    Flush();
    m_Out->EndLine();
    m_Fields.clear();
    m_CodeLevels = 0;
    m_Previous = 0;
  }

 private:
  void Shown(char16_t c) {
    if (m_HighSurrogate && (c < 0xDC00 || c > 0xDFFF)) {
      AppendUtf8(&m_Run, 0xFFFD);
      m_HighSurrogate = 0;
    }
    const char16_t previous = m_Previous;
    m_Previous = c;
    if (c >= 0xD800 && c <= 0xDBFF) {
      m_HighSurrogate = c;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      AppendUtf8(&m_Run, m_HighSurrogate ? 0x10000 + ((m_HighSurrogate - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD);
      m_HighSurrogate = 0;
    } else if (c >= 0x20) {
      AppendUtf8(&m_Run, c);
    } else if (c == 0x0D || c == 0x0B || c == 0x0C || c == 0x0E) {  // paragraph, line, page, column
      Flush();
      m_Out->EndLine();
    } else if (c == 0x07) {  // the end of a cell; right after one, the end of its row
      Flush();
      if (previous == 0x07) {
        m_Out->EndLine();
      } else {
        m_Out->EndCell();
      }
    } else if (c == 0x09) {
      m_Run.push_back('\t');
    } else if (c == 0x1E) {  // non-breaking hyphen
      m_Run.push_back('-');
    }
    // Other controls mark pictures, objects, note references and optional
    // hyphens: nothing to read.
    if (m_Run.size() >= kCharactersAtOnce) Flush();
  }

  void Flush() {
    m_Out->Append(m_Run);
    m_Run.clear();
  }

  CTextOut* m_Out;
  std::string m_Run;           // shown text not yet in m_Out
  std::vector<bool> m_Fields;  // the open fields, innermost last: true while in the code
  size_t m_CodeLevels = 0;     // open fields in their code
  char16_t m_Previous = 0;
  char16_t m_HighSurrogate = 0;
};

// The piece table: character positions and piece descriptors, read where
// they lie in the table's bytes.
class CPieceTable {
 public:
  CPieceTable(std::string clx, size_t piecesAt, size_t count, bool word97)
      : m_Clx(std::move(clx)), m_At(piecesAt), m_Count(count), m_Word97(word97) {}

  size_t Count() const { return m_Count; }
  uint32_t Position(size_t index) const { return Le32(m_Clx, m_At + 4 * index); }
  bool EightBit(size_t index) const { return !m_Word97 || (Descriptor(index) & kEightBitPiece) != 0; }
  uint64_t StreamOffset(size_t index) const {
    const uint32_t position = Descriptor(index);
    if (!m_Word97) return position;
    return (position & kEightBitPiece) ? (position & ~kEightBitPiece) / 2 : position;
  }
  // The first piece whose characters end after `position`.
  size_t PieceAt(uint64_t position) const {
    size_t low = 0, high = m_Count;
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (Position(middle + 1) <= position) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

 private:
  uint32_t Descriptor(size_t index) const {
    return Le32(m_Clx, m_At + 4 * (m_Count + 1) + kPieceDescriptorBytes * index + kPiecePositionAt);
  }
  std::string m_Clx;
  size_t m_At;
  size_t m_Count;
  bool m_Word97;
};

class CWordReader {
 public:
  CWordReader(CCompoundFile& file, CCompoundStream document) : m_File(file), m_Document(std::move(document)) {}

  std::optional<std::string> Text() {
    const std::optional<CLayout> layout = Layout();
    if (!layout) return std::nullopt;
    const std::optional<CPieceTable> pieces = Pieces(*layout);
    if (!pieces) return std::nullopt;
    CTextOut out;
    CStoryText story(&out);
    uint64_t start = 0;
    for (size_t index = 0; index < kStories; ++index) {
      const uint64_t end = start + layout->m_StoryLengths[index];
      if (index != kMacroStory && !ReadStory(*pieces, *layout, start, end, &story, &out)) return std::nullopt;
      story.End();
      start = end;
    }
    return out.Take();
  }

 private:
  bool Fail(const std::string& reason) {
    m_File.SetFailure(reason);
    return false;
  }

  std::optional<CLayout> Layout() {
    const std::optional<std::string> fib =
        m_Document.Read(0, static_cast<size_t>(std::min<uint64_t>(m_Document.Size(), 0x1000)));
    if (!fib) return std::nullopt;
    if (fib->size() < kShortCountAt + 2) {
      Fail("no Word document: its WordDocument stream is too short");
      return std::nullopt;
    }
    const uint16_t ident = Le16(*fib, kIdentAt);
    const uint16_t version = Le16(*fib, kVersionAt);
    const uint16_t flags = Le16(*fib, kFlagsAt);
    if (ident != kWordIdent && ident != kWord6Ident) {
      Fail("no Word document: its WordDocument stream has no Word mark");
      return std::nullopt;
    }
    if (version < kFirstWord6Version) {
      Fail("a Word document older than Word 6, which is not read");
      return std::nullopt;
    }
    if (flags & kEncryptedFlag) {
      Fail("the document is encrypted with a password");
      return std::nullopt;
    }
    CLayout layout;
    layout.m_Word97 = version >= kFirstWord97Version;
    return layout.m_Word97 ? Word97Layout(*fib, layout) : Word6Layout(*fib, flags, layout);
  }

  std::optional<CLayout> Word97Layout(std::string_view fib, CLayout layout) {
    const auto cutShort = [&]() -> std::optional<CLayout> {
      Fail("Word document damaged: its file information block is cut short");
      return std::nullopt;
    };
    const size_t shortCount = Le16(fib, kShortCountAt);
    const size_t longCountAt = kShortCountAt + 2 + 2 * shortCount;
    if (longCountAt + 2 > fib.size()) return cutShort();
    const size_t longCount = Le16(fib, longCountAt);
    const size_t longsAt = longCountAt + 2;
    const size_t pairCountAt = longsAt + 4 * longCount;
    if (longCount < kFirstStoryLength + kStories || pairCountAt + 2 > fib.size()) return cutShort();
    const size_t pairCount = Le16(fib, pairCountAt);
    const size_t clxAt = pairCountAt + 2 + 8 * kClxPair;
    if (pairCount <= kClxPair || clxAt + 8 > fib.size()) return cutShort();
    for (size_t index = 0; index < kStories; ++index) {
      layout.m_StoryLengths[index] = Le32(fib, longsAt + 4 * (kFirstStoryLength + index));
    }
    layout.m_ClxOffset = Le32(fib, clxAt);
    layout.m_ClxBytes = Le32(fib, clxAt + 4);
    layout.m_ClxInTable1 = (Le16(fib, kFlagsAt) & kTable1Flag) != 0;
    return layout;
  }

  std::optional<CLayout> Word6Layout(std::string_view fib, uint16_t flags, CLayout layout) {
    if (kWord6ClxAt + 8 > fib.size()) {
      Fail("Word document damaged: its file information block is cut short");
      return std::nullopt;
    }
    for (size_t index = 0; index < kStories; ++index) {
      layout.m_StoryLengths[index] = Le32(fib, kWord6StoryLengthsAt + 4 * index);
    }
    layout.m_CodePage = CodePageOfLanguage(Le16(fib, kLanguageAt));
    layout.m_Complex = (flags & kComplexFlag) != 0;
    layout.m_TextStart = Le32(fib, kWord6TextStartAt);
    layout.m_ClxOffset = Le32(fib, kWord6ClxAt);
    layout.m_ClxBytes = Le32(fib, kWord6ClxAt + 4);
    return layout;
  }

  // The piece table; for a Word 6 or 95 document saved whole, one piece of
  // all its 8-bit text.
  std::optional<CPieceTable> Pieces(const CLayout& layout) {
    uint64_t characters = 0;
    for (const uint64_t length : layout.m_StoryLengths) characters += length;
    if (!layout.m_Complex) {
      std::string table;
      for (const uint64_t value : {uint64_t{0}, std::min<uint64_t>(characters, 0xFFFFFFFF)}) AppendLe32(&table, value);
      AppendLe16(&table, 0);
      AppendLe32(&table, layout.m_TextStart);
      AppendLe16(&table, 0);
      return Checked(CPieceTable(std::move(table), 0, 1, false), characters);
    }
    std::optional<std::string> clx;
    if (layout.m_Word97) {
      const char* const name = layout.m_ClxInTable1 ? "1Table" : "0Table";
      if (!m_File.HasStream(name)) {
        if (m_File.Failure().empty())
          Fail(std::string("Word document damaged: its table stream ") + name + " is missing");
        return std::nullopt;
      }
      const std::optional<CCompoundStream> table = m_File.Stream(name);
      if (!table) return std::nullopt;
      clx = ReadPart(*table, layout.m_ClxOffset, layout.m_ClxBytes);
    } else {
      clx = ReadPart(m_Document, layout.m_ClxOffset, layout.m_ClxBytes);
    }
    if (!clx) return std::nullopt;
    return PieceTableOf(std::move(*clx), layout, characters);
  }

  std::optional<std::string> ReadPart(const CCompoundStream& stream, uint64_t offset, uint32_t bytes) {
    if (offset > stream.Size() || bytes > stream.Size() - offset) {
      Fail("Word document damaged: its piece table lies outside its stream");
      return std::nullopt;
    }
    return stream.Read(offset, bytes);
  }

  std::optional<CPieceTable> PieceTableOf(std::string clx, const CLayout& layout, uint64_t characters) {
    size_t at = 0;
    while (at < clx.size() && static_cast<uint8_t>(clx[at]) == kClxFormatting) {
      if (at + 3 > clx.size()) return Damaged("is cut short");
      at += 3 + Le16(clx, at + 1);
    }
    if (at + 5 > clx.size() || static_cast<uint8_t>(clx[at]) != kClxPieces) return Damaged("is missing");
    const uint64_t bytes = Le32(clx, at + 1);
    at += 5;
    if (bytes > clx.size() - at) return Damaged("is cut short");
    if (bytes < 4 || (bytes - 4) % (4 + kPieceDescriptorBytes) != 0) return Damaged("has an impossible size");
    const size_t count = static_cast<size_t>((bytes - 4) / (4 + kPieceDescriptorBytes));
    return Checked(CPieceTable(std::move(clx), at, count, layout.m_Word97), characters);
  }

  std::optional<CPieceTable> Damaged(const std::string& why) {
    Fail("Word document damaged: its piece table " + why);
    return std::nullopt;
  }

  // The pieces cover the text from its first character on, in order, each
  // within the stream. Each piece's text lies in the stream once: pieces
  // that together hold more text than the stream are no table but a way to
  // read it over and over.
  std::optional<CPieceTable> Checked(CPieceTable pieces, uint64_t characters) {
    const size_t count = pieces.Count();
    if (count == 0 || pieces.Position(0) != 0 || pieces.Position(count) < characters) {
      return Damaged("does not cover the text");
    }
    for (size_t index = 0; index < count; ++index) {
      if (pieces.Position(index + 1) < pieces.Position(index)) return Damaged("is out of order");
    }
    uint64_t pieceBytes = 0;
    for (size_t index = 0; index < count; ++index) {
      const uint64_t length =
          (uint64_t{pieces.Position(index + 1)} - pieces.Position(index)) * (pieces.EightBit(index) ? 1 : 2);
      pieceBytes += length;
      if (pieces.StreamOffset(index) + length > m_Document.Size() || pieceBytes > m_Document.Size()) {
        return Damaged("names text outside the WordDocument stream");
      }
    }
    return pieces;
  }

  bool ReadStory(const CPieceTable& pieces, const CLayout& layout, uint64_t start, uint64_t end, CStoryText* story,
                 CTextOut* out) {
    for (size_t index = pieces.PieceAt(start); index < pieces.Count() && start < end; ++index) {
      const uint64_t pieceStart = pieces.Position(index);
      const uint64_t pieceEnd = std::min<uint64_t>(pieces.Position(index + 1), end);
      const bool eightBit = pieces.EightBit(index);
      // Text in a double-byte code page is read a piece at a time, so that
      // no character is cut apart.
      const bool codePage = eightBit && !layout.m_Word97 && layout.m_CodePage != 1252;
      while (start < pieceEnd) {
        if (out->Full()) return true;
        const uint32_t count = static_cast<uint32_t>(
            codePage ? pieceEnd - start : std::min<uint64_t>(pieceEnd - start, kCharactersAtOnce));
        const uint64_t offset = pieces.StreamOffset(index) + (start - pieceStart) * (eightBit ? 1 : 2);
        const std::optional<std::string> bytes = m_Document.Read(offset, eightBit ? count : 2 * size_t{count});
        if (!bytes) return false;
        if (!eightBit) {
          for (size_t at = 0; at < bytes->size(); at += 2) story->Character(static_cast<char16_t>(Le16(*bytes, at)));
        } else if (!codePage) {
          for (const char byte : *bytes) {
            const uint8_t value = static_cast<uint8_t>(byte);
            story->Character(value >= 0x80 && value < 0xA0 ? kCodePage1252High[value - 0x80] : value);
          }
        } else {
          const std::string units = CharsetToUtf16Le(*bytes, "CP" + std::to_string(layout.m_CodePage));
          for (size_t at = 0; at + 1 < units.size(); at += 2) story->Character(static_cast<char16_t>(Le16(units, at)));
        }
        start += count;
      }
    }
    return true;
  }

  CCompoundFile& m_File;
  CCompoundStream m_Document;
};

}  // namespace

std::optional<std::string> WordBinaryText(CCompoundFile& file) {
  if (!file.HasStream("WordDocument")) {
    if (file.Failure().empty()) {
      file.SetFailure(file.HasStream("EncryptedPackage") ? "the document is encrypted with a password"
                                                         : "no Word document: the file has no WordDocument stream");
    }
    return std::nullopt;
  }
  std::optional<CCompoundStream> document = file.Stream("WordDocument");
  if (!document) return std::nullopt;
  CWordReader reader(file, std::move(*document));
  std::optional<std::string> text = reader.Text();
  if (!file.Failure().empty()) return std::nullopt;
  return text;
}

}  // namespace lv::convert
