// Where every control of the main window stands. The window has no layout
// manager: after every change of its size, its font, a splitter setting or
// a mode (side panel, highlight rows, AND condition) it places each control
// at the rectangle this gives, computed from the client size, the heights
// and widths its fonts give, the four splitter settings and the modes. The
// splitter settings are clamped here (the window writes them back), and the
// rules of dragging the four splitter bars are here too.
#pragma once

#include <array>
#include <cstdint>

// The placed controls. The highlight rows and the variant options are runs
// of items (HighlightRowItem, VariantOptionItem).
enum ELayoutItem : int32_t {
  LAYOUT_PROGRESS_LINE,
  // The search row: captions above the inputs.
  LAYOUT_SEARCH_CAPTION,      // 1016
  LAYOUT_SEARCH_EDIT,         // 1002
  LAYOUT_HISTORY_COMBO,       // 1044
  LAYOUT_AND_CAPTION,         // 1018
  LAYOUT_AND_SCOPE,           // 1107
  LAYOUT_AND_STRING_CAPTION,  // 1017
  LAYOUT_AND_EDIT,            // 1106
  LAYOUT_AND_HISTORY_COMBO,   // 1108
  LAYOUT_FOLDER_LABEL,        // 1051
  LAYOUT_FOLDER_MODE,         // 1115
  LAYOUT_FOLDER_FILTER,       // 1050
  LAYOUT_FILE_NAME_LABEL,     // 1040
  LAYOUT_FILE_NAME_MODE,      // 1112
  LAYOUT_FILE_NAME_FILTER,    // 1001
  LAYOUT_VARIANT_BUTTON,      // 1247
  LAYOUT_STOP_BUTTON,         // 1245
  // The result lists.
  LAYOUT_FILE_COUNT,        // 1011
  LAYOUT_FILE_LIST_SPIN,    // 1109
  LAYOUT_LINE_COUNT,        // 1012
  LAYOUT_FILE_LIST,         // 1005
  LAYOUT_SPLITTER_FILES,    // 1045, under the file list
  LAYOUT_EXTENSION_GRID,    // 1173
  LAYOUT_SPLITTER_LINES,    // 1039, between the file list and the line list
  LAYOUT_LINE_LIST,         // 1089
  LAYOUT_SPLITTER_RESULTS,  // 1042, under the lists
  // The preview.
  LAYOUT_SEARCH_TABS,                                // 1009
  LAYOUT_PATH_EDIT,                                  // 1007
  LAYOUT_FOCUS_SPIN,                                 // 1113
  LAYOUT_DISTRIBUTION_BUTTON,                        // 1123
  LAYOUT_EDIT_BUTTON,                                // 1010
  LAYOUT_RELATED_BUTTON,                             // 1057
  LAYOUT_LINE_SCROLL,                                // 1150
  LAYOUT_HIT_STRIP,                                  // the hit-position strip
  LAYOUT_LINE_GUTTER,                                // 1008
  LAYOUT_PANE,                                       // every pane 1158..1169; the current one shows
  LAYOUT_HIGHLIGHT_ROWS,                             // first item of the highlight rows
  LAYOUT_COLOR_BUTTON = LAYOUT_HIGHLIGHT_ROWS + 27,  // 1144, at the end of the first row
  // The status line.
  LAYOUT_STATUS_LINE,  // 1047
  LAYOUT_STATUS_SIDE,  // 1048
  // The side panel.
  LAYOUT_SPLITTER_SIDE,                              // 1046
  LAYOUT_SIDE_GROUP,                                 // 1157
  LAYOUT_BATCH_BUTTON,                               // 1019
  LAYOUT_SIDE_CLOSE_BUTTON,                          // 1021
  LAYOUT_KEY_TREE,                                   // 1156
  LAYOUT_VARIANT_OPTIONS,                            // first of the option boxes 1250..1259
  LAYOUT_HEAT_AXIS_X = LAYOUT_VARIANT_OPTIONS + 10,  // 1110
  LAYOUT_HEAT_AXIS_Y,                                // 1111
  LAYOUT_HEAT_MAP,
  kLayoutItemCount
};

