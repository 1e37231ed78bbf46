/*
 * Builds BIFF8 and BIFF5 workbook streams in memory. Each cell or comment call appends finished
 * records to the last sheet in m_Sheets, so Sheet must come first. In BIFF8, shared strings go
 * into one table with no duplicates. Stream then writes the globals: BOF, an optional FILEPASS,
 * CODEPAGE, two FORMATs, five XFs, a BOUNDSHEET per sheet, the SST cut into CONTINUE records by
 * CContinuedRecords, and EOF. After that it appends each sheet's substream and patches that
 * sheet's BOUNDSHEET with the offset where the substream starts. File puts the padded stream into
 * a compound file.
 */
#include "tests/support/doc_writer/workbook_binary_writer.h"

#include <algorithm>
#include <cstring>

#include "tests/support/doc_writer/compound_file_writer.h"
#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

// Record types that the writer emits. kContinue is the type of every record after the first in a
// continued body.
constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kFilePass = 0x002F, kFormat = 0x041E, kXf = 0x00E0,
                   kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C, kDimensions = 0x0200, kLabelSst = 0x00FD,
                   kLabel = 0x0204, kNumber = 0x0203, kRk = 0x027E, kMulRk = 0x00BD, kFormula = 0x0006,
                   kString = 0x0207, kBoolErr = 0x0205, kNote = 0x001C, kObj = 0x005D, kTxo = 0x01B6, kDrawing = 0x00EC;
// BOF kinds for the globals substream and for a worksheet substream, written into the BOF body by
// Stream.
constexpr uint16_t kGlobals = 0x0005, kWorksheet = 0x0010;
// OBJ kind of a cell comment; only this kind makes ObjectRecord add the note subrecord.
constexpr uint16_t kNoteObject = 0x0019;

// The double's in-memory 8 bytes, which NUMBER and FORMULA bodies carry as their value; on a
// little-endian host these are in the file's byte order.
std::string Double(double value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// True when every unit is below 0x100, so the string may use the one-byte form. An empty string
// counts as fitting.
bool FitsEightBits(const std::u16string& text) {
  for (const char16_t c : text) {
    if (c >= 0x100) return false;
  }
  return true;
}

// The characters of `text`, one byte each or two.
std::string Characters(const std::u16string& text, bool highBytes) {
  std::string bytes;
  for (const char16_t c : text) {
    if (highBytes) {
      Put16(&bytes, c);
    } else {
      // The narrowing cast is exact only because callers choose the one-byte form after
      // FitsEightBits has passed.
      bytes.push_back(static_cast<char>(c));
    }
  }
  return bytes;
}

// The records of a body that goes on in CONTINUE records past a bound: the
// characters of a string cut there open the next record with their flag.
class CContinuedRecords {
 public:
  // m_Bound caps the body bytes of each record. m_Type names only the first record; Flush gives
  // every later one kContinue.
  CContinuedRecords(uint16_t type, size_t bound) : m_Type(type), m_Bound(bound) {}

  // Bytes that stay together in one record.
  void Whole(const std::string& bytes) {
    // Flushes first when the bytes would overflow, but never on an empty body, so a chunk longer
    // than the bound still lands whole in one record. With bound 10 and 8 bytes held, adding 4
    // flushes, leaving a body of 4.
    if (m_Body.size() + bytes.size() > m_Bound && !m_Body.empty()) Flush();
    m_Body += bytes;
  }
  // Bytes that may be cut anywhere.
  void Cuttable(const std::string& bytes) {
    for (const char c : bytes) {
      // Flushes only once the body is full, so each record carries exactly m_Bound bytes before
      // the cut.
      if (m_Body.size() >= m_Bound) Flush();
      m_Body.push_back(c);
    }
  }
  void Characters(const std::u16string& text, bool highBytes) {
    const size_t width = highBytes ? 2 : 1;
    for (const char16_t c : text) {
      // A character never straddles records. When it would overflow, a CONTINUE starts and its
      // first byte repeats the width flag. With bound 8224, 8223 bytes held and a two-byte
      // character, the new body begins 0x01 and then the character.
      if (m_Body.size() + width > m_Bound) {
        Flush();
        m_Body.push_back(highBytes ? 1 : 0);
      }
      m_Body += lv::test::Characters(std::u16string(1, c), highBytes);
    }
  }
  // Flushes the last body even when it is empty, so a writer given nothing still yields one record
  // of m_Type.
  std::string Records() {
    Flush();
    return m_Records;
  }

 private:
  void Flush() {
    // Only the first record takes the given type; all records after it are CONTINUE.
    m_Records += BiffRecord(m_Records.empty() ? m_Type : kContinue, m_Body);
    m_Body.clear();
  }
  uint16_t m_Type;
  size_t m_Bound;
  std::string m_Body;
  std::string m_Records;
};

}  // namespace

