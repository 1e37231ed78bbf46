// Byte-exact writers of the containers that documents come in: zip archives
// with stored or deflated members, PDF files from their objects, XML text and
// Base64. The converter tests make their small documents with them, the
// benchmark corpus generator its large ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lv::test {

// Little-endian fields, as zip, BIFF and compound files hold them.
void Put16(std::string* out, uint32_t value);
void Put32(std::string* out, uint32_t value);

// `text` with the XML special characters as entities, fit for element text
// and attribute values.
std::string XmlEscaped(const std::string& text);

// `bytes` in Base64; with `mimeLines`, a CRLF after every 76 characters, as
// a MIME body carries it.
std::string Base64(const std::string& bytes, bool mimeLines = false);

// `data` deflated: raw, as zip members hold it, or with the zlib header, as
// PDF streams hold it.
std::string Deflated(const std::string& data, bool zlibHeader);

enum class EZipMethod : uint32_t { Stored = 0, Deflated = 8 };

struct CZipMember {
  std::string m_Name;  // UTF-8, or any bytes when not flagged as UTF-8
  std::string m_Data;
  EZipMethod m_Method = EZipMethod::Stored;
  // Off, the name's bytes carry no mark of their charset, as archivers on
  // Japanese Windows write them in code page 932.
  bool m_NameFlaggedUtf8 = true;
};

// The MS-DOS time and date a zip entry carries.
struct CDosStamp {
  uint32_t m_Time = 0;
  uint32_t m_Date = 0x0021;  // 1980-01-01, the earliest date there is
};

// A zip archive of `members` in their order.
std::string ZipArchive(const std::vector<CZipMember>& members, CDosStamp stamp = {});

// UTF-8 `text` as UTF-16 code units, and in the charset that iconv calls
// `charset` (code page 932 is "CP932").
std::u16string Utf16Units(const std::string& text);
std::string InCharset(const std::string& text, const std::string& charset);

// `value`'s low 16 bits as four upper-case hex digits.
std::string Hex4(uint32_t value);

// A PDF file of `header` and `objects` (numbered from 1, the first the
// catalog), its cross-reference table, and a trailer naming object
// `infoObject` as the information dictionary.
std::string PdfFile(const std::string& header, const std::vector<std::string>& objects, size_t infoObject);

}  // namespace lv::test
