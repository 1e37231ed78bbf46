// Excel workbooks in the binary formats, BIFF8 (Excel 97-2003) and BIFF5
// (Excel 5 and 95), built a sheet and a cell at a time, with the records a
// reader of their text meets: shared strings that go on in CONTINUE
// records, cells of every kind, formats that show dates, and comments.
// The converter tests make their xls and xlt files with them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lv::test {

class CWorkbookWriter {
 public:
  enum class EVersion { Biff8, Biff5 };

  // The cell formats every workbook has: general, a built-in date (m/d/yy),
  // a date of its own format ("yyyy年m月d日"), a built-in time (h:mm) and a
  // number format of its own with an exponent.
  static constexpr uint16_t kGeneralXf = 0, kDateXf = 1, kJapaneseDateXf = 2, kTimeXf = 3, kExponentXf = 4;

  // A BIFF5 workbook's 8-bit text is in `codePage`; a BIFF8 one is UTF-16.
  explicit CWorkbookWriter(EVersion version = EVersion::Biff8, uint16_t codePage = 1200);

  // Starts a worksheet; the cells and comments after it are its.
  void Sheet(const std::string& name);
  // BIFF8: a cell showing a shared string, with the phonetic guide
  // `phonetic` beside it when not empty; cells of the same string share
  // its entry.
  void SharedString(uint16_t row, uint16_t column, const std::string& text, const std::string& phonetic = "");
  void Label(uint16_t row, uint16_t column, const std::string& text);
  void Number(uint16_t row, uint16_t column, double value, uint16_t xf = kGeneralXf);
  // RK numbers: an integer, or hundredths of one.
  void Rk(uint16_t row, uint16_t column, int32_t value, bool hundredths = false);
  void MulRk(uint16_t row, uint16_t firstColumn, const std::vector<int32_t>& values);
  void FormulaNumber(uint16_t row, uint16_t column, double value);
  void FormulaString(uint16_t row, uint16_t column, const std::string& text);
  void FormulaBoolean(uint16_t row, uint16_t column, bool value);
  void Boolean(uint16_t row, uint16_t column, bool value);
  void Error(uint16_t row, uint16_t column, uint8_t code);
  // A comment on a cell: BIFF8, a note object whose text comes in two
  // CONTINUE records; BIFF5, NOTE records.
  void Comment(uint16_t row, uint16_t column, const std::string& text);

  // Shared strings go on in a CONTINUE record past this many bytes of a
  // record (Excel's own bound is 8224).
  void SetSharedStringRecordBytes(size_t bytes) { m_SstRecordBytes = bytes; }
  // The workbook's globals hold a FILEPASS record: it is encrypted.
  void SetEncrypted() { m_Encrypted = true; }

  // The Workbook stream (BIFF5: Book), padded as spreadsheet programs pad
  // it.
  std::string Stream() const;
  // The stream in a compound file.
  std::string File(uint32_t sectorBytes = 512) const;

 private:
  struct CSheet {
    std::string m_Name;
    std::string m_Records;
    std::string m_Notes;  // BIFF8 NOTE records, at the sheet's end
  };
  std::string Text8(const std::string& utf8) const;
  std::string UnicodeString(const std::string& utf8, size_t lengthBytes) const;
  void Add(uint16_t type, const std::string& body);
  std::string CellHead(uint16_t row, uint16_t column, uint16_t xf) const;

  EVersion m_Version;
  uint16_t m_CodePage;
  std::vector<CSheet> m_Sheets;
  std::vector<std::pair<std::u16string, std::u16string>> m_Shared;      // text, phonetic guide
  std::map<std::pair<std::string, std::string>, size_t> m_SharedIndex;  // each text once, as Excel keeps them
  size_t m_SstRecordBytes = 8224;
  bool m_Encrypted = false;
  uint16_t m_ObjectIds = 0;
};

// A BIFF8 record: type, length, body.
std::string BiffRecord(uint16_t type, const std::string& body);

}  // namespace lv::test
