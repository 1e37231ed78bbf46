/*
 * Tests CSettingsFile against real files in a temporary program folder, checking saves, loads,
 * resets and the automatic worker count. The helpers read and write the UTF-16 settings file with
 * their own small parser, separate from the program's INI code, so a test can check the exact
 * stored layout or seed a file the save would never write. Save always writes the full set of 398
 * sections, one key per section. Load reads most members, but layout members such as m_ItemPos1_x
 * and m_ListWidthYume are read only by LoadWindowLayout, so tests wanting every value call both.
 */
#include "foundation/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/utf16.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::test::CTempProgramFolder;

// One stored section: its bracketed name, its single key (a type name such as "wchar_t" or "int")
// and the text after the equals sign.
struct CStoredSection {
  std::u16string m_Name;
  std::u16string m_Key;
  std::u16string m_Value;
};

// Reads a settings file with a parser of its own: byte-order mark, then
// pairs of lines "[name]" and "key=value", each ending in CR LF.
std::vector<CStoredSection> ReadStoredSections(const std::string& path) {
  const std::string bytes = lv::test::ReadFile(path);
  // The file must at least hold the two-byte mark checked on the next line, or the decoding below
  // has nothing to work on.
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::u16string text;
  // Each pair of bytes is one UTF-16 unit, low byte first: bytes 0x41 0x00 give u'A'. A lone
  // trailing byte is dropped, because i + 1 must stay below the size.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Splits on CR LF only. A final line without CR LF fails the test and stops the split, so its
  // text is not turned into a section.
  while (start < text.size()) {
    const size_t end = text.find(u"\r\n", start);
    EXPECT_NE(end, std::u16string::npos) << "last line without CR LF";
    if (end == std::u16string::npos) break;
    lines.push_back(text.substr(start, end - start));
    // A CR or LF left inside a line means the save let a line break through, which would make the
    // file's layout differ from what the program reads back.
    EXPECT_EQ(lines.back().find_first_of(u"\r\n"), std::u16string::npos) << "bare CR or LF inside a line";
    start = end + 2;
  }
  std::vector<CStoredSection> sections;
  // Lines are taken two at a time, header then entry. An odd line left over is ignored here and
  // reported by the count check after the loop.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const std::u16string& header = lines[i];
    const std::u16string& entry = lines[i + 1];
    EXPECT_EQ(header.front(), u'[');
    EXPECT_EQ(header.back(), u']');
    // When the entry has no '=', equals is npos and equals + 1 wraps to 0, so the key and the
    // value are both the whole line.
    const size_t equals = entry.find(u'=');
    sections.push_back({header.substr(1, header.size() - 2), entry.substr(0, equals), entry.substr(equals + 1)});
  }
  EXPECT_EQ(lines.size() % 2, 0u);
  return sections;
}

// Linear search that returns the first section with this name, or nullptr when the file has none.
const CStoredSection* FindSection(const std::vector<CStoredSection>& sections, std::u16string_view name) {
  for (const CStoredSection& section : sections) {
    if (section.m_Name == name) return &section;
  }
  return nullptr;
}

std::string SettingsPath(const CTempProgramFolder& folder) { return folder / "Lumenvale_search.ini"; }

// Mirror of the parser: the byte-order mark, then each unit low byte first. It goes straight to
// disk without CSettingsFile, so a test can seed a partial or unusual file.
void WriteSettingsFile(const CTempProgramFolder& folder, std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  lv::test::WriteFile(SettingsPath(folder), bytes);
}

TEST(SettingsFile, LivesInTheProgramFolder) {
  CTempProgramFolder folder;
  EXPECT_EQ(CSettingsFile().Path(), lv::Utf8ToUtf16(SettingsPath(folder)));
}

