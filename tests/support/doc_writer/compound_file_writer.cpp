/*
 * Builds OLE2 compound files in memory through libgsf, and reads back where such a file keeps its
 * tables so that tests can overwrite chosen bytes. CompoundFile writes each stream as a child of
 * the root storage and returns the finished bytes. CompoundLayoutOf parses the header of those
 * bytes into a CCompoundLayout, whose FatEntryOffset and Entry then locate allocation-table
 * entries and directory entries in the same string.
 */
#include "tests/support/doc_writer/compound_file_writer.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <stdexcept>

namespace lv::test {

namespace {

uint32_t Le32At(const std::string& bytes, uint64_t at) {
  uint32_t value = 0;
  // Reads four bytes little-endian, starting from the highest one: bytes 01 02 03 04 give
  // 0x04030201. at() throws std::out_of_range when the file is too short.
  for (int index = 3; index >= 0; --index) value = value << 8 | static_cast<unsigned char>(bytes.at(at + index));
  return value;
}

// Header fields of a compound file: the sector size's shift, the number of
// allocation table sectors, the first directory sector, the first sector of
// the mini stream's table, the first 109 allocation table sectors.
constexpr uint64_t kSectorShiftAt = 0x1E;
constexpr uint64_t kFatSectorsAt = 0x2C;
constexpr uint64_t kDirectoryAt = 0x30;
constexpr uint64_t kMiniFatAt = 0x3C;
constexpr uint64_t kHeaderFatAt = 0x4C;
constexpr uint64_t kEntryBytes = 128;

}  // namespace

std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams, uint32_t sectorBytes) {
  gsf_init();
  GsfOutput* sink = gsf_output_memory_new();
  // The 64 is the mini sector size passed to libgsf. A null writer throws at once rather than
  // being written through.
  GsfOutfile* file = gsf_outfile_msole_new_full(sink, sectorBytes, 64);
  if (!file) throw std::runtime_error("libgsf cannot write a compound file");
  for (const auto& [name, bytes] : streams) {
    GsfOutput* stream = gsf_outfile_new_child(file, name.c_str(), FALSE);
    gsf_output_write(stream, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
    gsf_output_close(stream);
    g_object_unref(stream);
  }
  // The outfile is closed and released before the memory sink is read, and the bytes are copied
  // out before the sink itself is released.
  gsf_output_close(GSF_OUTPUT(file));
  g_object_unref(file);
  const std::string bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink))),
                          static_cast<size_t>(gsf_output_size(sink)));
  g_object_unref(sink);
  return bytes;
}

uint64_t CCompoundLayout::FatEntryOffset(uint32_t sector) const {
  const uint32_t perSector = m_SectorBytes / 4;
  // Each allocation-table sector holds sectorBytes/4 entries. With 512-byte sectors, sector 130
  // falls in table sector 1 at byte 8. Only the table sectors listed in the header are known, so
  // at() throws past them.
  return Offset(m_FatSectors.at(sector / perSector)) + 4 * uint64_t{sector % perSector};
}

CCompoundLayout::CEntry CCompoundLayout::Entry(const std::string& file, const std::string& name) const {
  for (uint32_t index = 0; index < m_SectorBytes / kEntryBytes; ++index) {
    const uint64_t at = Offset(m_DirectorySector) + index * kEntryBytes;
    std::string stored;
    for (uint64_t unit = 0; unit < 32; ++unit) {
      // Names are stored as up to 32 UTF-16LE units. Only the low byte of each unit is kept, so
      // only ASCII names can match.
      const char c = file.at(at + 2 * unit);
      if (c == '\0') break;
      stored.push_back(c);
    }
    if (stored == name) {
      return {index, Le32At(file, at + 0x74), Le32At(file, at + 0x78) | uint64_t{Le32At(file, at + 0x7C)} << 32};
    }
  }
  throw std::runtime_error("no entry " + name + " in the directory's first sector");
}

CCompoundLayout CompoundLayoutOf(const std::string& file) {
  CCompoundLayout layout;
  // The header stores the sector size as a power of two: a shift of 9 gives 512 and 12 gives 4096.
  layout.m_SectorBytes = 1u << static_cast<unsigned char>(file.at(kSectorShiftAt));
  const uint32_t fatSectors = Le32At(file, kFatSectorsAt);
  // Only the header's own list of at most 109 table sectors is read.
  for (uint32_t index = 0; index < fatSectors && index < 109; ++index) {
    layout.m_FatSectors.push_back(Le32At(file, kHeaderFatAt + 4 * index));
  }
  layout.m_DirectorySector = Le32At(file, kDirectoryAt);
  layout.m_MiniFatSector = Le32At(file, kMiniFatAt);
  return layout;
}

}  // namespace lv::test
