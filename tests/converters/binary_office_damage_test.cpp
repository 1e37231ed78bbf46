// The readers of Word, Excel and PowerPoint 97-2003 files on thousands of
// files damaged at random, a fixed sequence of them: bytes changed, fields
// of four bytes set to the values that chains, sizes and positions hold at
// their ends, blocks copied over others, files cut short. Each read ends in
// a text or in a failure that says why, and under the sanitizers never
// reads outside a buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "converters/readers/compound_file.h"
#include "converters/readers/presentation_binary.h"
#include "converters/readers/word_binary.h"
#include "converters/readers/workbook_binary.h"
#include "tests/support/doc_writer/presentation_binary_writer.h"
#include "tests/support/doc_writer/word_binary_writer.h"
#include "tests/support/doc_writer/workbook_binary_writer.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

using CReader = std::optional<std::string> (*)(convert::CCompoundFile&);

std::string SampleWord(uint32_t sectorBytes, bool fastSaved) {
  CWordStories stories;
  stories.m_Main =
      u"本文 body\r\x13 PAGE \x14"
      u"1\x15\rセル\x07"
      u"cell\x07\x07";
  stories.m_Footnotes = u"\x02 脚注\r";
  stories.m_Comments = u"\x05注釈\r";
  CWordOptions options;
  options.m_SectorBytes = sectorBytes;
  options.m_FastSaved = fastSaved;
  return WordDocument(stories, options);
}

std::string SampleWorkbook(uint32_t sectorBytes) {
  CWorkbookWriter book;
  book.Sheet("表");
  book.SharedString(0, 0, "共有 shared", "キョウユウ");
  book.Number(0, 1, 45292, CWorkbookWriter::kDateXf);
  book.MulRk(1, 0, {1, 2, 3});
  book.FormulaString(2, 0, "結果");
  book.Comment(0, 0, "注記 note");
  for (uint16_t row = 3; row < 300; ++row) book.Rk(row, 0, row);
  book.SetSharedStringRecordBytes(24);
  return book.File(sectorBytes);
}

std::string SamplePresentation(uint32_t sectorBytes) {
  std::vector<CSlide> slides(2);
  slides[0].m_Page.m_ListTexts = {"表題", "本文"};
  slides[0].m_Page.m_Shapes = {{"", 0, {}, false}, {"", {}, {{"枠", {}, {}, false}}, false}, {"", {}, {}, true}};
  slides[0].m_Notes = CSlidePage{{}, {{"ノート", {}, {}, false}}};
  slides[1].m_Page.m_Shapes = {{"二枚目 second", {}, {}, false}};
  CPresentationOptions options;
  options.m_EarlierFirstSlideText = "古い";
  return PresentationFile(PresentationStreams(slides, options), sectorBytes);
}

// `file` damaged in one of four ways, as `random` chooses.
std::string Damage(std::string file, std::mt19937& random) {
  const auto below = [&](size_t bound) { return static_cast<size_t>(random() % bound); };
  switch (below(4)) {
    case 0:
      for (size_t count = 1 + below(16); count > 0; --count) file[below(file.size())] = static_cast<char>(random());
      break;
    case 1: {
      static const uint32_t kValues[] = {0, 1, 2, 0x3C, 0xFFFFFFFA, 0xFFFFFFFE, 0xFFFFFFFF, 0x7FFFFFFF, 0x40000000};
      const size_t at = below(file.size() / 4) * 4;
      const uint32_t value = below(3) == 0 ? static_cast<uint32_t>(random()) : kValues[below(std::size(kValues))];
      for (int shift = 0; shift < 32; shift += 8) file[at + shift / 8] = static_cast<char>(value >> shift);
      break;
    }
    case 2: {
      const size_t length = 1 + below(512);
      const size_t from = below(file.size() - length), to = below(file.size() - length);
      file.replace(to, length, file.substr(from, length));
      break;
    }
    default:
      file.resize(below(file.size()));
      break;
  }
  return file;
}

TEST(BinaryOfficeDamage, RandomlyDamagedFiles_GiveTextOrSayWhyNot) {
  CTempProgramFolder folder;
  const struct {
    std::string m_Name;
    std::string m_File;
    CReader m_Reader;
  } samples[] = {
      {"doc", SampleWord(512, false), convert::WordBinaryText},
      {"fast.doc", SampleWord(4096, true), convert::WordBinaryText},
      {"xls", SampleWorkbook(512), convert::WorkbookBinaryText},
      {"ppt", SamplePresentation(512), convert::PresentationBinaryText},
  };
  std::mt19937 random(20240601);
  for (const auto& sample : samples) {
    for (int round = 0; round < 400; ++round) {
      SCOPED_TRACE(sample.m_Name + " " + std::to_string(round));
      const std::string path = folder / "damaged.bin";
      WriteFile(path, Damage(sample.m_File, random));
      convert::CCompoundFile file;
      std::optional<std::string> text;
      if (file.Open(path)) text = sample.m_Reader(file);
      EXPECT_NE(text.has_value(), !file.Failure().empty()) << file.Failure();
    }
  }
}

}  // namespace
}  // namespace lv::test
