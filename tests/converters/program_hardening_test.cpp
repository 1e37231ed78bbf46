// The programs that read untrusted files, and the program that starts them,
// are position independent with full RELRO: read from their ELF headers and
// dynamic sections, so that a link option lost in any build type shows here.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

// Facts read from one 64-bit ELF file. m_Read turns true only after every program header has been
// read, so a file that cannot be read fails the ASSERT instead of failing each separate check.
struct CElfHardening {
  bool m_Read = false;
  uint16_t m_Type = ET_NONE;
  bool m_HasInterpreter = false;  // a program, not a library
  bool m_PieFlag = false;         // DF_1_PIE
  bool m_BindNow = false;         // DT_BIND_NOW, DF_BIND_NOW or DF_1_NOW
  bool m_Relro = false;           // a PT_GNU_RELRO segment
};

template <typename T>
bool ReadAt(const std::string& bytes, uint64_t offset, T* value) {
  // Written as a subtraction, not as offset + sizeof(T) compared with the size, so that a huge
  // offset taken from a header cannot wrap around and pass. std::memcpy reads fields whatever
  // their alignment in the string.
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::memcpy(value, bytes.data() + offset, sizeof(T));
  return true;
}

CElfHardening ReadHardening(const std::string& path) {
  CElfHardening facts;
  const std::string bytes = ReadFile(path);
  Elf64_Ehdr header;
  // Anything that is not ELF, or is 32-bit ELF, returns with m_Read still false.
  if (!ReadAt(bytes, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64) {
    return facts;
  }
  facts.m_Type = header.e_type;
  for (uint16_t index = 0; index < header.e_phnum; ++index) {
    Elf64_Phdr segment;
    // Each program header sits e_phentsize bytes after the one before, starting at e_phoff. A
    // header past the end of the file stops the reading with m_Read false.
    if (!ReadAt(bytes, header.e_phoff + uint64_t{index} * header.e_phentsize, &segment)) return facts;
    if (segment.p_type == PT_INTERP) facts.m_HasInterpreter = true;
    if (segment.p_type == PT_GNU_RELRO) facts.m_Relro = true;
    if (segment.p_type != PT_DYNAMIC) continue;
    for (uint64_t at = segment.p_offset; at + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      // The dynamic entries are read until DT_NULL, the end of the segment's file bytes, or the
      // end of the file, whichever comes first.
      if (!ReadAt(bytes, at, &entry) || entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_BIND_NOW) facts.m_BindNow = true;
      if (entry.d_tag == DT_FLAGS && (entry.d_un.d_val & DF_BIND_NOW)) facts.m_BindNow = true;
      if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_NOW)) facts.m_BindNow = true;
      // Both a PIE and a shared library have type ET_DYN. The DF_1_PIE flag and the PT_INTERP
      // segment are what mark a program.
      if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE)) facts.m_PieFlag = true;
    }
  }
  facts.m_Read = true;
  return facts;
}

// Paths are relative to LV_PROGRAM_BINARY_DIR. The window program joins the list only in builds
// that define LV_WINDOW_PROGRAM_BUILT.
std::vector<std::string> Programs() {
  std::vector<std::string> programs = {
      "lumenvale_xdoc2txt_wrapper/XDoc2txt/XDoc2txt",      "lumenvale_Fieldpluck_wrapper/Fieldpluck",
      "lumenvale_OCR_wrapper/lv_convert_helper",           "lumenvale_Packlister_wrapper/7-Zip/lv_listing_names",
      "lumenvale_Packlister_wrapper/7-Zip/lv_rar_listing", "lumenvale_Glyphsift_wrapper/Glyphsift",
  };
#ifdef LV_WINDOW_PROGRAM_BUILT
  programs.push_back("lumenvale_search");
#endif
  return programs;
}

TEST(ProgramHardening, ConvertersGlyphsiftAndTheProgram_ArePositionIndependentWithFullRelro) {
  for (const std::string& program : Programs()) {
    const CElfHardening facts = ReadHardening(std::string(LV_PROGRAM_BINARY_DIR) + "/" + program);
    ASSERT_TRUE(facts.m_Read) << program;
    EXPECT_EQ(facts.m_Type, ET_DYN) << program;
    EXPECT_TRUE(facts.m_HasInterpreter) << program;
    EXPECT_TRUE(facts.m_PieFlag) << program;
    EXPECT_TRUE(facts.m_BindNow) << program;
    EXPECT_TRUE(facts.m_Relro) << program;
  }
}

// The PDF module is loaded as a library, so no interpreter or PIE flag is asked of it, only
// ET_DYN, immediate binding and RELRO.
TEST(ProgramHardening, PdfModuleBesideEachConverter_BindsNowWithRelro) {
  for (const char* folder : {"lumenvale_xdoc2txt_wrapper/XDoc2txt", "lumenvale_Fieldpluck_wrapper"}) {
    const std::string module = std::string(LV_PROGRAM_BINARY_DIR) + "/" + folder + "/lv_pdf_reader.so";
    const CElfHardening facts = ReadHardening(module);
    ASSERT_TRUE(facts.m_Read) << module;
    EXPECT_EQ(facts.m_Type, ET_DYN) << module;
    EXPECT_TRUE(facts.m_BindNow) << module;
    EXPECT_TRUE(facts.m_Relro) << module;
  }
}

}  // namespace
}  // namespace lv::test