// The controls of one highlight row, left to right.
enum EHighlightRowPart : int32_t {
  ROW_CAPTION,
  ROW_EDIT,
  ROW_UP,
  ROW_DOWN,
  ROW_COUNTER,
  ROW_WHOLE_WORD,
  ROW_MATCH_CASE,
  ROW_REGEX,
  ROW_LINK,
  kHighlightRowPartCount
};
inline constexpr int32_t kHighlightRowCount = 3;
inline constexpr int32_t kLayoutVariantOptionCount = 10;
static_assert(LAYOUT_HIGHLIGHT_ROWS + kHighlightRowCount * kHighlightRowPartCount == LAYOUT_COLOR_BUTTON);
static_assert(LAYOUT_VARIANT_OPTIONS + kLayoutVariantOptionCount == LAYOUT_HEAT_AXIS_X);

constexpr int32_t HighlightRowItem(int32_t row, int32_t part) {
  return LAYOUT_HIGHLIGHT_ROWS + row * kHighlightRowPartCount + part;
}
constexpr int32_t VariantOptionItem(int32_t option) { return LAYOUT_VARIANT_OPTIONS + option; }

// The room a control of one text line takes around its text (the window
// gives its controls a compact style with this much frame and padding).
inline constexpr int32_t kControlFrameHeight = 6;
// A tab of the search tabs around its text.
inline constexpr int32_t kTabFrameHeight = 10;
// A caption or a status text around its text.
inline constexpr int32_t kCaptionFrameHeight = 2;

// Heights and widths that the window's fonts and controls give.
struct CLayoutMetrics {
  // The row unit: the pixel height of the main font.
  int32_t m_RowUnit = 12;
  // The height of a line of text in the main font.
  int32_t m_LineHeight = 18;
  // The width the wider of the two filter labels needs for its text.
  int32_t m_FilterLabelWidth = 100;
  // Widths that buttons need for their texts in their fonts, frame included.
  int32_t m_ModeButtonWidth = 20;
  int32_t m_VariantButtonWidth = 70;
  int32_t m_StopButtonWidth = 44;
  int32_t m_DistributionButtonWidth = 34;
  int32_t m_OpenButtonWidth = 48;  // 編集 and 関連
  int32_t m_ColorButtonWidth = 24;
  int32_t m_SpinWidth = 14;
  int32_t m_ScrollBarWidth = 14;
  int32_t m_StripWidth = 55;
  // The least sizes at which the toolkit draws a control whole and a user
  // can still work with it (0: no least size). Where the layout would give
  // a control less, it gets this much, the search box before the filters.
  int32_t m_MinEditWidth = 0;       // a text box still holding a word
  int32_t m_AndScopeWidth = 0;      // the AND caption and the scope choice
  int32_t m_FileListMinHeight = 0;  // a few lines of the file list
  int32_t m_GridMinHeight = 0;      // the grid's header and a few rows
  int32_t m_LineListMinHeight = 0;  // the line list's header and one row
  int32_t m_PaneMinHeight = 0;      // a few lines of the preview
  int32_t m_SideButtonWidth = 0;    // 一括検索 and 閉じる of the side panel
  // The widths the side panel's texts need: the caption of its box, the
  // widest of the variant options in pairs (0 to 7) and alone (8 and 9),
  // and the wider heat-map axis choice.
  int32_t m_SideCaptionWidth = 0;
  int32_t m_PairedOptionWidth = 0;
  int32_t m_SingleOptionWidth = 0;
  int32_t m_HeatAxisWidth = 0;
  // Per highlight row, the widths its caption, its counter and its check
  // boxes need; the text box takes what the row leaves, the step buttons
  // are square.
  std::array<std::array<int32_t, kHighlightRowPartCount>, kHighlightRowCount> m_RowPartWidths{};
};

