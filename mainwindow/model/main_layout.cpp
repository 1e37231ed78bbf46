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

// The captions and inputs of the search row; returns the top of the row
// under it.
int32_t PlaceSearchRow(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, bool andCondition) {
  const int32_t captionTop = kProgressLineHeight + 1;
  const int32_t inputTop = captionTop + f.m_Caption + 1;
  // The filters share a quarter of the width, each at least as wide as its
  // label and mode button; the search box, the AND scope and the AND box
  // share the rest, 83 % and 17 %, or with an AND scope 60 %, 20 % and 20 %.
  const int32_t filterWidth =
      std::max({f.m_Width / 8, kMinFilterWidth, m.m_FilterLabelWidth + 1 + m.m_ModeButtonWidth});
  const int32_t rightBlock = 2 * (filterWidth + kGap) + m.m_VariantButtonWidth + kSmallGap + m.m_StopButtonWidth;
  const int32_t shared = AtLeastZero(f.m_Width - rightBlock - 3 * kGap);
  const int32_t searchWidth = shared * (andCondition ? 60 : 83) / 100;
  const int32_t scopeWidth = shared * (andCondition ? 20 : 17) / 100;
  const int32_t historyWidth = std::min(f.m_Row + kHistoryButtonExtra, searchWidth);

  int32_t x = f.m_Left;
  place.Place(LAYOUT_SEARCH_CAPTION, x, captionTop, searchWidth, f.m_Caption);
  place.Place(LAYOUT_SEARCH_EDIT, x, inputTop, searchWidth - historyWidth - 1, f.m_Row);
  place.Place(LAYOUT_HISTORY_COMBO, x + searchWidth - historyWidth, inputTop, historyWidth, f.m_Row);
  x += searchWidth + kGap;
  place.PlaceText(LAYOUT_AND_CAPTION, x, captionTop, scopeWidth, f.m_Caption, f.m_Line);
  place.Place(LAYOUT_AND_SCOPE, x, inputTop, scopeWidth, f.m_Row);
  x += scopeWidth + kGap;
  if (andCondition) {
    const int32_t andWidth = shared - searchWidth - scopeWidth;
    const int32_t andHistoryWidth = std::min(f.m_Row + kHistoryButtonExtra, andWidth);
    place.Place(LAYOUT_AND_STRING_CAPTION, x, captionTop, andWidth, f.m_Caption);
    place.Place(LAYOUT_AND_EDIT, x, inputTop, andWidth - andHistoryWidth - 1, f.m_Row);
    place.Place(LAYOUT_AND_HISTORY_COMBO, x + andWidth - andHistoryWidth, inputTop, andHistoryWidth, f.m_Row);
  }

  // Each filter's label shares its caption row with the mode button.
  x = f.m_Left + f.m_Width - rightBlock;
  for (const auto [label, mode, filter] :
       {std::array{LAYOUT_FOLDER_LABEL, LAYOUT_FOLDER_MODE, LAYOUT_FOLDER_FILTER},
        std::array{LAYOUT_FILE_NAME_LABEL, LAYOUT_FILE_NAME_MODE, LAYOUT_FILE_NAME_FILTER}}) {
    const int32_t modeWidth = std::min(m.m_ModeButtonWidth, filterWidth);
    place.PlaceText(label, x, captionTop, filterWidth - modeWidth - 1, f.m_Caption, f.m_Line);
    place.Place(mode, x + filterWidth - modeWidth, captionTop, modeWidth, f.m_Caption);
    place.Place(filter, x, inputTop, filterWidth, f.m_Row);
    x += filterWidth + kGap;
  }
  place.Place(LAYOUT_VARIANT_BUTTON, x, inputTop, m.m_VariantButtonWidth, f.m_Row);
  x += m.m_VariantButtonWidth + kSmallGap;
  place.Place(LAYOUT_STOP_BUTTON, x, inputTop, m.m_StopButtonWidth, f.m_Row);
  return inputTop + f.m_Row + 2;
}

// The count captions, the lists, the grid and their bars from `countTop`;
// returns the top of the search tabs.
int32_t PlaceResults(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, const CSplitterValues& read,
                     const CSplitterValues& clamped, int32_t countTop) {
  const int32_t top = countTop + f.m_Caption + 1;
  const int32_t offset = std::min(read.m_ItemPos1_x, f.m_Width - kOffsetReserveWidth);
  const int32_t split = std::clamp(f.m_Width / 2 + offset, kMinFileListWidth,
                                   std::max(kMinFileListWidth, f.m_Width - kLineListReserveWidth));
  const int32_t listHeight = clamped.m_ItemPos1_y + kListBaseHeight;
  // The file list never pushes its bar and the grid below the lists.
  const int32_t fileListHeight = std::min(clamped.m_ItemPos2_y, listHeight - kFilesBarHeight);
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
  return top + listHeight + kResultsBarHeight + 1;
}

