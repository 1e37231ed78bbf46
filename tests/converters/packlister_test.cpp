// The archive lister: 7-Zip's listing through 7zz, or through libarchive
// for RAR archives, read back as UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/doc_writer/archive_writer.h"
#include "tests/support/doc_writer/doc_writer.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace lv::test {
namespace {

// Appends the archive path after the fixed packlister options, so it is always the last argument.
// RunConverter runs the converter with its output sent to `output`. The returned CConversion holds
// both the process result and the text read back from that file.
CConversion List(const std::string& archive, const std::string& output) {
  std::vector<std::string> arguments = kPacklisterOptions;
  arguments.push_back(archive);
  return RunConverter(kPacklister, arguments, output);
}

// The non-empty lines of a text.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // std::getline splits on '\n' alone, so a final newline adds no element and a '\r' before a
  // newline stays at the end of its line.
  for (std::string line; std::getline(stream, line);) {
    // Blank lines are dropped, so a test can compare the count of lines with the count of members.
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The listing is the text of every archive: the tool's banner, its scan
// report and the archive's own path would be indexed as words of each one.
TEST(Packlister, ZipArchive_ListsItsMembersInUtf8AndNothingElse) {
  CTempProgramFolder folder;
  // One member sits in a folder whose name is not ASCII, and one has a plain name. Both are
  // stored, not compressed.
  WriteFile(folder / "bundle.zip", StoredZip({{"資料/報告書.txt", "本文"}, {"readme.txt", "hello"}}));
  const CConversion conversion = List(folder / "bundle.zip", folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  const std::vector<std::string> lines = LinesOf(conversion.m_Output);
  // Exactly two lines, one for each member. Any banner, scan summary or line naming the archive
  // would raise the count, and on failure the whole output is printed.
  ASSERT_EQ(lines.size(), 2u) << conversion.m_Output;
  // Each line ends with a space and then the member's path with '/' between folder and name. This
  // checks that the name itself came out in UTF-8, whatever columns come before it.
  EXPECT_TRUE(lines[0].ends_with(" 資料/報告書.txt")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" readme.txt")) << lines[1];
}

// Only names that are not UTF-8 are read again: a listing of UTF-8 names
// is 7zz's own, byte for byte.
TEST(Packlister, Utf8Names_ListingIsByteForByteThatOf7zz) {
  CTempProgramFolder folder;
  const std::string archive = folder / "utf8.zip";
  // Names with a backslash, a yen sign, a wave dash, half-width katakana, an emoji, a combining
  // accent and a newline: whatever 7zz prints for each must come through unchanged.
  WriteFile(archive, StoredZip({{"資料/報告書.txt", "本文"},
                                {"back\\slash ¥ 〜 ｶﾅ 😀.txt", "x"},
                                {"e\xCC\x81 combined\nline.txt", "y"},
                                {"readme.txt", "hello"}}));
  const CConversion wrapped = List(archive, folder / "wrapped.txt");
  ASSERT_TRUE(wrapped.m_Result.ExitedWith(0));
  CProcessRequest direct;
  // The reference run calls 7zz itself under LC_ALL=C.UTF-8. It lists with the headers and totals
  // suppressed by -ba, an empty password given by -p, UTF-8 console output from -sccUTF-8 and
  // wildcard matching off through -spd; `--` ends the switches before the path.
  direct.m_Arguments = {u"/usr/bin/env", u"LC_ALL=C.UTF-8", u"/usr/bin/7zz", u"l",  u"-ba",
                        u"-p",           u"-sccUTF-8",      u"-spd",         u"--", Utf8ToUtf16(archive)};
  direct.m_OutputPath = Utf8ToUtf16(folder / "direct.txt");
  ASSERT_TRUE(RunProcess(direct).ExitedWith(0));
  // The wrapper's output must equal that reference output byte for byte.
  EXPECT_EQ(wrapped.m_Output, ReadFile(folder / "direct.txt"));
  // Four members must give four lines, so the member whose name holds '\n' must not take two.
  EXPECT_EQ(LinesOf(wrapped.m_Output).size(), 4u) << wrapped.m_Output;
}

TEST(Packlister, ArchiveNamedLikeAWildcard_ListsThatArchiveAlone) {
  CTempProgramFolder folder;
  // As wildcards, "a*.zip" would also match "ab.zip", and "a?[c].zip" would match "axc.zip" ('x'
  // for '?', 'c' for "[c]"). Each pair is therefore written side by side.
  WriteFile(folder / "a*.zip", StoredZip({{"own_member.txt", "x"}}));
  WriteFile(folder / "ab.zip", StoredZip({{"neighbour_member.txt", "y"}}));
  WriteFile(folder / "a?[c].zip", StoredZip({{"bracket_member.txt", "z"}}));
  WriteFile(folder / "axc.zip", StoredZip({{"other_member.txt", "w"}}));
  // Only the literal file named a*.zip may be listed. Both runs write to out.txt, and the second
  // run's output replaces the first's.
  const CConversion star = List(folder / "a*.zip", folder / "out.txt");
  ASSERT_TRUE(star.m_Result.ExitedWith(0));
  EXPECT_NE(star.m_Output.find("own_member.txt"), std::string::npos);
  EXPECT_EQ(star.m_Output.find("neighbour_member.txt"), std::string::npos) << star.m_Output;
  const CConversion bracket = List(folder / "a?[c].zip", folder / "out.txt");
  ASSERT_TRUE(bracket.m_Result.ExitedWith(0));
  EXPECT_NE(bracket.m_Output.find("bracket_member.txt"), std::string::npos);
  EXPECT_EQ(bracket.m_Output.find("other_member.txt"), std::string::npos) << bracket.m_Output;
}

TEST(Packlister, NoArchiveOrAnArchiveThatNeedsAPassword_ExitsNonZeroWithoutWaiting) {
  CTempProgramFolder folder;
  WriteFile(folder / "fake.zip", "this is no archive");
  WriteFile(folder / "secret.txt", "secret text");
  // -mhe=on encrypts the 7z headers under the password, so even listing the names of locked.7z
  // needs it.
  CProcessRequest make;
  make.m_Arguments = {u"/usr/bin/7zz",
                      u"a",
                      u"-mhe=on",
                      u"-pswordfish",
                      u"--",
                      Utf8ToUtf16(folder / "locked.7z"),
                      Utf8ToUtf16(folder / "secret.txt")};
  make.m_OutputPath = Utf8ToUtf16(folder / "make.log");
  ASSERT_TRUE(RunProcess(make).ExitedWith(0));
  // Three cases: bytes that are no archive, an archive with encrypted headers, and a path with no
  // file.
  for (const std::string name : {"fake.zip", "locked.7z", "missing.zip"}) {
    const CConversion conversion = List(folder / name, folder / "out.txt");
    // Each run must have ended by exiting, with a nonzero code.
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << name;
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << name;
  }
}

// Encodes UTF-16 as code page 932 bytes (windows-31j), the form in which these archives store
// names without Unicode.
std::string Sjis(std::u16string_view name) { return EncodeText("windows-31j", name); }

// A listing line after its date and time, as 7-Zip writes it.
std::string AfterTheTime(const char* attributes, const char* size, const char* packed, const std::string& name) {
  // A worked example: (".....", "3", "3", "x") gives " ..... ", then "3" right-aligned in 12
  // columns, a space, "3" in 12 more columns, two spaces and "x". The columns part is 34
  // characters, within the 64-byte buffer. An empty `packed` still fills 12 spaces, as the CAB
  // cases need.
  char columns[64];
  std::snprintf(columns, sizeof(columns), " %s %12s %12s  ", attributes, size, packed);
  return columns + name;
}

// Whether a listing line starts with a date and time "YYYY-MM-DD HH:MM:SS".
constexpr size_t kTimeColumns = 19;
bool StartsWithListingTime(const std::string& line) {
  if (line.size() < kTimeColumns) return false;
  for (size_t at = 0; at < kTimeColumns; ++at) {
    // Positions 4 and 7 must hold '-', 10 a space, 13 and 16 ':', and every other position a
    // digit, as in "2024-01-02 03:04:05". The '0' only marks the digit positions.
    const char expected = at == 4 || at == 7 ? '-' : at == 10 ? ' ' : at == 13 || at == 16 ? ':' : '0';
    // The cast to unsigned char keeps bytes above 0x7F of a UTF-8 name within the range that
    // std::isdigit accepts.
    if (expected == '0' ? !std::isdigit(static_cast<unsigned char>(line[at])) : line[at] != expected) return false;
  }
  return true;
}

// One case: the file name it is written under, its bytes, and the expected lines with their first
// kTimeColumns characters cut off.
struct CListedArchive {
  std::string m_Name;
  std::string m_Bytes;
  std::vector<std::string> m_Lines;  // each after its date and time
};

// Names in code page 932 whose trail byte is 0x5C, which listers read as a
// separator of Windows paths; the lister of each archive type prints them
// in UTF-8 as they were.
TEST(Packlister, RarLzhAndCabArchives_ListTheirMembersInTheFormOfTheOtherListings) {
  CTempProgramFolder folder;
  // The member marked true is the folder 資料 itself. It lists with the "D" attribute and sizes of
  // 0.
  const std::string rar5 =
      Rar5Archive({{"資料/申請書_錦糸町.txt", "abc"}, {"資料", "", true}, {"english name.txt", "hi"}});
  const std::vector<std::string> rar5Lines = {
      AfterTheTime(".....", "3", "3", "資料/申請書_錦糸町.txt"),
      AfterTheTime("D....", "0", "0", "資料"),
      AfterTheTime(".....", "2", "2", "english name.txt"),
  };
  // The '\\' written between 報告 and ソフト is a path separator and lists as '/'. The characters that
  // the opening comment describes must come out whole.
  const std::vector<CArchiveMember> oemNames = {
      {Sjis(u"報告\\ソフト一覧表.txt"), "abcd"},
      {Sjis(u"予定"), "", true},
      {Sjis(u"申請書_十条_能登_予算.txt"), "x"},
      {"readme.txt", "hello"},
  };
  const std::vector<CListedArchive> cases = {
      {"oem.rar",
       Rar4Archive(oemNames),
       {
           AfterTheTime(".....", "4", "4", "報告/ソフト一覧表.txt"),
           AfterTheTime("D....", "0", "0", "予定"),
           AfterTheTime(".....", "1", "1", "申請書_十条_能登_予算.txt"),
           AfterTheTime(".....", "5", "5", "readme.txt"),
       }},
      // A name that code page 932 cannot hold is stored in UTF-16 beside
      // its OEM form.
      {"unicode.rar",
       Rar4Archive({{Sjis(u"能率_") + "?.txt", "xy", false, u"能率_한.txt"}}),
       {AfterTheTime(".....", "2", "2", "能率_한.txt")}},
      {"v5.rar", rar5, rar5Lines},
      // The signature decides which lister reads an archive.
      {"rar-named.zip", rar5, rar5Lines},
      {"zip-named.rar", ZipArchive({{"zip_member.txt", "zip"}}), {AfterTheTime(".....", "3", "3", "zip_member.txt")}},
      {"names.lzh",
       LzhArchive(oemNames),
       {
           AfterTheTime(".....", "4", "4", "報告/ソフト一覧表.txt"),
           AfterTheTime(".....", "1", "1", "申請書_十条_能登_予算.txt"),
           AfterTheTime(".....", "5", "5", "readme.txt"),
       }},
      {"names.cab",
       CabArchive(oemNames),
       {
           AfterTheTime("....A", "4", "", "報告/ソフト一覧表.txt"),
           AfterTheTime("....A", "1", "", "申請書_十条_能登_予算.txt"),
           AfterTheTime("....A", "5", "", "readme.txt"),
       }},
  };
  for (const CListedArchive& archive : cases) {
    SCOPED_TRACE(archive.m_Name);
    // Every case reuses one folder and one out.txt. Each run's output replaces the one before.
    WriteFile(folder / archive.m_Name, archive.m_Bytes);
    const CConversion conversion = List(folder / archive.m_Name, folder / "out.txt");
    EXPECT_TRUE(conversion.m_Result.ExitedWith(0)) << conversion.m_Output;
    std::vector<std::string> listed;
    for (const std::string& line : LinesOf(conversion.m_Output)) {
      EXPECT_TRUE(StartsWithListingTime(line)) << line;
      // std::min keeps substr from throwing std::out_of_range on a line shorter than the time
      // columns; such a line has already failed the check above.
      listed.push_back(line.substr(std::min(line.size(), kTimeColumns)));
    }
    EXPECT_EQ(listed, archive.m_Lines);
  }
}

TEST(Packlister, RarArchiveThatCannotBeListedWhole_FailsSayingWhy) {
  CTempProgramFolder folder;
  const std::vector<CArchiveMember> members = {{"first.txt", "first"}, {"second.txt", "second"}};
  const std::string rar4 = Rar4Archive(members), rar5 = Rar5Archive(members);
  std::string badCrc = rar4;
  // Changes the first 'second' in the RAR 4 bytes. The expected "Header CRC error" shows this
  // change lands in a header.
  badCrc[badCrc.find("second")] = 'S';
  const struct {
    std::string m_Name;
    std::string m_Bytes;
    std::string m_Reason;
  } cases[] = {
      {"crc.rar", badCrc, "headers error: Header CRC error"},
      {"cut4.rar", rar4.substr(0, rar4.size() - 12), "unexpected end of archive"},
      {"cut5.rar", rar5.substr(0, rar5.size() - 12), "unexpected end of archive"},
      // A download cut short at a block's end, where RAR 5 has one more.
      {"no-end.rar", rar5.substr(0, rar5.size() - 8), "unexpected end of archive"},
      {"signature.rar", rar5.substr(0, 8), "unexpected end of archive"},
      {"locked4.rar", Rar4Archive(members, ERarHeaders::Encrypted),
       "cannot open an archive whose headers are encrypted"},
      {"locked5.rar", Rar5Archive(members, ERarHeaders::Encrypted),
       "cannot open an archive whose headers are encrypted"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.m_Name);
    WriteFile(folder / item.m_Name, item.m_Bytes);
    std::vector<std::string> arguments = kPacklisterOptions;
    arguments.push_back(folder / item.m_Name);
    // ObserveConverter keeps the error stream apart from the output, so the one error line can be
    // compared whole.
    const CObservedConversion conversion = ObserveConverter(kPacklister, arguments);
    ASSERT_TRUE(conversion.m_Finished);
    EXPECT_EQ(conversion.m_ExitCode, 2);
    // The message names the RAR lister (lv_rar_listing), then the archive path, then the reason,
    // and ends with a newline.
    EXPECT_EQ(conversion.m_Errors,
              "lv_rar_listing: " + std::string(folder / item.m_Name) + ": " + item.m_Reason + "\n");
  }
}

}  // namespace
}  // namespace lv::test
