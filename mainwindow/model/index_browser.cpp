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

namespace {

// The margins and gaps of the layout, in pixels.
constexpr int kLeft = 3;               // the frames and the list
constexpr int kRightMargin = 16;       // right of the frames and the list
constexpr int kInnerLeft = 9;          // the rows and the information inside their frames
constexpr int kInnerRightMargin = 25;  // right of フィルタのクリア and 閉じる
constexpr int kTop = 6;
constexpr int kGap = 4;
constexpr int kOnGap = 12;  // between "に" and the text box
constexpr int kContainsGap = 3;
constexpr int kHelpGap = 6;         // between the help and フィルタのクリア
constexpr int kRowPitch = 30;       // the rows' pitch at the least
constexpr int kRowsTop = 22;        // the first row below the filter frame's top, at the least
constexpr int kHelpTop = 19;        // the help below the filter frame's top, at the least
constexpr int kFilterHeight = 113;  // the filter frame's least height
constexpr int kInfoTop = 18;        // the information below its frame's top, at the least
constexpr int kInfoHeight = 56;     // the information frame's least height
constexpr int kFrameBottom = 6;     // inside a frame under its last control
constexpr int kStatusBottom = 30;   // under the status
constexpr int kCloseBottom = 44;    // under 閉じる
constexpr int kCloseGap = 7;        // between the status and 閉じる
constexpr int kCountRight = 17;
constexpr int kMinListHeight = 60;

// The vertical plan of the filter frame, from its top.
struct CFilterFrame {
  int m_RowsTop = 0;
  int m_RowHeight = 0;
  int m_Pitch = 0;
  int m_HelpTop = 0;
  int m_ClearTop = 0;
  int m_Height = 0;
};

CFilterFrame FilterFrame(const CIndexBrowserMetrics& m) {
  CFilterFrame frame;
  frame.m_RowsTop = std::max(kRowsTop, m.m_CaptionHeight + kGap + 2);
  frame.m_RowHeight = std::max({m.m_ComboHeight, m.m_EditHeight, m.m_LabelHeight});
  frame.m_Pitch = std::max(kRowPitch, frame.m_RowHeight + kGap);
  frame.m_HelpTop = std::max(kHelpTop, m.m_CaptionHeight + 3);
  // フィルタのクリア stands beside the middle row.
  frame.m_ClearTop = frame.m_RowsTop + frame.m_Pitch + (frame.m_RowHeight - m.m_ClearHeight) / 2;
  const int rowsBottom = frame.m_RowsTop + 2 * frame.m_Pitch + frame.m_RowHeight;
  frame.m_Height = std::max(
      kFilterHeight,
      std::max({rowsBottom, frame.m_HelpTop + m.m_HelpHeight, frame.m_ClearTop + m.m_ClearHeight}) + kFrameBottom);
  return frame;
}

// The rows' controls left to right: x of "に", the text box, "が含まれる。"
// and the help.
struct CRowColumns {
  int m_On = 0;
  int m_Edit = 0;
  int m_Contains = 0;
  int m_Help = 0;
};

CRowColumns RowColumns(const CIndexBrowserMetrics& m) {
  CRowColumns columns;
  columns.m_On = kInnerLeft + m.m_ComboWidth + kGap;
  columns.m_Edit = columns.m_On + m.m_OnWidth + kOnGap;
  columns.m_Contains = columns.m_Edit + m.m_EditWidth + kContainsGap;
  columns.m_Help = columns.m_Contains + m.m_ContainsWidth;
  return columns;
}

int InfoFrameHeight(const CIndexBrowserMetrics& m) {
  return std::max(kInfoHeight, std::max(kInfoTop, m.m_CaptionHeight + 2) + m.m_InfoHeight + kFrameBottom);
}

// The space under the filter frame: the status and 閉じる.
int BelowFilterFrame(const CIndexBrowserMetrics& m) {
  return std::max(m.m_StatusHeight + kStatusBottom, m.m_CloseHeight + kCloseBottom) + kGap;
}

}  // namespace