// A 4-byte header of type and body length, 16 bits each, followed by the body.
std::string BiffRecord(uint16_t type, const std::string& body) {
  std::string record;
  Put16(&record, type);
  Put16(&record, static_cast<uint32_t>(body.size()));
  return record + body;
}

CWorkbookWriter::CWorkbookWriter(EVersion version, uint16_t codePage) : m_Version(version), m_CodePage(codePage) {}

// Converts through InCharset under the name "CP" plus the number; code page 932 gives "CP932".
std::string CWorkbookWriter::Text8(const std::string& utf8) const {
  return InCharset(utf8, "CP" + std::to_string(m_CodePage));
}

// BIFF8: the length in `lengthBytes` bytes, a flag of 16-bit characters,
// the characters; BIFF5: the length and the 8-bit bytes.
std::string CWorkbookWriter::UnicodeString(const std::string& utf8, size_t lengthBytes) const {
  std::string bytes;
  const auto putLength = [&](size_t length) {
    if (lengthBytes == 1) {
      bytes.push_back(static_cast<char>(length));
    } else {
      Put16(&bytes, static_cast<uint32_t>(length));
    }
  };
  // BIFF5 has no flag byte. The length counts bytes after conversion, so a double-byte character
  // in code page 932 counts as 2.
  if (m_Version == EVersion::Biff5) {
    const std::string text = Text8(utf8);
    putLength(text.size());
    return bytes + text;
  }
  const std::u16string units = Utf16Units(utf8);
  // BIFF8 counts UTF-16 units and sets flag 1 when any unit is 0x100 or above. For "abc" with a
  // 2-byte length: 03 00, flag 00, then 3 bytes, 6 in all.
  const bool highBytes = !FitsEightBits(units);
  putLength(units.size());
  bytes.push_back(highBytes ? 1 : 0);
  return bytes + Characters(units, highBytes);
}

// Writes into the latest sheet; m_Sheets must not be empty, so Sheet has to be called first.
void CWorkbookWriter::Add(uint16_t type, const std::string& body) {
  m_Sheets.back().m_Records += BiffRecord(type, body);
}

// The row, column and XF index, 16 bits each, which begin every cell record written here.
std::string CWorkbookWriter::CellHead(uint16_t row, uint16_t column, uint16_t xf) const {
  std::string head;
  for (const uint32_t value : {uint32_t{row}, uint32_t{column}, uint32_t{xf}}) Put16(&head, value);
  return head;
}

// Each sheet opens with a fixed DIMENSIONS: rows 0 to 100 as 32-bit fields, columns 0 to 20 and a
// reserved 0, whatever cells follow.
void CWorkbookWriter::Sheet(const std::string& name) {
  m_Sheets.push_back({name, "", ""});
  std::string dimensions;
  for (const uint32_t value : {0u, 100u}) Put32(&dimensions, value);
  for (const uint32_t value : {0u, 20u, 0u}) Put16(&dimensions, value);
  Add(kDimensions, dimensions);
}

void CWorkbookWriter::SharedString(uint16_t row, uint16_t column, const std::string& text,
                                   const std::string& phonetic) {
  std::string body = CellHead(row, column, kGeneralXf);
  // Keyed by the UTF-8 text and phonetic guide together. A new pair gets the table's size as its
  // index (the first gets 0); a repeated pair reuses its index and leaves m_Shared as it is. The
  // same text with another guide is a separate entry.
  const auto [entry, added] = m_SharedIndex.emplace(std::make_pair(text, phonetic), m_Shared.size());
  if (added) m_Shared.emplace_back(Utf16Units(text), Utf16Units(phonetic));
  Put32(&body, static_cast<uint32_t>(entry->second));
  Add(kLabelSst, body);
}

