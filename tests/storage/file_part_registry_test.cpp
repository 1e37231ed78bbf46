#include "storage/file_part_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/md5.h"
#include "platform/code_page_detector.h"
#include "platform/utf16.h"
#include "storage/file_lv.h"
#include "storage/little_endian.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

// One MiB in bytes; part boundaries fall at each multiple of it.
constexpr int64_t kMiB = 0x100000;

class FilePartRegistry : public ::testing::Test {
 protected:
  // g_FilePartRegistry is global, so each test resets it to keep its tables and open files from
  // reaching the next test.
  void TearDown() override { g_FilePartRegistry.Reset(); }

  std::u16string Path16(const std::string& relative) { return lv::Utf8ToUtf16(m_Folder / relative); }

  // Writes the file and returns its UTF-16 path.
  std::u16string Write(const std::string& relative, const std::string& bytes) {
    lv::test::WriteFile(m_Folder / relative, bytes);
    return Path16(relative);
  }

  // Every part of a large file read through CFileLV, in order.
  std::vector<std::string> ReadParts(const std::u16string& file) {
    std::vector<std::string> parts;
    // An empty result when the container fails lets the caller's size assertions report the error
    // instead of crashing.
    auto container = g_FilePartRegistry.OpenPart(file + u"/*", 1);
    EXPECT_TRUE(container);
    if (!container) return parts;
    const int32_t count = g_FilePartRegistry.GetPartCount(container.get());
    for (int32_t k = 0; k < count; ++k) {
      CFileLV part;
      EXPECT_TRUE(part.Open(lv::MakePartPath(file, k), CFile64::modeRead)) << k;
      std::string bytes(size_t(part.GetLength()), '\0');
      EXPECT_EQ(part.Read(bytes.data(), uint32_t(bytes.size())), bytes.size());
      parts.push_back(bytes);
    }
    g_FilePartRegistry.ClosePart(std::move(container));
    return parts;
  }

  // The table comes from the container; closing the container afterwards leaves the returned copy
  // valid.
  std::vector<int64_t> Table(const std::u16string& file) {
    auto container = g_FilePartRegistry.OpenPart(file + u"/*", 1);
    EXPECT_TRUE(container);
    if (!container) return {};
    auto table = g_FilePartRegistry.GetTable(container.get());
    g_FilePartRegistry.ClosePart(std::move(container));
    return table;
  }

  lv::test::CTempProgramFolder m_Folder;
};

// Lines of varying length, each ended by CR LF.
std::string AsciiLines(int64_t size) {
  // Line bodies are 20 to 116 letters long, so line ends do not fall at regular offsets; the
  // resize may cut the last line short, so the text need not end in CR LF.
  std::string text;
  text.reserve(size_t(size) + 200);
  for (int line = 0; int64_t(text.size()) < size; ++line) {
    // The longest line is "line " plus up to seven digits, a space, 116 letters and CR LF, about
    // 130 bytes, which keeps every line end within the 200 bytes that the MiB test allows after a
    // boundary.
    text += "line " + std::to_string(line) + " " + std::string(size_t(20 + line % 97), char('a' + line % 26)) + "\r\n";
  }
  text.resize(size_t(size));
  return text;
}

std::u16string JapaneseLines(size_t units) {
  // Kanji, kana and half-width katakana give multi-byte characters in every Japanese code page
  // tested.
  const std::u16string words[] = {u"東京都", u"の", u"会議資料", u"を", u"確認", u"しました", u"データ", u"ﾃｽﾄ", u"。"};
  std::u16string text;
  for (int line = 0; text.size() < units; ++line) {
    // Each line holds 5 to 21 words; stepping by 7 modulo 9 visits all nine words in a shifting
    // order.
    for (int w = 0; w < 5 + line % 17; ++w) text += words[(line + w * 7) % 9];
    text += u"\r\n";
  }
  return text;
}

std::string Encode(const std::u16string& text, const char* charset) { return lv::test::EncodeText(charset, text); }

std::u16string Decode(const std::string& bytes, int32_t codePage) {
  lv::CCodePageDetector converter;
  // The buffer holds one unit per input byte plus two, and is cut to the count that the converter
  // returns.
  std::u16string text(bytes.size() + 2, u'\0');
  const size_t n = converter.ConvertToUtf16(
      codePage, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), text.data(),
      text.size());
  text.resize(n);
  return text;
}

