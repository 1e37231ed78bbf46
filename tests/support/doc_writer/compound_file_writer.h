// OLE2 compound files as the binary office formats keep their streams in,
// written by libgsf's writer: a library that other programs read their
// files with, so that the readers here are tried on files they did not
// write themselves. The Word, Excel and PowerPoint writers of this folder
// put their streams in such a file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lv::test {

// A compound file holding `streams` (name, bytes) in its root storage, in
// sectors of `sectorBytes` (512, as most files have them, or 4096). Streams
// under 4096 bytes go into the mini stream, as the format wants.
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams, uint32_t sectorBytes = 512);

// Where a compound file written by CompoundFile keeps its tables, read back
// from its header and directory, for tests that damage them.
struct CCompoundLayout {
  uint32_t m_SectorBytes = 512;
  std::vector<uint32_t> m_FatSectors;  // the sectors of the allocation table, in order
  uint32_t m_DirectorySector = 0;      // the first sector of the directory
  uint32_t m_MiniFatSector = 0;        // the first sector of the mini stream's table
  // The offset in the file of sector `sector`.
  uint64_t Offset(uint32_t sector) const { return (uint64_t{sector} + 1) * m_SectorBytes; }
  // The offset of the allocation table's entry for `sector`.
  uint64_t FatEntryOffset(uint32_t sector) const;
  // The directory entry `index` of stream or storage `name` and the first
  // sector of its data, from the directory's first sector alone.
  struct CEntry {
    uint32_t m_Index = 0;
    uint32_t m_Start = 0;
    uint64_t m_Size = 0;
  };
  CEntry Entry(const std::string& file, const std::string& name) const;
};

CCompoundLayout CompoundLayoutOf(const std::string& file);

}  // namespace lv::test
