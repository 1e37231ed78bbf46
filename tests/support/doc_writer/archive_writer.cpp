#include "tests/support/doc_writer/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "tests/support/doc_writer/doc_writer.h"

namespace lv::test {

namespace {

uint32_t Crc32(const std::string& bytes) {
  return crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

void Put8(std::string* out, uint32_t value) { out->push_back(static_cast<char>(value & 0xFF)); }

constexpr uint32_t kWindowsArchiveAttribute = 0x20, kWindowsFolderAttribute = 0x10;

// RAR 4: each block starts with the low 16 bits of the CRC-32 of the rest
// of its header, its type, its flags and the size of its header.
constexpr char kRar4Signature[] = "Rar!\x1A\x07\x00";
constexpr uint32_t kRar4MainBlock = 0x73, kRar4FileBlock = 0x74, kRar4EndBlock = 0x7B;
constexpr uint32_t kRar4HeadersEncrypted = 0x0080;  // main header
constexpr uint32_t kRar4UnicodeName = 0x0200, kRar4FolderEntry = 0x00E0, kRar4DataFollows = 0x8000;
constexpr uint32_t kRar4EndRequired = 0x4000;
constexpr uint32_t kRar4HostWindows = 2, kRar4Version29 = 29, kRar4Stored = 0x30;
constexpr size_t kRar4BlockStart = 2 + 1 + 2 + 2;          // CRC, type, flags, size
constexpr size_t kRar4MainSize = kRar4BlockStart + 2 + 4;  // and two reserved fields
static_assert(kRar4MainSize == 13);

// `fields` (the header after its size field) as a RAR 4 block.
std::string Rar4Block(uint32_t type, uint32_t flags, const std::string& fields) {
  std::string header;
  Put8(&header, type);
  Put16(&header, flags);
  Put16(&header, static_cast<uint32_t>(2 + header.size() + 2 + fields.size()));
  header += fields;
  std::string block;
  Put16(&block, Crc32(header) & 0xFFFF);
  return block + header;
}

// The Unicode name field after the OEM name and its NUL: a high byte for
// the shorter forms (not used), then per four characters one byte of
// two-bit forms, each character here in the form that stores all 16 bits,
// low byte first.
std::string Rar4UnicodeField(const std::u16string& name) {
  constexpr uint32_t kHighByte = 0, kFullCharacter = 2;
  std::string field;
  Put8(&field, kHighByte);
  for (size_t at = 0; at < name.size(); at += 4) {
    const size_t count = std::min<size_t>(4, name.size() - at);
    uint32_t forms = 0;
    for (size_t index = 0; index < 4; ++index) forms = forms << 2 | (index < count ? kFullCharacter : 0);
    Put8(&field, forms);
    for (size_t index = 0; index < count; ++index) Put16(&field, name[at + index]);
  }
  return field;
}

std::string Rar4FileBlock(const CArchiveMember& member) {
  std::string name = member.m_Name;
  uint32_t flags = kRar4DataFollows;
  if (!member.m_UnicodeName.empty()) {
    name += std::string(1, '\0') + Rar4UnicodeField(member.m_UnicodeName);
    flags |= kRar4UnicodeName;
  }
  if (member.m_Folder) flags |= kRar4FolderEntry;
  std::string fields;
  const uint32_t size = static_cast<uint32_t>(member.m_Data.size());
  Put32(&fields, size);  // packed
  Put32(&fields, size);
  Put8(&fields, kRar4HostWindows);
  Put32(&fields, Crc32(member.m_Data));
  Put32(&fields, kArchiveDosStamp);
  Put8(&fields, kRar4Version29);
  Put8(&fields, kRar4Stored);
  Put16(&fields, static_cast<uint32_t>(name.size()));
  Put32(&fields, member.m_Folder ? kWindowsFolderAttribute : kWindowsArchiveAttribute);
  return Rar4Block(kRar4FileBlock, flags, fields + name) + member.m_Data;
}

// RAR 5: numbers of variable length, seven bits a byte, low bits first,
// the high bit set on every byte but the last.
void PutVarint(std::string* out, uint64_t value) {
  for (; value >= 0x80; value >>= 7) Put8(out, static_cast<uint32_t>(value & 0x7F) | 0x80);
  Put8(out, static_cast<uint32_t>(value));
}

constexpr char kRar5Signature[] = "Rar!\x1A\x07\x01\x00";
constexpr uint32_t kRar5MainBlock = 1, kRar5FileBlock = 2, kRar5EncryptionBlock = 4, kRar5EndBlock = 5;
constexpr uint32_t kRar5DataArea = 0x0002;                                           // header flag
constexpr uint32_t kRar5Folder = 0x0001, kRar5UnixTime = 0x0002, kRar5Crc = 0x0004;  // file flags
constexpr uint32_t kRar5HostWindows = 0;
constexpr uint32_t kRar5Stored = 0;  // compression: version 0, method 0, no dictionary
// 2024-05-06 07:08:10 UTC, the moment kArchiveDosStamp names
constexpr uint32_t kRar5Time = 1714979290;
constexpr uint32_t kRar5KeyRounds = 15;
constexpr size_t kRar5SaltSize = 16;

// A RAR 5 block: the CRC-32 of the header from its size on, the size, and
// the type, flags, data size where there is data, and `fields`.
std::string Rar5Block(uint32_t type, const std::string& fields, const std::string* data = nullptr) {
  std::string content;
  PutVarint(&content, type);
  PutVarint(&content, data ? kRar5DataArea : 0);
  if (data) PutVarint(&content, data->size());
  content += fields;
  std::string header;
  PutVarint(&header, content.size());
  header += content;
  std::string block;
  Put32(&block, Crc32(header));
  return block + header + (data ? *data : "");
}

std::string Rar5FileBlock(const CArchiveMember& member) {
  std::string fields;
  PutVarint(&fields, kRar5UnixTime | (member.m_Folder ? kRar5Folder : kRar5Crc));
  PutVarint(&fields, member.m_Data.size());
  PutVarint(&fields, member.m_Folder ? kWindowsFolderAttribute : kWindowsArchiveAttribute);
  Put32(&fields, kRar5Time);
  if (!member.m_Folder) Put32(&fields, Crc32(member.m_Data));
  PutVarint(&fields, kRar5Stored);
  PutVarint(&fields, kRar5HostWindows);
  PutVarint(&fields, member.m_Name.size());
  fields += member.m_Name;
  // A folder has a data area too, of no bytes, as RAR writes it.
  return Rar5Block(kRar5FileBlock, fields, &member.m_Data);
}

// Bytes that stand for headers encrypted with a key nobody has.
std::string EncryptedRest() { return std::string(48, '\x5A'); }

// LZH level 0: the header's size after its first two bytes, the sum of
// those bytes, and then method, packed and original size, time, attribute,
// level, name and the CRC-16 of the data.
uint32_t Crc16(const std::string& bytes) {
  uint32_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

constexpr uint32_t kLzhLevel0 = 0;

// CAB: a header, one folder, the files, the data in blocks of 32 KiB at most.
constexpr size_t kCabHeaderSize = 36, kCabFolderSize = 8;
constexpr size_t kCabBlockBytes = 32768;
constexpr uint32_t kCabVersion = 0x0103;  // 1.3
constexpr uint32_t kCabNoCompression = 0;
constexpr uint32_t kCabNoChecksum = 0;

}  // namespace

std::string Rar4Archive(const std::vector<CArchiveMember>& members, ERarHeaders headers) {
  std::string archive(kRar4Signature, sizeof(kRar4Signature) - 1);
  const bool encrypted = headers == ERarHeaders::Encrypted;
  archive += Rar4Block(kRar4MainBlock, encrypted ? kRar4HeadersEncrypted : 0,
                       std::string(kRar4MainSize - kRar4BlockStart, '\0'));
  if (encrypted) return archive + EncryptedRest();
  for (const CArchiveMember& member : members) archive += Rar4FileBlock(member);
  return archive + Rar4Block(kRar4EndBlock, kRar4EndRequired, "");
}

std::string Rar5Archive(const std::vector<CArchiveMember>& members, ERarHeaders headers) {
  std::string archive(kRar5Signature, sizeof(kRar5Signature) - 1);
  if (headers == ERarHeaders::Encrypted) {
    std::string fields;
    PutVarint(&fields, 0);  // version
    PutVarint(&fields, 0);  // flags: no password check value
    Put8(&fields, kRar5KeyRounds);
    fields += std::string(kRar5SaltSize, '\x11');
    return archive + Rar5Block(kRar5EncryptionBlock, fields) + EncryptedRest();
  }
  std::string flags;
  PutVarint(&flags, 0);
  archive += Rar5Block(kRar5MainBlock, flags);
  for (const CArchiveMember& member : members) archive += Rar5FileBlock(member);
  return archive + Rar5Block(kRar5EndBlock, flags);
}

std::string LzhArchive(const std::vector<CArchiveMember>& members) {
  std::string archive;
  for (const CArchiveMember& member : members) {
    if (member.m_Folder) continue;
    std::string header = "-lh0-";
    Put32(&header, static_cast<uint32_t>(member.m_Data.size()));
    Put32(&header, static_cast<uint32_t>(member.m_Data.size()));
    Put32(&header, kArchiveDosStamp);
    Put8(&header, kWindowsArchiveAttribute);
    Put8(&header, kLzhLevel0);
    Put8(&header, static_cast<uint32_t>(member.m_Name.size()));
    header += member.m_Name;
    Put16(&header, Crc16(member.m_Data));
    const uint32_t sum = std::accumulate(header.begin(), header.end(), 0u,
                                         [](uint32_t total, char c) { return total + static_cast<unsigned char>(c); });
    Put8(&archive, static_cast<uint32_t>(header.size()));
    Put8(&archive, sum & 0xFF);
    archive += header + member.m_Data;
  }
  return archive + std::string(1, '\0');  // the end of the archive
}

std::string CabArchive(const std::vector<CArchiveMember>& members) {
  std::string files, data;
  uint32_t fileCount = 0;
  for (const CArchiveMember& member : members) {
    if (member.m_Folder) continue;
    Put32(&files, static_cast<uint32_t>(member.m_Data.size()));
    Put32(&files, static_cast<uint32_t>(data.size()));  // offset in the folder
    Put16(&files, 0);                                   // folder
    Put16(&files, kArchiveDosStamp >> 16);
    Put16(&files, kArchiveDosStamp & 0xFFFF);
    Put16(&files, kWindowsArchiveAttribute);
    files += member.m_Name + std::string(1, '\0');
    data += member.m_Data;
    ++fileCount;
  }
  std::string blocks;
  uint32_t blockCount = 0;
  for (size_t at = 0; at < data.size() || blockCount == 0; at += kCabBlockBytes, ++blockCount) {
    const std::string block = data.substr(at, kCabBlockBytes);
    Put32(&blocks, kCabNoChecksum);
    Put16(&blocks, static_cast<uint32_t>(block.size()));
    Put16(&blocks, static_cast<uint32_t>(block.size()));
    blocks += block;
  }
  const size_t filesAt = kCabHeaderSize + kCabFolderSize;
  const size_t dataAt = filesAt + files.size();
  std::string cabinet = "MSCF";
  Put32(&cabinet, 0);
  Put32(&cabinet, static_cast<uint32_t>(dataAt + blocks.size()));
  Put32(&cabinet, 0);
  Put32(&cabinet, static_cast<uint32_t>(filesAt));
  Put32(&cabinet, 0);
  for (uint32_t value : {kCabVersion, 1u, fileCount, 0u, 0u, 0u}) Put16(&cabinet, value);  // folders, flags, set, index
  Put32(&cabinet, static_cast<uint32_t>(dataAt));
  Put16(&cabinet, blockCount);
  Put16(&cabinet, kCabNoCompression);
  return cabinet + files + blocks;
}

}  // namespace lv::test