// A part path is an existing regular file followed by its own name with a number in angle
// brackets, written as %05d writes it: at least five digits, with no extra leading zero.
TEST_F(FilePartRegistry, ParsePartPath_OnlyBelowAnExistingRegularFile) {
  Write("dir/big.log", "x\n");
  Write("dir/a<1>.txt", "y\n");
  Write("dir/b.log<00001>", "z\n");
  std::filesystem::create_directories(m_Folder / "dir/folder");
  const std::u16string dir = Path16("dir");
  const struct {
    std::u16string m_Path;
    bool m_IsPart;
    int32_t m_Number;
  } cases[] = {
      {dir + u"/big.log/big.log<00003>", true, 3},
      {dir + u"/big.log/big.log<00000>", true, 0},
      {dir + u"/big.log/big.log<123456>", true, 123456},
      {dir + u"/big.log/big.log<012345>", false, 0},  // not as "%05d" writes it
      {dir + u"/big.log/big.log<3>", false, 0},
      {dir + u"/big.log/big.log<0000a>", false, 0},
      {dir + u"/big.log/other.log<00003>", false, 0},
      {dir + u"/big.log/big.log<00003>.txt", false, 0},
      {dir + u"/a<1>.txt", false, 0},
      {dir + u"/b.log<00001>", false, 0},  // an ordinary file whose name ends like a part
      {dir + u"/missing.log/missing.log<00001>", false, 0},
      {dir + u"/folder/folder<00001>", false, 0},
  };
  for (const auto& c : cases) {
    std::u16string file;
    int32_t number = -1;
    EXPECT_EQ(lv::ParsePartPath(c.m_Path, &file, &number), c.m_IsPart) << lv::Utf16ToUtf8(c.m_Path);
    // IsPartPath returns an int, so the expected value is 1 or 0 rather than a bool.
    EXPECT_EQ(CFilePartRegistry::IsPartPath(c.m_Path), c.m_IsPart ? 1 : 0) << lv::Utf16ToUtf8(c.m_Path);
    if (c.m_IsPart) {
      EXPECT_EQ(file, dir + u"/big.log");
      EXPECT_EQ(number, c.m_Number);
    }
  }
  EXPECT_TRUE(CFilePartRegistry::IsPartPath(dir + u"/big.log/*"));
  EXPECT_FALSE(CFilePartRegistry::IsPartPath(dir + u"/folder/*"));
  EXPECT_FALSE(CFilePartRegistry::IsPartPath(dir + u"/missing/*"));
}

TEST_F(FilePartRegistry, SuffixAndExtension_CutOnlyFromRecognisedPartPaths) {
  Write("dir/big.log", "x\n");
  Write("dir/a<1>.txt", "y\n");
  const std::u16string dir = Path16("dir");
  // Only a recognised part path loses its <NNNNN> suffix; a bracket inside an ordinary name stays.
  EXPECT_EQ(CFilePartRegistry::StripPartSuffix(dir + u"/big.log/big.log<00007>"), dir + u"/big.log/big.log");
  EXPECT_EQ(CFilePartRegistry::StripPartSuffix(dir + u"/a<1>.txt"), dir + u"/a<1>.txt");
  // The extension is taken after the suffix is removed, so the part's extension is that of the
  // whole file.
  EXPECT_EQ(CFilePartRegistry::GetExtension(dir + u"/big.log/big.log<00007>"), u"log");
  EXPECT_EQ(CFilePartRegistry::GetExtension(dir + u"/a<1>.txt"), u"txt");
  EXPECT_EQ(CFilePartRegistry::GetExtension(dir + u"/x.t<xt"), u"t<xt");
  // A dot in a folder name gives no extension to a file whose name has none.
  EXPECT_EQ(CFilePartRegistry::GetExtension(u"/a.b/readme"), u"");
  EXPECT_EQ(lv::MakePartPath(u"/d/big.log", 12), u"/d/big.log/big.log<00012>");
  EXPECT_TRUE(CFilePartRegistry::IsArchiveListPath(u"/x/lumenvale_search_archive"));
  EXPECT_FALSE(CFilePartRegistry::IsArchiveListPath(u"/x/lumenvale_search_archive.txt"));
}

