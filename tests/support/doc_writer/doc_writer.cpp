/*
 * Builds the low-level byte forms that the test document writers share: little-endian integers,
 * escaped XML text, Base64, deflate streams and text in other character sets, and from these whole
 * ZIP archives and PDF files. The container builders take each offset from the length of the
 * output built so far, so the order of appends is what keeps the recorded offsets right.
 */
#include "tests/support/doc_writer/doc_writer.h"

#include <iconv.h>
#include <zlib.h>

#include <algorithm>

namespace lv::test {

namespace {

constexpr uint32_t kLocalHeader = 0x04034b50, kCentralHeader = 0x02014b50, kEndOfDirectory = 0x06054b50;
constexpr uint32_t kZipVersion = 20;  // 2.0: deflate and folders
constexpr uint32_t kUtf8NamesFlag = 0x0800;

}  // namespace

void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8 & 0xFF));
}

// Little-endian: 0x12345678 becomes 78 56 34 12.
void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string XmlEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string Base64(const std::string& bytes, bool mimeLines) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr size_t kLineBytes = 57;  // 76 characters
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t index = 0; index < 3; ++index) {
      // Up to three bytes are packed into 24 bits, padded with zeros. For a final group of one
      // byte, count is 1, so two alphabet characters are written, then two '='.
      group = group << 8 | (index < count ? static_cast<unsigned char>(bytes[at + index]) : 0u);
    }
    for (size_t index = 0; index < 4; ++index) {
      out.push_back(index <= count ? kAlphabet[group >> (18 - 6 * index) & 0x3F] : '=');
    }
    // at % 57 == 54 holds on the last group of every 57 bytes, so CRLF follows each 76 characters.
    // This includes the end when the input length is a multiple of 57.
    if (mimeLines && at % kLineBytes == kLineBytes - 3) out += "\r\n";
  }
  return out;
}

std::string Deflated(const std::string& data, bool zlibHeader) {
  z_stream stream{};
  // Window bits 15 give a zlib header and trailer; -15 gives the raw deflate stream that ZIP
  // members store.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, zlibHeader ? 15 : -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the buffer for the whole output, so one deflate call with Z_FINISH is
  // enough and total_out trims the result.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string ZipArchive(const std::vector<CZipMember>& members, CDosStamp stamp) {
  std::string archive, directory;
  for (const CZipMember& member : members) {
    const std::string& data = member.m_Data;
    const std::string packed = member.m_Method == EZipMethod::Deflated ? Deflated(data, false) : data;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    // The offset is taken before the local header is appended; the central directory records it.
    const uint32_t offset = static_cast<uint32_t>(archive.size());
    const uint32_t method = static_cast<uint32_t>(member.m_Method);
    const uint32_t nameSize = static_cast<uint32_t>(member.m_Name.size());
    const uint32_t flags = member.m_NameFlaggedUtf8 ? kUtf8NamesFlag : 0;
    // CRC-32, packed size and original size come in the same order in local and central headers,
    // so one array serves both.
    const uint32_t sizes[] = {crc, static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(data.size())};
    Put32(&archive, kLocalHeader);
    for (uint32_t value : {kZipVersion, flags, method, stamp.m_Time, stamp.m_Date}) Put16(&archive, value);
    for (uint32_t value : sizes) Put32(&archive, value);
    Put16(&archive, nameSize);
    Put16(&archive, 0);  // extra field
    archive += member.m_Name + packed;

    Put32(&directory, kCentralHeader);
    for (uint32_t value : {kZipVersion, kZipVersion, flags, method, stamp.m_Time, stamp.m_Date}) {
      Put16(&directory, value);
    }
    for (uint32_t value : sizes) Put32(&directory, value);
    // name, extra field, comment, disk, internal attributes
    for (uint32_t value : {nameSize, 0u, 0u, 0u, 0u}) Put16(&directory, value);
    Put32(&directory, 0);  // external attributes
    Put32(&directory, offset);
    directory += member.m_Name;
  }
  const uint32_t directoryOffset = static_cast<uint32_t>(archive.size());
  const uint32_t count = static_cast<uint32_t>(members.size());
  archive += directory;
  Put32(&archive, kEndOfDirectory);
  // This disk and the directory's disk are 0, followed by the entry count on this disk and in
  // total.
  for (uint32_t value : {0u, 0u, count, count}) Put16(&archive, value);
  Put32(&archive, static_cast<uint32_t>(directory.size()));
  Put32(&archive, directoryOffset);
  Put16(&archive, 0);  // comment
  return archive;
}

std::u16string Utf16Units(const std::string& text) {
  const std::string bytes = InCharset(text, "UTF-16LE");
  std::u16string units;
  // Byte pairs form little-endian units; an odd trailing byte is dropped.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8));
  }
  return units;
}

std::string InCharset(const std::string& text, const std::string& charset) {
  iconv_t handle = iconv_open(charset.c_str(), "UTF-8");
  // Four output bytes per input byte, plus 16, leave room for a wider target encoding and a
  // closing shift sequence.
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t outLeft = out.size();
  iconv(handle, &in, &inLeft, &to, &outLeft);
  // The call with null input writes the sequence that returns a stateful encoding to its initial
  // state.
  iconv(handle, nullptr, nullptr, &to, &outLeft);
  iconv_close(handle);
  out.resize(out.size() - outLeft);
  return out;
}

std::string Hex4(uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Four uppercase digits of the low 16 bits: 0x30A2 gives "30A2".
  for (int shift : {12, 8, 4, 0}) hex.push_back(kDigits[value >> shift & 0xF]);
  return hex;
}

std::string PdfFile(const std::string& header, const std::vector<std::string>& objects, size_t infoObject) {
  std::string pdf = header;
  std::vector<size_t> offsets;
  // Object numbers start at 1, so the trailer's /Root 1 0 R names the first object. Each offset is
  // taken before its object is appended.
  for (size_t index = 0; index < objects.size(); ++index) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table starts at object 0, the free entry with generation 65535, followed by one in-use
  // entry per object.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    // Offsets are zero-padded to ten digits to fill the fixed-width xref field.
    pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info " +
         std::to_string(infoObject) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace lv::test