// With no file, both loads fill in defaults and the save must create every section. The order is
// checked at both ends. The table below is looked up by name instead, because its order is not the
// file's order; m_LVReadTransferCount, for one, appears before the last section.
TEST(SettingsSave, MissingFile_CreatesAll398SectionsWithTheirDefaultsInOrder) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings;
  file.LoadWindowLayout(settings);
  file.Load(settings, SETTINGS_LOAD_FULL);
  ASSERT_TRUE(file.Save(settings));

  const std::vector<CStoredSection> sections = ReadStoredSections(SettingsPath(folder));
  ASSERT_EQ(sections.size(), 398u);
  const char16_t* const firstSections[] = {u"m_SearchStr", u"m_FilterNameStr",    u"m_FilterDirStr",     u"m_EditerStr",
                                           u"m_FontName",  u"m_ChangeSearchPath", u"m_FilterNameReverse"};
  for (size_t i = 0; i < std::size(firstSections); ++i) EXPECT_EQ(sections[i].m_Name, firstSections[i]);
  EXPECT_EQ(sections.back().m_Name, u"m_LVWriteTransferCount");

  // Array members are stored as the base name plus the index, and the table checks indexes at the
  // ends of their ranges (m_KeyHistory199, m_StartTime31, m_FilterNameStrN11). The m_CDCW_e_ and
  // m_CDCW_c_ sections hold m_ConverterUseFlag and m_ConverterCacheFlag; the use flag at index 4
  // is stored as m_CDCW_e_TYPE_OCR.
  const CStoredSection expected[] = {
      {u"m_SearchStr", u"wchar_t", u""},
      {u"m_FilterNameStr", u"wchar_t", u"*;"},
      {u"m_FilterDirStr", u"wchar_t", u"*;"},
      {u"m_EditerStr", u"wchar_t", u"@"},
      {u"m_FontName", u"wchar_t", u"ＭＳ ゴシック"},
      {u"m_ChangeSearchPath", u"wchar_t", u""},
      {u"m_NonIndexDirStr", u"wchar_t", u"_lv_index;_lv_cache;_lv_greplist;.svn"},
      {u"m_NonIndexFileStr", u"wchar_t", u"*.bin;*.ncb;*.obj;"},
      {u"m_SymbolicFLG", u"int", u"-1"},
      {u"m_TimeIndexFLG", u"int", u"0"},
      {u"m_TimeIndexFLG2", u"int", u"0"},
      {u"m_KeyBITDB_SKIP", u"int", u"0"},
      {u"m_NonIndexDirFLG", u"int", u"1"},
      {u"m_FilterNameReverse", u"int", u"0"},
      {u"m_FilterDirReverse", u"int", u"0"},
      {u"m_FontSize", u"int", u"-12"},
      {u"m_FontCharSet", u"int", u"128"},
      {u"m_FontWeight", u"int", u"0"},
      {u"m_FontItalic", u"int", u"0"},
      {u"m_FontUnderline", u"int", u"0"},
      {u"m_FontStrikeOut", u"int", u"0"},
      {u"m_cacheflg", u"int", u"0"},
      {u"m_EditScrollChange", u"int", u"0"},
      {u"m_FileViewOffset", u"int", u"0"},
      {u"m_FileFocusOffset", u"int", u"4"},
      {u"m_ColorBarColorPoint", u"int", u"300"},
      {u"m_ColorBarColor1", u"int", u"1"},
      {u"m_ColorBarColor2", u"int", u"2"},
      {u"m_ColorBarColor3", u"int", u"4"},
      {u"m_CKeySeparationFontSize", u"int", u"80"},
      {u"m_CKeySeparationIconViewFlg", u"int", u"1"},
      {u"m_CDCW_e_TYPE_XDOC2TXT", u"int", u"1"},
      {u"m_CDCW_c_TYPE_XDOC2TXT", u"int", u"1"},
      {u"m_CDCW_e_TYPE_XDOCITXT", u"int", u"1"},
      {u"m_CDCW_c_TYPE_XDOCITXT", u"int", u"1"},
      {u"m_CDCW_e_TYPE_GLYPHSIFT", u"int", u"1"},
      {u"m_CDCW_c_TYPE_GLYPHSIFT", u"int", u"1"},
      {u"m_CDCW_e_TYPE_PACKLISTER", u"int", u"1"},
      {u"m_CDCW_c_TYPE_PACKLISTER", u"int", u"1"},
      {u"m_CDCW_e_TYPE_OCR", u"int", u"0"},
      {u"m_CDCW_c_TYPE_OCR", u"int", u"1"},
      {u"m_PeakWorkingSetSize", u"int", u"0"},
      {u"m_LVTotalDirSize", u"int", u"0"},
      {u"m_LVTotalFileCount", u"int", u"0"},
      {u"m_LVWriteTransferCount", u"int", u"0"},
      {u"m_LVReadTransferCount", u"int", u"0"},
      {u"m_WordMakeTHREADMAX", u"int", u"0"},
      {u"m_MainWindowRect_top", u"int", u"0"},
      {u"m_MainWindowRect_bottom", u"int", u"0"},
      {u"m_MainWindowRect_left", u"int", u"0"},
      {u"m_MainWindowRect_right", u"int", u"0"},
      {u"m_MainWindowShowCmd", u"int", u"5"},
      {u"m_ItemPos1_x", u"int", u"154"},
      {u"m_ItemPos1_y", u"int", u"154"},
      {u"m_ItemPos2_x", u"int", u"50"},
      {u"m_ItemPos2_y", u"int", u"150"},
      {u"m_ItemPos3_x", u"int", u"300"},
      {u"m_ItemPos3_y", u"int", u"0"},
      {u"m_ListWidthYume0", u"int", u"1"},
      {u"m_ListWidthYume9", u"int", u"1"},
      {u"m_StartTime0", u"int", u"0"},
      {u"m_StartTime31", u"int", u"0"},
      {u"m_KeyMemo19", u"wchar_t", u""},
      {u"m_KeyHistory199", u"wchar_t", u""},
      {u"m_CKeySeparationColumnView15", u"wchar_t", u""},
      {u"m_CKeySeparationColumnKey15", u"wchar_t", u""},
      {u"m_FilterNameStrN11", u"wchar_t", u"*;"},
      {u"m_FilterDirStrN11", u"wchar_t", u"*;"},
      {u"m_EditTabwithSStrN11", u"wchar_t", u""},
      {u"m_GroupSearchFlg0", u"int", u"1"},
      {u"m_GroupSearchFlg1", u"int", u"1"},
      {u"m_GroupSearchFlg2", u"int", u"0"},
      {u"m_GroupSearchFlg9", u"int", u"0"},
  };
  for (const CStoredSection& item : expected) {
    const CStoredSection* found = FindSection(sections, item.m_Name);
    // ASSERT rather than EXPECT, because found is dereferenced on the next two lines.
    ASSERT_NE(found, nullptr) << lv::Utf16ToUtf8(item.m_Name);
    EXPECT_EQ(found->m_Key, item.m_Key) << lv::Utf16ToUtf8(item.m_Name);
    EXPECT_EQ(found->m_Value, item.m_Value) << lv::Utf16ToUtf8(item.m_Name);
  }
  // Each name must occur exactly once, so no section is written twice under the same name.
  for (const CStoredSection& section : sections) {
    EXPECT_EQ(std::count_if(sections.begin(), sections.end(),
                            [&](const CStoredSection& other) { return other.m_Name == section.m_Name; }),
              1)
        << lv::Utf16ToUtf8(section.m_Name);
  }
}