TEST_F(FilePartRegistry, EightBitText_PartsStartAtTheLineEndAfterEachMiB) {
  // 10.5 MiB gives ten parts, so the table has 4 header entries, 10 starts and the final size.
  const std::string text = AsciiLines(10 * kMiB + kMiB / 2);
  const std::u16string file = Write("big.log", text);
  const auto table = Table(file);
  ASSERT_EQ(table.size(), 4u + 10u + 1u);
  EXPECT_EQ(table[PARTTABLE_KIND], PARTKIND_TEXT8);
  EXPECT_EQ(table[PARTTABLE_FILE_SIZE], int64_t(text.size()));
  EXPECT_EQ(table[PARTTABLE_FIRST_START], 0);
  // For each boundary j, the start is the first CR or LF at or after j MiB, so the line end opens
  // the new part instead of closing the previous one.
  for (int64_t j = 1; j <= 9; ++j) {
    const int64_t start = table[size_t(PARTTABLE_FIRST_START + j)];
    EXPECT_GE(start, j * kMiB);
    EXPECT_LT(start, j * kMiB + 200);
    EXPECT_TRUE(text[size_t(start)] == '\r' || text[size_t(start)] == '\n') << j;
    // No line end between the boundary and the start.
    EXPECT_EQ(text.substr(size_t(j * kMiB), size_t(start - j * kMiB)).find_first_of("\r\n"), std::string::npos);
  }
  EXPECT_EQ(table.back(), int64_t(text.size()));
  const auto parts = ReadParts(file);
  ASSERT_EQ(parts.size(), 10u);
  // The half MiB left after the last boundary joins the tenth part, making it about 1.5 MiB,
  // instead of forming an eleventh part.
  EXPECT_NEAR(double(parts.back().size()), 1.5 * kMiB, 200);
  std::string joined;
  for (const auto& part : parts) joined += part;
  EXPECT_EQ(joined, text);
}

TEST_F(FilePartRegistry, ShiftJisText_PartsDecodeCleanly) {
  // Six million units encode to more than 10 MiB, so many cuts fall among double-byte characters;
  // a clean decode of every part shows that no cut splits one.
  const std::u16string text = JapaneseLines(6 * 1024 * 1024);
  const std::string bytes = Encode(text, "windows-31j");
  ASSERT_GT(bytes.size(), size_t(10 * kMiB));
  const std::u16string file = Write("sjis.txt", bytes);
  const auto table = Table(file);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[PARTTABLE_KIND], PARTKIND_TEXT8);
  EXPECT_EQ(table[PARTTABLE_CODE_PAGE], lv::kCodePageShiftJis);
  std::u16string joined;
  for (const auto& part : ReadParts(file)) {
    const std::u16string decoded = Decode(part, lv::kCodePageShiftJis);
    EXPECT_EQ(decoded.find(u'\xFFFD'), std::u16string::npos);
    joined += decoded;
  }
  EXPECT_EQ(joined, text);
}

TEST_F(FilePartRegistry, Utf16Text_CutAtEvenOffsetsOnLineEnds) {
  for (const char* charset : {"UTF-16LE", "UTF-16BE"}) {
    const std::u16string text = JapaneseLines(5 * 1024 * 1024 + 300000);
    const std::string bytes = Encode(text, charset);
    const std::u16string file = Write(std::string("utf16-") + charset + ".txt", bytes);
    const auto table = Table(file);
    ASSERT_GT(table.size(), 6u) << charset;
    EXPECT_EQ(table[PARTTABLE_KIND], PARTKIND_UTF16) << charset;
    const bool bigEndian = std::string(charset) == "UTF-16BE";
    // The loop skips the first start, which is 0, and the final size entry.
    for (size_t k = PARTTABLE_FIRST_START + 1; k + 1 < table.size(); ++k) {
      const int64_t start = table[k];
      EXPECT_EQ(start % 2, 0) << charset;
      // GetUInt16LE returns b0 | b1 << 8; for big-endian data, shifting that right by 8 gives b1
      // and OR-ing b0 << 8 rebuilds the unit b0 << 8 | b1.
      const uint16_t unit = bigEndian ? lv::GetUInt16LE(reinterpret_cast<const uint8_t*>(&bytes[size_t(start)])) >> 8 |
                                            uint16_t(uint8_t(bytes[size_t(start)]) << 8)
                                      : lv::GetUInt16LE(reinterpret_cast<const uint8_t*>(&bytes[size_t(start)]));
      EXPECT_TRUE(unit == u'\r' || unit == u'\n') << charset << " start " << start;
    }
    const int32_t codePage = bigEndian ? lv::kCodePageUtf16Be : lv::kCodePageUtf16Le;
    EXPECT_EQ(table[PARTTABLE_CODE_PAGE], codePage);
    std::u16string joined;
    for (const auto& part : ReadParts(file)) {
      const std::u16string decoded = Decode(part, codePage);
      EXPECT_EQ(decoded.find(u'\xFFFD'), std::u16string::npos) << charset;
      joined += decoded;
    }
    EXPECT_EQ(joined, text) << charset;
  }
}