void CWorkbookWriter::Label(uint16_t row, uint16_t column, const std::string& text) {
  Add(kLabel, CellHead(row, column, kGeneralXf) + UnicodeString(text, 2));
}

void CWorkbookWriter::Number(uint16_t row, uint16_t column, double value, uint16_t xf) {
  Add(kNumber, CellHead(row, column, xf) + Double(value));
}

// RK stores value << 2, with bit 1 marking an integer and bit 0 division by 100. 1234 in
// hundredths becomes 4936 | 3 = 4939, which reads as 12.34.
void CWorkbookWriter::Rk(uint16_t row, uint16_t column, int32_t value, bool hundredths) {
  std::string body = CellHead(row, column, kGeneralXf);
  Put32(&body, static_cast<uint32_t>(value) << 2 | 0x02 | (hundredths ? 0x01 : 0));
  Add(kRk, body);
}

// Row, first column, an XF and RK pair per value, then the last column. Three values from column 2
// end with column 4.
void CWorkbookWriter::MulRk(uint16_t row, uint16_t firstColumn, const std::vector<int32_t>& values) {
  std::string body;
  Put16(&body, row);
  Put16(&body, firstColumn);
  for (const int32_t value : values) {
    Put16(&body, kGeneralXf);
    Put32(&body, static_cast<uint32_t>(value) << 2 | 0x02);
  }
  Put16(&body, static_cast<uint32_t>(firstColumn + values.size() - 1));
  Add(kMulRk, body);
}

namespace {

// A formula's fields after its result: flags, a cache id, and its parsed
// form, here the integer 1.
std::string FormulaTail() {
  // Flags 0, a cache id of 0, then a 16-bit length of 3 for the three parsed bytes that follow.
  std::string tail;
  Put16(&tail, 0);
  Put32(&tail, 0);
  Put16(&tail, 3);
  return tail + std::string("\x1E\x01\x00", 3);
}

}  // namespace

void CWorkbookWriter::FormulaNumber(uint16_t row, uint16_t column, double value) {
  Add(kFormula, CellHead(row, column, kGeneralXf) + Double(value) + FormulaTail());
}

void CWorkbookWriter::FormulaString(uint16_t row, uint16_t column, const std::string& text) {
  // The 8-byte result has 0xFFFF in its last two bytes and a first byte of 0 (FormulaBoolean uses
  // 1). The text itself follows in the STRING record right after.
  Add(kFormula, CellHead(row, column, kGeneralXf) + std::string("\0\0\0\0\0\0\xFF\xFF", 8) + FormulaTail());
  Add(kString, UnicodeString(text, 2));
}

void CWorkbookWriter::FormulaBoolean(uint16_t row, uint16_t column, bool value) {
  // The boolean's value sits at byte 2 of the result field.
  std::string result("\x01\0\0\0\0\0\xFF\xFF", 8);
  result[2] = value ? 1 : 0;
  Add(kFormula, CellHead(row, column, kGeneralXf) + result + FormulaTail());
}

void CWorkbookWriter::Boolean(uint16_t row, uint16_t column, bool value) {
  // BOOLERR: the value byte, then 0 for a boolean. Error writes the code with 1 instead.
  Add(kBoolErr, CellHead(row, column, kGeneralXf) + std::string(1, value ? 1 : 0) + std::string(1, 0));
}

void CWorkbookWriter::Error(uint16_t row, uint16_t column, uint8_t code) {
  Add(kBoolErr, CellHead(row, column, kGeneralXf) + std::string(1, static_cast<char>(code)) + std::string(1, 1));
}

