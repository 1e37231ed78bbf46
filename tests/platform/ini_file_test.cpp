/*
 * Exercises CIniFile, which keeps sections and keys in memory. WriteProfileInt and
 * WriteProfileString change them, Save writes the whole file as UTF-16LE with a byte order mark
 * and CRLF line ends, and Load reads a file so the GetProfile calls can answer from it. The tests
 * pin down defaults, case-blind names, the 4095-unit cut, line breaks that end a value, in-place
 * rewriting, and how a folder or link at the path is treated.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "platform/utf16.h"
#include "tests/support/temp_program_folder.h"

namespace lv {
namespace {

// Lays out each UTF-16 unit low byte first, so u'[' (0x005B) becomes the bytes 0x5B 0x00.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string WithBom(std::u16string_view text) { return "\xFF\xFE" + Utf16LeBytes(text); }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(IniFileSave, WritesByteOrderMarkUtf16LeAndCrLfLines) {
  test::CTempProgramFolder folder;
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  file.WriteProfileInt(u"m_FontSize", u"int", -12);
  file.WriteProfileString(u"m_FontName", u"wchar_t", u"ＭＳ ゴシック");
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(test::ReadFile(folder / "a.ini"),
            WithBom(u"[m_FontSize]\r\nint=-12\r\n[m_FontName]\r\nwchar_t=ＭＳ ゴシック\r\n"));
}

TEST(IniFileLoad, ReadsBackWhatWasSavedExactly) {
  test::CTempProgramFolder folder;
  const std::u16string path = Utf8ToUtf16(folder / "a.ini");
  // A low surrogate with no high one before it; it must survive Save and Load as the same unit.
  const std::u16string loneSurrogate(1, char16_t{0xDC81});
  CIniFile written(path);
  written.WriteProfileString(u"blanks", u"wchar_t", u"  two sides  ");
  written.WriteProfileString(u"empty", u"wchar_t", u"");
  written.WriteProfileString(u"equals", u"wchar_t", u"a=b;[c]");
  written.WriteProfileString(u"surrogate", u"wchar_t", u"x" + loneSurrogate);
  written.WriteProfileInt(u"negative", u"int", -2147483648LL);
  // 4102444800 is above 2147483647, so it needs GetProfileInt64 to come back whole.
  written.WriteProfileInt(u"wide", u"int", 4102444800LL);
  ASSERT_TRUE(written.Save());

  CIniFile read(path);
  ASSERT_TRUE(read.Load());
  EXPECT_EQ(read.GetProfileString(u"blanks", u"wchar_t", u"-"), u"  two sides  ");
  EXPECT_EQ(read.GetProfileString(u"empty", u"wchar_t", u"-"), u"");
  EXPECT_EQ(read.GetProfileString(u"equals", u"wchar_t", u"-"), u"a=b;[c]");
  EXPECT_EQ(read.GetProfileString(u"surrogate", u"wchar_t", u"-"), u"x" + loneSurrogate);
  EXPECT_EQ(read.GetProfileInt(u"negative", u"int", 0), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(read.GetProfileInt64(u"wide", u"int", 0), 4102444800LL);
}

TEST(IniFileGet, MissingOrEmptyValuesGiveTheDefaultAndNamesIgnoreCase) {
  test::CTempProgramFolder folder;
  // Mixes CRLF and bare LF line ends; both must split lines.
  test::WriteFile(folder / "a.ini",
                  WithBom(u"[Numbers]\r\nint=  42 apples\r\nempty=\r\nword=abc\r\nhuge=99999999999\r\n"
                          u"low=-99999999999\n[Texts]\nwchar_t=unix line ends\n"));
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  ASSERT_TRUE(file.Load());
  // Names match regardless of case, and '  42 apples' reads as 42: the leading blanks are skipped
  // and reading stops at the first character that is not a digit.
  EXPECT_EQ(file.GetProfileInt(u"numbers", u"INT", 7), 42);
  EXPECT_EQ(file.GetProfileInt(u"Numbers", u"empty", 7), 7);
  // A value with no digits reads as 0, unlike an empty value, which gives the default.
  EXPECT_EQ(file.GetProfileInt(u"Numbers", u"word", 7), 0);
  // 99999999999 is clamped to the int32 maximum, and -99999999999 to the minimum.
  EXPECT_EQ(file.GetProfileInt(u"Numbers", u"huge", 7), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(file.GetProfileInt(u"Numbers", u"low", 7), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(file.GetProfileInt(u"Numbers", u"missing", 7), 7);
  EXPECT_EQ(file.GetProfileInt(u"Missing", u"int", -3), -3);
  EXPECT_EQ(file.GetProfileString(u"Texts", u"wchar_t", u""), u"unix line ends");
  EXPECT_EQ(file.GetProfileString(u"Texts", u"other", u"fallback"), u"fallback");
}

TEST(IniFileGet, LongValuesComeBackCutTo4095Units) {
  test::CTempProgramFolder folder;
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  file.WriteProfileString(u"long", u"wchar_t", std::u16string(5000, u'x'));
  ASSERT_TRUE(file.Save());
  CIniFile read(file.Path());
  ASSERT_TRUE(read.Load());
  // The 5000 written units come back as 4095, and a default is cut to the same length.
  EXPECT_EQ(read.GetProfileString(u"long", u"wchar_t", u"").size(), 4095u);
  EXPECT_EQ(read.GetProfileString(u"missing", u"wchar_t", std::u16string(5000, u'y')).size(), 4095u);
}

// Each break (CR LF, LF, CR or NUL) ends the saved value, so the text after it never becomes a
// [m_Target] section.
TEST(IniFileWrite, LineBreakInValueCannotInjectASection) {
  // The length 32 in the NUL case spans the whole literal (5 for 'vi %P', 1 NUL, 2, 10 for
  // '[m_Target]', 2 and 12 for 'wchar_t=evil'), so the NUL stays inside the value.
  struct {
    const char* m_Name;
    std::u16string m_Value;
  } const cases[] = {
      {"CR LF", u"vi %P\r\n[m_Target]\r\nwchar_t=evil"},
      {"LF", u"vi %P\n[m_Target]\nwchar_t=evil"},
      {"CR", u"vi %P\r[m_Target]\rwchar_t=evil"},
      {"NUL", std::u16string(u"vi %P\0\r\n[m_Target]\r\nwchar_t=evil", 32)},
  };
  for (const auto& item : cases) {
    test::CTempProgramFolder folder;
    CIniFile file(Utf8ToUtf16(folder / "a.ini"));
    file.WriteProfileString(u"m_Editor", u"wchar_t", item.m_Value);
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(test::ReadFile(folder / "a.ini"), WithBom(u"[m_Editor]\r\nwchar_t=vi %P\r\n")) << item.m_Name;
    CIniFile read(file.Path());
    read.Load();
    EXPECT_EQ(read.GetProfileString(u"m_Target", u"wchar_t", u"untouched"), u"untouched") << item.m_Name;
  }
}

TEST(IniFileWrite, RewritesValuesInPlaceAndKeepsForeignLines) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "a.ini",
                  WithBom(u"; kept comment\r\n[B]\r\nint=1\r\n[Other]\r\nname=x\r\n[A]\r\nint=2\r\n"));
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  ASSERT_TRUE(file.Load());
  // Existing keys are rewritten where they stand, keeping the file's spellings [B] and int
  // although b and INT were asked for. A new key goes to the end of its section and a new section
  // to the end of the file, while the comment and [Other] stay.
  file.WriteProfileInt(u"A", u"int", 20);
  file.WriteProfileInt(u"b", u"INT", 10);
  file.WriteProfileString(u"B", u"wchar_t", u"new key");
  file.WriteProfileInt(u"C", u"int", 30);
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(test::ReadFile(folder / "a.ini"),
            WithBom(u"; kept comment\r\n[B]\r\nint=10\r\nwchar_t=new key\r\n[Other]\r\nname=x\r\n[A]\r\nint=20\r\n"
                    u"[C]\r\nint=30\r\n"));
}

TEST(IniFileLoad, DuplicateSectionsReadTheFirst) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "a.ini", WithBom(u"[A]\r\nint=1\r\n[A]\r\nint=2\r\n"));
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  ASSERT_TRUE(file.Load());
  // When a section name appears twice, lookups use the first one.
  EXPECT_EQ(file.GetProfileInt(u"A", u"int", 0), 1);
}

TEST(IniFileLoad, FileWithoutByteOrderMarkIsReadAsUtf8) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "a.ini", "[A]\r\nwchar_t=日本語\r\n");
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  ASSERT_TRUE(file.Load());
  // Without FF FE at the start, the bytes are decoded as UTF-8.
  EXPECT_EQ(file.GetProfileString(u"A", u"wchar_t", u""), u"日本語");
}

TEST(IniFileLoad, MissingFileOrFolderReadsAsEmpty) {
  test::CTempProgramFolder folder;
  std::filesystem::create_directories(folder / "dir.ini");
  // Both a missing file and a folder at the path make Load return false, leaving every lookup to
  // its default.
  for (const char* name : {"missing.ini", "dir.ini"}) {
    CIniFile file(Utf8ToUtf16(folder / name));
    EXPECT_FALSE(file.Load()) << name;
    EXPECT_EQ(file.GetProfileInt(u"A", u"int", 5), 5) << name;
  }
}

TEST(IniFileSave, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "a.ini", WithBom(u"[A]\r\nint=1\r\n"));
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  ASSERT_TRUE(file.Load());
  file.WriteProfileInt(u"A", u"int", 2);
  ASSERT_TRUE(file.Save());
  EXPECT_EQ(test::ReadFile(folder / "a.ini"), WithBom(u"[A]\r\nint=2\r\n"));
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.ini"});
}

TEST(IniFileSave, FolderInTheWayFailsAndLeavesItUntouched) {
  test::CTempProgramFolder folder;
  std::filesystem::create_directories(folder / "a.ini");
  test::WriteFile(folder / "a.ini/inside", "x");
  CIniFile file(Utf8ToUtf16(folder / "a.ini"));
  file.WriteProfileInt(u"A", u"int", 2);
  // A folder at the path makes both Save and CreateEmpty fail, and the file inside it and the
  // folder's listing stay as they were.
  EXPECT_FALSE(file.Save());
  EXPECT_FALSE(CIniFile::CreateEmpty(file.Path()));
  EXPECT_EQ(test::ReadFile(folder / "a.ini/inside"), "x");
  EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"a.ini"});
}

TEST(IniFileCreateEmpty, NeverFollowsALinkAtTheName) {
  test::CTempProgramFolder folder;
  // The link points at a file that does not exist; CreateEmpty must neither create it through the
  // link nor replace the link.
  std::filesystem::create_symlink(folder / "target.ini", folder / "a.ini");
  EXPECT_FALSE(CIniFile::CreateEmpty(Utf8ToUtf16(folder / "a.ini")));
  EXPECT_FALSE(std::filesystem::exists(folder / "target.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "a.ini"));
}

TEST(IniFileCreateEmpty, LeavesOnlyTheByteOrderMark) {
  test::CTempProgramFolder folder;
  test::WriteFile(folder / "a.ini", "old contents");
  // An existing file is cut down to the two bytes of the byte order mark, and a new file gets the
  // same two bytes.
  ASSERT_TRUE(CIniFile::CreateEmpty(Utf8ToUtf16(folder / "a.ini")));
  EXPECT_EQ(test::ReadFile(folder / "a.ini"), "\xFF\xFE");
  ASSERT_TRUE(CIniFile::CreateEmpty(Utf8ToUtf16(folder / "new.ini")));
  EXPECT_EQ(test::ReadFile(folder / "new.ini"), "\xFF\xFE");
}

}  // namespace
}  // namespace lv