// A file whose line from before the first MiB boundary runs past the end of
// the search for a line end, so that the part after the boundary starts at
// a fixed offset: lines (for the detection), then the line, in which the
// offset falls `cutInside` bytes into a character, then the lines again up
// to 2.3 MiB. The line is one character over and over: no separator follows
// the offset.
struct CLongLineFile {
  // The text as it was encoded, compared with the decoded parts.
  std::u16string m_Text;
  // The encoded file contents.
  std::string m_Bytes;
  int64_t m_CharacterStart = 0;  // the first character start at or after the offset
};

// Builds the file so that the fixed offset of 1.5 MiB falls exactly cutInside bytes into a copy of
// character.
CLongLineFile LongLineFile(const char* charset, const std::u16string& head, const std::u16string& character,
                           size_t cutInside, int64_t lineEndAfterBoundary) {
  const int64_t offset = kMiB + 0x80000;
  const int64_t headBytes = int64_t(Encode(head, charset).size());
  const int64_t asciiBytes = int64_t(Encode(u"x", charset).size());
  const int64_t width = int64_t(Encode(character, charset).size());
  int64_t padding = 0;
  while ((offset - headBytes - padding * asciiBytes) % width != int64_t(cutInside)) ++padding;
  const int64_t characters = (offset - headBytes - padding * asciiBytes) / width;
  CLongLineFile file;
  file.m_Text = head + std::u16string(size_t(padding), u'x');
  // Sixty thousand more copies than fit before the offset carry the line well past it.
  for (int64_t i = 0; i < characters + 60000; ++i) {
    // When requested, a CR LF goes in at the character whose bytes reach lineEndAfterBoundary past
    // the first MiB boundary, inside the search range.
    if (lineEndAfterBoundary > 0 && i == (kMiB + lineEndAfterBoundary - headBytes) / width) file.m_Text += u"\r\n";
    file.m_Text += character;
  }
  file.m_Text += u"\r\n";
  // Copies of head follow the long line so that detection and the later parts see ordinary lines.
  for (size_t tail = 0; tail < 300000; tail += head.size()) file.m_Text += head;
  file.m_Bytes = Encode(file.m_Text, charset);
  // With cutInside 0 the offset is itself a character start; otherwise the next start is one width
  // after the start of the split character, so for 検 with cutInside 1 it is offset + 2.
  file.m_CharacterStart = cutInside == 0 ? offset : offset - int64_t(cutInside) + width;
  return file;
}

// Lines of one sentence, for the detection of a Chinese or Korean code page.
std::u16string SentenceLines(const std::u16string& sentence, size_t units) {
  std::u16string text;
  while (text.size() < units) text += sentence + u"\r\n";
  return text;
}