// What the side panel shows (the program state's m_SidePanelMode).
enum ESidePanelMode : int32_t {
  SIDE_PANEL_CLOSED = 0,
  SIDE_PANEL_BATCH = 1,  // the key files of the batch search
  SIDE_PANEL_HEAT_MAP = 2,
  SIDE_PANEL_VARIANT = 3,  // the words of the variant-spelling search
};

struct CLayoutModes {
  int32_t m_SidePanelMode = SIDE_PANEL_CLOSED;
  bool m_HighlightRows = false;
  bool m_AndCondition = false;  // an AND scope other than none is chosen
};

// The four splitter settings.
struct CSplitterValues {
  int32_t m_ItemPos1_x = 154;  // offset of the file list's right edge from the middle
  int32_t m_ItemPos1_y = 154;  // extra height of the result lists
  int32_t m_ItemPos2_y = 150;  // height of the file list
  int32_t m_ItemPos3_x = 300;  // width of the side panel

  bool operator==(const CSplitterValues&) const = default;
};

struct CLayoutRect {
  int32_t m_X = 0;
  int32_t m_Y = 0;
  int32_t m_Width = 0;
  int32_t m_Height = 0;

  int32_t Right() const { return m_X + m_Width; }
  int32_t Bottom() const { return m_Y + m_Height; }
  bool operator==(const CLayoutRect&) const = default;
};

struct CMainLayout {
  // Hidden items keep an empty rectangle.
  std::array<CLayoutRect, kLayoutItemCount> m_Rects{};
  std::array<bool, kLayoutItemCount> m_Shown{};
  // The settings as clamped; the window writes back all but m_ItemPos1_x,
  // whose bound follows the window's width.
  CSplitterValues m_Splitters;
};

// The layout of a client area `clientWidth` × `clientHeight`. The clamps:
// m_ItemPos1_y between -90 and the height - 320 (-90 wins); m_ItemPos2_y
// between 0 and m_ItemPos1_y + 154; m_ItemPos3_x at least 50, then at most
// two thirds of the width; the file list's offset at most the main width -
// 279 and its edge between 20 and the main width - 14. The side panel is
// laid out as wide as m_ItemPos3_x was read, so a clamped width takes
// effect at the next layout. Every width and height is 0 or more.
//
// The least sizes of the metrics come on top, without being written back:
// the filters narrow (down to m_MinEditWidth) until the search box is as
// wide as each of them, the AND scope is at least m_AndScopeWidth wide, an
// AND box below its least width takes width from the search box; the file
// list and the grid keep their least heights within the lists, which keep
// both, the line list's least height and, as far as they can, the preview
// its least height; the side panel narrows (down to what its texts need)
// before the main area falls below its least width. The heat map's axis
// choices share the top of the side panel in halves, or stand one above the
// other when a half is narrower than a choice needs.
CMainLayout ComputeMainLayout(int32_t clientWidth, int32_t clientHeight, const CLayoutMetrics& metrics,
                              const CLayoutModes& modes, const CSplitterValues& splitters);

struct CLayoutSize {
  int32_t m_Width = 0;
  int32_t m_Height = 0;

  bool operator==(const CLayoutSize&) const = default;
};

// The least client size at which ComputeMainLayout gives every control its
// least size, in `modes`.
CLayoutSize MinimumMainClientSize(const CLayoutMetrics& metrics, const CLayoutModes& modes);

// The four splitter bars.
enum ESplitterBar : int32_t {
  SPLITTER_LINES,    // 1039
  SPLITTER_RESULTS,  // 1042
  SPLITTER_FILES,    // 1045
  SPLITTER_SIDE,     // 1046
};

// The side panel is dragged no narrower than this.
inline constexpr int32_t kMinDraggedSideWidth = 150;

// The settings after bar `bar` was dragged by (dx, dy): the bars beside and
// under the lists move the file list's offset and the lists' height, the bar
// under the file list its offset and its height, the side panel's bar the
// panel's width (at least kMinDraggedSideWidth).
CSplitterValues DragSplitter(CSplitterValues values, ESplitterBar bar, int32_t dx, int32_t dy);