// One highlight row at `y`, its columns shared with the other rows.
void PlaceHighlightRow(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, int32_t row, int32_t y) {
  const auto columnWidth = [&m](int32_t part) {
    int32_t width = 0;
    for (const auto& widths : m.m_RowPartWidths) width = std::max(width, widths[part]);
    return width;
  };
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

// The tabs, the path row, the panes with what stands beside them, the
// highlight rows and the status line.
void PlacePreview(CLayoutBuilder& place, const CFrame& f, const CLayoutMetrics& m, bool highlightRows,
                  int32_t tabsTop) {
  const int32_t right = f.m_Left + f.m_Width;
  const int32_t tabsHeight = f.m_Line + kTabFrameHeight;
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

  const int32_t statusTop = f.m_ClientHeight - f.m_Caption - 3;
  const int32_t statusWidth = AtLeastZero(f.m_Width - 9);
  place.PlaceText(LAYOUT_STATUS_LINE, f.m_Left, statusTop, 3 * statusWidth / 4, f.m_Caption, f.m_Line);
  place.PlaceText(LAYOUT_STATUS_SIDE, f.m_Left + 3 * statusWidth / 4, statusTop, statusWidth / 4 + 1, f.m_Caption,
                  f.m_Line);

  const int32_t rowPitch = f.m_Row + kSmallGap;
  const int32_t rowsTop = statusTop - kSmallGap - kHighlightRowCount * rowPitch;
  const int32_t paneTop = pathTop + f.m_Row + 3;
  const int32_t paneHeight = (highlightRows ? rowsTop - kSmallGap : statusTop - 3) - paneTop;
  x = f.m_Left;
  if (highlightRows) {
    place.Place(LAYOUT_LINE_SCROLL, x, paneTop, m.m_ScrollBarWidth, paneHeight);
    x += m.m_ScrollBarWidth;
    place.Place(LAYOUT_HIT_STRIP, x, paneTop, m.m_StripWidth, paneHeight);
    x += m.m_StripWidth;
    for (int32_t row = 0; row < kHighlightRowCount; ++row)
      PlaceHighlightRow(place, f, m, row, rowsTop + row * rowPitch);
  }
  const int32_t gutterWidth = m.m_RowUnit * 55 / 15 + 9;
  place.Place(LAYOUT_LINE_GUTTER, x, paneTop, gutterWidth, paneHeight);
  x += gutterWidth;
  place.Place(LAYOUT_PANE, x, paneTop, right - x, paneHeight);
}

void PlaceSidePanel(CLayoutBuilder& place, const CFrame& f, int32_t mode) {
  const int32_t width = f.m_SideWidth - kSideMargin - kSideBarWidth;
  const int32_t bottom = f.m_ClientHeight - kSideMargin;
  place.Place(LAYOUT_SPLITTER_SIDE, f.m_SideWidth - kSideBarWidth, kSideMargin, kSideBarWidth, bottom - kSideMargin);
  if (mode == SIDE_PANEL_HEAT_MAP) {
    // The axis choices share the top; the map takes the rest.
    place.Place(LAYOUT_HEAT_AXIS_X, kSideMargin, kSideMargin, width / 2, f.m_Row);
    place.Place(LAYOUT_HEAT_AXIS_Y, kSideMargin + width / 2, kSideMargin, width - width / 2, f.m_Row);
    const int32_t mapTop = std::max(kMinHeatMapTop, kSideMargin + f.m_Row + kSideMargin);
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

}  // namespace

CMainLayout ComputeMainLayout(int32_t clientWidth, int32_t clientHeight, const CLayoutMetrics& metrics,
                              const CLayoutModes& modes, const CSplitterValues& splitters) {
  CMainLayout layout;
  layout.m_Splitters = ClampSplitters(splitters, clientWidth, clientHeight);
  CLayoutBuilder place(layout);

  CFrame f;
  f.m_ClientWidth = AtLeastZero(clientWidth);
  f.m_ClientHeight = AtLeastZero(clientHeight);
  f.m_SideWidth =
      modes.m_SidePanelMode != SIDE_PANEL_CLOSED ? std::clamp(splitters.m_ItemPos3_x, 0, f.m_ClientWidth) : 0;
  f.m_Left = f.m_SideWidth + 1;
  f.m_Width = AtLeastZero(f.m_ClientWidth - f.m_SideWidth - kMainMargin);
  f.m_Line = AtLeastZero(metrics.m_LineHeight);
  f.m_Caption = f.m_Line + kCaptionFrameHeight;
  f.m_Row = f.m_Line + kControlFrameHeight;

  place.Place(LAYOUT_PROGRESS_LINE, 0, 0, f.m_ClientWidth, kProgressLineHeight);
  const int32_t countTop = PlaceSearchRow(place, f, metrics, modes.m_AndCondition);
  const int32_t tabsTop = PlaceResults(place, f, metrics, splitters, layout.m_Splitters, countTop);
  PlacePreview(place, f, metrics, modes.m_HighlightRows, tabsTop);
  if (modes.m_SidePanelMode != SIDE_PANEL_CLOSED) PlaceSidePanel(place, f, modes.m_SidePanelMode);
  return layout;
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