// A part that cannot start at a line end, nor after a separator, starts
// with a whole character of its code page: every part decodes without a
// replacement character, and the parts make up the text. A line end within
// reach stays the start.
TEST_F(FilePartRegistry, CutWithoutALineEnd_MovesToTheNextCharacter) {
  const std::u16string japanese = JapaneseLines(60000);
  const std::u16string chinese =
      SentenceLines(u"中国的首都是北京。今天确认了会议资料。数据分析的结果报告如下。", 60000);
  const std::u16string korean = SentenceLines(u"대한민국의 수도는 서울입니다. 오늘 회의 자료를 확인했습니다.", 60000);
  const std::u16string taiwanese =
      SentenceLines(u"台灣的首都是台北。今天確認了會議資料。資料分析的結果報告如下。", 60000);
  const struct {
    const char* m_Charset;
    int32_t m_CodePage;
    const std::u16string& m_Head;
    std::u16string m_Character;
    size_t m_CutInside;              // bytes of the character before the fixed offset
    int64_t m_LineEndAfterBoundary;  // 0: none within reach
  } cases[] = {
      {"UTF-8", lv::kCodePageUtf8, japanese, u"検", 1, 0},
      {"UTF-8", lv::kCodePageUtf8, japanese, u"検", 2, 0},
      {"UTF-8", lv::kCodePageUtf8, japanese, u"𠮟", 3, 0},
      {"windows-31j", lv::kCodePageShiftJis, japanese, u"検", 1, 0},
      {"windows-31j", lv::kCodePageShiftJis, japanese, u"ア", 1, 0},
      // The offset on a lead byte; the trail byte of ソ is a backslash, no separator there.
      {"windows-31j", lv::kCodePageShiftJis, japanese, u"ソ", 0, 0},
      {"EUC-JP", lv::kCodePageEucJp, japanese, u"検", 1, 0},
      {"EUC-JP", lv::kCodePageEucJp, japanese, u"丂", 2, 0},  // a three-byte character behind 0x8F
      {"UTF-16LE", lv::kCodePageUtf16Le, japanese, u"𠮟", 2, 0},
      {"UTF-16BE", lv::kCodePageUtf16Be, japanese, u"𠮟", 2, 0},
      {"windows-31j", lv::kCodePageShiftJis, japanese, u"検", 1, 0x40000},
      // Double-byte characters of their own code pages, trail bytes in the ASCII range.
      {"windows-936", 936, chinese, u"癅", 1, 0},    // B0 40
      {"windows-949", 949, korean, u"똠", 1, 0},     // 8C 63
      {"windows-950", 950, taiwanese, u"許", 1, 0},  // B3 5C
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = std::string(c.m_Charset) + " case " + std::to_string(n);
    const CLongLineFile text =
        LongLineFile(c.m_Charset, c.m_Head, c.m_Character, c.m_CutInside, c.m_LineEndAfterBoundary);
    const std::u16string file = Write("long-line-" + std::to_string(n++) + ".txt", text.m_Bytes);
    const auto table = Table(file);
    // Each file is expected to give exactly two parts, so one cut, the one after the first
    // boundary, is tested.
    ASSERT_EQ(table.size(), 4u + 2u + 1u) << name;
    ASSERT_EQ(table[PARTTABLE_CODE_PAGE], c.m_CodePage) << name;
    const int64_t start = table[PARTTABLE_FIRST_START + 1];
    // A line end inside the search range wins over the character cut: the part starts at its CR,
    // between 1 MiB and the fixed offset.
    if (c.m_LineEndAfterBoundary > 0) {
      EXPECT_GT(start, kMiB) << name;
      EXPECT_LT(start, kMiB + 0x80000) << name;
      EXPECT_EQ(text.m_Bytes[size_t(start)], '\r') << name;
    } else {
      EXPECT_EQ(start, text.m_CharacterStart) << name;
    }
    std::u16string joined;
    for (const auto& part : ReadParts(file)) {
      const std::u16string decoded = Decode(part, c.m_CodePage);
      EXPECT_EQ(decoded.find(u'\xFFFD'), std::u16string::npos) << name;
      joined += decoded;
    }
    EXPECT_TRUE(joined == text.m_Text) << name;
  }
}

// A table saved when cuts without a line end lay at the fixed offset, inside
// a character, is read as it stands while its file is unchanged.
TEST_F(FilePartRegistry, SavedTableWithACutInsideACharacter_IsReadAsItStands) {
  const CLongLineFile text = LongLineFile("UTF-8", JapaneseLines(60000), u"検", 1, 0);
  const std::u16string file = Write("earlier.txt", text.m_Bytes);
  std::vector<int64_t> table = Table(file);
  ASSERT_EQ(table.size(), 4u + 2u + 1u);
  // The reset drops the table held in memory, so the next Table call has to load the table written
  // below.
  g_FilePartRegistry.Reset();
  const int64_t offset = kMiB + 0x80000;
  table[PARTTABLE_FIRST_START + 1] = offset;
  std::string saved;
  // The saved form is each entry as 8 little-endian bytes followed by four 0xFF bytes, as the
  // saving test checks.
  for (const int64_t entry : table) {
    uint8_t bytes[8];
    lv::PutInt64LE(bytes, entry);
    saved.append(reinterpret_cast<const char*>(bytes), 8);
  }
  saved += std::string(4, '\xFF');
  lv::test::WriteFile(m_Folder / ("_lv_index/" + lv::Utf16ToUtf8(lv::MD5NameOfText(file, 0))), saved);
  // The file's size matches the saved table, so the table is used as loaded even though its cut
  // lies inside a character.
  EXPECT_EQ(Table(file), table);
  const auto parts = ReadParts(file);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0] + parts[1] == text.m_Bytes);
  // The second part starts exactly at the saved offset, in the middle of 検.
  EXPECT_EQ(parts[1].size(), text.m_Bytes.size() - size_t(offset));
}