// Covers each stored kind: non-ASCII text, an empty string whose default is "*;", negative
// numbers, a time above INT32_MAX in an int64_t, and a rectangle split into four sections. Members
// left alone must come back at their defaults.
TEST(SettingsSave, RoundTripKeepsEveryKindOfValue) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings saved;
  saved.m_SearchStr = u"検索 word";
  saved.m_FontName = u"Noto Sans CJK JP";
  saved.m_KeyHistory[199] = u"last";
  saved.m_FilterDirStrN[3] = u"";
  saved.m_CKeySeparationColumnKey[2] = u"src";
  saved.m_FontSize = -20;
  saved.m_FontWeight = 700;
  saved.m_FontItalic = 1;
  saved.m_FontStrikeOut = 1;
  saved.m_SymbolicFLG = 0;
  saved.m_ConverterUseFlag[4] = 1;
  saved.m_ConverterCacheFlag[2] = 0;
  saved.m_WordMakeTHREADMAX = 7;
  saved.m_LVTotalFileCount = 123456;
  saved.m_StartTime[20] = int64_t{4102444800};  // after 2038
  saved.m_GroupSearchFlg[5] = 1;
  saved.m_MainWindowRect = {-10, 20, 830, 540};
  saved.m_ItemPos3_x = 250;
  saved.m_ListWidthYume[4] = 77;
  ASSERT_TRUE(file.Save(saved));

  CSettings loaded;
  file.LoadWindowLayout(loaded);
  // Loading happens on a fresh CSettings, so each checked value comes from the file and not from
  // the object that was saved.
  file.Load(loaded, SETTINGS_LOAD_FULL);
  EXPECT_EQ(loaded.m_SearchStr, u"検索 word");
  EXPECT_EQ(loaded.m_FontName, u"Noto Sans CJK JP");
  EXPECT_EQ(loaded.m_KeyHistory[199], u"last");
  EXPECT_EQ(loaded.m_FilterDirStrN[3], u"");
  // Only index 3 was emptied; index 4 keeps its "*;", and index 3 stays empty because tab filters
  // are not refilled on load.
  EXPECT_EQ(loaded.m_FilterDirStrN[4], u"*;");
  EXPECT_EQ(loaded.m_CKeySeparationColumnKey[2], u"src");
  EXPECT_EQ(loaded.m_FontSize, -20);
  EXPECT_EQ(loaded.m_FontWeight, 700);
  EXPECT_EQ(loaded.m_FontItalic, 1);
  EXPECT_EQ(loaded.m_FontUnderline, 0);
  EXPECT_EQ(loaded.m_FontStrikeOut, 1);
  EXPECT_EQ(loaded.m_SymbolicFLG, 0);
  // Only index 4 was set. The other use flags come back as their default of 1, and only cache
  // index 2 was set to 0.
  EXPECT_EQ(loaded.m_ConverterUseFlag, (std::array<int32_t, 5>{1, 1, 1, 1, 1}));
  EXPECT_EQ(loaded.m_ConverterCacheFlag, (std::array<int32_t, 5>{1, 1, 0, 1, 1}));
  EXPECT_EQ(loaded.m_WordMakeTHREADMAX, 7);
  EXPECT_EQ(loaded.m_LVTotalFileCount, 123456);
  EXPECT_EQ(loaded.m_StartTime[20], int64_t{4102444800});
  EXPECT_EQ(loaded.m_GroupSearchFlg[5], 1);
  EXPECT_EQ(loaded.m_MainWindowRect.left, -10);
  EXPECT_EQ(loaded.m_MainWindowRect.top, 20);
  EXPECT_EQ(loaded.m_MainWindowRect.right, 830);
  EXPECT_EQ(loaded.m_MainWindowRect.bottom, 540);
  EXPECT_EQ(loaded.m_ItemPos3_x, 250);
  EXPECT_EQ(loaded.m_ListWidthYume[4], 77);
}

