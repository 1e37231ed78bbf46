#include "mainwindow/model/index_browser.h"

#include <algorithm>

#include "mainwindow/model/cell_text.h"
#include "platform/format.h"

std::u16string IndexBrowserStatusText(std::u16string_view sortingCaption, bool filtering, int32_t filterProgress,
                                      int32_t rowCount) {
  std::u16string text;
  if (!sortingCaption.empty()) {
    text = lv::FormatText(
        u"「%s」をキーにしてソート中です。インデックスを生成する為、１つのキーにつき１度だけ時間が掛かります。",
        sortingCaption);
  }
  text += u'\n';
  if (filtering) text += lv::FormatText(u"フィルター処理中です。（%d/%d）", filterProgress, rowCount);
  return text;
}

std::u16string IndexBrowserCountText(int32_t selected, int32_t shown) {
  return lv::FormatText(u"%d/%d(選択数/表示数)", selected, shown);
}

std::u16string IndexBrowserInfoText(int32_t storedTime, int32_t rowCount) {
  const std::u16string time = storedTime == 0 ? std::u16string() : FormatLocalTime(StoredTimeSeconds(storedTime));
  return lv::FormatText(u"登録時刻：%s\n登録数：%u", time, rowCount);
}

std::vector<CControlPlace> IndexBrowserLayout(int w, int h) {
  std::vector<CControlPlace> places = {
      {IDC_INDEXLIST_INFO_GROUP, 3, 6, w - 19, 56},          {IDC_INDEXLIST_INFO, 9, 24, w - 29, 42},
      {IDC_INDEXLIST_LIST, 3, 66, w - 19, h - 282},          {IDC_INDEXLIST_COUNT, w - 230, h - 211, 213, 16},
      {IDC_INDEXLIST_FILTER_GROUP, 3, h - 197, w - 19, 113}, {IDC_INDEXLIST_CLEAR_FILTER, w - 165, h - 147, 140, 20},
      {IDC_INDEXLIST_HELP, 420, h - 178, 214, 92},           {IDC_INDEXLIST_STATUS_TEXT, 3, h - 80, w - 107, 50},
      {IDC_INDEXLIST_CLOSE, w - 97, h - 66, 72, 22},
  };
  const int combos[] = {IDC_INDEXLIST_FILTER_COMBO1, IDC_INDEXLIST_FILTER_COMBO2, IDC_INDEXLIST_FILTER_COMBO3};
  const int edits[] = {IDC_INDEXLIST_FILTER_EDIT1, IDC_INDEXLIST_FILTER_EDIT2, IDC_INDEXLIST_FILTER_EDIT3};
  for (int row = 0; row < 3; ++row) {
    const int top = h - 175 + 30 * row;
    places.push_back({combos[row], 9, top, 170, 170});
    places.push_back({IDC_INDEXLIST_FILTER_LABEL1 + row, 183, top + 4, 12, 16});
    places.push_back({edits[row], 207, top, 105, 18});
    places.push_back({IDC_INDEXLIST_FILTER_LABEL1 + 3 + row, 315, top + 4, 105, 16});
  }
  for (CControlPlace& place : places) {
    place.m_Width = std::max(place.m_Width, 0);
    place.m_Height = std::max(place.m_Height, 0);
  }
  return places;
}
