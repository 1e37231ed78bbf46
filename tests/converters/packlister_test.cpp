// The archive lister: 7-Zip's listing through 7zz, read back as UTF-8.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/utf16.h"
#include "tests/converters/converter_fixtures.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {
namespace {

CConversion List(const std::string& archive, const std::string& output) {
  std::vector<std::string> arguments = kPacklisterOptions;
  arguments.push_back(archive);
  return RunConverter(kPacklister, arguments, output);
}

// The non-empty lines of a text.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The listing is the text of every archive: the tool's banner, its scan
// report and the archive's own path would be indexed as words of each one.
TEST(Packlister, ZipArchive_ListsItsMembersInUtf8AndNothingElse) {
  CTempProgramFolder folder;
  WriteFile(folder / "bundle.zip", StoredZip({{"資料/報告書.txt", "本文"}, {"readme.txt", "hello"}}));
  const CConversion conversion = List(folder / "bundle.zip", folder / "out.txt");
  ASSERT_TRUE(conversion.m_Result.ExitedWith(0));
  const std::vector<std::string> lines = LinesOf(conversion.m_Output);
  ASSERT_EQ(lines.size(), 2u) << conversion.m_Output;
  EXPECT_TRUE(lines[0].ends_with(" 資料/報告書.txt")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(" readme.txt")) << lines[1];
}

// Only names that are not UTF-8 are read again: a listing of UTF-8 names
// is 7zz's own, byte for byte.
TEST(Packlister, Utf8Names_ListingIsByteForByteThatOf7zz) {
  CTempProgramFolder folder;
  const std::string archive = folder / "utf8.zip";
  WriteFile(archive, StoredZip({{"資料/報告書.txt", "本文"},
                                {"back\\slash ¥ 〜 ｶﾅ 😀.txt", "x"},
                                {"e\xCC\x81 combined\nline.txt", "y"},
                                {"readme.txt", "hello"}}));
  const CConversion wrapped = List(archive, folder / "wrapped.txt");
  ASSERT_TRUE(wrapped.m_Result.ExitedWith(0));
  CProcessRequest direct;
  direct.m_Arguments = {u"/usr/bin/env", u"LC_ALL=C.UTF-8", u"/usr/bin/7zz", u"l",  u"-ba",
                        u"-p",           u"-sccUTF-8",      u"-spd",         u"--", Utf8ToUtf16(archive)};
  direct.m_OutputPath = Utf8ToUtf16(folder / "direct.txt");
  ASSERT_TRUE(RunProcess(direct).ExitedWith(0));
  EXPECT_EQ(wrapped.m_Output, ReadFile(folder / "direct.txt"));
  EXPECT_EQ(LinesOf(wrapped.m_Output).size(), 4u) << wrapped.m_Output;
}

TEST(Packlister, ArchiveNamedLikeAWildcard_ListsThatArchiveAlone) {
  CTempProgramFolder folder;
  WriteFile(folder / "a*.zip", StoredZip({{"own_member.txt", "x"}}));
  WriteFile(folder / "ab.zip", StoredZip({{"neighbour_member.txt", "y"}}));
  WriteFile(folder / "a?[c].zip", StoredZip({{"bracket_member.txt", "z"}}));
  WriteFile(folder / "axc.zip", StoredZip({{"other_member.txt", "w"}}));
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
  for (const std::string name : {"fake.zip", "locked.7z", "missing.zip"}) {
    const CConversion conversion = List(folder / name, folder / "out.txt");
    EXPECT_EQ(conversion.m_Result.m_End, EProcessEnd::Exited) << name;
    EXPECT_NE(conversion.m_Result.m_ExitCode, 0) << name;
  }
}

}  // namespace
}  // namespace lv::test