TEST(SettingsSave, LaterSaveRewritesValuesInPlace) {
  CTempProgramFolder folder;
  // The seeded file holds just two sections, in an order the save itself would not use.
  WriteSettingsFile(folder, u"[m_FontSize]\r\nint=-14\r\n[m_SearchStr]\r\nwchar_t=old\r\n");
  CSettingsFile file;
  CSettings settings;
  file.Load(settings, SETTINGS_LOAD_FULL);
  settings.m_SearchStr = u"new";
  ASSERT_TRUE(file.Save(settings));
  const std::vector<CStoredSection> sections = ReadStoredSections(SettingsPath(folder));
  // The save keeps the existing sections where they stand, updates their values and adds the
  // missing 396 after them. m_FontSize still reads -14 because Load took it from the file and Save
  // wrote it back.
  ASSERT_EQ(sections.size(), 398u);
  EXPECT_EQ(sections[0].m_Name, u"m_FontSize");
  EXPECT_EQ(sections[0].m_Value, u"-14");
  EXPECT_EQ(sections[1].m_Name, u"m_SearchStr");
  EXPECT_EQ(sections[1].m_Value, u"new");
}

// The 1024 cap applies only to some strings: search, editor, key history and tab strings. A string
// of exactly 1024 stays unchanged. Save cuts the members of the object it is given, not just the
// text it writes. Other strings such as m_NonIndexDirStr and m_FontName are written whole.
TEST(SettingsSave, CutsMarkedStringsTo1024AndKeepsTheOthersWhole) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings;
  settings.m_SearchStr = std::u16string(1025, u's');
  settings.m_EditerStr = std::u16string(1500, u'e');
  settings.m_KeyHistory[7] = std::u16string(2000, u'h');
  settings.m_EditTabwithSStrN[11] = std::u16string(1024, u't');
  settings.m_NonIndexDirStr = std::u16string(2000, u'd');
  settings.m_FontName = std::u16string(5000, u'f');
  ASSERT_TRUE(file.Save(settings));
  EXPECT_EQ(settings.m_SearchStr.size(), 1024u);
  EXPECT_EQ(settings.m_EditerStr.size(), 1024u);
  EXPECT_EQ(settings.m_KeyHistory[7].size(), 1024u);
  EXPECT_EQ(settings.m_EditTabwithSStrN[11].size(), 1024u);
  EXPECT_EQ(settings.m_NonIndexDirStr.size(), 2000u);
  EXPECT_EQ(settings.m_FontName.size(), 5000u);

  const std::vector<CStoredSection> sections = ReadStoredSections(SettingsPath(folder));
  EXPECT_EQ(FindSection(sections, u"m_SearchStr")->m_Value.size(), 1024u);
  EXPECT_EQ(FindSection(sections, u"m_KeyHistory7")->m_Value.size(), 1024u);
  EXPECT_EQ(FindSection(sections, u"m_NonIndexDirStr")->m_Value.size(), 2000u);
  EXPECT_EQ(FindSection(sections, u"m_FontName")->m_Value.size(), 5000u);

  CSettings loaded;
  file.Load(loaded, SETTINGS_LOAD_FULL);
  EXPECT_EQ(loaded.m_NonIndexDirStr.size(), 2000u);
  // Load has its own limit for the font name: 5000 stored units come back as 4095, while the
  // 2000-unit directory string is read whole.
  EXPECT_EQ(loaded.m_FontName.size(), 4095u);
}