TEST_F(FilePartRegistry, BinaryFile_IsOnePartCoveringTheWholeFile) {
  std::string bytes = AsciiLines(12 * kMiB);
  // Three NUL bytes at 5 MiB make the file binary, so it is left whole.
  bytes.replace(5 * kMiB, 3, std::string(3, '\0'));
  const std::u16string file = Write("data.bin", bytes);
  const auto table = Table(file);
  // Binary gives 4 header entries, a single start and the size: 6 entries.
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[PARTTABLE_KIND], PARTKIND_BINARY);
  EXPECT_EQ(table[PARTTABLE_FIRST_START], 0);
  EXPECT_EQ(table[5], int64_t(bytes.size()));
  const auto parts = ReadParts(file);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].size(), bytes.size());
}

TEST_F(FilePartRegistry, ContainerOfAGrownFile_RebuildsTheTable) {
  std::string text = AsciiLines(3 * kMiB);
  const std::u16string file = Write("grow.log", text);
  EXPECT_EQ(Table(file).size(), 4u + 3u + 1u);
  // The file grows from 3 MiB to 5 MiB, so the rebuilt table needs two more starts.
  text += AsciiLines(2 * kMiB);
  lv::test::WriteFile(m_Folder / "grow.log", text);
  // The time may be the same second: the size tells.
  const auto table = Table(file);
  EXPECT_EQ(table[PARTTABLE_FILE_SIZE], int64_t(text.size()));
  EXPECT_EQ(table.size(), 4u + 5u + 1u);
}

TEST_F(FilePartRegistry, PartTable_IsSavedInTheIndexFolderUnderTheNameOfThePath) {
  const std::string text = AsciiLines(2 * kMiB + 10);
  const std::u16string file = Write("saved.log", text);
  const auto table = Table(file);
  g_FilePartRegistry.Reset();
  const std::string saved = lv::test::ReadFile(m_Folder / ("_lv_index/" + lv::Utf16ToUtf8(lv::MD5NameOfText(file, 0))));
  // Eight bytes per entry plus the 4-byte trailer; for 2 MiB + 10 bytes that is two parts, seven
  // entries and 60 bytes.
  ASSERT_EQ(saved.size(), table.size() * 8 + 4);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(lv::GetInt64LE(reinterpret_cast<const uint8_t*>(saved.data() + 8 * i)), table[i]);
  }
  EXPECT_EQ(saved.substr(saved.size() - 4), std::string(4, '\xFF'));
}

TEST_F(FilePartRegistry, DamagedTable_IsRebuilt) {
  const std::string text = AsciiLines(3 * kMiB);
  const std::u16string file = Write("damaged.log", text);
  // A table of kind 9 with its trailer: loads, but cannot be used.
  std::string damaged(8 * 6, '\0');
  damaged[0] = 9;
  damaged += std::string(4, '\xFF');
  lv::test::WriteFile(m_Folder / ("_lv_index/" + lv::Utf16ToUtf8(lv::MD5NameOfText(file, 0))), damaged);
  CFileLV part;
  // Part 1 opening at all shows that the table was rebuilt from the file rather than taken from
  // the damaged copy.
  ASSERT_TRUE(part.Open(lv::MakePartPath(file, 1), CFile64::modeRead));
  EXPECT_EQ(part.GetPart()->m_Kind, PARTKIND_TEXT8);
  EXPECT_GT(part.GetLength(), 0);
}

