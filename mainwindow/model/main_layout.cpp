#include "mainwindow/model/main_layout.h"

#include <algorithm>
#include <cstdint>

#include "mainwindow/model/progress_line.h"

namespace {

// The fixed numbers of the layout.
constexpr int32_t kListBaseHeight = 154;       // the lists are m_ItemPos1_y + this high
constexpr int32_t kMinItemPos1_y = -90;        // ...so at least 64 pixels
constexpr int32_t kLayoutReserveHeight = 320;  // m_ItemPos1_y at most the height - this
constexpr int32_t kMinSideWidth = 50;          // the clamp of m_ItemPos3_x
constexpr int32_t kOffsetReserveWidth = 279;   // the file list's offset at most the width - this
constexpr int32_t kMinFileListWidth = 20;      // the file list's edge at least this...
constexpr int32_t kLineListReserveWidth = 14;  // ...and at most the width - this
constexpr int32_t kMainMargin = 6;             // the main area's width is the rest less this
constexpr int32_t kVerticalBarWidth = 6;       // 1039
constexpr int32_t kFilesBarHeight = 6;         // 1045
constexpr int32_t kResultsBarHeight = 7;       // 1042
constexpr int32_t kSideBarWidth = 9;           // 1046
constexpr int32_t kSideMargin = 3;             // around the side panel's box
constexpr int32_t kSideInnerMargin = 6;        // inside it
constexpr int32_t kMinHeatMapTop = 28;
constexpr int32_t kGap = 4;  // between neighbours in a row
constexpr int32_t kSmallGap = 2;
constexpr int32_t kMinFilterWidth = 60;
constexpr int32_t kHistoryButtonExtra = 8;  // a history list is its arrow, this wider than high
constexpr int32_t kVariantOptionRows = 6;   // options 0-7 in pairs, 8 and 9 alone

int32_t AtLeastZero(int32_t value) { return std::max(value, 0); }

// A setting moved by a drag, kept inside int32_t whatever the stored value.
int32_t Moved(int32_t value, int32_t delta) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{value} + delta, INT32_MIN, INT32_MAX));
}

class CLayoutBuilder {
 public:
  explicit CLayoutBuilder(CMainLayout& layout) : m_Layout(layout) {}

  void Place(int32_t item, int32_t x, int32_t y, int32_t width, int32_t height) {
    m_Layout.m_Rects[item] = {x, y, AtLeastZero(width), AtLeastZero(height)};
    m_Layout.m_Shown[item] = true;
  }
  // Text of one line standing in a row `rowHeight` high from `y`.
  void PlaceText(int32_t item, int32_t x, int32_t y, int32_t width, int32_t rowHeight, int32_t textHeight) {
    Place(item, x, y + AtLeastZero(rowHeight - textHeight) / 2, width, std::min(textHeight, rowHeight));
  }

 private:
  CMainLayout& m_Layout;
};

CSplitterValues ClampSplitters(CSplitterValues values, int32_t width, int32_t height) {
  values.m_ItemPos1_y = std::max(std::min(values.m_ItemPos1_y, height - kLayoutReserveHeight), kMinItemPos1_y);
  values.m_ItemPos2_y = std::clamp(values.m_ItemPos2_y, 0, values.m_ItemPos1_y + kListBaseHeight);
  values.m_ItemPos3_x = std::min(std::max(values.m_ItemPos3_x, kMinSideWidth), width * 2 / 3);
  return values;
}

// The geometry every part of the layout shares.
struct CFrame {
  int32_t m_ClientWidth = 0;
  int32_t m_ClientHeight = 0;
  int32_t m_Left = 0;       // x of the main area
  int32_t m_Width = 0;      // W, the main area's width
  int32_t m_SideWidth = 0;  // S
  int32_t m_Line = 0;       // a line of text
  int32_t m_Caption = 0;    // a caption or status text
  int32_t m_Row = 0;        // a control of one line
};

