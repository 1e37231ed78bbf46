#include "converters/readers/workbook_binary.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "converters/readers/little_endian.h"
#include "converters/readers/text_encoding.h"
#include "converters/readers/text_out.h"
#include "converters/readers/text_pieces.h"

namespace lv::convert {

namespace {

// A record: its type and the length of its body (2 bytes each), then the
// body.
constexpr size_t kRecordHeaderBytes = 4;

// The record types read here.
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kFilePass = 0x002F;  // the workbook is encrypted
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kDateMode = 0x0022;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kNote = 0x001C;
constexpr uint16_t kObj = 0x005D;
constexpr uint16_t kTxo = 0x01B6;

// BOF: the version, then the kind of substream.
constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kGlobalsSubstream = 0x0005;
constexpr uint16_t kWorksheetSubstream = 0x0010;
// BOUNDSHEET: the position of the sheet's BOF, its visibility and its kind.
constexpr size_t kSheetKindAt = 5;
constexpr uint8_t kWorksheetKind = 0;
constexpr size_t kSheetNameAt = 6;
// A cell record: row, column and format (XF) index, then its value.
constexpr size_t kCellValueAt = 6;
// OBJ: its first subrecord names the object's kind; a note holds a comment.
constexpr uint16_t kCommonObjectData = 0x0015;
constexpr uint16_t kNoteObject = 0x0019;
// TXO: the length of the object's text in characters; the text follows in
// CONTINUE records, each opening with its own flag of 16-bit characters.
constexpr size_t kTxoTextLengthAt = 10;
// A string in an SST: 16-bit characters, a phonetic part, rich-text runs.
constexpr uint8_t kHighBytesFlag = 0x01;
constexpr uint8_t kPhoneticFlag = 0x04;
constexpr uint8_t kRichTextFlag = 0x08;
constexpr uint16_t kNoteContinued = 0xFFFF;  // the row of a BIFF5 NOTE that goes on with the last one's text

// The largest serial number that is a date: 9999-12-31.
constexpr double kLastDateSerial = 2958465;

enum class EValueKind { Number, Date, Time, DateTime };

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// Days since 1970-01-01 as year, month and day of the proleptic Gregorian
// calendar (H. Hinnant's civil_from_days).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  *month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

// A serial number as the date and time that a cell of `kind` shows.
std::string DateText(double serial, EValueKind kind, bool date1904) {
  if (!(serial >= 0 && serial <= kLastDateSerial)) return NumberText(serial);
  int64_t days = static_cast<int64_t>(std::floor(serial));
  int64_t seconds = std::llround((serial - static_cast<double>(days)) * 86400);
  if (seconds >= 86400) {
    ++days;
    seconds -= 86400;
  }
  std::string text;
  if (kind != EValueKind::Time) {
    int64_t year;
    unsigned month, day;
    if (date1904) {
      CivilFromDays(days - 24107, &year, &month, &day);  // 1904-01-01 is day 0
    } else if (days == 60) {
      year = 1900, month = 2, day = 29;  // the day that the 1900 date system counts and the calendar lacks
    } else if (days == 0) {
      year = 1900, month = 1, day = 0;
    } else {
      CivilFromDays(days - (days < 60 ? 25568 : 25569), &year, &month, &day);
    }
    text = std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
  }
  if (kind != EValueKind::Date) {
    if (!text.empty()) text.push_back(' ');
    char time[16];
    std::snprintf(time, sizeof time, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    text += time;
  }
  return text;
}

// What a number format shows: a date, a time, both, or a number. Text in
// quotes, escaped and padding characters, colours and locales say nothing;
// y, d and the era's g and e are dates, h and s times, and m a month unless
// a time is shown too.
EValueKind KindOfFormat(std::string_view format) {
  bool date = false, time = false, month = false;
  for (size_t at = 0; at < format.size(); ++at) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(format[at])));
    if (c == '"') {
      const size_t end = format.find('"', at + 1);
      at = end == std::string_view::npos ? format.size() : end;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++at;
    } else if (c == '[') {
      const size_t end = format.find(']', at + 1);
      const std::string_view inside = format.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) time = true;
      at = end == std::string_view::npos ? format.size() : end;
    } else if (c == 'g' && LowerAscii(format.substr(at, 7)) == "general") {
      at += 6;
    } else if (c == 'e' && at + 1 < format.size() && (format[at + 1] == '+' || format[at + 1] == '-')) {
      ++at;  // a number's exponent
    } else if (c == 'y' || c == 'd' || c == 'g' || c == 'e') {
      date = true;
    } else if (c == 'h' || c == 's') {
      time = true;
    } else if (c == 'm') {
      month = true;
    }
    if (c == ';') break;  // the first section decides
  }
  if (month && !time) date = true;
  if (date && time) return EValueKind::DateTime;
  if (date) return EValueKind::Date;
  return time ? EValueKind::Time : EValueKind::Number;
}

