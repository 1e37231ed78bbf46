#include <gtest/gtest.h>

#include <string>

#include "mainwindow/model/column_view.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/mainwindow/model/model_test_support.h"

namespace {

using lv::test::CFixtureFile;

// Times of the fixture, in Japan's time zone.
constexpr int32_t kFourAm = 1704826800;                            // 2024/01/10 04:00:00
constexpr int32_t kFourPm = 1704870000;                            // 2024/01/10 16:00:00
constexpr int32_t kTenAm = 1704848400;                             // 2024/01/10 10:00:00
constexpr int32_t kThreeAm = 1704823200;                           // 2024/01/10 03:00:00
constexpr int32_t kAfter2038 = static_cast<int32_t>(0x90000000u);  // 2046/07/23 09:38:24
constexpr int64_t kDay = 86400;
constexpr int64_t kHour = 3600;

constexpr char16_t kDashes16[] = u"--------------------------------";
constexpr char16_t kDigestHex[] = u"000102030405060708090A0B0C0D0E0F";

// Seven files, two keys and two listed lines:
//   file 0 a1.txt  04:00, status 0x47, changed on disk one day and one hour later
//   file 1 B.TXT   16:00, status 0x101, changed on disk two hours earlier
//   file 2 noext   10:00, status 0x30, gone from disk
//   file 3 c.log   03:00, status 0x09
//   file 4 d.bin   after 2038, status 0x206
//   file 5 e.dat   status 0x84 (read error)
//   file 6 f.txt   status 0x01
//   key 0 "alpha" in files 0, 1 and 6; key 1 a date token with one date record
//   line 0: file 1, line 12, a TAB in its text; line 1: file 0, line 3
class ColumnCells : public ::testing::Test {
 protected:
  static CFixtureFile File(int32_t date, int32_t status) {
    CFixtureFile file;
    file.m_Date = date;
    file.m_Status = status;
    return file;
  }

  void SetUp() override {
    CFixtureFile a1 = File(kFourAm, 0x47);
    a1.m_Size = 9;
    a1.m_Accepted = kFourPm;
    a1.m_CodePage1 = 932;
    a1.m_CodePage2 = 65001;
    CFixtureFile b = File(kFourPm, 0x101);
    b.m_Size = 10;
    b.m_Accepted = kAfter2038;
    for (uint8_t i = 0; i < 16; ++i) a1.m_Digest[i] = b.m_Digest[i] = i;
    CFixtureFile readError = File(0, 0x84);
    for (uint8_t& byte : readError.m_Digest) byte = 0x5A;
    m_Index.AddFileAt(u"/docs/a1.txt", a1);
    m_Index.AddFileAt(u"/docs/B.TXT", b);
    m_Index.AddFileAt(u"/docs/noext", File(kTenAm, 0x30));
    m_Index.AddFileAt(u"/docs/c.log", File(kThreeAm, 0x09));
    m_Index.AddFileAt(u"/docs/d.bin", File(kAfter2038, 0x206));
    m_Index.AddFileAt(u"/docs/e.dat", readError);
    m_Index.AddFileAt(u"/docs/f.txt", File(0, 0x01));
    lv::test::WriteFileAt(m_Index.m_Folder / "docs/a1.txt", "a", kFourAm + kDay + kHour);
    lv::test::WriteFileAt(m_Index.m_Folder / "docs/B.TXT", "b", kFourPm - 2 * kHour);

    m_Index.AddKey(u"alpha", {0, 3, 1, 5, 6, 7});
    m_Index.AddKey(u"LVTIME_date", {1 * 1000000000 + 20240110, 1, 2, 0, 10});

    m_Index.AddLine(1, 12, u"first\tsecond");
    m_Index.AddLine(0, 3, u"x");
    m_Index.InitViews();
  }

  std::u16string Expand(std::u16string text) const {
    if (!text.empty() && text[0] == u'$') text.replace(0, 1, m_Index.m_Folder.Path16());
    return text;
  }

