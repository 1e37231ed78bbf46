#include "converters/readers/write_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "converters/readers/code_page_text.h"
#include "converters/readers/text_lines.h"

namespace lv::convert {

namespace {

// A Write file is made of 128-byte pages. The header fills the first; the
// text starts behind it.
constexpr size_t kPageBytes = 128;
constexpr size_t kTextStart = kPageBytes;

// The header: the mark of a Write file (without or with embedded objects)
// and of the tool that wrote it, 2 bytes each; the file position where the
// text ends, 4 bytes; the first page of paragraph entries and the first
// page after them (the footnote table's), 2 bytes each.
constexpr size_t kMarkAt = 0, kToolAt = 4, kTextEndAt = 14, kParagraphPagesAt = 18, kParagraphPagesEndAt = 20;
constexpr uint16_t kMarkWithoutObjects = 0xBE31, kMarkWithObjects = 0xBE32, kToolMark = 0xAB00;

// A page of paragraph entries: the file position of the first text it
// covers (4 bytes), then its entries of 6 bytes each (the file position
// where a paragraph's text ends, 4 bytes, and where its properties lie,
// counted from kEntriesAt, 2 bytes; kDefaultProperties for none), and in
// its last byte the number of entries. A paragraph's properties are a count
// byte and that many leading bytes of its properties, whose byte
// kPictureFlagsAt holds kPictureFlag in the paragraph of a picture or an
// embedded object: its text is the picture's data.
constexpr size_t kEntriesAt = 4, kEntryBytes = 6, kEntryCountAt = kPageBytes - 1;
constexpr size_t kEntryTextEndAt = 0, kEntryPropertiesAt = 4;
constexpr uint16_t kDefaultProperties = 0xFFFF;
constexpr size_t kPictureFlagsAt = 16;
constexpr uint8_t kPictureFlag = 0x10;

constexpr uint8_t kTab = 0x09, kLineFeed = 0x0A, kPageBreak = 0x0C, kCarriageReturn = 0x0D;

uint8_t Byte(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }
uint16_t Get16(std::string_view bytes, size_t at) { return Byte(bytes, at) | Byte(bytes, at + 1) << 8; }
uint32_t Get32(std::string_view bytes, size_t at) {
  return Get16(bytes, at) | static_cast<uint32_t>(Get16(bytes, at + 2)) << 16;
}

// Where the text and its paragraph pages lie.
struct CWriteLayout {
  size_t m_TextEnd = 0;
  size_t m_ParagraphPages = 0;
  size_t m_ParagraphPagesEnd = 0;
};

std::optional<CWriteLayout> LayoutOf(std::string_view file, std::string* failure) {
  if (file.size() < kPageBytes ||
      (Get16(file, kMarkAt) != kMarkWithoutObjects && Get16(file, kMarkAt) != kMarkWithObjects) ||
      Get16(file, kToolAt) != kToolMark) {
    *failure = "no Write document: it does not start with a Write header";
    return std::nullopt;
  }
  const CWriteLayout layout = {Get32(file, kTextEndAt), Get16(file, kParagraphPagesAt),
                               Get16(file, kParagraphPagesEndAt)};
  if (layout.m_TextEnd < kTextStart) {
    *failure = "damaged Write document: its text ends before it starts";
  } else if (layout.m_TextEnd > file.size()) {
    *failure = "damaged Write document: its text runs past the end of the file";
  } else if (layout.m_ParagraphPages * kPageBytes < layout.m_TextEnd ||
             layout.m_ParagraphPagesEnd < layout.m_ParagraphPages) {
    *failure = "damaged Write document: its paragraph pages lie in its text or end before they start";
  } else if (layout.m_ParagraphPagesEnd * kPageBytes > file.size()) {
    *failure = "damaged Write document: its paragraph pages run past the end of the file";
  } else {
    return layout;
  }
  return std::nullopt;
}

// Calls `visit` with each piece of the text that is not a picture's or an
// object's data, in file order, until it returns false. False when a
// paragraph page is damaged, with `*failure` saying how.
template <typename CVisit>
bool ForEachTextPiece(std::string_view file, const CWriteLayout& layout, CVisit visit, std::string* failure) {
  size_t position = kTextStart;
  for (size_t pageNumber = layout.m_ParagraphPages; pageNumber < layout.m_ParagraphPagesEnd; ++pageNumber) {
    const std::string_view page = file.substr(pageNumber * kPageBytes, kPageBytes);
    const size_t entries = Byte(page, kEntryCountAt);
    if (kEntriesAt + entries * kEntryBytes > kEntryCountAt) {
      *failure = "damaged Write document: a paragraph page holds more entries than fit in it";
      return false;
    }
    for (size_t entry = kEntriesAt; entry < kEntriesAt + entries * kEntryBytes; entry += kEntryBytes) {
      bool picture = false;
      if (const uint16_t properties = Get16(page, entry + kEntryPropertiesAt); properties != kDefaultProperties) {
        const size_t at = kEntriesAt + properties;
        if (at >= kEntryCountAt || at + 1 + Byte(page, at) > kEntryCountAt) {
          *failure = "damaged Write document: a paragraph's properties lie outside their page";
          return false;
        }
        picture = Byte(page, at) > kPictureFlagsAt && (Byte(page, at + 1 + kPictureFlagsAt) & kPictureFlag) != 0;
      }
      const size_t end = std::min<size_t>(Get32(page, entry + kEntryTextEndAt), layout.m_TextEnd);
      if (end <= position) continue;
      if (!picture && !visit(file.substr(position, end - position))) return true;
      position = end;
    }
  }
  // Text past the last entry has the default properties.
  if (position < layout.m_TextEnd) visit(file.substr(position, layout.m_TextEnd - position));
  return true;
}

bool IsShiftJisLead(uint8_t byte) { return IsLeadByte(kCodePageShiftJis, byte); }
bool IsShiftJisTrail(uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
bool IsHalfWidthKatakana(uint8_t byte) { return byte >= 0xA1 && byte <= 0xDF; }

// What the bytes above 0x7F of a text tell of its code page.
struct CShiftJisReading {
  bool m_WellFormed = true;
  bool m_HasDoubleByte = false;

  void Read(std::string_view text) {
    for (size_t at = 0; at < text.size() && m_WellFormed; ++at) {
      const uint8_t byte = Byte(text, at);
      if (IsShiftJisLead(byte)) {
        m_WellFormed = at + 1 < text.size() && IsShiftJisTrail(Byte(text, at + 1));
        m_HasDoubleByte = true;
        ++at;
      } else if (byte >= 0x80 && !IsHalfWidthKatakana(byte)) {
        m_WellFormed = false;
      }
    }
  }
};

// The text of the pieces as lines, read in `codePage`. Write numbers its
// pages in 16 bits, so that its text is less than 8 MiB: far less than
// XDoc2txt writes.
class CWriteTextOut {
 public:
  explicit CWriteTextOut(int32_t codePage) : m_CodePage(codePage) {}

  void Add(std::string_view piece) {
    // Controls end the runs of text; no double-byte character holds one.
    size_t start = 0;
    for (size_t at = 0; at <= piece.size(); ++at) {
      const uint8_t byte = at < piece.size() ? Byte(piece, at) : 0;
      if (at < piece.size() && byte >= 0x20 && byte != 0x7F) continue;
      if (at > start) {
        std::string utf8;
        m_CodePages.Decode(m_CodePage, piece.substr(start, at - start), &utf8);
        m_Lines.Append(utf8);
      }
      start = at + 1;
      if (byte == kCarriageReturn || byte == kLineFeed || byte == kPageBreak) m_Lines.EndLine();
      if (byte == kTab) m_Lines.Tab();
    }
  }

  std::string Take() { return m_Lines.Take(); }

 private:
  const int32_t m_CodePage;
  CCodePageText m_CodePages;
  CTextLines m_Lines;
};

}  // namespace

std::optional<std::string> WriteDocumentText(std::string_view file, std::string* failure) {
  const std::optional<CWriteLayout> layout = LayoutOf(file, failure);
  if (!layout) return std::nullopt;
  CShiftJisReading reading;
  const auto read = [&](std::string_view piece) {
    reading.Read(piece);
    return reading.m_WellFormed;
  };
  if (!ForEachTextPiece(file, *layout, read, failure)) return std::nullopt;
  CWriteTextOut out(reading.m_WellFormed && reading.m_HasDoubleByte ? kCodePageShiftJis : kCodePageWestern);
  const auto add = [&](std::string_view piece) {
    out.Add(piece);
    return true;
  };
  if (!ForEachTextPiece(file, *layout, add, failure)) return std::nullopt;
  return out.Take();
}

}  // namespace lv::convert
