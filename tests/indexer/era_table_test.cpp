// The era table: years of eras, first-row-wins for repeated names, markers and
// the ASCII rule.
#include "indexer/era_table.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf16.h"

namespace {

struct CEraCase {
  std::u16string m_Text;
  int32_t m_Expected;
};

TEST(EraTable, LookupEraYear_KnownTexts_GiveYearBeforeFirstYearOrMarker) {
  const CEraCase cases[] = {
      {u"昭和", 1925}, {u"令和", 2018}, {u"平成", 1988}, {u"大正", 1911}, {u"明治", 1867},
      {u"大化", 644},  {u"和銅", 707},  // the first of two rows wins (708, not 715)
      {u"延暦", 781},  {u"寿永", 1181}, {u"正平", 1346}, {u"永禄", 1557}, {u"永祿", 1557},  // both spellings
      {u"ラ暦", -3},   {u"ム暦", -3},   {u"ヤ暦", -3},   {u" 前", -2},    {u"西暦", 0},
      {u"東京", 0},    {u"  ", 0},                                    // two spaces: no ASCII other than space, no row
      {u"A年", -1},    {u"1年", -1},    {u"付(", -1},    {u"和", 0},  // one character never equals a two-character name
      {u"昭和元", 0},  {u"", 0},
  };
  for (const CEraCase& c : cases) {
    EXPECT_EQ(LookupEraYear(c.m_Text.c_str()), c.m_Expected) << lv::Utf16ToUtf8(c.m_Text);
  }
}

TEST(EraTable, EraTable_Has254ErasThenFourMarkers) {
  auto rows = EraTable();
  ASSERT_EQ(rows.size(), 258u);
  EXPECT_EQ(std::u16string(rows[0].m_Name), u"大化");
  EXPECT_EQ(std::u16string(rows[253].m_Name), u"令和");
  EXPECT_EQ(rows[253].m_FirstYear, 2019);
  for (size_t i = 0; i < 254; ++i) {
    EXPECT_GT(rows[i].m_FirstYear, 600) << i;
    EXPECT_EQ(std::u16string(rows[i].m_Name).size(), 2u) << i;
  }
  EXPECT_EQ(rows[257].m_FirstYear, -1);
}

}  // namespace
