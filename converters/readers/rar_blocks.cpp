#include "converters/readers/rar_blocks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace lv::convert {

namespace {

// Reads bytes at offsets of a file, which may be far larger than memory.
class CFileAt {
 public:
  explicit CFileAt(const std::string& path) : m_Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status;
    if (m_Fd >= 0 && fstat(m_Fd, &status) == 0 && S_ISREG(status.st_mode)) m_Size = status.st_size;
  }
  ~CFileAt() {
    if (m_Fd >= 0) close(m_Fd);
  }
  CFileAt(const CFileAt&) = delete;
  CFileAt& operator=(const CFileAt&) = delete;

  // Nothing when the file is no readable regular file.
  std::optional<uint64_t> Size() const { return m_Size; }
  // Up to `count` bytes from `offset`, fewer at the end of the file; nothing
  // on a read error.
  std::optional<std::string> Read(uint64_t offset, size_t count) const {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
      const ssize_t read = pread(m_Fd, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (read < 0 && errno == EINTR) continue;
      if (read < 0) return std::nullopt;
      if (read == 0) break;
      got += static_cast<size_t>(read);
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  int m_Fd;
  std::optional<uint64_t> m_Size;
};

uint64_t LittleEndian(std::string_view bytes, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t index = width; index-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
  return value;
}

// Where the next block starts, or nothing past the largest offset a file
// can have.
std::optional<uint64_t> NextBlockAt(uint64_t at, uint64_t headerSize, uint64_t dataSize) {
  constexpr uint64_t kMostOffset = uint64_t{1} << 62;
  if (headerSize > kMostOffset || dataSize > kMostOffset || at > kMostOffset) return std::nullopt;
  return at + headerSize + dataSize;
}

// RAR 4: each block (the signature among them) starts with the CRC of its
// header (2 bytes), its type (1), flags (2) and header size (2). A file
// block, and a service block that has the file block's layout, is followed
// by its packed data, whose size stands at offset 7 of the header (4 bytes,
// and 4 high bytes at offset 32 for a large one); any other block is
// followed by data only where its flags say so, of the size at offset 7.
constexpr std::string_view kRar4Signature("Rar!\x1A\x07\x00", 7);
constexpr size_t kRar4BlockStart = 7, kRar4DataSizeAt = 7, kRar4HighDataSizeAt = 32;
constexpr uint32_t kRar4MainBlock = 0x73, kRar4FileBlock = 0x74, kRar4ServiceBlock = 0x7A, kRar4EndBlock = 0x7B;
constexpr uint32_t kRar4HeadersEncrypted = 0x0080, kRar4LargeFile = 0x0100, kRar4DataFollows = 0x8000;
constexpr size_t kRar4MostHeaderBytes = 36;  // all that is read of a header

CRarLayout WalkRar4(const CFileAt& file, uint64_t size) {
  CRarLayout layout;
  bool mainFound = false;
  for (uint64_t at = 0;;) {
    if (at == size) {
      // Old archivers end an archive with its last member's block.
      layout.m_Chain = mainFound ? ERarChain::Complete : ERarChain::CutShort;
      return layout;
    }
    const std::optional<std::string> header = file.Read(at, kRar4MostHeaderBytes);
    if (!header) return {ERarChain::Unreadable, {}};
    if (header->size() < kRar4BlockStart) return {ERarChain::CutShort, {}};
    const uint32_t type = static_cast<unsigned char>((*header)[2]);
    const uint64_t flags = LittleEndian(*header, 3, 2);
    const uint64_t headerSize = LittleEndian(*header, 5, 2);
    if (headerSize < kRar4BlockStart) return {ERarChain::Broken, {}};
    if (type == kRar4MainBlock && (flags & kRar4HeadersEncrypted)) return {ERarChain::HeadersEncrypted, {}};
    mainFound |= type == kRar4MainBlock;
    if (type == kRar4EndBlock) {
      layout.m_Chain = !mainFound                ? ERarChain::Broken
                       : at + headerSize <= size ? ERarChain::Complete
                                                 : ERarChain::CutShort;
      return layout;
    }
    const bool fileLayout = type == kRar4FileBlock || type == kRar4ServiceBlock;
    uint64_t dataSize = 0;
    if (fileLayout || (flags & kRar4DataFollows)) {
      if (headerSize < kRar4DataSizeAt + 4) return {ERarChain::Broken, {}};
      if (header->size() < kRar4DataSizeAt + 4) return {ERarChain::CutShort, {}};
      dataSize = LittleEndian(*header, kRar4DataSizeAt, 4);
    }
    if (fileLayout && (flags & kRar4LargeFile)) {
      if (headerSize < kRar4HighDataSizeAt + 4) return {ERarChain::Broken, {}};
      if (header->size() < kRar4HighDataSizeAt + 4) return {ERarChain::CutShort, {}};
      dataSize |= LittleEndian(*header, kRar4HighDataSizeAt, 4) << 32;
    }
    if (type == kRar4FileBlock) layout.m_PackedSizes.push_back(dataSize);
    const std::optional<uint64_t> next = NextBlockAt(at, headerSize, dataSize);
    if (!next || *next > size) return {ERarChain::CutShort, {}};
    at = *next;
  }
}

// RAR 5: after the signature, each block starts with the CRC of its header
// (4 bytes) and the header's size, a number of variable length (seven bits
// a byte, low bits first, the high bit set on all bytes but the last). The
// header holds its type and flags, the size of its extra area and of the
// data after it where the flags say so, each such a number.
constexpr std::string_view kRar5Signature("Rar!\x1A\x07\x01\x00", 8);
constexpr uint64_t kRar5MainBlock = 1, kRar5FileBlock = 2, kRar5EncryptionBlock = 4, kRar5EndBlock = 5;
constexpr uint64_t kRar5ExtraArea = 0x0001, kRar5DataArea = 0x0002;
constexpr size_t kRar5CrcBytes = 4;
constexpr size_t kRar5MostNumberBytes = 10;
constexpr uint64_t kRar5MostHeaderSize = 2 * 1024 * 1024;  // as RAR bounds it
// The CRC, the header's size, its type, flags, extra and data size.
constexpr size_t kRar5MostReadBytes = kRar5CrcBytes + 5 * kRar5MostNumberBytes;

// The number at `*at` in `bytes`, moving `*at` past it; nothing when
// `bytes` end inside it or it is longer than any number RAR writes.
std::optional<uint64_t> ReadNumber(std::string_view bytes, size_t* at) {
  uint64_t value = 0;
  for (size_t index = 0; index < kRar5MostNumberBytes && *at < bytes.size(); ++index) {
    const unsigned char byte = static_cast<unsigned char>(bytes[(*at)++]);
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * index);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

CRarLayout WalkRar5(const CFileAt& file, uint64_t size) {
  CRarLayout layout;
  bool mainFound = false;
  for (uint64_t at = kRar5Signature.size();;) {
    const std::optional<std::string> bytes = file.Read(at, kRar5MostReadBytes);
    if (!bytes) return {ERarChain::Unreadable, {}};
    size_t read = kRar5CrcBytes;
    const std::optional<uint64_t> headerSize = ReadNumber(*bytes, &read);
    if (!headerSize) return {bytes->size() < kRar5MostReadBytes ? ERarChain::CutShort : ERarChain::Broken, {}};
    if (*headerSize > kRar5MostHeaderSize) return {ERarChain::Broken, {}};
    const size_t headerStart = read;
    // The fields are read from within the header alone.
    const std::string_view header = std::string_view(*bytes).substr(0, headerStart + *headerSize);
    const std::optional<uint64_t> type = ReadNumber(header, &read);
    const std::optional<uint64_t> flags = ReadNumber(header, &read);
    std::optional<uint64_t> extraSize = 0, dataSize = 0;
    if (flags && (*flags & kRar5ExtraArea)) extraSize = ReadNumber(header, &read);
    if (flags && extraSize && (*flags & kRar5DataArea)) dataSize = ReadNumber(header, &read);
    if (!type || !flags || !extraSize || !dataSize) {
      return {at + headerStart + *headerSize > size ? ERarChain::CutShort : ERarChain::Broken, {}};
    }
    if (*type == kRar5EncryptionBlock) return {ERarChain::HeadersEncrypted, {}};
    const std::optional<uint64_t> next = NextBlockAt(at, headerStart + *headerSize, *dataSize);
    if (!next || *next > size) return {ERarChain::CutShort, {}};
    mainFound |= *type == kRar5MainBlock;
    if (*type == kRar5EndBlock) {
      layout.m_Chain = mainFound ? ERarChain::Complete : ERarChain::Broken;
      return layout;
    }
    if (*type == kRar5FileBlock) layout.m_PackedSizes.push_back(*dataSize);
    at = *next;
  }
}

}  // namespace

CRarLayout WalkRarBlocks(const std::string& path) {
  const CFileAt file(path);
  const std::optional<uint64_t> size = file.Size();
  if (!size) return {ERarChain::Unreadable, {}};
  const std::optional<std::string> start = file.Read(0, kRar5Signature.size());
  if (!start) return {ERarChain::Unreadable, {}};
  if (start->starts_with(kRar5Signature)) return WalkRar5(file, *size);
  if (start->starts_with(kRar4Signature)) return WalkRar4(file, *size);
  return {ERarChain::Broken, {}};
}

}  // namespace lv::convert