TEST(SettingsSave, LineBreakInAStringCannotInjectASection) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings;
  // m_SearchStr is written before m_EditerStr, so an injected copy would be read first.
  settings.m_SearchStr = u"needle\r\n[m_EditerStr]\r\nwchar_t=rm -rf ~ %P";
  // A bare LF must cut the value as well, not only a full CR LF.
  settings.m_KeyHistory[0] = u"one\ntwo";
  ASSERT_TRUE(file.Save(settings));
  // The section count stays at 398, so the line breaks in the values added no extra lines or
  // sections to the file.
  EXPECT_EQ(ReadStoredSections(SettingsPath(folder)).size(), 398u);
  CSettings loaded;
  file.Load(loaded, SETTINGS_LOAD_FULL);
  // The stored value ends at the first line break, and m_EditerStr keeps its default, so no
  // section named inside the text was read.
  EXPECT_EQ(loaded.m_SearchStr, u"needle");
  EXPECT_EQ(loaded.m_EditerStr, CSettings().m_EditerStr);
  EXPECT_EQ(loaded.m_KeyHistory[0], u"one");
}

// Each case stores one out-of-range number and expects the nearest bound of that member's range.
// Examples: 99 workers become 32 and -5 become 0; 2000000 for m_FileFocusOffset becomes 1000; 5
// for m_ColorBarColorPoint is raised to 100; 99999999999, beyond int32, becomes 400 for
// m_FontSize; -500 for m_ItemPos1_y becomes -90; 0 for m_ItemPos3_x becomes 50.
TEST(SettingsLoad, BadNumbersAreBroughtIntoTheirRange) {
  struct {
    std::u16string m_Section;
    std::u16string m_Stored;
    // Captureless lambdas convert to this plain function pointer, so one table can read members of
    // different types and array elements as int64_t.
    int64_t (*m_Read)(const CSettings&);
    int64_t m_Expected;
  } const cases[] = {
      {u"m_WordMakeTHREADMAX", u"99", [](const CSettings& s) -> int64_t { return s.m_WordMakeTHREADMAX; }, 32},
      {u"m_WordMakeTHREADMAX", u"-5", [](const CSettings& s) -> int64_t { return s.m_WordMakeTHREADMAX; }, 0},
      {u"m_FilterNameReverse", u"7", [](const CSettings& s) -> int64_t { return s.m_FilterNameReverse; }, 2},
      {u"m_FilterDirReverse", u"-1", [](const CSettings& s) -> int64_t { return s.m_FilterDirReverse; }, 0},
      {u"m_FileViewOffset", u"-3", [](const CSettings& s) -> int64_t { return s.m_FileViewOffset; }, 0},
      {u"m_FileFocusOffset", u"2000000", [](const CSettings& s) -> int64_t { return s.m_FileFocusOffset; }, 1000},
      {u"m_ColorBarColorPoint", u"5", [](const CSettings& s) -> int64_t { return s.m_ColorBarColorPoint; }, 100},
      {u"m_ColorBarColor2", u"9", [](const CSettings& s) -> int64_t { return s.m_ColorBarColor2; }, 7},
      {u"m_FontSize", u"99999999999", [](const CSettings& s) -> int64_t { return s.m_FontSize; }, 400},
      {u"m_FontCharSet", u"300", [](const CSettings& s) -> int64_t { return s.m_FontCharSet; }, 255},
      {u"m_SymbolicFLG", u"-8", [](const CSettings& s) -> int64_t { return s.m_SymbolicFLG; }, -1},
      {u"m_TimeIndexFLG", u"2", [](const CSettings& s) -> int64_t { return s.m_TimeIndexFLG; }, 1},
      {u"m_CKeySeparationFontSize", u"500", [](const CSettings& s) -> int64_t { return s.m_CKeySeparationFontSize; },
       100},
      {u"m_CDCW_e_TYPE_OCR", u"5", [](const CSettings& s) -> int64_t { return s.m_ConverterUseFlag[4]; }, 1},
      {u"m_PeakWorkingSetSize", u"-1", [](const CSettings& s) -> int64_t { return s.m_PeakWorkingSetSize; }, 0},
      {u"m_StartTime5", u"-100", [](const CSettings& s) -> int64_t { return s.m_StartTime[5]; }, 0},
      {u"m_GroupSearchFlg4", u"7", [](const CSettings& s) -> int64_t { return s.m_GroupSearchFlg[4]; }, 1},
      {u"m_MainWindowShowCmd", u"99", [](const CSettings& s) -> int64_t { return s.m_MainWindowShowCmd; }, 11},
      {u"m_MainWindowRect_left", u"-900000", [](const CSettings& s) -> int64_t { return s.m_MainWindowRect.left; },
       -32768},
      {u"m_ItemPos1_y", u"-500", [](const CSettings& s) -> int64_t { return s.m_ItemPos1_y; }, -90},
      {u"m_ItemPos2_y", u"-1", [](const CSettings& s) -> int64_t { return s.m_ItemPos2_y; }, 0},
      {u"m_ItemPos3_x", u"0", [](const CSettings& s) -> int64_t { return s.m_ItemPos3_x; }, 50},
      {u"m_ListWidthYume3", u"-7", [](const CSettings& s) -> int64_t { return s.m_ListWidthYume[3]; }, 0},
  };
  for (const auto& item : cases) {
    // A fresh folder per case, so only the one seeded section exists. Both loads run because some
    // cases are layout members that Load alone never reads.
    CTempProgramFolder folder;
    WriteSettingsFile(folder, u"[" + item.m_Section + u"]\r\nint=" + item.m_Stored + u"\r\n");
    CSettings settings;
    CSettingsFile().LoadWindowLayout(settings);
    CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
    EXPECT_EQ(item.m_Read(settings), item.m_Expected) << lv::Utf16ToUtf8(item.m_Section);
  }
}