  lv::test::CScopedTimeZone m_Zone{"JST-9"};
  lv::test::CIndexFixture m_Index;
};

struct CCellCase {
  int32_t m_Column;
  int32_t m_Row;
  std::u16string m_Expected;  // a leading '$' stands for the program folder
};

TEST_F(ColumnCells, EachColumnShowsItsKindOfText) {
  const CCellCase cases[] = {
      // File views.
      {8, 0, u"1"},
      {9, 0, u"(削除)削除"},
      {9, 1, u"(更新無し)登録済み"},
      {9, 2, u"登録予定"},
      {9, 3, u""},
      {9, 4, u"(番号削除)廃番"},
      {10, 0, u"$/docs/a1.txt"},
      {11, 0, u"$/docs"},
      {12, 0, u"a1.txt"},
      {13, 0, u"txt"},
      {13, 1, u"TXT"},
      {13, 2, u""},
      {14, 0, u"2024/01/10 04:00:00"},
      {14, 4, u"2046/07/23 09:38:24"},
      {15, 0, u"9"},
      {16, 0, u"100.0％"},
      {16, 1, u"0.0％"},
      {16, 2, u"50.0％"},
      {16, 3, u"91.6％"},
      {17, 0, u"2024/01/11 05:00:00"},
      {17, 2, u"----/--/-- --:--:--"},
      {18, 0, u" 1日 01:00:00"},
      {18, 1, u"-0日 02:00:00"},
      {18, 2, u"----/--/-- --:--:--"},
      {19, 1, u"2046/07/23 09:38:24"},
      {20, 0, u"932"},
      {21, 0, u"65001"},
      {22, 1, kDigestHex},
      {22, 0, kDashes16},
      {22, 5, kDashes16},
      // Key views: a key with postings, and a date token's list of date records.
      {1, 0, u"1"},
      {3, 0, u"alpha"},
      {4, 0, u"5"},
      {5, 0, u"3"},
      {6, 0, u"2"},
      {7, 0, u"12"},
      {5, 1, u"2"},
      {6, 1, u"1"},
      {7, 1, u"1"},
      // Line list: list row n shows listed line n and its file.
      {23, 0, u"2"},
      {29, 0, u"$/docs/B.TXT"},
      {24, 0, u"B.TXT"},
      {25, 0, u"12"},
      {25, 1, u"3"},
      {30, 0, u"first\tsecond"},
      {27, 0, u"10"},
      {26, 0, u"2024/01/10 16:00:00"},
      {28, 0, kDigestHex},
      {28, 1, kDashes16},
      // Rows nobody listed.
      {25, 2, u""},
      {24, 2, u""},
      {12, 7, u""},
  };
  for (const CCellCase& cell : cases) {
    EXPECT_EQ(m_Index.Columns()[cell.m_Column].GetCellText(cell.m_Row), Expand(cell.m_Expected))
        << "column " << cell.m_Column << " row " << cell.m_Row;
  }
}

TEST_F(ColumnCells, LineTextShowsTabsAsBlanks) {
  EXPECT_EQ(m_Index.Columns()[30].GetDisplayText(0), u"first second");
  EXPECT_EQ(m_Index.Columns()[24].GetDisplayText(0), u"B.TXT");
}

struct CFilterCase {
  int32_t m_Column;
  std::u16string m_Filter;
  std::vector<int32_t> m_Matching;  // of rows 0 to 6
};

TEST_F(ColumnCells, FilterMatchesTheWholeCellWithWildcardsWithoutCase) {
  CVListModel model;
  const CFilterCase cases[] = {
      {13, u"txt", {0, 1, 6}},   {13, u"*.txt", {}},        {12, u"?1.*", {0}},
      {12, u"*.t?t", {0, 1, 6}}, {9, u"*登録*", {1, 2, 6}}, {13, u"", {0, 1, 2, 3, 4, 5, 6}},
  };
  for (const CFilterCase& filter : cases) {
    CVList& column = m_Index.Columns()[filter.m_Column];
    model.ResetColumns();
    model.AdoptColumn(&column);
    column.m_FilterText = filter.m_Filter;
    std::vector<int32_t> matching;
    for (int32_t row = 0; row < 7; ++row) {
      if (column.MatchFilter(row)) matching.push_back(row);
    }
    EXPECT_EQ(matching, filter.m_Matching) << "column " << filter.m_Column;
    column.m_FilterText.clear();
  }
}

}  // namespace