std::vector<CControlPlace> IndexBrowserLayout(int w, int h, const CIndexBrowserMetrics& m) {
  const CFilterFrame filter = FilterFrame(m);
  const CRowColumns columns = RowColumns(m);
  const int frameWidth = w - kLeft - kRightMargin;
  const int filterTop = h - BelowFilterFrame(m) - filter.m_Height;
  const int countTop = filterTop - 2 - m.m_CountHeight;
  const int infoTop = kTop + std::max(kInfoTop, m.m_CaptionHeight + 2);
  const int listTop = kTop + InfoFrameHeight(m) + kGap;
  const int closeLeft = w - kInnerRightMargin - m.m_CloseWidth;
  const int clearLeft = std::max(w - kInnerRightMargin - m.m_ClearWidth, columns.m_Help + m.m_HelpWidth + kHelpGap);
  std::vector<CControlPlace> places = {
      {IDC_INDEXLIST_INFO_GROUP, kLeft, kTop, frameWidth, InfoFrameHeight(m)},
      {IDC_INDEXLIST_INFO, kInnerLeft, infoTop, w - kInnerLeft - kRightMargin - 4, m.m_InfoHeight},
      {IDC_INDEXLIST_LIST, kLeft, listTop, frameWidth, countTop - 2 - listTop},
      {IDC_INDEXLIST_COUNT, w - kCountRight - m.m_CountWidth, countTop, m.m_CountWidth, m.m_CountHeight},
      {IDC_INDEXLIST_FILTER_GROUP, kLeft, filterTop, frameWidth, filter.m_Height},
      {IDC_INDEXLIST_CLEAR_FILTER, clearLeft, filterTop + filter.m_ClearTop, m.m_ClearWidth, m.m_ClearHeight},
      {IDC_INDEXLIST_HELP, columns.m_Help, filterTop + filter.m_HelpTop, m.m_HelpWidth, m.m_HelpHeight},
      {IDC_INDEXLIST_STATUS_TEXT, kLeft, h - kStatusBottom - m.m_StatusHeight, closeLeft - kCloseGap - kLeft,
       m.m_StatusHeight},
      {IDC_INDEXLIST_CLOSE, closeLeft, h - kCloseBottom - m.m_CloseHeight, m.m_CloseWidth, m.m_CloseHeight},
  };
  const int combos[] = {IDC_INDEXLIST_FILTER_COMBO1, IDC_INDEXLIST_FILTER_COMBO2, IDC_INDEXLIST_FILTER_COMBO3};
  const int edits[] = {IDC_INDEXLIST_FILTER_EDIT1, IDC_INDEXLIST_FILTER_EDIT2, IDC_INDEXLIST_FILTER_EDIT3};
  for (int row = 0; row < 3; ++row) {
    const int top = filterTop + filter.m_RowsTop + filter.m_Pitch * row;
    const auto centred = [&](int itemHeight) { return top + (filter.m_RowHeight - itemHeight) / 2; };
    places.push_back({combos[row], kInnerLeft, centred(m.m_ComboHeight), m.m_ComboWidth, m.m_ComboHeight});
    places.push_back(
        {IDC_INDEXLIST_FILTER_LABEL1 + row, columns.m_On, centred(m.m_LabelHeight), m.m_OnWidth, m.m_LabelHeight});
    places.push_back({edits[row], columns.m_Edit, centred(m.m_EditHeight), m.m_EditWidth, m.m_EditHeight});
    places.push_back({IDC_INDEXLIST_FILTER_LABEL1 + 3 + row, columns.m_Contains, centred(m.m_LabelHeight),
                      m.m_ContainsWidth, m.m_LabelHeight});
  }
  for (CControlPlace& place : places) {
    place.m_Width = std::max(place.m_Width, 0);
    place.m_Height = std::max(place.m_Height, 0);
  }
  return places;
}

void IndexBrowserMinimumSize(const CIndexBrowserMetrics& m, int& width, int& height) {
  const CRowColumns columns = RowColumns(m);
  width = std::max({columns.m_Help + m.m_HelpWidth + kHelpGap + m.m_ClearWidth + kInnerRightMargin,
                    kLeft + m.m_CountWidth + kCountRight, kLeft + kCloseGap + m.m_CloseWidth + kInnerRightMargin});
  height = kTop + InfoFrameHeight(m) + kGap + kMinListHeight + 2 + m.m_CountHeight + 2 + FilterFrame(m).m_Height +
           BelowFilterFrame(m);
}
