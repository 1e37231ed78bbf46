/*
 * Reads a zip archive held in memory. Open scans backward from the end for the
 * end-of-central-directory record, then walks the central directory, keeping each member's name,
 * method, sizes and local header offset. Read finds a member by name, follows its local header to
 * the data, and returns the data as stored or inflated. Offsets taken from the archive are
 * compared with the buffer size before the fields they point to are read.
 */
#include "converters/helper/zip_archive.h"

#include <zlib.h>

#include <algorithm>

namespace lv::convert {

namespace {

// End of central directory record: signature, disk numbers (2 + 2), entries
// on this disk and in total (2 + 2), directory size and offset (4 + 4),
// comment length (2), then the comment.
constexpr uint32_t kEndSignature = 0x06054b50;
// The end record's fixed part is 22 bytes, so a file with no comment has it at size minus 22.
constexpr size_t kEndSize = 22;
constexpr size_t kEndTotalEntries = 10;
constexpr size_t kEndDirectoryOffset = 16;
// A comment holds at most 65535 bytes, so the record starts no earlier than size - 22 - 65535.
constexpr size_t kMaxCommentSize = 0xFFFF;

// Central directory entry: signature, versions (2 + 2), flags (2), method at
// 10, time and date, CRC at 16, sizes at 20 and 24, lengths of name, extra
// field and comment at 28, 30, 32, local header offset at 42, name at 46.
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEntrySize = 46;

// Local file header: signature, fixed fields, lengths of name and extra field
// at 26 and 28, name at 30.
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;

// Zip fields are little-endian.
uint16_t Read16(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t Read32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(Read16(bytes, at)) | static_cast<uint32_t>(Read16(bytes, at + 2)) << 16;
}

std::optional<std::string> Inflate(std::string_view compressed, uint32_t declaredSize) {
  z_stream stream{};
  // Negative window bits select raw deflate, the form zip members use, with no zlib header.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  std::string output;
  // The reserve is capped because the declared size comes from the archive.
  output.reserve(std::min<uint64_t>(declaredSize, CZipArchive::kMaxMemberSize));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  char chunk[64 * 1024];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof(chunk);
    // The loop stops on Z_STREAM_END, which is success, or on any error. Input that runs out
    // before the stream ends gives Z_BUF_ERROR and so no result.
    status = inflate(&stream, Z_NO_FLUSH);
    output.append(chunk, sizeof(chunk) - stream.avail_out);
    // The check follows each append, so output can pass the limit by at most one 64 KiB chunk
    // before reading fails.
    if (output.size() > CZipArchive::kMaxMemberSize) status = Z_MEM_ERROR;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return output;
}

}  // namespace

bool CZipArchive::Open(std::string_view bytes) {
  m_Bytes = bytes;
  m_Members.clear();
  if (bytes.size() < kEndSize) return false;
  size_t end = bytes.size() - kEndSize;
  const size_t lowest = bytes.size() > kEndSize + kMaxCommentSize ? bytes.size() - kEndSize - kMaxCommentSize : 0;
  // Scanning backward finds the record nearest the end of the file.
  while (Read32(bytes, end) != kEndSignature) {
    if (end == lowest) return false;
    --end;
  }
  const uint16_t count = Read16(bytes, end + kEndTotalEntries);
  size_t at = Read32(bytes, end + kEndDirectoryOffset);
  for (uint16_t index = 0; index < count; ++index) {
    if (at + kEntrySize > bytes.size() || Read32(bytes, at) != kEntrySignature) return false;
    const size_t nameLength = Read16(bytes, at + 28);
    // The next entry starts after the fixed 46 bytes plus the name, the extra field and the
    // comment.
    const size_t skip = nameLength + Read16(bytes, at + 30) + Read16(bytes, at + 32);
    if (at + kEntrySize + nameLength > bytes.size()) return false;
    m_Members.push_back(CMember{std::string(bytes.substr(at + kEntrySize, nameLength)), Read16(bytes, at + 10),
                                Read32(bytes, at + 20), Read32(bytes, at + 24), Read32(bytes, at + 42)});
    at += kEntrySize + skip;
  }
  return true;
}

std::vector<std::string> CZipArchive::MemberNames() const {
  std::vector<std::string> names;
  for (const CMember& member : m_Members) names.push_back(member.m_Name);
  return names;
}

// With duplicate names, the first in directory order is read.
std::optional<std::string> CZipArchive::Read(std::string_view name) const {
  for (const CMember& member : m_Members) {
    if (member.m_Name != name) continue;
    const size_t local = member.m_LocalHeaderOffset;
    if (local + kLocalSize > m_Bytes.size() || Read32(m_Bytes, local) != kLocalSignature) return std::nullopt;
    // The local header carries its own name and extra-field lengths, which may differ from the
    // central directory's, so the data offset comes from the local header.
    const size_t data = local + kLocalSize + Read16(m_Bytes, local + 26) + Read16(m_Bytes, local + 28);
    // Comparing against the remaining length, rather than adding, keeps `data + size` from
    // overflowing.
    if (data > m_Bytes.size() || m_Bytes.size() - data < member.m_CompressedSize) return std::nullopt;
    const std::string_view compressed = m_Bytes.substr(data, member.m_CompressedSize);
    if (member.m_Method == kMethodStored) {
      if (member.m_Size != member.m_CompressedSize) return std::nullopt;
      return std::string(compressed);
    }
    if (member.m_Method == kMethodDeflated) return Inflate(compressed, member.m_Size);
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace lv::convert