// The built-in formats that show dates and times, among them those of
// Japanese and other East Asian versions.
EValueKind KindOfBuiltInFormat(uint16_t index) {
  if ((index >= 14 && index <= 17) || (index >= 27 && index <= 31) || (index >= 34 && index <= 36) ||
      (index >= 50 && index <= 54) || (index >= 57 && index <= 58)) {
    return EValueKind::Date;
  }
  if (index == 22) return EValueKind::DateTime;
  if ((index >= 18 && index <= 21) || index == 32 || index == 33 || (index >= 45 && index <= 47) || index == 55 ||
      index == 56) {
    return EValueKind::Time;
  }
  return EValueKind::Number;
}

// An RK number: 30 bits of an integer or of a double's high half, maybe
// hundredths.
double RkValue(uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (rk & 0x01) ? value / 100 : value;
}

double DoubleAt(std::string_view body, size_t at) {
  const uint64_t bits = Le64(body, at);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string_view ErrorText(uint8_t code) {
  switch (code) {
    case 0x00:
      return "#NULL!";
    case 0x07:
      return "#DIV/0!";
    case 0x0F:
      return "#VALUE!";
    case 0x17:
      return "#REF!";
    case 0x1D:
      return "#NAME?";
    case 0x24:
      return "#NUM!";
    case 0x2A:
      return "#N/A";
    default:
      return "#ERROR!";
  }
}

// Characters of a BIFF8 string: one byte each (Latin-1, the high bytes
// left out) or two (UTF-16LE), appended as UTF-8.
void AppendCharacters(std::string_view bytes, bool highBytes, std::string* utf8, char16_t* highSurrogate) {
  if (!highBytes) {
    for (const char byte : bytes) AppendUtf8(utf8, static_cast<uint8_t>(byte));
    return;
  }
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(Le16(bytes, at));
    if (*highSurrogate && (unit < 0xDC00 || unit > 0xDFFF)) {
      AppendUtf8(utf8, 0xFFFD);
      *highSurrogate = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      *highSurrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF && *highSurrogate) {
      AppendUtf8(utf8, 0x10000 + ((*highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
      *highSurrogate = 0;
    } else {
      AppendUtf8(utf8, unit);
    }
  }
}

struct CRecord {
  uint16_t m_Type = 0;
  std::string_view m_Body;  // valid until the next record is read
};

// The records of the workbook stream, one after the other from a position.
class CRecords {
 public:
  CRecords(CCompoundFile& file, const CCompoundStream& stream) : m_File(file), m_Cursor(stream) {}

  void Seek(uint64_t at) { m_At = at; }
  uint64_t Position() const { return m_At; }
  uint64_t Size() const { return m_Cursor.Size(); }

  // The next record; nothing at the stream's end, or where the stream ends
  // inside a record or cannot be read (the file has then failed).
  std::optional<CRecord> Next() {
    if (m_At >= m_Cursor.Size()) return std::nullopt;
    if (m_Cursor.Size() - m_At < kRecordHeaderBytes) return CutShort();
    const std::optional<std::string_view> header = m_Cursor.View(m_At, kRecordHeaderBytes);
    if (!header) return std::nullopt;
    CRecord record;
    record.m_Type = Le16(*header, 0);
    const uint16_t length = Le16(*header, 2);
    if (m_Cursor.Size() - m_At - kRecordHeaderBytes < length) return CutShort();
    const std::optional<std::string_view> body = m_Cursor.View(m_At + kRecordHeaderBytes, length);
    if (!body) return std::nullopt;
    record.m_Body = *body;
    m_At += kRecordHeaderBytes + length;
    return record;
  }

  // The type of the record that Next gives; nothing at the end.
  std::optional<uint16_t> PeekType() {
    if (m_Cursor.Size() - std::min(m_At, m_Cursor.Size()) < kRecordHeaderBytes) return std::nullopt;
    const std::optional<std::string_view> header = m_Cursor.View(m_At, kRecordHeaderBytes);
    if (!header) return std::nullopt;
    return Le16(*header, 0);
  }

 private:
  std::optional<CRecord> CutShort() {
    m_File.SetFailure("Excel workbook damaged: its stream ends inside a record, cut short");
    return std::nullopt;
  }

  CCompoundFile& m_File;
  CStreamCursor m_Cursor;
  uint64_t m_At = 0;
};

// The bytes of a record and the CONTINUE records after it, read across
// their boundaries: a string's characters that go on in the next record
// start there with a flag byte of their own.
class CContinuedBytes {
 public:
  void Add(std::string_view body) { m_Pieces.emplace_back(body); }

  bool Byte(uint8_t* value) {
    if (!NextPieceIfDone()) return false;
    *value = static_cast<uint8_t>(m_Pieces[m_Piece][m_At++]);
    return true;
  }
  bool Integer(size_t bytes, uint32_t* value) {
    *value = 0;
    for (size_t index = 0; index < bytes; ++index) {
      uint8_t byte;
      if (!Byte(&byte)) return false;
      *value |= static_cast<uint32_t>(byte) << (8 * index);
    }
    return true;
  }
  bool Skip(uint64_t bytes) {
    while (bytes > 0) {
      if (!NextPieceIfDone()) return false;
      const uint64_t step = std::min<uint64_t>(bytes, m_Pieces[m_Piece].size() - m_At);
      m_At += static_cast<size_t>(step);
      bytes -= step;
    }
    return true;
  }
  // `count` characters as UTF-8, 16-bit ones when `highBytes`.
  bool Characters(uint64_t count, bool highBytes, std::string* utf8) {
    char16_t highSurrogate = 0;
    while (count > 0) {
      if (m_At == m_Pieces[m_Piece].size()) {
        if (m_Piece + 1 == m_Pieces.size()) return false;
        ++m_Piece;
        m_At = 0;
        uint8_t flags;
        if (!Byte(&flags)) return false;
        highBytes = (flags & kHighBytesFlag) != 0;
      }
      const size_t width = highBytes ? 2 : 1;
      const uint64_t available = (m_Pieces[m_Piece].size() - m_At) / width;
      if (available == 0) return false;
      const size_t step = static_cast<size_t>(std::min(count, available));
      AppendCharacters(std::string_view(m_Pieces[m_Piece]).substr(m_At, step * width), highBytes, utf8, &highSurrogate);
      m_At += step * width;
      count -= step;
    }
    if (highSurrogate) AppendUtf8(utf8, 0xFFFD);
    return true;
  }
  bool AtEnd() {
    while (m_Piece < m_Pieces.size() && m_At == m_Pieces[m_Piece].size() && m_Piece + 1 < m_Pieces.size()) {
      ++m_Piece;
      m_At = 0;
    }
    return m_Pieces.empty() || (m_Piece + 1 == m_Pieces.size() && m_At == m_Pieces[m_Piece].size());
  }

 private:
  bool NextPieceIfDone() {
    while (m_Piece < m_Pieces.size() && m_At == m_Pieces[m_Piece].size()) {
      ++m_Piece;
      m_At = 0;
    }
    return m_Piece < m_Pieces.size();
  }

  std::vector<std::string> m_Pieces;
  size_t m_Piece = 0;
  size_t m_At = 0;
};

struct CSheet {
  uint32_t m_Position = 0;  // of its BOF in the stream
  std::string m_Name;
};

// What the globals substream says about the whole workbook.
struct CGlobals {
  bool m_Biff8 = true;
  uint32_t m_CodePage = 1252;  // of a BIFF5 workbook's 8-bit strings
  bool m_Date1904 = false;
  std::vector<uint16_t> m_FormatOfXf;
  std::map<uint16_t, EValueKind> m_Formats;  // of the format records
  std::vector<CSheet> m_Sheets;
  std::vector<std::string> m_Shared;
};

class CWorkbookReader {
 public:
  CWorkbookReader(CCompoundFile& file, const CCompoundStream& stream) : m_File(file), m_Records(file, stream) {}

  std::optional<std::string> Text() {
    if (!ReadGlobals()) return std::nullopt;
    CTextOut out;
    std::vector<std::vector<std::string>> comments;
    std::set<uint32_t> read;
    // Sheets lie apart in the stream: sheets that together take more of it
    // than there is overlap, and would have the same records read again.
    uint64_t sheetBytes = 0;
    for (const CSheet& sheet : m_Globals.m_Sheets) {
      if (out.Full()) break;
      if (!read.insert(sheet.m_Position).second) continue;
      if (!sheet.m_Name.empty()) {
        out.Append(sheet.m_Name);
        out.EndLine();
      }
      comments.emplace_back();
      const uint64_t start = sheet.m_Position;
      if (!ReadSheet(start, &out, &comments.back())) return std::nullopt;
      out.EndLine();
      sheetBytes += m_Records.Position() - start;
      if (sheetBytes > m_Records.Size()) {
        m_File.SetFailure("Excel workbook damaged: its sheets overlap");
        return std::nullopt;
      }
    }
    for (const std::vector<std::string>& sheetComments : comments) {
      for (const std::string& comment : sheetComments) {
        out.Append(comment);
        out.EndLine();
      }
    }
    return out.Take();
  }

 private:
  bool Fail(const std::string& reason) {
    m_File.SetFailure(reason);
    return false;
  }

  // A record that Next could not give: the stream ended, or it failed.
  bool Ended() {
    return m_File.Failure().empty() ? Fail("Excel workbook damaged: it ends before its last record") : false;
  }

  bool ReadGlobals() {
    if (m_Records.PeekType() != kBof) {
      return m_File.Failure().empty() ? Fail("no Excel 5-2003 workbook: its stream does not begin as one") : false;
    }
    std::optional<CRecord> record = m_Records.Next();
    if (!record) return Ended();
    if (record->m_Type != kBof || record->m_Body.size() < 4 || Le16(record->m_Body, 2) != kGlobalsSubstream) {
      return Fail("no Excel 5-2003 workbook: its stream does not begin as one");
    }
    const uint16_t version = Le16(record->m_Body, 0);
    if (version != kBiff8 && version != kBiff5) return Fail("no Excel 5-2003 workbook: an unknown version");
    m_Globals.m_Biff8 = version == kBiff8;
    for (;;) {
      record = m_Records.Next();
      if (!record) return Ended();
      const std::string_view body = record->m_Body;
      switch (record->m_Type) {
        case kEof:
          return true;
        case kFilePass:
          return Fail("the workbook is encrypted with a password");
        case kCodePage:
          if (body.size() >= 2) m_Globals.m_CodePage = Le16(body, 0);
          break;
        case kDateMode:
          if (body.size() >= 2) m_Globals.m_Date1904 = Le16(body, 0) != 0;
          break;
        case kFormat:
          if (body.size() >= 2)
            m_Globals.m_Formats[Le16(body, 0)] = KindOfFormat(String(body, 2, m_Globals.m_Biff8 ? 2 : 1));
          break;
        case kXf:
          if (body.size() >= 4) m_Globals.m_FormatOfXf.push_back(Le16(body, 2));
          break;
        case kBoundSheet:
          if (body.size() >= kSheetNameAt && static_cast<uint8_t>(body[kSheetKindAt]) == kWorksheetKind) {
            m_Globals.m_Sheets.push_back({Le32(body, 0), String(body, kSheetNameAt, 1)});
          }
          break;
        case kSst:
          if (!ReadSharedStrings(body)) return false;
          break;
        default:
          break;
      }
    }
  }

  // A string of a record at `at`: its length in `lengthBytes` bytes, then
  // (BIFF8) a flag byte, then its characters; cut where the record ends.
  std::string String(std::string_view body, size_t at, size_t lengthBytes) {
    if (at + lengthBytes > body.size()) return "";
    const size_t count = lengthBytes == 1 ? Le8(body, at) : Le16(body, at);
    at += lengthBytes;
    if (!m_Globals.m_Biff8) return CodePageString(body.substr(at, count));
    if (at >= body.size()) return "";
    const uint8_t flags = Le8(body, at++);
    size_t skip = 0;
    if (flags & kRichTextFlag) skip += 2;
    if (flags & kPhoneticFlag) skip += 4;
    at = std::min(body.size(), at + skip);
    const size_t width = (flags & kHighBytesFlag) ? 2 : 1;
    std::string utf8;
    char16_t highSurrogate = 0;
    AppendCharacters(body.substr(at, count * width), width == 2, &utf8, &highSurrogate);
    if (highSurrogate) AppendUtf8(&utf8, 0xFFFD);
    return utf8;
  }

  std::string CodePageString(std::string_view bytes) const {
    // 1200 is UTF-16 (never so in BIFF5), 0x8001 code page 1252 under
    // another name.
    const uint32_t codePage =
        m_Globals.m_CodePage == 1200 || m_Globals.m_CodePage == 0x8001 ? 1252 : m_Globals.m_CodePage;
    if (codePage == 367) return CharsetToUtf8(bytes, "CP1252");
    if (codePage == 0x8000) return CharsetToUtf8(bytes, "MACINTOSH");
    return CharsetToUtf8(bytes, "CP" + std::to_string(codePage));
  }

  // The shared strings: the SST and the CONTINUE records after it.
  bool ReadSharedStrings(std::string_view sst) {
    if (sst.size() < 8) return Fail("Excel workbook damaged: its shared strings are cut short");
    const uint32_t count = Le32(sst, 4);
    CContinuedBytes bytes;
    bytes.Add(sst.substr(8));
    while (m_Records.PeekType() == kContinue) {
      const std::optional<CRecord> record = m_Records.Next();
      if (!record) return Ended();
      bytes.Add(record->m_Body);
    }
    // A count beyond the strings there are is taken as all of them; a
    // string cut short is damage.
    for (uint32_t index = 0; index < count && !bytes.AtEnd(); ++index) {
      uint32_t length = 0, runs = 0, phonetic = 0;
      uint8_t flags = 0;
      std::string text;
      if (!bytes.Integer(2, &length) || !bytes.Byte(&flags) || ((flags & kRichTextFlag) && !bytes.Integer(2, &runs)) ||
          ((flags & kPhoneticFlag) && !bytes.Integer(4, &phonetic)) ||
          !bytes.Characters(length, flags & kHighBytesFlag, &text) || !bytes.Skip(4 * uint64_t{runs}) ||
          !bytes.Skip(phonetic)) {
        return Fail("Excel workbook damaged: its shared strings are cut short");
      }
      m_Globals.m_Shared.push_back(std::move(text));
    }
    return true;
  }

  EValueKind KindOfXf(uint16_t xf) const {
    if (xf >= m_Globals.m_FormatOfXf.size()) return EValueKind::Number;
    const uint16_t format = m_Globals.m_FormatOfXf[xf];
    const auto custom = m_Globals.m_Formats.find(format);
    return custom != m_Globals.m_Formats.end() ? custom->second : KindOfBuiltInFormat(format);
  }

  std::string ValueText(double value, uint16_t xf) const {
    const EValueKind kind = KindOfXf(xf);
    return kind == EValueKind::Number ? NumberText(value) : DateText(value, kind, m_Globals.m_Date1904);
  }

  // The sheet whose BOF is at `start`, to its EOF.
  bool ReadSheet(uint64_t start, CTextOut* out, std::vector<std::string>* comments) {
    if (start >= m_Records.Size()) return Fail("Excel workbook damaged: a sheet lies outside its stream");
    m_Records.Seek(start);
    std::optional<CRecord> record = m_Records.Next();
    if (!record) return Ended();
    if (record->m_Type != kBof || record->m_Body.size() < 4) {
      return Fail("Excel workbook damaged: a sheet's place holds no sheet");
    }
    const bool worksheet = Le16(record->m_Body, 2) == kWorksheetSubstream;
    CSheetState sheet;
    sheet.m_Out = out;
    sheet.m_Comments = comments;
    // Charts and other substreams may lie inside a sheet, each from its own
    // BOF to its EOF.
    size_t depth = 1;
    while (depth > 0) {
      record = m_Records.Next();
      if (!record) return Ended();
      if (record->m_Type == kBof) {
        ++depth;
      } else if (record->m_Type == kEof) {
        --depth;
      } else if (depth == 1 && worksheet && !out->Full()) {
        SheetRecord(*record, &sheet);
      }
    }
    sheet.EndNote();
    return true;
  }

  // Where a sheet's reading stands: the row being written, a formula whose
  // string result comes in the next STRING record, the text of a note
  // object that its CONTINUE records bring.
  struct CSheetState {
    CTextOut* m_Out = nullptr;
    std::vector<std::string>* m_Comments = nullptr;
    uint32_t m_Row = 0x10000;  // none yet
    std::optional<uint16_t> m_FormulaRow;
    bool m_NoteObject = false;
    bool m_NoteText = false;
    uint64_t m_TextLeft = 0;
    std::string m_Text;
    void Cell(uint16_t row, std::string_view text) {
      if (text.empty()) return;
      if (row != m_Row) {
        m_Out->EndLine();
        m_Row = row;
      }
      m_Out->Append(text);
      m_Out->EndCell();
    }
    void EndNote() {
      if (m_NoteText && !m_Text.empty()) m_Comments->push_back(std::move(m_Text));
      m_NoteText = false;
      m_TextLeft = 0;
      m_Text.clear();
    }
  };

  void SheetRecord(const CRecord& record, CSheetState* sheet) {
    const std::string_view body = record.m_Body;
    if (record.m_Type == kContinue) {
      NoteText(body, sheet);
      return;
    }
    sheet->EndNote();
    if (record.m_Type != kString) sheet->m_FormulaRow.reset();
    if (body.size() < kCellValueAt) return;
    const uint16_t row = Le16(body, 0);
    const uint16_t xf = Le16(body, 4);
    switch (record.m_Type) {
      case kLabelSst:
        if (body.size() >= kCellValueAt + 4) {
          const uint32_t index = Le32(body, kCellValueAt);
          if (index < m_Globals.m_Shared.size()) sheet->Cell(row, m_Globals.m_Shared[index]);
        }
        break;
      case kLabel:
      case kRString:
        sheet->Cell(row, String(body, kCellValueAt, 2));
        break;
      case kNumber:
        if (body.size() >= kCellValueAt + 8) sheet->Cell(row, ValueText(DoubleAt(body, kCellValueAt), xf));
        break;
      case kRk:
        if (body.size() >= kCellValueAt + 4) sheet->Cell(row, ValueText(RkValue(Le32(body, kCellValueAt)), xf));
        break;
      case kMulRk:
        // Row, first column, then a format and an RK number per cell, then
        // the last column.
        for (size_t at = 4; at + 6 + 2 <= body.size(); at += 6) {
          sheet->Cell(row, ValueText(RkValue(Le32(body, at + 2)), Le16(body, at)));
        }
        break;
      case kFormula:
        FormulaResult(body, row, xf, sheet);
        break;
      case kString:
        if (sheet->m_FormulaRow) sheet->Cell(*sheet->m_FormulaRow, String(body, 0, 2));
        sheet->m_FormulaRow.reset();
        break;
      case kBoolErr:
        if (body.size() >= kCellValueAt + 2) {
          const uint8_t value = Le8(body, kCellValueAt);
          sheet->Cell(row, Le8(body, kCellValueAt + 1) ? ErrorText(value) : value ? "TRUE" : "FALSE");
        }
        break;
      case kObj:
        sheet->m_NoteObject = body.size() >= 6 && Le16(body, 0) == kCommonObjectData && Le16(body, 4) == kNoteObject;
        break;
      case kTxo:
        sheet->m_NoteText = sheet->m_NoteObject;
        sheet->m_NoteObject = false;
        sheet->m_TextLeft = body.size() >= kTxoTextLengthAt + 2 ? Le16(body, kTxoTextLengthAt) : 0;
        break;
      case kNote:
        BiffFiveNote(body, sheet);
        break;
      default:
        break;
    }
  }

  // A piece of a TXO's text: its flag of 16-bit characters, then
  // characters; kept when the object is a note.
  void NoteText(std::string_view body, CSheetState* sheet) {
    if (sheet->m_TextLeft == 0 || body.empty()) return;
    const bool highBytes = (Le8(body, 0) & kHighBytesFlag) != 0;
    const size_t width = highBytes ? 2 : 1;
    const uint64_t count = std::min<uint64_t>(sheet->m_TextLeft, (body.size() - 1) / width);
    if (sheet->m_NoteText) {
      char16_t highSurrogate = 0;
      AppendCharacters(body.substr(1, static_cast<size_t>(count) * width), highBytes, &sheet->m_Text, &highSurrogate);
    }
    sheet->m_TextLeft -= count;
    if (sheet->m_TextLeft == 0 || count == 0) sheet->EndNote();
  }

  // A formula's last result: a number, or in the last two of its eight
  // bytes 0xFFFF and in the first a string (in the next STRING record), a
  // truth value, an error or nothing.
  void FormulaResult(std::string_view body, uint16_t row, uint16_t xf, CSheetState* sheet) {
    if (body.size() < kCellValueAt + 8) return;
    if (Le16(body, kCellValueAt + 6) != 0xFFFF) {
      sheet->Cell(row, ValueText(DoubleAt(body, kCellValueAt), xf));
      return;
    }
    const uint8_t value = Le8(body, kCellValueAt + 2);
    switch (Le8(body, kCellValueAt)) {
      case 0:
        sheet->m_FormulaRow = row;
        break;
      case 1:
        sheet->Cell(row, value ? "TRUE" : "FALSE");
        break;
      case 2:
        sheet->Cell(row, ErrorText(value));
        break;
      default:
        break;
    }
  }

  // A BIFF5 comment: row, column, length, and as much of its 8-bit text as
  // fits; NOTE records of row 0xFFFF bring the rest.
  void BiffFiveNote(std::string_view body, CSheetState* sheet) {
    if (m_Globals.m_Biff8 || body.size() < 6) return;
    const std::string text = CodePageString(body.substr(6, Le16(body, 4)));
    if (Le16(body, 0) == kNoteContinued && !sheet->m_Comments->empty()) {
      sheet->m_Comments->back() += text;
    } else {
      sheet->m_Comments->push_back(text);
    }
  }

  CCompoundFile& m_File;
  CRecords m_Records;
  CGlobals m_Globals;
};

}  // namespace

std::optional<std::string> WorkbookBinaryText(CCompoundFile& file) {
  const char* name = "Workbook";
  if (!file.HasStream(name)) name = "Book";
  if (!file.HasStream(name)) {
    if (file.Failure().empty()) {
      file.SetFailure(file.HasStream("EncryptedPackage") ? "the workbook is encrypted with a password"
                                                         : "no Excel workbook: the file has no Workbook stream");
    }
    return std::nullopt;
  }
  const std::optional<CCompoundStream> stream = file.Stream(name);
  if (!stream) return std::nullopt;
  CWorkbookReader reader(file, *stream);
  std::optional<std::string> text = reader.Text();
  if (!file.Failure().empty()) return std::nullopt;
  return text;
}

}  // namespace lv::convert