// The top of the search row's inputs and of the count captions under them.
int32_t SearchInputTop(const CFrame& f) { return kProgressLineHeight + 1 + f.m_Caption + 1; }
int32_t CountTop(const CFrame& f) { return SearchInputTop(f) + f.m_Row + 2; }
// The lists stand under the count captions; the tabs, the path row and the
// panes under the lists, the highlight rows and the status line under the
// panes.
int32_t ListsTop(const CFrame& f) { return CountTop(f) + f.m_Caption + 1; }
int32_t TabsHeight(const CFrame& f) { return f.m_Line + kTabFrameHeight; }
int32_t BetweenListsAndPane(const CFrame& f) { return kResultsBarHeight + 1 + TabsHeight(f) + 1 + f.m_Row + 3; }
int32_t StatusTop(const CFrame& f) { return f.m_ClientHeight - f.m_Caption - 3; }
int32_t BelowPane(const CFrame& f, bool highlightRows) {
  const int32_t status = f.m_Caption + 3;
  return highlightRows ? status + kSmallGap + kHighlightRowCount * (f.m_Row + kSmallGap) + kSmallGap : status + 3;
}

int32_t HistoryWidth(const CFrame& f, int32_t boxWidth) {
  return std::min(f.m_Row + kHistoryButtonExtra, AtLeastZero(boxWidth));
}

// The widths of the search row's parts.
struct CSearchRowWidths {
  int32_t m_Filter = 0;      // each filter box
  int32_t m_RightBlock = 0;  // the filters and the two buttons
  int32_t m_Shared = 0;      // the search box, the AND scope and the AND box
  int32_t m_Search = 0;      // the search box with its history list
  int32_t m_Scope = 0;
  int32_t m_And = 0;  // the AND box with its history list

  int32_t SearchEdit(const CFrame& f) const { return m_Search - HistoryWidth(f, m_Search) - 1; }
  int32_t AndEdit(const CFrame& f) const { return m_And - HistoryWidth(f, m_And) - 1; }
};

// The search box, the AND scope and the AND box share what the filters of
// width `filter` and the buttons leave: 83 % and 17 %, or with an AND scope
// 60 %, 20 % and 20 %; a scope that needs more takes it from the others.
CSearchRowWidths SearchRowWithFilters(const CFrame& f, const CLayoutMetrics& m, bool andCondition, int32_t filter) {
  CSearchRowWidths w;
  w.m_Filter = filter;
  w.m_RightBlock = 2 * (filter + kGap) + m.m_VariantButtonWidth + kSmallGap + m.m_StopButtonWidth;
  w.m_Shared = AtLeastZero(f.m_Width - w.m_RightBlock - 3 * kGap);
  w.m_Scope = std::min(std::max(w.m_Shared * (andCondition ? 20 : 17) / 100, m.m_AndScopeWidth), w.m_Shared);
  const int32_t rest = w.m_Shared - w.m_Scope;
  w.m_Search = andCondition ? rest * 60 / 80 : rest;
  w.m_And = rest - w.m_Search;
  if (andCondition) {
    // An AND box below its least width takes width from the search box, as
    // far as the search box keeps its own.
    const int32_t history = f.m_Row + kHistoryButtonExtra + 1;
    const int32_t searchLeast = std::max(filter, m.m_MinEditWidth) + history;
    const int32_t given = std::min(m.m_MinEditWidth + history - w.m_And, w.m_Search - searchLeast);
    if (given > 0) {
      w.m_Search -= given;
      w.m_And += given;
    }
  }
  return w;
}

int32_t LeastFilterWidth(const CLayoutMetrics& m) { return std::max(kMinFilterWidth, m.m_MinEditWidth); }