TEST_F(FilePartRegistry, PartNumberPastTheTable_IsAnError) {
  const std::u16string file = Write("small.log", AsciiLines(3 * kMiB));
  CFileLV last, past;
  EXPECT_TRUE(last.Open(lv::MakePartPath(file, 2), CFile64::modeRead));
  // 3 MiB gives parts 0 to 2; asking for part 3 fails and leaves the CFileLV closed.
  EXPECT_FALSE(past.Open(lv::MakePartPath(file, 3), CFile64::modeRead));
  EXPECT_FALSE(past.IsOpen());
  EXPECT_EQ(g_FilePartRegistry.OpenPart(lv::MakePartPath(file, 99999), 0), nullptr);
}

TEST_F(FilePartRegistry, OpenParts_ShareOneFileUntilTheLastCloses) {
  const std::u16string file = Write("shared.log", AsciiLines(3 * kMiB));
  auto first = g_FilePartRegistry.OpenPart(lv::MakePartPath(file, 0), 0);
  auto second = g_FilePartRegistry.OpenPart(lv::MakePartPath(file, 1), 0);
  ASSERT_TRUE(first && second);
  // Parts of one file share one m_pShared; ClosePart returns how many holders remain.
  EXPECT_EQ(first->m_pShared, second->m_pShared);
  EXPECT_EQ(g_FilePartRegistry.ClosePart(std::move(first)), 1);
  char byte;
  // The second part still reads after the first one has closed, since the shared file stays open
  // while one holder is left.
  EXPECT_EQ(g_FilePartRegistry.ReadPart(second.get(), &byte, 1), 1u);
  EXPECT_EQ(g_FilePartRegistry.ClosePart(std::move(second)), 0);
}

TEST_F(FilePartRegistry, FileLVDestroyedWithoutClose_ReleasesItsPart) {
  const std::u16string file = Write("dropped.log", AsciiLines(3 * kMiB));
  {
    CFileLV part;
    ASSERT_TRUE(part.Open(lv::MakePartPath(file, 0), CFile64::modeRead));
  }
  auto other = g_FilePartRegistry.OpenPart(lv::MakePartPath(file, 1), 0);
  ASSERT_TRUE(other);
  // Only this part holds the file now.
  EXPECT_EQ(g_FilePartRegistry.ClosePart(std::move(other)), 0);
}

TEST_F(FilePartRegistry, ResetWhileAPartIsOpen_LeavesThePartReadable) {
  const std::string text = AsciiLines(3 * kMiB);
  const std::u16string file = Write("busy.log", text);
  CFileLV part;
  ASSERT_TRUE(part.Open(lv::MakePartPath(file, 1), CFile64::modeRead));
  // The part's start is read before the reset, which discards the registry's entry for the file.
  const int64_t start = part.GetPart()->m_PartStart;
  g_FilePartRegistry.Reset();
  std::string bytes(size_t(part.GetLength()), '\0');
  // The open part keeps its own view and reads the same bytes after the reset.
  EXPECT_EQ(part.Read(bytes.data(), uint32_t(bytes.size())), bytes.size());
  EXPECT_EQ(bytes, text.substr(size_t(start), bytes.size()));
  part.Close();
  // The file is registered afresh on the next open.
  CFileLV again;
  EXPECT_TRUE(again.Open(lv::MakePartPath(file, 1), CFile64::modeRead));
}

TEST_F(FilePartRegistry, FileLV_SeekAndWriteOnAPart) {
  const std::string text = AsciiLines(2 * kMiB + 100);
  const std::u16string file = Write("seek.log", text);
  CFileLV part;
  ASSERT_TRUE(part.Open(lv::MakePartPath(file, 0), CFile64::modeRead));
  const int64_t length = part.GetLength();
  // Seeking to the end returns the part's length, not the file's, and a read there returns 0
  // bytes.
  EXPECT_EQ(part.Seek(0, CFile64::end), length);
  char byte = 'q';
  EXPECT_EQ(part.Read(&byte, 1), 0u);
  EXPECT_EQ(part.Seek(-5, CFile64::current), length - 5);
  char tail[5];
  EXPECT_EQ(part.Read(tail, 5), 5u);
  EXPECT_EQ(std::string(tail, 5), text.substr(size_t(length - 5), 5));
  part.Seek(0, CFile64::begin);
  part.Write("XXXX", 4);
  // The write on a part opened for reading leaves the file on disk as it was.
  EXPECT_EQ(lv::test::ReadFile(m_Folder / "seek.log"), text);
}