namespace {

// OBJ of `kind`: its common data (kind, id, flags, reserved), a note's
// own data where it is one, the end.
std::string ObjectRecord(uint16_t kind, uint16_t id) {
  // Common-data subrecord 0x15 of length 0x12, that is 18 bytes: kind, id and flags (6), then 12
  // reserved. Notes add subrecord 0x0D with 0x16 zero bytes, and 4 zero bytes close the record.
  std::string body;
  for (const uint32_t value : {0x15u, 0x12u, uint32_t{kind}, uint32_t{id}, 0x4011u}) Put16(&body, value);
  body.append(12, '\0');
  if (kind == kNoteObject) {
    Put16(&body, 0x0D);
    Put16(&body, 0x16);
    body.append(0x16, '\0');
  }
  body.append(4, '\0');
  return BiffRecord(kObj, body);
}

// TXO and its text in two CONTINUE records, then its formatting runs.
std::string TextObjectRecords(const std::u16string& text) {
  // The text length goes at offset 10. The 16 that follows is the formatting-run bytes, matching
  // the final CONTINUE of 16 zero bytes.
  std::string txo;
  Put16(&txo, 0x0212);
  txo.append(8, '\0');
  Put16(&txo, static_cast<uint32_t>(text.size()));
  Put16(&txo, 16);
  txo.append(4, '\0');
  const bool highBytes = !FitsEightBits(text);
  // Odd lengths give the extra character to the second part, so 5 characters split 2 and 3. Each
  // part's CONTINUE begins with the shared width flag; empty text gives two CONTINUEs holding just
  // the flag.
  const size_t half = text.size() / 2;
  std::string records = BiffRecord(kTxo, txo);
  for (const std::u16string& part : {text.substr(0, half), text.substr(half)}) {
    records += BiffRecord(kContinue, std::string(1, highBytes ? 1 : 0) + Characters(part, highBytes));
  }
  return records + BiffRecord(kContinue, std::string(16, '\0'));
}

// An office drawing record that the reader passes over.
std::string DrawingRecord() { return BiffRecord(kDrawing, std::string("\x0F\x00\x02\xF0\x00\x00\x00\x00", 8)); }

}  // namespace

void CWorkbookWriter::Comment(uint16_t row, uint16_t column, const std::string& text) {
  if (m_Version == EVersion::Biff5) {
    // The first NOTE holds the whole length and the first part; the next,
    // of row 0xFFFF, the rest.
    size_t cut = text.size() / 2;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::string head = Text8(text.substr(0, cut)), rest = Text8(text.substr(cut));
    std::string note;
    // The first NOTE carries the converted byte length of both parts, then the first part. The
    // second NOTE (row 0xFFFF) carries only its own length and bytes.
    for (const uint32_t value : {uint32_t{row}, uint32_t{column}, static_cast<uint32_t>(head.size() + rest.size())}) {
      Put16(&note, value);
    }
    Add(kNote, note + head);
    note.clear();
    for (const uint32_t value : {0xFFFFu, 0u, static_cast<uint32_t>(rest.size())}) Put16(&note, value);
    Add(kNote, note + rest);
    return;
  }
  // Ids start at 1 and rise with each comment across all sheets; the OBJ and its NOTE share the
  // id. NOTEs go to m_Notes, which Stream writes after all of the sheet's other records.
  const uint16_t id = ++m_ObjectIds;
  m_Sheets.back().m_Records +=
      DrawingRecord() + ObjectRecord(kNoteObject, id) + DrawingRecord() + TextObjectRecords(Utf16Units(text));
  std::string note;
  for (const uint32_t value : {uint32_t{row}, uint32_t{column}, 0u, uint32_t{id}}) Put16(&note, value);
  m_Sheets.back().m_Notes += BiffRecord(kNote, note + UnicodeString("Author", 2) + std::string(1, '\0'));
}