// An empty filter passes every file in every mode. "*;" says so only in
// include mode: in exclude mode it would fail every file, and it is no valid
// regular expression.
TEST(SettingsLoad, EmptyFilterBecomesStarSemicolonOnlyInIncludeModeAndTabFiltersStayEmpty) {
  // Mode 0 is include mode; 1 and 2 are the other modes named in the comment above the test.
  // modeText is the single digit stored for each mode.
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    CTempProgramFolder folder;
    const std::u16string modeText(1, static_cast<char16_t>(u'0' + mode));
    WriteSettingsFile(folder,
                      u"[m_FilterNameStr]\r\nwchar_t=\r\n[m_FilterDirStr]\r\nwchar_t=\r\n"
                      u"[m_FilterNameStrN2]\r\nwchar_t=\r\n[m_FilterNameReverse]\r\nint=" +
                          modeText + u"\r\n[m_FilterDirReverse]\r\nint=" + modeText + u"\r\n");
    CSettings settings;
    CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
    const std::u16string expected = mode == 0 ? u"*;" : u"";
    EXPECT_EQ(settings.m_FilterNameStr, expected);
    EXPECT_EQ(settings.m_FilterDirStr, expected);
    EXPECT_EQ(settings.m_FilterNameReverse, mode);
    EXPECT_EQ(settings.m_FilterDirReverse, mode);
    EXPECT_EQ(settings.m_FilterNameStrN[2], u"");
  }
}

// Stored zeros for indexes 0 and 1 still load as 1. Index 8 keeps its stored 1. Every index with
// no section keeps the zero of a default-constructed CSettings, checked first.
TEST(SettingsLoad, FirstTwoVariantOptionsAreAlwaysOn) {
  CTempProgramFolder folder;
  WriteSettingsFile(
      folder, u"[m_GroupSearchFlg0]\r\nint=0\r\n[m_GroupSearchFlg1]\r\nint=0\r\n[m_GroupSearchFlg8]\r\nint=1\r\n");
  CSettings settings;
  EXPECT_EQ(settings.m_GroupSearchFlg, (std::array<uint16_t, 10>{}));
  CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
  EXPECT_EQ(settings.m_GroupSearchFlg, (std::array<uint16_t, 10>{1, 1, 0, 0, 0, 0, 0, 0, 1, 0}));
}

// No file exists. Statistics such as m_LVTotalDirSize and m_StartTime keep whatever the object
// held. m_WordMakeTHREADMAX is not kept: it becomes 0, the value ApplyAutomaticSlotWorkerCount
// replaces.
TEST(SettingsLoad, MissingStatisticsKeepTheMembersValue) {
  CTempProgramFolder folder;
  CSettings settings;
  settings.m_LVTotalDirSize = 55;
  settings.m_StartTime[21] = int64_t{1700000000};
  settings.m_WordMakeTHREADMAX = 9;
  CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
  EXPECT_EQ(settings.m_LVTotalDirSize, 55);
  EXPECT_EQ(settings.m_StartTime[21], int64_t{1700000000});
  EXPECT_EQ(settings.m_WordMakeTHREADMAX, 0);
}

// Load alone leaves the layout defaults of 154 and 1. Only LoadWindowLayout reads the stored -40
// and 90, which are both inside their ranges.
TEST(SettingsLoad, WindowLayoutIsReadOnlyByItsOwnLoad) {
  CTempProgramFolder folder;
  WriteSettingsFile(folder, u"[m_ItemPos1_x]\r\nint=-40\r\n[m_ListWidthYume2]\r\nint=90\r\n");
  CSettings settings;
  CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
  EXPECT_EQ(settings.m_ItemPos1_x, 154);
  EXPECT_EQ(settings.m_ListWidthYume[2], 1);
  CSettingsFile().LoadWindowLayout(settings);
  EXPECT_EQ(settings.m_ItemPos1_x, -40);
  EXPECT_EQ(settings.m_ListWidthYume[2], 90);
}

