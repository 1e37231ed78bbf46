// What the index state browser (CLumenvaleIndex1) needs without widgets: the
// column views of its two modes, the texts of its status lines, and the
// places of its controls for a client area of a given size (no size below 0,
// however small the dialog).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The browser's modes.
enum EIndexBrowserMode : int32_t {
  INDEX_BROWSER_FILES = 0,
  INDEX_BROWSER_KEYS = 1,
};

// Column views in display order (mainwindow/model/column_setup.h): file mode
// 番号, 状態, ファイルパス (folder), ファイル名, 種類, サイズ（登録時）,
// ファイル日付(登録時), ファイル日付(実際), ファイル日付(差), CodePage1,
// CodePage2, 徹夜度, 受付日付, MD5(登録時); key mode 番号, キー名称, キーの長さ,
// キーの登場回数, 該当ファイル数, DBのサイズ.
inline constexpr std::array<int32_t, 14> kIndexBrowserFileColumns = {8,  9,  11, 12, 13, 15, 14,
                                                                     17, 18, 20, 21, 16, 19, 22};
inline constexpr std::array<int32_t, 6> kIndexBrowserKeyColumns = {1, 3, 4, 7, 6, 5};

inline constexpr std::u16string_view kIndexBrowserFileCaption = u"インデックス（ファイル）の状態";
inline constexpr std::u16string_view kIndexBrowserKeyCaption = u"インデックス（検索キー）の状態";
inline constexpr std::u16string_view kIndexBrowserInfoCaption = u"情報";
inline constexpr std::u16string_view kIndexBrowserTooManyCaption =
    u"情報（アイテム数が多いためすべてを表示できません）";
inline constexpr std::u16string_view kIndexBrowserBuildingMessage = u"インデックス作成中は表示できません。";

// The status static: the column being sorted (empty: no sort runs), then the
// filter's progress while it runs.
std::u16string IndexBrowserStatusText(std::u16string_view sortingCaption, bool filtering, int32_t filterProgress,
                                      int32_t rowCount);
// "%d/%d(選択数/表示数)".
std::u16string IndexBrowserCountText(int32_t selected, int32_t shown);
// "登録時刻：%s\n登録数：%u"; an empty time without an index.
std::u16string IndexBrowserInfoText(int32_t storedTime, int32_t rowCount);

// Control ids of the browser that the layout places.
enum : int {
  IDC_INDEXLIST_LIST = 1055,
  IDC_INDEXLIST_FILTER_COMBO1 = 1060,
  IDC_INDEXLIST_FILTER_EDIT1 = 1061,
  IDC_INDEXLIST_FILTER_COMBO2 = 1062,
  IDC_INDEXLIST_FILTER_COMBO3 = 1063,
  IDC_INDEXLIST_FILTER_EDIT2 = 1064,
  IDC_INDEXLIST_FILTER_EDIT3 = 1065,
  IDC_INDEXLIST_STATUS_TEXT = 1067,
  IDC_INDEXLIST_CLEAR_FILTER = 1068,
  IDC_INDEXLIST_INFO = 1070,
  IDC_INDEXLIST_COUNT = 1071,
  IDC_INDEXLIST_INFO_GROUP = 1078,
  IDC_INDEXLIST_FILTER_GROUP = 1079,
  IDC_INDEXLIST_FILTER_LABEL1 = 1080,  // "に" and "が含まれる。" of the rows: 1080 to 1085
  IDC_INDEXLIST_HELP = 1086,
  IDC_INDEXLIST_CLOSE = 1,
};

struct CControlPlace {
  int m_Id;
  int m_X, m_Y, m_Width, m_Height;
};

// The sizes the browser's controls need under the toolkit and the dialog's
// font. The defaults are the pixel sizes of the dialog's layout, which no
// control gets less of.
struct CIndexBrowserMetrics {
  int m_CaptionHeight = 16;  // the caption of a frame (情報, フィルタの設定)
  int m_InfoHeight = 38;     // the two lines of the information
  int m_CountWidth = 213;
  int m_CountHeight = 16;
  int m_ComboWidth = 170;
  int m_ComboHeight = 20;
  int m_OnWidth = 12;  // "に"
  int m_EditWidth = 105;
  int m_EditHeight = 18;
  int m_ContainsWidth = 105;  // "が含まれる。"
  int m_LabelHeight = 16;
  int m_HelpWidth = 214;
  int m_HelpHeight = 92;
  int m_ClearWidth = 140;
  int m_ClearHeight = 20;
  int m_StatusHeight = 50;
  int m_CloseWidth = 72;
  int m_CloseHeight = 22;
};

// Where each control goes in a client area `width` x `height`: the
// information frame at the top, the list under it down to the count, the
// filter frame with its three rows, the help and フィルタのクリア beside
// them, the status and 閉じる at the bottom. Each control is as large as
// `metrics` says, so none covers another at IndexBrowserMinimumSize or
// more; every width and height is at least 0 in any area.
std::vector<CControlPlace> IndexBrowserLayout(int width, int height, const CIndexBrowserMetrics& metrics);

// The least client size at which IndexBrowserLayout places no control on
// another and the list keeps a few rows.
void IndexBrowserMinimumSize(const CIndexBrowserMetrics& metrics, int& width, int& height);