// Each filter is as wide as a quarter of the width shared by the two, and
// at least as wide as its label and mode button, unless the search box
// would then be narrower than a filter, or the AND box than its least: the
// filters give up width first, down to their least.
CSearchRowWidths SearchRowWidths(const CFrame& f, const CLayoutMetrics& m, bool andCondition) {
  const int32_t wanted = std::max({f.m_Width / 8, kMinFilterWidth, m.m_FilterLabelWidth + 1 + m.m_ModeButtonWidth});
  const auto fits = [&](int32_t filter) {
    const CSearchRowWidths w = SearchRowWithFilters(f, m, andCondition, filter);
    return w.SearchEdit(f) >= filter && (!andCondition || w.AndEdit(f) >= m.m_MinEditWidth);
  };
  int32_t low = std::min(LeastFilterWidth(m), wanted);
  int32_t high = wanted;
  while (low < high) {
    const int32_t middle = low + (high - low + 1) / 2;
    if (fits(middle)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return SearchRowWithFilters(f, m, andCondition, low);
}

// Whether every part of the search row has its least width.
bool SearchRowUsable(const CFrame& f, const CLayoutMetrics& m, bool andCondition) {
  const CSearchRowWidths w = SearchRowWidths(f, m, andCondition);
  return w.m_Filter >= LeastFilterWidth(m) && w.SearchEdit(f) >= std::max(w.m_Filter, m.m_MinEditWidth) &&
         w.m_Scope >= m.m_AndScopeWidth && (!andCondition || w.AndEdit(f) >= m.m_MinEditWidth);
}

// The captions and inputs of the search row.
void PlaceSearchRow(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, bool andCondition) {
  const int32_t captionTop = kProgressLineHeight + 1;
  const int32_t inputTop = SearchInputTop(f);
  const CSearchRowWidths w = SearchRowWidths(f, m, andCondition);
  const int32_t historyWidth = HistoryWidth(f, w.m_Search);

  int32_t x = f.m_Left;
  place.Place(LAYOUT_SEARCH_CAPTION, x, captionTop, w.m_Search, f.m_Caption);
  place.Place(LAYOUT_SEARCH_EDIT, x, inputTop, w.SearchEdit(f), f.m_Row);
  place.Place(LAYOUT_HISTORY_COMBO, x + w.m_Search - historyWidth, inputTop, historyWidth, f.m_Row);
  x += w.m_Search + kGap;
  place.PlaceText(LAYOUT_AND_CAPTION, x, captionTop, w.m_Scope, f.m_Caption, f.m_Line);
  place.Place(LAYOUT_AND_SCOPE, x, inputTop, w.m_Scope, f.m_Row);
  x += w.m_Scope + kGap;
  if (andCondition) {
    const int32_t andHistoryWidth = HistoryWidth(f, w.m_And);
    place.Place(LAYOUT_AND_STRING_CAPTION, x, captionTop, w.m_And, f.m_Caption);
    place.Place(LAYOUT_AND_EDIT, x, inputTop, w.AndEdit(f), f.m_Row);
    place.Place(LAYOUT_AND_HISTORY_COMBO, x + w.m_And - andHistoryWidth, inputTop, andHistoryWidth, f.m_Row);
  }

  // Each filter's label shares its caption row with the mode button.
  x = f.m_Left + f.m_Width - w.m_RightBlock;
  for (const auto [label, mode, filter] :
       {std::array{LAYOUT_FOLDER_LABEL, LAYOUT_FOLDER_MODE, LAYOUT_FOLDER_FILTER},
        std::array{LAYOUT_FILE_NAME_LABEL, LAYOUT_FILE_NAME_MODE, LAYOUT_FILE_NAME_FILTER}}) {
    const int32_t modeWidth = std::min(m.m_ModeButtonWidth, w.m_Filter);
    place.PlaceText(label, x, captionTop, w.m_Filter - modeWidth - 1, f.m_Caption, f.m_Line);
    place.Place(mode, x + w.m_Filter - modeWidth, captionTop, modeWidth, f.m_Caption);
    place.Place(filter, x, inputTop, w.m_Filter, f.m_Row);
    x += w.m_Filter + kGap;
  }
  place.Place(LAYOUT_VARIANT_BUTTON, x, inputTop, m.m_VariantButtonWidth, f.m_Row);
  x += m.m_VariantButtonWidth + kSmallGap;
  place.Place(LAYOUT_STOP_BUTTON, x, inputTop, m.m_StopButtonWidth, f.m_Row);
}

// The file list's least height: its least, and never less than a line.
int32_t LeastFileListHeight(const CFrame& f, const CLayoutMetrics& m) {
  return std::max(f.m_Row, m.m_FileListMinHeight);
}

// The least height of the lists: the line list's, and the file list's above
// its bar and the grid's least height.
int32_t LeastListsHeight(const CFrame& f, const CLayoutMetrics& m) {
  return std::max({kListBaseHeight + kMinItemPos1_y, LeastFileListHeight(f, m) + kFilesBarHeight + m.m_GridMinHeight,
                   m.m_LineListMinHeight});
}

// The count captions, the lists `listHeight` high, the grid and their bars.
void PlaceResults(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, const CSplitterValues& read,
                  const CSplitterValues& clamped, int32_t listHeight) {
  const int32_t countTop = CountTop(f);
  const int32_t top = ListsTop(f);
  const int32_t offset = std::min(read.m_ItemPos1_x, f.m_Width - kOffsetReserveWidth);
  const int32_t split = std::clamp(f.m_Width / 2 + offset, kMinFileListWidth,
                                   std::max(kMinFileListWidth, f.m_Width - kLineListReserveWidth));
  // The file list never pushes its bar and the grid's least height below
  // the lists, and keeps its own least height.
  const int32_t fileRoom = AtLeastZero(listHeight - kFilesBarHeight);
  const int32_t fileListHeight = std::clamp(std::min(clamped.m_ItemPos2_y, fileRoom - m.m_GridMinHeight),
                                            std::min(LeastFileListHeight(f, m), fileRoom), fileRoom);
  const int32_t x = f.m_Left;

  place.PlaceText(LAYOUT_FILE_COUNT, x, countTop, split - m.m_SpinWidth - kSmallGap, f.m_Caption, f.m_Line);
  place.Place(LAYOUT_FILE_LIST_SPIN, x + split - m.m_SpinWidth, countTop, m.m_SpinWidth, f.m_Caption);
  place.PlaceText(LAYOUT_LINE_COUNT, x + split + kVerticalBarWidth, countTop, f.m_Width - split - kVerticalBarWidth,
                  f.m_Caption, f.m_Line);
  place.Place(LAYOUT_FILE_LIST, x, top, split, fileListHeight);
  place.Place(LAYOUT_SPLITTER_FILES, x, top + fileListHeight, split, kFilesBarHeight);
  place.Place(LAYOUT_EXTENSION_GRID, x, top + fileListHeight + kFilesBarHeight, split,
              listHeight - fileListHeight - kFilesBarHeight);
  place.Place(LAYOUT_SPLITTER_LINES, x + split, top, kVerticalBarWidth, listHeight);
  place.Place(LAYOUT_LINE_LIST, x + split + kVerticalBarWidth, top, f.m_Width - split - kVerticalBarWidth, listHeight);
  place.Place(LAYOUT_SPLITTER_RESULTS, x, top + listHeight, f.m_Width, kResultsBarHeight);
}

// The width of a part of the highlight rows: the widest row's.
int32_t HighlightColumnWidth(const CLayoutMetrics& m, int32_t part) {
  int32_t width = 0;
  for (const auto& widths : m.m_RowPartWidths) width = std::max(width, widths[part]);
  return width;
}

// One highlight row at `y`, its columns shared with the other rows.
void PlaceHighlightRow(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, int32_t row, int32_t y) {
  const auto columnWidth = [&m](int32_t part) { return HighlightColumnWidth(m, part); };
  const auto item = [row](int32_t part) { return HighlightRowItem(row, part); };
  int32_t right = f.m_Left + f.m_Width - m.m_ColorButtonWidth;
  if (row == 0) place.Place(LAYOUT_COLOR_BUTTON, right, y, m.m_ColorButtonWidth, f.m_Row);
  for (const int32_t part : {ROW_LINK, ROW_REGEX, ROW_MATCH_CASE, ROW_WHOLE_WORD}) {
    right -= kGap + columnWidth(part);
    place.Place(item(part), right, y, columnWidth(part), f.m_Row);
  }
  right -= kGap + columnWidth(ROW_COUNTER);
  place.PlaceText(item(ROW_COUNTER), right, y, columnWidth(ROW_COUNTER), f.m_Row, f.m_Caption);
  right -= kGap + f.m_Row;
  place.Place(item(ROW_DOWN), right, y, f.m_Row, f.m_Row);
  right -= f.m_Row;
  place.Place(item(ROW_UP), right, y, f.m_Row, f.m_Row);
  const int32_t captionWidth = columnWidth(ROW_CAPTION);
  place.PlaceText(item(ROW_CAPTION), f.m_Left + kSmallGap, y, captionWidth, f.m_Row, f.m_Caption);
  const int32_t editLeft = f.m_Left + kSmallGap + captionWidth + kGap;
  place.Place(item(ROW_EDIT), editLeft, y, right - kGap - editLeft, f.m_Row);
}

int32_t GutterWidth(const CLayoutMetrics& m) { return m.m_RowUnit * 55 / 15 + 9; }

// The tabs, the path row, the panes with what stands beside them, the
// highlight rows and the status line.
void PlacePreview(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, bool highlightRows,
                  int32_t tabsTop) {
  const int32_t right = f.m_Left + f.m_Width;
  const int32_t tabsHeight = TabsHeight(f);
  place.Place(LAYOUT_SEARCH_TABS, f.m_Left, tabsTop, f.m_Width, tabsHeight);

  // The path, the focus spin, 分布, 編集 and 関連.
  const int32_t pathTop = tabsTop + tabsHeight + 1;
  int32_t x = right - m.m_OpenButtonWidth;
  place.Place(LAYOUT_RELATED_BUTTON, x, pathTop, m.m_OpenButtonWidth, f.m_Row);
  x -= kSmallGap + m.m_OpenButtonWidth;
  place.Place(LAYOUT_EDIT_BUTTON, x, pathTop, m.m_OpenButtonWidth, f.m_Row);
  x -= kGap + m.m_DistributionButtonWidth;
  place.Place(LAYOUT_DISTRIBUTION_BUTTON, x, pathTop, m.m_DistributionButtonWidth, f.m_Row);
  x -= kSmallGap + m.m_SpinWidth;
  place.Place(LAYOUT_FOCUS_SPIN, x, pathTop, m.m_SpinWidth, f.m_Row);
  place.Place(LAYOUT_PATH_EDIT, f.m_Left, pathTop, x - 1 - f.m_Left, f.m_Row);

  const int32_t statusTop = StatusTop(f);
  const int32_t statusWidth = AtLeastZero(f.m_Width - 9);
  place.PlaceText(LAYOUT_STATUS_LINE, f.m_Left, statusTop, 3 * statusWidth / 4, f.m_Caption, f.m_Line);
  place.PlaceText(LAYOUT_STATUS_SIDE, f.m_Left + 3 * statusWidth / 4, statusTop, statusWidth / 4 + 1, f.m_Caption,
                  f.m_Line);

  const int32_t rowPitch = f.m_Row + kSmallGap;
  const int32_t rowsTop = statusTop - kSmallGap - kHighlightRowCount * rowPitch;
  const int32_t paneTop = pathTop + f.m_Row + 3;
  const int32_t paneHeight = f.m_ClientHeight - BelowPane(f, highlightRows) - paneTop;
  x = f.m_Left;
  if (highlightRows) {
    place.Place(LAYOUT_LINE_SCROLL, x, paneTop, m.m_ScrollBarWidth, paneHeight);
    x += m.m_ScrollBarWidth;
    place.Place(LAYOUT_HIT_STRIP, x, paneTop, m.m_StripWidth, paneHeight);
    x += m.m_StripWidth;
    for (int32_t row = 0; row < kHighlightRowCount; ++row)
      PlaceHighlightRow(place, f, m, row, rowsTop + row * rowPitch);
  }
  const int32_t gutterWidth = GutterWidth(m);
  place.Place(LAYOUT_LINE_GUTTER, x, paneTop, gutterWidth, paneHeight);
  x += gutterWidth;
  place.Place(LAYOUT_PANE, x, paneTop, right - x, paneHeight);
}

void PlaceSidePanel(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, int32_t mode) {
  const int32_t width = f.m_SideWidth - kSideMargin - kSideBarWidth;
  const int32_t bottom = f.m_ClientHeight - kSideMargin;
  place.Place(LAYOUT_SPLITTER_SIDE, f.m_SideWidth - kSideBarWidth, kSideMargin, kSideBarWidth, bottom - kSideMargin);
  if (mode == SIDE_PANEL_HEAT_MAP) {
    // The axis choices share the top, or stand one above the other when a
    // half would cut them; the map takes the rest.
    int32_t axesBottom = kSideMargin + f.m_Row;
    if (width / 2 >= m.m_HeatAxisWidth) {
      place.Place(LAYOUT_HEAT_AXIS_X, kSideMargin, kSideMargin, width / 2, f.m_Row);
      place.Place(LAYOUT_HEAT_AXIS_Y, kSideMargin + width / 2, kSideMargin, width - width / 2, f.m_Row);
    } else {
      place.Place(LAYOUT_HEAT_AXIS_X, kSideMargin, kSideMargin, width, f.m_Row);
      place.Place(LAYOUT_HEAT_AXIS_Y, kSideMargin, axesBottom + kSmallGap, width, f.m_Row);
      axesBottom += kSmallGap + f.m_Row;
    }
    const int32_t mapTop = std::max(kMinHeatMapTop, axesBottom + kSideMargin);
    place.Place(LAYOUT_HEAT_MAP, kSideMargin, mapTop, width, bottom - mapTop);
    return;
  }
  place.Place(LAYOUT_SIDE_GROUP, kSideMargin, kSideMargin, width, bottom - kSideMargin);
  const int32_t left = kSideMargin + kSideInnerMargin;
  const int32_t inner = width - 2 * kSideInnerMargin;
  const int32_t buttonTop = kSideMargin + f.m_Caption + kSmallGap;
  place.Place(LAYOUT_BATCH_BUTTON, left, buttonTop, inner / 2 - kSmallGap, f.m_Row);
  place.Place(LAYOUT_SIDE_CLOSE_BUTTON, left + inner / 2 + kSmallGap, buttonTop, inner - inner / 2 - kSmallGap,
              f.m_Row);
  int32_t treeBottom = bottom - kSideInnerMargin;
  if (mode == SIDE_PANEL_VARIANT) {
    const int32_t optionPitch = f.m_Caption + kSmallGap;
    const int32_t optionsTop = treeBottom - kVariantOptionRows * optionPitch;
    for (int32_t k = 0; k < kLayoutVariantOptionCount; ++k) {
      const bool paired = k < 8;
      const int32_t optionRow = paired ? k / 2 : k - 4;
      const int32_t optionLeft = paired && k % 2 == 1 ? left + inner / 2 : left;
      place.Place(VariantOptionItem(k), optionLeft, optionsTop + optionRow * optionPitch, paired ? inner / 2 : inner,
                  f.m_Caption);
    }
    treeBottom = optionsTop - kGap;
  }
  const int32_t treeTop = buttonTop + f.m_Row + kGap;
  place.Place(LAYOUT_KEY_TREE, left, treeTop, inner, treeBottom - treeTop);
}

CFrame FrameOf(int32_t clientWidth, int32_t clientHeight, const CLayoutMetrics& m) {
  CFrame f;
  f.m_ClientWidth = AtLeastZero(clientWidth);
  f.m_ClientHeight = AtLeastZero(clientHeight);
  f.m_Line = AtLeastZero(m.m_LineHeight);
  f.m_Caption = f.m_Line + kCaptionFrameHeight;
  f.m_Row = f.m_Line + kControlFrameHeight;
  return f;
}

// The least widths of the rows of the main area besides the search row.
int32_t LeastPathRowWidth(const CLayoutMetrics& m) {
  return m.m_MinEditWidth + 1 + m.m_SpinWidth + kSmallGap + m.m_DistributionButtonWidth + kGap +
         2 * m.m_OpenButtonWidth + kSmallGap;
}
int32_t LeastPaneRowWidth(const CLayoutMetrics& m, bool highlightRows) {
  return (highlightRows ? m.m_ScrollBarWidth + m.m_StripWidth : 0) + GutterWidth(m) + m.m_MinEditWidth;
}
int32_t LeastHighlightRowWidth(const CFrame& f, const CLayoutMetrics& m) {
  int32_t width = kSmallGap + HighlightColumnWidth(m, ROW_CAPTION) + kGap + m.m_MinEditWidth + kGap + 2 * f.m_Row +
                  kGap + HighlightColumnWidth(m, ROW_COUNTER) + kGap + m.m_ColorButtonWidth;
  for (const int32_t part : {ROW_LINK, ROW_REGEX, ROW_MATCH_CASE, ROW_WHOLE_WORD})
    width += kGap + HighlightColumnWidth(m, part);
  return width;
}

// The least width of the main area: the narrowest at which the search row
// is usable, and what the other rows need.
int32_t LeastMainWidth(CFrame f, const CLayoutMetrics& m, const CLayoutModes& modes) {
  constexpr int32_t kWidest = 1 << 16;
  int32_t low = 0;
  int32_t high = kWidest;
  while (low < high) {
    f.m_Width = low + (high - low) / 2;
    if (SearchRowUsable(f, m, modes.m_AndCondition)) {
      high = f.m_Width;
    } else {
      low = f.m_Width + 1;
    }
  }
  return std::max({low, LeastPathRowWidth(m), LeastPaneRowWidth(m, modes.m_HighlightRows),
                   modes.m_HighlightRows ? LeastHighlightRowWidth(f, m) : 0,
                   kMinFileListWidth + kVerticalBarWidth + kLineListReserveWidth});
}

// The width the side panel's texts need in `mode`: the heat map's wider
// axis choice; else its box's caption and its two buttons side by side, and
// the variant options in pairs or alone.
int32_t SideTextsWidth(const CLayoutMetrics& m, int32_t mode) {
  const int32_t outside = kSideMargin + kSideBarWidth;
  if (mode == SIDE_PANEL_HEAT_MAP) return m.m_HeatAxisWidth + outside;
  const int32_t inside = 2 * kSideInnerMargin + outside;
  int32_t width = std::max(2 * (m.m_SideButtonWidth + kSmallGap) + inside, m.m_SideCaptionWidth + outside);
  if (mode == SIDE_PANEL_VARIANT)
    width = std::max({width, 2 * m.m_PairedOptionWidth + 1 + inside, m.m_SingleOptionWidth + inside});
  return width;
}

// The side panel's least width.
int32_t LeastSideWidth(const CLayoutMetrics& m, int32_t mode) {
  return std::max(kMinSideWidth, SideTextsWidth(m, mode));
}

}  // namespace

CMainLayout ComputeMainLayout(int32_t clientWidth, int32_t clientHeight, const CLayoutMetrics& metrics,
                              const CLayoutModes& modes, const CSplitterValues& splitters) {
  CMainLayout layout;
  layout.m_Splitters = ClampSplitters(splitters, clientWidth, clientHeight);
  CLayoutBuilder place(layout);

  CFrame f = FrameOf(clientWidth, clientHeight, metrics);
  if (modes.m_SidePanelMode != SIDE_PANEL_CLOSED) {
    // Never narrower than its texts; on a narrow window, no wider.
    f.m_SideWidth = std::clamp(std::max(splitters.m_ItemPos3_x, SideTextsWidth(metrics, modes.m_SidePanelMode)), 0,
                               f.m_ClientWidth);
    const int32_t room = f.m_ClientWidth - kMainMargin - LeastMainWidth(f, metrics, modes);
    if (f.m_SideWidth > room)
      f.m_SideWidth = std::max(room, std::min(f.m_SideWidth, LeastSideWidth(metrics, modes.m_SidePanelMode)));
  }
  f.m_Left = f.m_SideWidth + 1;
  f.m_Width = AtLeastZero(f.m_ClientWidth - f.m_SideWidth - kMainMargin);

  // The lists as high as the settings ask, leaving the preview its least
  // height, and never below their own least.
  const int32_t listRoom = f.m_ClientHeight - ListsTop(f) - BetweenListsAndPane(f) - metrics.m_PaneMinHeight -
                           BelowPane(f, modes.m_HighlightRows);
  const int32_t listHeight =
      std::max(std::min(layout.m_Splitters.m_ItemPos1_y + kListBaseHeight, listRoom), LeastListsHeight(f, metrics));

  place.Place(LAYOUT_PROGRESS_LINE, 0, 0, f.m_ClientWidth, kProgressLineHeight);
  PlaceSearchRow(place, f, metrics, modes.m_AndCondition);
  PlaceResults(place, f, metrics, splitters, layout.m_Splitters, listHeight);
  PlacePreview(place, f, metrics, modes.m_HighlightRows, ListsTop(f) + listHeight + kResultsBarHeight + 1);
  if (modes.m_SidePanelMode != SIDE_PANEL_CLOSED) PlaceSidePanel(place, f, metrics, modes.m_SidePanelMode);
  return layout;
}

CLayoutSize MinimumMainClientSize(const CLayoutMetrics& metrics, const CLayoutModes& modes) {
  const CFrame f = FrameOf(0, 0, metrics);
  CLayoutSize size;
  size.m_Width = LeastMainWidth(f, metrics, modes) + kMainMargin +
                 (modes.m_SidePanelMode != SIDE_PANEL_CLOSED ? LeastSideWidth(metrics, modes.m_SidePanelMode) : 0);
  size.m_Height = ListsTop(f) + LeastListsHeight(f, metrics) + BetweenListsAndPane(f) + metrics.m_PaneMinHeight +
                  BelowPane(f, modes.m_HighlightRows);
  return size;
}

CSplitterValues DragSplitter(CSplitterValues values, ESplitterBar bar, int32_t dx, int32_t dy) {
  switch (bar) {
    case SPLITTER_LINES:
    case SPLITTER_RESULTS:
      values.m_ItemPos1_x = Moved(values.m_ItemPos1_x, dx);
      values.m_ItemPos1_y = Moved(values.m_ItemPos1_y, dy);
      break;
    case SPLITTER_FILES:
      values.m_ItemPos1_x = Moved(values.m_ItemPos1_x, dx);
      values.m_ItemPos2_y = Moved(values.m_ItemPos2_y, dy);
      break;
    case SPLITTER_SIDE:
      values.m_ItemPos3_x = std::max(kMinDraggedSideWidth, Moved(values.m_ItemPos3_x, dx));
      break;
  }
  return values;
}