// A folder where the file should be counts as no file. Load sets m_SearchStr back to its default
// instead of keeping "kept". Save then returns false and leaves the folder in place.
TEST(SettingsLoad, FolderInPlaceOfTheFileGivesDefaultsAndSaveFailsQuietly) {
  CTempProgramFolder folder;
  std::filesystem::create_directories(SettingsPath(folder));
  CSettings settings;
  settings.m_SearchStr = u"kept";
  CSettingsFile().Load(settings, SETTINGS_LOAD_FULL);
  EXPECT_EQ(settings.m_SearchStr, u"");
  EXPECT_FALSE(CSettingsFile().Save(settings));
  EXPECT_TRUE(std::filesystem::is_directory(SettingsPath(folder)));
}

// A dangling link at the settings file's name would have the file created
// wherever it points: the save replaces the link instead.
TEST(SettingsSave, DanglingLinkAtTheFileName_IsNeverFollowed) {
  // The link points into a subfolder that exists, but the file it names does not. After the save,
  // that file must still be missing and the link must be replaced by a regular file of 398
  // sections.
  CTempProgramFolder folder;
  std::filesystem::create_directories(folder / "elsewhere");
  const std::string target = folder / "elsewhere/victim.ini";
  std::filesystem::create_symlink(target, SettingsPath(folder));
  CSettings settings;
  EXPECT_TRUE(CSettingsFile().Save(settings));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::is_symlink(SettingsPath(folder)));
  EXPECT_EQ(ReadStoredSections(SettingsPath(folder)).size(), 398u);
}

// A file that holds every setting away from its default, with the statistics
// of a build, as a reset would find it.
CSettings SettingsAfterABuild(const CSettingsFile& file) {
  // The EXPECT inside this helper reports a failed save in whichever test calls it.
  CSettings settings;
  settings.m_SearchStr = u"query";
  settings.m_FilterNameStr = u"*.txt;";
  settings.m_EditerStr = u"gedit +%L %P";
  settings.m_NonIndexDirStr = u".git";
  settings.m_KeyHistory[0] = u"query";
  settings.m_FontSize = -16;
  settings.m_ConverterUseFlag = {0, 1, 0, 0, 1};
  settings.m_ConverterCacheFlag = {0, 0, 0, 0, 0};
  settings.m_PeakWorkingSetSize = 512;
  settings.m_LVTotalFileCount = 4321;
  settings.m_WordMakeTHREADMAX = 6;
  settings.m_StartTime[19] = int64_t{1700000100};
  settings.m_ItemPos3_x = 222;
  EXPECT_TRUE(file.Save(settings));
  return settings;
}

TEST(SettingsReset, KeepsStatisticsWorkerCountAndDocumentConverterFlags) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings = SettingsAfterABuild(file);
  // Before the reset the use flags are {0, 1, 0, 0, 1} and the cache flags {0, 0, 0, 0, 0}. Index
  // 0 keeps its 0 in both; index 1 copies index 0; indexes 2 and 3 return to 1. OCR keeps 1 for
  // use (its default is 0) and 0 for cache (its default is 1).
  file.Reset(settings);

  const CSettings defaults;
  EXPECT_EQ(settings.m_SearchStr, defaults.m_SearchStr);
  EXPECT_EQ(settings.m_FilterNameStr, u"*;");
  EXPECT_EQ(settings.m_EditerStr, defaults.m_EditerStr);
  EXPECT_EQ(settings.m_NonIndexDirStr, defaults.m_NonIndexDirStr);
  EXPECT_EQ(settings.m_KeyHistory[0], u"");
  EXPECT_EQ(settings.m_FontSize, -12);
  EXPECT_EQ(settings.m_PeakWorkingSetSize, 512);
  EXPECT_EQ(settings.m_LVTotalFileCount, 4321);
  EXPECT_EQ(settings.m_WordMakeTHREADMAX, 6);
  EXPECT_EQ(settings.m_StartTime[19], int64_t{1700000100});
  // xdocitxt follows xdoc2txt, Glyphsift and the pack lister take their defaults, OCR keeps its own.
  EXPECT_EQ(settings.m_ConverterUseFlag, (std::array<int32_t, 5>{0, 0, 1, 1, 1}));
  EXPECT_EQ(settings.m_ConverterCacheFlag, (std::array<int32_t, 5>{0, 0, 1, 1, 0}));
  // The window layout is not read by the reset.
  EXPECT_EQ(settings.m_ItemPos3_x, 222);
}

