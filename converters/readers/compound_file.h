// The OLE2 compound file that Word, Excel and PowerPoint 97 to 2003 keep
// their documents in: a little file system of fixed-size sectors, chained
// by an allocation table, with a directory of named streams. The binary
// office readers take their streams from it.
//
// The file is read where a stream's bytes lie, never whole. Every chain is
// walked at most as far as the file has sectors, so a loop in the
// allocation tables or in the directory's tree ends as a damaged file;
// a sector outside the file, a stream longer than its chain and a file cut
// short are damage too. A damaged file reads nothing more, and Failure()
// says why in words a user can act on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::convert {

class CCompoundFile;

// One stream of a compound file: its bytes, read where they lie, while the
// file that gave it lives.
class CCompoundStream {
 public:
  uint64_t Size() const { return m_Size; }

  // The `count` bytes at `offset`; nothing when they pass the stream's end
  // or the file cannot be read there (the file then has failed).
  std::optional<std::string> Read(uint64_t offset, size_t count) const;

 private:
  friend class CCompoundFile;
  CCompoundFile* m_File = nullptr;
  uint64_t m_Size = 0;
  uint32_t m_UnitShift = 0;             // bytes of a sector (or mini sector) as a shift
  std::vector<uint64_t> m_UnitOffsets;  // file offset of each sector of the stream, in order
};

// A stream read front to back in pieces of a record or so: the bytes come
// from a window of the stream, so that a stream of small records costs a
// read of the file per window, not per record.
class CStreamCursor {
 public:
  explicit CStreamCursor(const CCompoundStream& stream) : m_Stream(stream) {}

  uint64_t Size() const { return m_Stream.Size(); }

  // The `count` bytes at `offset`, valid until the next call; nothing when
  // they pass the stream's end or cannot be read.
  std::optional<std::string_view> View(uint64_t offset, size_t count);

 private:
  static constexpr size_t kWindowBytes = 1 << 18;
  const CCompoundStream& m_Stream;
  std::string m_Window;
  uint64_t m_WindowOffset = 0;
};

class CCompoundFile {
 public:
  CCompoundFile();
  ~CCompoundFile();
  CCompoundFile(const CCompoundFile&) = delete;
  CCompoundFile& operator=(const CCompoundFile&) = delete;

  // Opens the file at `path` and reads its header, allocation table and
  // the root of its directory; false when it is no readable compound file
  // (Failure() then says why).
  bool Open(const std::string& path);

  // Whether the root storage holds a stream called `name` (letters of any
  // case, as the format compares names).
  bool HasStream(std::string_view name);

  // The stream `name` of the root storage; nothing when there is none, or
  // when the directory or the stream's chain is damaged (the file has then
  // failed).
  std::optional<CCompoundStream> Stream(std::string_view name);

  // Marks the document as not to be converted; the first reason stays.
  void SetFailure(std::string reason);
  // Why the document is not to be converted; empty while nothing is wrong.
  const std::string& Failure() const { return m_Failure; }

 private:
  friend class CCompoundStream;
  struct CEntry;

  bool ReadAt(uint64_t offset, size_t count, char* into);
  bool ReadHeader();
  bool ReadAllocationTable();
  std::optional<std::vector<uint32_t>> Chain(uint32_t start, uint64_t sectorsNeeded, const std::vector<uint32_t>& table,
                                             uint64_t units, std::string_view what);
  std::optional<CEntry> Entry(uint32_t index);
  std::optional<uint32_t> FindInRoot(std::string_view name);
  bool ReadMiniStreamTables();

  int m_Descriptor = -1;
  uint64_t m_FileBytes = 0;
  uint32_t m_SectorShift = 9;
  uint32_t m_MiniSectorShift = 6;
  uint64_t m_FileSectors = 0;  // sectors the file holds, the last maybe in part
  uint32_t m_MiniStreamCutoff = 4096;
  uint32_t m_FirstDirectorySector = 0;
  uint32_t m_FirstMiniFatSector = 0;
  uint32_t m_MiniFatSectors = 0;
  uint32_t m_FirstDifatSector = 0;
  uint32_t m_FatSectors = 0;
  std::string m_HeaderDifat;  // the 109 entries of the header
  std::vector<uint32_t> m_Fat;
  std::vector<uint32_t> m_DirectorySectors;
  bool m_MiniTablesRead = false;
  std::vector<uint32_t> m_MiniFat;
  std::vector<uint64_t> m_MiniStreamOffsets;  // file offset of each sector of the mini stream
  std::string m_Failure;
};

}  // namespace lv::convert
