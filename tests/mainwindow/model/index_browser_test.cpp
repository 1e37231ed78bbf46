// The index state browser's rules without widgets: the places of its
// controls never have a negative size, however small the dialog, and its
// status, count and information texts.
#include "mainwindow/model/index_browser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/mainwindow/model/model_test_support.h"

namespace {

const CControlPlace* Find(const std::vector<CControlPlace>& places, int id) {
  const auto found = std::find_if(places.begin(), places.end(), [id](const CControlPlace& p) { return p.m_Id == id; });
  return found == places.end() ? nullptr : &*found;
}

TEST(IndexBrowserLayout, SizesFollowTheClientAreaAndNeverFallBelowZero) {
  const std::vector<CControlPlace> normal = IndexBrowserLayout(760, 620);
  const CControlPlace* list = Find(normal, IDC_INDEXLIST_LIST);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_X, 3);
  EXPECT_EQ(list->m_Y, 66);
  EXPECT_EQ(list->m_Width, 741);
  EXPECT_EQ(list->m_Height, 338);
  const CControlPlace* edit3 = Find(normal, IDC_INDEXLIST_FILTER_EDIT3);
  ASSERT_NE(edit3, nullptr);
  EXPECT_EQ(edit3->m_Y, 620 - 115);
  EXPECT_EQ(normal.size(), 21u);

  for (const auto& [width, height] : {std::pair{200, 150}, std::pair{0, 0}, std::pair{18, 281}}) {
    for (const CControlPlace& place : IndexBrowserLayout(width, height)) {
      EXPECT_GE(place.m_Width, 0) << place.m_Id << " at " << width << "x" << height;
      EXPECT_GE(place.m_Height, 0) << place.m_Id << " at " << width << "x" << height;
    }
  }
}

TEST(IndexBrowserTexts, StatusCountAndInformation) {
  EXPECT_EQ(IndexBrowserStatusText(u"", false, 0, 0), u"\n");
  EXPECT_EQ(
      IndexBrowserStatusText(u"徹夜度", true, 20000, 35000),
      u"「徹夜度」をキーにしてソート中です。インデックスを生成する為、１つのキーにつき１度だけ時間が掛かります。\n"
      u"フィルター処理中です。（20000/35000）");
  EXPECT_EQ(IndexBrowserCountText(3, 120), u"3/120(選択数/表示数)");
  lv::test::CScopedTimeZone zone("UTC0");
  EXPECT_EQ(IndexBrowserInfoText(1700000000, 42), u"登録時刻：2023/11/14 22:13:20\n登録数：42");
  EXPECT_EQ(IndexBrowserInfoText(0, 0), u"登録時刻：\n登録数：0");
}

}  // namespace