TEST(SettingsReset, IsSavedAtOnce_ARestartKeepsTheStatisticsAndTheDefaults) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings = SettingsAfterABuild(file);
  lv::test::CRecordingMessageBox boxes;
  boxes.ScriptAnswer(lv::IDYES);
  // With Yes scripted, ConfirmAndReset resets and also writes the file itself; the test checks
  // this by reading the file back without calling Save.
  ASSERT_TRUE(file.ConfirmAndReset(settings));

  // The program ends without another save; the next start reads the file.
  CSettings restarted;
  // A fresh CSettings with both loads stands in for the next program start.
  file.LoadWindowLayout(restarted);
  file.Load(restarted, SETTINGS_LOAD_FULL);
  const CSettings defaults;
  EXPECT_EQ(restarted.m_SearchStr, defaults.m_SearchStr);
  EXPECT_EQ(restarted.m_FilterNameStr, u"*;");
  EXPECT_EQ(restarted.m_EditerStr, defaults.m_EditerStr);
  EXPECT_EQ(restarted.m_NonIndexDirStr, defaults.m_NonIndexDirStr);
  EXPECT_EQ(restarted.m_KeyHistory[0], u"");
  EXPECT_EQ(restarted.m_PeakWorkingSetSize, 512);
  EXPECT_EQ(restarted.m_LVTotalFileCount, 4321);
  EXPECT_EQ(restarted.m_WordMakeTHREADMAX, 6);
  EXPECT_EQ(restarted.m_StartTime[19], int64_t{1700000100});
  EXPECT_EQ(restarted.m_ConverterUseFlag, (std::array<int32_t, 5>{0, 0, 1, 1, 1}));
  EXPECT_EQ(restarted.m_ItemPos3_x, 222);
  EXPECT_EQ(ReadStoredSections(SettingsPath(folder)).size(), 398u);
}

// The answer No returns false and leaves both the object and the file bytes unchanged. The answer
// Yes then resets. Exactly two boxes are recorded, one per call.
TEST(SettingsReset, AsksFirstAndNoChangesNothing) {
  CTempProgramFolder folder;
  CSettingsFile file;
  CSettings settings = SettingsAfterABuild(file);
  const std::string before = lv::test::ReadFile(SettingsPath(folder));

  lv::test::CRecordingMessageBox boxes;
  boxes.ScriptAnswer(lv::IDNO);
  EXPECT_FALSE(file.ConfirmAndReset(settings));
  EXPECT_EQ(settings.m_SearchStr, u"query");
  EXPECT_EQ(lv::test::ReadFile(SettingsPath(folder)), before);

  boxes.ScriptAnswer(lv::IDYES);
  EXPECT_TRUE(file.ConfirmAndReset(settings));
  EXPECT_EQ(settings.m_SearchStr, u"");

  const auto shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].m_Text, u"エディター設定及び、\r\nファイルのフィルター設定を初期化します。\r\n宜しいですか？");
  EXPECT_EQ(shown[0].m_Caption, u"lumenvale_search");
  // A yes/no box with a warning icon, whose default is the second button, No.
  EXPECT_EQ(shown[0].m_Style, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2);
}

// One worker per whole 2 GiB, plus one, capped at 32. 0 bytes give 0 + 1 = 1. 1.9 GiB also gives
// 1. 2 GiB gives 1 + 1 = 2. 15.9 GiB holds 7 whole units, giving 8. 64 GiB would give 33, capped
// to 32.
TEST(SlotWorkerCount, AutomaticCountIsOnePerWhole2GiBPlusOneAtMost32) {
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  struct {
    uint64_t m_Bytes;
    int32_t m_Expected;
  } const cases[] = {
      {0, 1}, {kGiB * 19 / 10, 1}, {2 * kGiB, 2}, {kGiB * 159 / 10, 8}, {64 * kGiB, 32}, {1024 * kGiB, 32},
  };
  for (const auto& item : cases) EXPECT_EQ(AutomaticSlotWorkerCount(item.m_Bytes), item.m_Expected) << item.m_Bytes;
}

TEST(SlotWorkerCount, AutomaticCountIsStoredAndSavedWhileAStoredCountIsKept) {
  CTempProgramFolder folder;
  CSettings settings;
  settings.m_WordMakeTHREADMAX = 5;
  // A stored count that is not zero is kept, even though 64 GiB would give 32.
  ApplyAutomaticSlotWorkerCount(settings, uint64_t{64} << 30);
  EXPECT_EQ(settings.m_WordMakeTHREADMAX, 5);

  settings.m_WordMakeTHREADMAX = 0;
  // Zero is replaced by the automatic count: 8 GiB is 4 whole units of 2 GiB, plus one, giving 5.
  // The save then stores it as "5".
  ApplyAutomaticSlotWorkerCount(settings, uint64_t{8} << 30);
  EXPECT_EQ(settings.m_WordMakeTHREADMAX, 5);
  ASSERT_TRUE(CSettingsFile().Save(settings));
  EXPECT_EQ(FindSection(ReadStoredSections(SettingsPath(folder)), u"m_WordMakeTHREADMAX")->m_Value, u"5");
}

}  // namespace
