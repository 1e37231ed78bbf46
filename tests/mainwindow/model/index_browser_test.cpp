// The index state browser's rules without widgets: the places of its
// controls never have a negative size, however small the dialog, at its
// least size or more each control has its size and none covers another;
// and its status, count and information texts.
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
  const std::vector<CControlPlace> normal = IndexBrowserLayout(760, 620, CIndexBrowserMetrics());
  const CControlPlace* list = Find(normal, IDC_INDEXLIST_LIST);
  const CControlPlace* count = Find(normal, IDC_INDEXLIST_COUNT);
  const CControlPlace* filter = Find(normal, IDC_INDEXLIST_FILTER_GROUP);
  ASSERT_TRUE(list && count && filter);
  EXPECT_EQ(list->m_X, 3);
  EXPECT_EQ(list->m_Width, 741);
  EXPECT_EQ(list->m_Y + list->m_Height + 2, count->m_Y) << "the list reaches down to the count";
  EXPECT_EQ(filter->m_Y + filter->m_Height, 620 - 84) << "the filter frame ends 84 pixels above the bottom";
  EXPECT_EQ(normal.size(), 21u);

  for (const auto& [width, height] : {std::pair{200, 150}, std::pair{0, 0}, std::pair{18, 281}}) {
    for (const CControlPlace& place : IndexBrowserLayout(width, height, CIndexBrowserMetrics())) {
      EXPECT_GE(place.m_Width, 0) << place.m_Id << " at " << width << "x" << height;
      EXPECT_GE(place.m_Height, 0) << place.m_Id << " at " << width << "x" << height;
    }
  }
}

// With the layout's own sizes and with the larger ones of a toolkit and a
// large font, at the least size and a larger one: every control gets the
// size it needs, none covers another (a frame holds what lies inside it)
// and all lie inside the dialog.
TEST(IndexBrowserLayout, AtTheLeastSizeOrMore_EachControlHasItsSize_NoneCoversAnother) {
  CIndexBrowserMetrics large;
  large.m_CaptionHeight = 29;
  large.m_InfoHeight = 60;
  large.m_CountWidth = 330;
  large.m_CountHeight = 29;
  large.m_ComboWidth = 260;
  large.m_ComboHeight = 44;
  large.m_OnWidth = 22;
  large.m_EditHeight = 38;
  large.m_ContainsWidth = 120;
  large.m_LabelHeight = 29;
  large.m_HelpWidth = 380;
  large.m_HelpHeight = 90;
  large.m_ClearWidth = 200;
  large.m_ClearHeight = 44;
  large.m_StatusHeight = 60;
  large.m_CloseWidth = 100;
  large.m_CloseHeight = 44;
  const auto isFrame = [](int id) { return id == IDC_INDEXLIST_INFO_GROUP || id == IDC_INDEXLIST_FILTER_GROUP; };
  const auto inside = [](const CControlPlace& inner, const CControlPlace& outer) {
    return inner.m_X >= outer.m_X && inner.m_Y >= outer.m_Y && inner.m_X + inner.m_Width <= outer.m_X + outer.m_Width &&
           inner.m_Y + inner.m_Height <= outer.m_Y + outer.m_Height;
  };
  for (const CIndexBrowserMetrics& metrics : {CIndexBrowserMetrics(), large}) {
    int leastWidth = 0;
    int leastHeight = 0;
    IndexBrowserMinimumSize(metrics, leastWidth, leastHeight);
    for (const auto& [width, height] :
         {std::pair{leastWidth, leastHeight}, std::pair{leastWidth + 300, leastHeight + 200}}) {
      const std::vector<CControlPlace> places = IndexBrowserLayout(width, height, metrics);
      const CControlPlace client{0, 0, 0, width, height};
      EXPECT_EQ(Find(places, IDC_INDEXLIST_HELP)->m_Width, metrics.m_HelpWidth);
      EXPECT_EQ(Find(places, IDC_INDEXLIST_CLEAR_FILTER)->m_Height, metrics.m_ClearHeight);
      EXPECT_EQ(Find(places, IDC_INDEXLIST_FILTER_COMBO3)->m_Width, metrics.m_ComboWidth);
      EXPECT_GE(Find(places, IDC_INDEXLIST_LIST)->m_Height, 60);
      for (size_t a = 0; a < places.size(); ++a) {
        const CControlPlace& pa = places[a];
        EXPECT_TRUE(inside(pa, client)) << pa.m_Id << " at " << width << "x" << height;
        for (size_t b = a + 1; b < places.size(); ++b) {
          const CControlPlace& pb = places[b];
          if ((isFrame(pa.m_Id) && inside(pb, pa)) || (isFrame(pb.m_Id) && inside(pa, pb))) continue;
          const bool overlap = pa.m_X < pb.m_X + pb.m_Width && pb.m_X < pa.m_X + pa.m_Width &&
                               pa.m_Y < pb.m_Y + pb.m_Height && pb.m_Y < pa.m_Y + pa.m_Height;
          EXPECT_FALSE(overlap) << pa.m_Id << " and " << pb.m_Id << " at " << width << "x" << height;
        }
      }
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
