/*
 * Reads named streams out of an OLE2 compound file, the container of Word, Excel and PowerPoint 97
 * to 2003 documents. Open checks the header, then loads the whole allocation table from the
 * header's index and any chained index sectors, follows the directory's chain and requires entry 0
 * to be the root. Stream finds a child of the root by name and follows its chain, either in the
 * allocation table or, for a stream under the cutoff, in the mini stream's table, which is read at
 * its first use. It returns a CCompoundStream that holds the file offset of each sector, which
 * Read and CStreamCursor use for copying. The first failure is kept, and from then on ReadAt and
 * FindInRoot refuse, so every later call fails as well.
 */
#include "converters/readers/compound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "converters/readers/little_endian.h"

namespace lv::convert {

namespace {

// The header: the signature, then (at the offsets named) the fields this
// reader needs, then the first 109 entries of the allocation table's index
// (the DIFAT), which take the header to 512 bytes.
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr size_t kHeaderBytes = 512;
constexpr size_t kByteOrderAt = 0x1C;  // 0xFFFE
// A shift of 9 gives 512-byte sectors and a shift of 12 gives 4096-byte sectors; ReadHeader
// accepts no other value.
constexpr size_t kSectorShiftAt = 0x1E;
constexpr size_t kMiniSectorShiftAt = 0x20;
constexpr size_t kFatSectorsAt = 0x2C;
constexpr size_t kFirstDirectorySectorAt = 0x30;
constexpr size_t kMiniStreamCutoffAt = 0x38;
constexpr size_t kFirstMiniFatSectorAt = 0x3C;
constexpr size_t kMiniFatSectorsAt = 0x40;
constexpr size_t kFirstDifatSectorAt = 0x44;
constexpr size_t kHeaderDifatAt = 0x4C;
constexpr size_t kHeaderDifatEntries = 109;
// 0x4C + 4 * 109 = 76 + 436 = 512, so the header's index of the allocation table ends exactly
// where the header ends.
static_assert(kHeaderDifatAt + 4 * kHeaderDifatEntries == kHeaderBytes);

// Values of a chain entry that are no sector.
constexpr uint32_t kLastRealSector = 0xFFFFFFF9;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;  // of the directory's links

// A directory entry: the name in UTF-16LE (64 bytes, with its length in
// bytes after it, the terminator counted), its type, its links in the
// red-black tree of its storage, and where its stream starts and how long
// it is (of 8 bytes, whose high half a 512-byte-sector file may fill with
// garbage).
constexpr size_t kEntryBytes = 128;
constexpr size_t kNameBytesAt = 0x40;
constexpr size_t kTypeAt = 0x42;
constexpr size_t kLeftAt = 0x44;
constexpr size_t kRightAt = 0x48;
constexpr size_t kChildAt = 0x4C;
constexpr size_t kStartAt = 0x74;
constexpr size_t kSizeAt = 0x78;
// 0x78 + 8 = 128, so the size field closes the entry.
static_assert(kSizeAt + 8 == kEntryBytes);
constexpr uint8_t kStreamType = 2;
constexpr uint8_t kRootType = 5;

// A chain that runs to its end mark, however long.
constexpr uint64_t kWholeChain = ~uint64_t{0};

// Folds only a to z to upper case on both sides. Any other unit, including a non-ASCII one, must
// match exactly, and the lengths must be equal in units.
bool SameName(std::u16string_view stored, std::string_view wanted) {
  if (stored.size() != wanted.size()) return false;
  for (size_t at = 0; at < stored.size(); ++at) {
    char16_t a = stored[at];
    char16_t b = static_cast<unsigned char>(wanted[at]);
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

// The decoded fields of one directory entry; the defaults mean no links and an empty chain.
struct CCompoundFile::CEntry {
  std::u16string m_Name;
  uint8_t m_Type = 0;
  uint32_t m_Left = kNoEntry;
  uint32_t m_Right = kNoEntry;
  uint32_t m_Child = kNoEntry;
  uint32_t m_Start = kEndOfChain;
  uint64_t m_Size = 0;
};

std::optional<std::string> CCompoundStream::Read(uint64_t offset, size_t count) const {
  // The bound is written as count > m_Size - offset, so that offset + count cannot overflow.
  if (!m_File || offset > m_Size || count > m_Size - offset) return std::nullopt;
  std::string bytes(count, '\0');
  const uint64_t unitBytes = uint64_t{1} << m_UnitShift;
  size_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    // With 64-byte mini sectors (shift 6), at = 100 gives unit 1 and 36 bytes into it, so the run
    // starts at 28 bytes.
    size_t unit = static_cast<size_t>(at >> m_UnitShift);
    const uint64_t fileOffset = m_UnitOffsets[unit] + (at & (unitBytes - 1));
    // Sectors that follow each other in the file are read in one go.
    uint64_t run = unitBytes - (at & (unitBytes - 1));
    // Extends the run by whole units while each next unit starts exactly one unit past the one
    // before, so that contiguous sectors take a single ReadAt.
    while (run < count - done && unit + 1 < m_UnitOffsets.size() &&
           m_UnitOffsets[unit + 1] == m_UnitOffsets[unit] + unitBytes) {
      run += unitBytes;
      ++unit;
    }
    // The run may reach past the bytes still wanted, so the piece is cut to count - done.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(run, count - done));
    if (!m_File->ReadAt(fileOffset, piece, bytes.data() + done)) return std::nullopt;
    done += piece;
  }
  return bytes;
}

// Returns a view into a cached window of the stream. The window is refilled only when the range
// does not lie wholly inside it; it then holds at least kWindowBytes from offset, capped at the
// stream's end. A refill ends the life of any view returned earlier.
std::optional<std::string_view> CStreamCursor::View(uint64_t offset, size_t count) {
  if (offset > m_Stream.Size() || count > m_Stream.Size() - offset) return std::nullopt;
  if (offset < m_WindowOffset || offset + count > m_WindowOffset + m_Window.size()) {
    const size_t length =
        static_cast<size_t>(std::min<uint64_t>(std::max(count, kWindowBytes), m_Stream.Size() - offset));
    std::optional<std::string> window = m_Stream.Read(offset, length);
    if (!window) return std::nullopt;
    m_Window = std::move(*window);
    m_WindowOffset = offset;
  }
  return std::string_view(m_Window).substr(static_cast<size_t>(offset - m_WindowOffset), count);
}

CCompoundFile::CCompoundFile() = default;

CCompoundFile::~CCompoundFile() {
  if (m_Descriptor >= 0) close(m_Descriptor);
}

bool CCompoundFile::Open(const std::string& path) {
  // With O_NONBLOCK, opening a FIFO does not wait for a writer, and the S_ISREG test then refuses
  // it. On failure the descriptor stays negative, and the destructor skips it.
  m_Descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (m_Descriptor < 0 || fstat(m_Descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    SetFailure("the file cannot be read");
    return false;
  }
  m_FileBytes = static_cast<uint64_t>(info.st_size);
  return ReadHeader() && ReadAllocationTable();
}

// Loops until all count bytes have arrived and retries after EINTR. A read of zero bytes means the
// file is shorter than its own tables claim.
bool CCompoundFile::ReadAt(uint64_t offset, size_t count, char* into) {
  if (!m_Failure.empty()) return false;
  size_t done = 0;
  while (done < count) {
    const ssize_t read = pread(m_Descriptor, into + done, count - done, static_cast<off_t>(offset + done));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) {
      SetFailure("the file cannot be read");
      return false;
    }
    if (read == 0) {
      SetFailure("the file ends inside its data: it was cut short");
      return false;
    }
    done += static_cast<size_t>(read);
  }
  return true;
}

bool CCompoundFile::ReadHeader() {
  // A file under 512 bytes is read whole, so that the signature test runs first and the message
  // can tell a foreign file from a cut-short one.
  std::string header(static_cast<size_t>(std::min<uint64_t>(m_FileBytes, kHeaderBytes)), '\0');
  if (!ReadAt(0, header.size(), header.data())) return false;
  if (!header.starts_with(kSignature)) {
    SetFailure("no OLE2 compound file, so no Office 97-2003 document");
    return false;
  }
  if (header.size() < kHeaderBytes) {
    SetFailure("the file ends inside its header: it was cut short");
    return false;
  }
  m_SectorShift = Le16(header, kSectorShiftAt);
  m_MiniSectorShift = Le16(header, kMiniSectorShiftAt);
  m_MiniStreamCutoff = Le32(header, kMiniStreamCutoffAt);
  if (Le16(header, kByteOrderAt) != 0xFFFE || (m_SectorShift != 9 && m_SectorShift != 12) || m_MiniSectorShift != 6 ||
      m_MiniStreamCutoff != 4096) {
    SetFailure("compound file damaged: its header holds impossible sizes");
    return false;
  }
  const uint64_t sectorBytes = uint64_t{1} << m_SectorShift;
  // Sector n starts at (n + 1) sectors: the header fills the first.
  m_FileSectors = m_FileBytes > sectorBytes ? (m_FileBytes - 1) / sectorBytes : 0;
  m_FatSectors = Le32(header, kFatSectorsAt);
  m_FirstDirectorySector = Le32(header, kFirstDirectorySectorAt);
  m_FirstMiniFatSector = Le32(header, kFirstMiniFatSectorAt);
  m_MiniFatSectors = Le32(header, kMiniFatSectorsAt);
  m_FirstDifatSector = Le32(header, kFirstDifatSectorAt);
  // The remaining 436 bytes hold 109 entries of 4 bytes each.
  m_HeaderDifat = header.substr(kHeaderDifatAt);
  return true;
}

bool CCompoundFile::ReadAllocationTable() {
  const uint64_t sectorBytes = uint64_t{1} << m_SectorShift;
  const uint64_t entriesPerSector = sectorBytes / 4;
  // Table sectors past those that describe the file's own sectors would
  // describe sectors the file lacks.
  const uint64_t useful = std::min<uint64_t>(m_FatSectors, m_FileSectors / entriesPerSector + 1);
  std::vector<uint32_t> fatSectors;
  for (size_t at = 0; at < kHeaderDifatEntries && fatSectors.size() < useful; ++at) {
    const uint32_t sector = Le32(m_HeaderDifat, 4 * at);
    if (sector > kLastRealSector) break;
    fatSectors.push_back(sector);
  }
  uint32_t next = m_FirstDifatSector;
  uint64_t difatRead = 0;
  std::string block(sectorBytes, '\0');
  // Each index sector ends in the number of the next one, so only entriesPerSector - 1 of its
  // entries name table sectors. The count of index sectors read, checked against the file's sector
  // count, stops a chain that loops.
  while (fatSectors.size() < useful && next <= kLastRealSector) {
    if (next >= m_FileSectors) {
      SetFailure("compound file cut short or damaged: its allocation table's index lies past its end");
      return false;
    }
    if (++difatRead > m_FileSectors) {
      SetFailure("compound file damaged: its allocation table's index loops");
      return false;
    }
    if (!ReadAt((uint64_t{next} + 1) << m_SectorShift, block.size(), block.data())) return false;
    for (uint64_t at = 0; at + 1 < entriesPerSector && fatSectors.size() < useful; ++at) {
      const uint32_t sector = Le32(block, 4 * at);
      if (sector > kLastRealSector) break;
      fatSectors.push_back(sector);
    }
    next = Le32(block, block.size() - 4);
  }
  m_Fat.reserve(fatSectors.size() * entriesPerSector);
  for (const uint32_t sector : fatSectors) {
    if (sector >= m_FileSectors) {
      SetFailure("compound file cut short or damaged: its allocation table lies past its end");
      return false;
    }
    if (!ReadAt((uint64_t{sector} + 1) << m_SectorShift, block.size(), block.data())) return false;
    for (uint64_t at = 0; at < entriesPerSector; ++at) m_Fat.push_back(Le32(block, 4 * at));
  }
  // The directory has no size of its own, so its chain is followed to the end mark.
  std::optional<std::vector<uint32_t>> directory =
      Chain(m_FirstDirectorySector, kWholeChain, m_Fat, m_FileSectors, "the directory");
  if (!directory) return false;
  m_DirectorySectors = std::move(*directory);
  const std::optional<CEntry> root = Entry(0);
  if (!root) return false;
  if (root->m_Type != kRootType) {
    SetFailure("compound file damaged: its directory has no root");
    return false;
  }
  return true;
}

std::optional<std::vector<uint32_t>> CCompoundFile::Chain(uint32_t start, uint64_t sectorsNeeded,
                                                          const std::vector<uint32_t>& table, uint64_t units,
                                                          std::string_view what) {
  // `units` is how many sectors the chain may use; a chain that comes back
  // to a sector it holds loops.
  units = std::min<uint64_t>(units, table.size());
  if (sectorsNeeded != kWholeChain && sectorsNeeded > units) {
    SetFailure("compound file damaged: " + std::string(what) + " claims more bytes than the file holds");
    return std::nullopt;
  }
  std::vector<uint32_t> chain;
  std::vector<bool> held(static_cast<size_t>(units));
  uint32_t at = start;
  // Runs in one of two modes: to the end mark for kWholeChain, or else for exactly sectorsNeeded
  // sectors, where an early end mark is an error.
  while (sectorsNeeded == kWholeChain ? at != kEndOfChain : chain.size() < sectorsNeeded) {
    if (at == kEndOfChain) {
      SetFailure("compound file damaged: " + std::string(what) + " is shorter than its size says");
      return std::nullopt;
    }
    if (at >= units) {
      SetFailure("compound file cut short or damaged: " + std::string(what) + " lies past its end");
      return std::nullopt;
    }
    if (held[at]) {
      SetFailure("compound file damaged: the chain of " + std::string(what) + " loops");
      return std::nullopt;
    }
    held[at] = true;
    chain.push_back(at);
    at = table[at];
  }
  return chain;
}

std::optional<CCompoundFile::CEntry> CCompoundFile::Entry(uint32_t index) {
  const uint64_t perSector = (uint64_t{1} << m_SectorShift) / kEntryBytes;
  // A 512-byte sector holds 4 entries. Index 5 then lies in the directory's second sector, in slot
  // 1, at ((m_DirectorySectors[1] + 1) << 9) + 128.
  if (index / perSector >= m_DirectorySectors.size()) {
    SetFailure("compound file damaged: its directory links to an entry it lacks");
    return std::nullopt;
  }
  std::string bytes(kEntryBytes, '\0');
  const uint64_t offset =
      ((uint64_t{m_DirectorySectors[index / perSector]} + 1) << m_SectorShift) + (index % perSector) * kEntryBytes;
  if (!ReadAt(offset, kEntryBytes, bytes.data())) return std::nullopt;
  CEntry entry;
  // The stored byte length is capped at the 64 bytes of the name field, and the name stops at its
  // first zero unit.
  const size_t nameBytes = std::min<size_t>(Le16(bytes, kNameBytesAt), kNameBytesAt);
  for (size_t at = 0; at + 1 < nameBytes; at += 2) {
    const char16_t unit = static_cast<char16_t>(Le16(bytes, at));
    if (unit == 0) break;
    entry.m_Name.push_back(unit);
  }
  entry.m_Type = static_cast<uint8_t>(bytes[kTypeAt]);
  entry.m_Left = Le32(bytes, kLeftAt);
  entry.m_Right = Le32(bytes, kRightAt);
  entry.m_Child = Le32(bytes, kChildAt);
  entry.m_Start = Le32(bytes, kStartAt);
  // Files with 512-byte sectors keep only the low 32 bits of the size as meaningful.
  entry.m_Size = m_SectorShift == 9 ? Le32(bytes, kSizeAt) : Le64(bytes, kSizeAt);
  return entry;
}

std::optional<uint32_t> CCompoundFile::FindInRoot(std::string_view name) {
  if (!m_Failure.empty()) return std::nullopt;
  const std::optional<CEntry> root = Entry(0);
  if (!root) return std::nullopt;
  // The root's children hang in a tree by their left and right links; a
  // link back to an entry seen is a loop.
  const uint64_t perSector = (uint64_t{1} << m_SectorShift) / kEntryBytes;
  // Entry fails for any index past the directory's sectors, so an index that passes Entry is
  // always inside seen.
  std::vector<bool> seen(m_DirectorySectors.size() * perSector);
  std::vector<uint32_t> pending;
  if (root->m_Child != kNoEntry) pending.push_back(root->m_Child);
  while (!pending.empty()) {
    const uint32_t index = pending.back();
    pending.pop_back();
    if (index < seen.size() && seen[index]) {
      SetFailure("compound file damaged: its directory loops");
      return std::nullopt;
    }
    const std::optional<CEntry> entry = Entry(index);
    if (!entry) return std::nullopt;
    seen[index] = true;
    // Returns the first matching entry in this depth-first order.
    if (SameName(entry->m_Name, name)) return index;
    if (entry->m_Left != kNoEntry) pending.push_back(entry->m_Left);
    if (entry->m_Right != kNoEntry) pending.push_back(entry->m_Right);
  }
  return std::nullopt;
}

// Gives false both when the name is absent and after a failure; only Failure tells the two apart.
bool CCompoundFile::HasStream(std::string_view name) {
  const std::optional<uint32_t> index = FindInRoot(name);
  if (!index) return false;
  const std::optional<CEntry> entry = Entry(*index);
  return entry && entry->m_Type == kStreamType;
}

bool CCompoundFile::ReadMiniStreamTables() {
  // Runs once; every later call only reports whether a failure has been recorded since.
  if (m_MiniTablesRead) return m_Failure.empty();
  m_MiniTablesRead = true;
  const std::optional<CEntry> root = Entry(0);
  if (!root) return false;
  const uint64_t sectorBytes = uint64_t{1} << m_SectorShift;
  const uint64_t miniStreamBytes = root->m_Size;
  // The mini stream is the root entry's stream, kept in ordinary sectors.
  const std::optional<std::vector<uint32_t>> sectors = Chain(
      root->m_Start, (miniStreamBytes + sectorBytes - 1) >> m_SectorShift, m_Fat, m_FileSectors, "the mini stream");
  if (!sectors) return false;
  for (const uint32_t sector : *sectors) m_MiniStreamOffsets.push_back((uint64_t{sector} + 1) << m_SectorShift);
  // As many table sectors as the mini stream has mini sectors to describe.
  const uint64_t miniSectors = miniStreamBytes >> m_MiniSectorShift;
  const uint64_t perSector = sectorBytes / 4;
  // With 512-byte sectors and a mini stream of 6400 bytes, there are 100 mini sectors, and 128
  // entries per table sector make 1 table sector.
  const uint64_t tableSectors = std::min<uint64_t>(m_MiniFatSectors, (miniSectors + perSector - 1) / perSector);
  std::optional<std::vector<uint32_t>> table =
      Chain(m_FirstMiniFatSector, tableSectors, m_Fat, m_FileSectors, "the mini stream's table");
  if (!table) return false;
  std::string block(sectorBytes, '\0');
  for (const uint32_t sector : *table) {
    if (!ReadAt((uint64_t{sector} + 1) << m_SectorShift, block.size(), block.data())) return false;
    for (uint64_t at = 0; at < perSector; ++at) m_MiniFat.push_back(Le32(block, 4 * at));
  }
  // Entries past the mini stream's own mini sectors are dropped, so Chain's units bound rejects a
  // chain that points past the mini stream.
  m_MiniFat.resize(std::min<uint64_t>(m_MiniFat.size(), miniSectors));
  return true;
}

std::optional<CCompoundStream> CCompoundFile::Stream(std::string_view name) {
  const std::optional<uint32_t> index = FindInRoot(name);
  if (!index) return std::nullopt;
  const std::optional<CEntry> entry = Entry(*index);
  if (!entry) return std::nullopt;
  if (entry->m_Type != kStreamType) {
    SetFailure("compound file damaged: " + std::string(name) + " is no stream");
    return std::nullopt;
  }
  CCompoundStream stream;
  stream.m_File = this;
  stream.m_Size = entry->m_Size;
  const std::string what = "the stream " + std::string(name);
  // Streams smaller than the 4096-byte cutoff live in the mini stream, in 64-byte units.
  if (entry->m_Size < m_MiniStreamCutoff) {
    if (!ReadMiniStreamTables()) return std::nullopt;
    const uint64_t miniBytes = uint64_t{1} << m_MiniSectorShift;
    const std::optional<std::vector<uint32_t>> chain =
        Chain(entry->m_Start, (entry->m_Size + miniBytes - 1) >> m_MiniSectorShift, m_MiniFat, m_MiniFat.size(), what);
    if (!chain) return std::nullopt;
    stream.m_UnitShift = m_MiniSectorShift;
    for (const uint32_t miniSector : *chain) {
      // Mini sector 10 lies 640 bytes into the mini stream. With 512-byte sectors that is sector 1
      // of the mini stream, 128 bytes in, so its offset is m_MiniStreamOffsets[1] + 128.
      const uint64_t inMiniStream = uint64_t{miniSector} << m_MiniSectorShift;
      const uint64_t sector = inMiniStream >> m_SectorShift;
      if (sector >= m_MiniStreamOffsets.size()) {
        SetFailure("compound file damaged: " + what + " lies outside the mini stream");
        return std::nullopt;
      }
      stream.m_UnitOffsets.push_back(m_MiniStreamOffsets[sector] +
                                     (inMiniStream & ((uint64_t{1} << m_SectorShift) - 1)));
    }
    return stream;
  }
  const uint64_t sectorBytes = uint64_t{1} << m_SectorShift;
  const std::optional<std::vector<uint32_t>> chain =
      Chain(entry->m_Start, (entry->m_Size + sectorBytes - 1) >> m_SectorShift, m_Fat, m_FileSectors, what);
  if (!chain) return std::nullopt;
  stream.m_UnitShift = m_SectorShift;
  for (const uint32_t sector : *chain) stream.m_UnitOffsets.push_back((uint64_t{sector} + 1) << m_SectorShift);
  return stream;
}

// Only the first reason is kept, because later failures usually follow from it.
void CCompoundFile::SetFailure(std::string reason) {
  if (m_Failure.empty()) m_Failure = std::move(reason);
}

}  // namespace lv::convert