TEST_F(FilePartRegistry, FileLV_OpensOrdinaryFilesFromDisk) {
  const std::u16string file = Write("a<1>.txt", "plain text");
  CFileLV plain;
  ASSERT_TRUE(plain.Open(file, CFile64::modeRead));
  // An ordinary file has no part; a<1>.txt does not match the part pattern, so it opens from disk
  // and reads all 10 bytes.
  EXPECT_EQ(plain.GetPart(), nullptr);
  char buffer[32];
  EXPECT_EQ(plain.Read(buffer, sizeof(buffer)), 10u);
  EXPECT_FALSE(CFileLV().Open(Path16("missing.txt"), CFile64::modeRead));
}

}  // namespace

namespace {

// Indexing slots and previews read parts of one file while an index build
// resets the registry: every read sees the bytes of its part.
TEST(FilePartRegistryConcurrent, ReadsOfOneFileWhileTheRegistryResets) {
  lv::test::CTempProgramFolder folder;
  const std::string text = AsciiLines(4 * kMiB);
  lv::test::WriteFile(folder / "shared.log", text);
  const std::u16string file = lv::Utf8ToUtf16(folder / "shared.log");
  std::atomic<int> failures{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        const int32_t k = (t + round) % 4;
        CFileLV part;
        if (!part.Open(lv::MakePartPath(file, k), CFile64::modeRead)) {
          ++failures;
          continue;
        }
        const int64_t start = part.GetPart()->m_PartStart;
        std::string bytes(4096, '\0');
        part.Seek(1000, CFile64::begin);
        const uint32_t got = part.Read(bytes.data(), uint32_t(bytes.size()));
        if (got != bytes.size() || bytes != text.substr(size_t(start + 1000), bytes.size())) ++failures;
      }
    });
  }
  for (int round = 0; round < 50; ++round) g_FilePartRegistry.Reset();
  for (auto& reader : readers) reader.join();
  // A final reset after the readers are joined leaves the global registry empty for later tests.
  g_FilePartRegistry.Reset();
  EXPECT_EQ(failures.load(), 0);
}

// True when this process has a descriptor open on `path`.
bool IsOpenHere(const std::string& path) {
  const std::string canonical = std::filesystem::canonical(path).string();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() == canonical) return true;
  }
  return false;
}

// The part table of a large file is built by a scan that reads a window at
// every MiB (minutes for a 10 GB log): parts of other files open and close
// meanwhile instead of waiting for it.
TEST(FilePartRegistryConcurrent, ScanOfALargeFile_LetsPartsOfOtherFilesOpenAndClose) {
  lv::test::CTempProgramFolder folder;
  const std::string bigPath = folder / "big.log";
  lv::test::WriteFile(bigPath, AsciiLines(11 * kMiB));
  // The resize leaves 11 MiB of lines followed by zeros up to 2 GiB, so building the table reads
  // about 2048 windows; the test expects 2048 parts.
  std::filesystem::resize_file(bigPath, 2048 * kMiB);  // sparse: lines, then 2 GiB of zeros to scan
  lv::test::WriteFile(folder / "small.log", AsciiLines(3 * kMiB));
  const std::u16string big = lv::Utf8ToUtf16(bigPath);
  const std::u16string small = lv::Utf8ToUtf16(folder / "small.log");

  std::atomic<bool> scanDone{false};
  std::thread scanner([&] {
    auto container = g_FilePartRegistry.OpenPart(big + u"/*", 1);
    // The flag is set as soon as OpenPart returns, so it marks the end of the table build.
    scanDone = true;
    EXPECT_TRUE(container);
    if (container) {
      EXPECT_EQ(g_FilePartRegistry.GetPartCount(container.get()), 2048);
    }
    g_FilePartRegistry.ClosePart(std::move(container));
  });
  // The scan is under way once the large file is open.
  while (!scanDone && !IsOpenHere(bigPath)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto part = g_FilePartRegistry.OpenPart(lv::MakePartPath(small, 1), 0);
  EXPECT_TRUE(part);
  g_FilePartRegistry.ClosePart(std::move(part));
  // If the scan is still running after the small part has opened and closed, that open did not
  // wait for the scan.
  const bool openedDuringTheScan = !scanDone;
  scanner.join();
  g_FilePartRegistry.Reset();
  EXPECT_TRUE(openedDuringTheScan);
}

}  // namespace