std::string CWorkbookWriter::Stream() const {
  const bool biff8 = m_Version == EVersion::Biff8;
  // Version 0x0600 or 0x0500, the kind, and two build fields; BIFF8 adds 8 zero bytes.
  const auto bof = [&](uint16_t kind) {
    std::string body;
    for (const uint32_t value : {biff8 ? 0x0600u : 0x0500u, uint32_t{kind}, 0x0DBBu, 0x07CCu}) Put16(&body, value);
    if (biff8) body.append(8, '\0');
    return BiffRecord(kBof, body);
  };
  std::string globals = bof(kGlobals);
  // Present only after SetEncrypted, and placed right after the globals BOF.
  if (m_Encrypted) globals += BiffRecord(kFilePass, std::string("\x01\x00\x01\x00\x01\x00", 6) + std::string(48, 'k'));
  std::string codePage;
  Put16(&codePage, m_CodePage);
  globals += BiffRecord(kCodePage, codePage);
  const std::pair<uint16_t, std::string> formats[] = {{164, "yyyy\"年\"m\"月\"d\"日\""}, {165, "0.00E+00"}};
  for (const auto& [index, code] : formats) {
    std::string body;
    Put16(&body, index);
    globals += BiffRecord(kFormat, body + UnicodeString(code, biff8 ? 2 : 1));
  }
  // XF order follows the header's indices: XF 2 shows format 164, the custom date, and XF 4 shows
  // 165.
  for (const uint16_t format : {0, 14, 164, 20, 165}) {
    std::string body;
    Put16(&body, 0);
    Put16(&body, format);
    body.append(biff8 ? 16 : 12, '\0');
    globals += BiffRecord(kXf, body);
  }
  std::vector<size_t> positionAt;
  for (const CSheet& sheet : m_Sheets) {
    // Offset of the 4-byte sheet position inside this BOUNDSHEET, just past the 4-byte record
    // header. It is written as zero here and patched later.
    positionAt.push_back(globals.size() + 4);
    std::string body(4, '\0');
    body += std::string("\0\0", 2) + UnicodeString(sheet.m_Name, 1);
    globals += BiffRecord(kBoundSheet, body);
  }
  if (biff8) {
    CContinuedRecords sst(kSst, m_SstRecordBytes);
    std::string counts;
    // The total and the unique counts are both m_Shared.size(), since each table entry is written
    // once.
    Put32(&counts, static_cast<uint32_t>(m_Shared.size()));
    Put32(&counts, static_cast<uint32_t>(m_Shared.size()));
    sst.Whole(counts);
    for (const auto& [text, phonetic] : m_Shared) {
      const bool highBytes = !FitsEightBits(text);
      std::string head;
      Put16(&head, static_cast<uint32_t>(text.size()));
      // Flag 0x01 means two-byte characters; 0x04 means a guide follows, and adds its 32-bit size
      // to the head.
      head.push_back(static_cast<char>((highBytes ? 0x01 : 0) | (phonetic.empty() ? 0 : 0x04)));
      // The phonetic guide: a header, then its characters.
      std::string guide;
      if (!phonetic.empty()) {
        Put16(&guide, 1);
        // The size counts bytes after the first 4. For a 3-unit guide: 6 + 2 + 2 + 6 = 16 = 10 + 2
        // * 3, and the guide is 20 bytes in all.
        Put16(&guide, static_cast<uint32_t>(10 + 2 * phonetic.size()));
        guide.append(6, '\0');
        Put16(&guide, static_cast<uint32_t>(phonetic.size()));
        Put16(&guide, static_cast<uint32_t>(phonetic.size()));
        guide += Characters(phonetic, true);
        Put32(&head, static_cast<uint32_t>(guide.size()));
      }
      // The head must not be split, the text splits only between characters with a repeated flag,
      // and the guide splits anywhere.
      sst.Whole(head);
      sst.Characters(text, highBytes);
      sst.Cuttable(guide);
    }
    globals += sst.Records();
  }
  globals += BiffRecord(kEof, "");

  std::string stream = globals;
  // The globals start the stream at offset 0, so positionAt values are stream offsets. Each
  // sheet's start offset goes there as little-endian bytes.
  for (size_t index = 0; index < m_Sheets.size(); ++index) {
    const uint32_t position = static_cast<uint32_t>(stream.size());
    for (int shift = 0; shift < 32; shift += 8)
      stream[positionAt[index] + shift / 8] = static_cast<char>(position >> shift);
    stream += bof(kWorksheet) + m_Sheets[index].m_Records + m_Sheets[index].m_Notes + BiffRecord(kEof, "");
  }
  // Spreadsheet programs pad the stream past 4096 bytes, so that it never
  // lies in the mini stream.
  stream.resize(std::max<size_t>(4096, (stream.size() + 511) / 512 * 512), '\0');
  // For example, 1000 bytes pad to 4096 and 5000 bytes to 5120.
  return stream;
}

std::string CWorkbookWriter::File(uint32_t sectorBytes) const {
  // The stream is named "Workbook" for BIFF8 and "Book" for BIFF5.
  return CompoundFile({{m_Version == EVersion::Biff8 ? "Workbook" : "Book", Stream()}}, sectorBytes);
}

}  // namespace lv::test
