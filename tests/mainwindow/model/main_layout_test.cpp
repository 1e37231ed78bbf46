// The main window's placement: the splitter clamps and their edge cases,
// the search row's shares, the side panel's width, the highlight rows, no
// negative size even in a tiny window, and no two controls overlapping in a
// window of a usual size; with a large font the filters narrowing before
// the search box, and at the least client size every control keeping its
// least size; and the splitter bars' drag rules.
#include "mainwindow/model/main_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Each of the three highlight rows gets the same part widths, so the columns line up across rows
// unless a row says otherwise.
CLayoutMetrics Metrics() {
  CLayoutMetrics metrics;
  for (auto& widths : metrics.m_RowPartWidths) {
    widths[ROW_CAPTION] = 40;
    widths[ROW_COUNTER] = 62;
    widths[ROW_WHOLE_WORD] = 80;
    widths[ROW_MATCH_CASE] = 110;
    widths[ROW_REGEX] = 80;
    widths[ROW_LINK] = 120;
  }
  // Only row 1's link box is wider; the highlight-row test needs the widest link box, wherever it
  // sits, to set the shared column.
  metrics.m_RowPartWidths[1][ROW_LINK] = 150;
  return metrics;
}

// Side mode 0 is what the tests treat as a closed panel: it takes no width and its splitter is
// hidden.
CLayoutModes Modes(int32_t side, bool rows, bool andCondition) {
  CLayoutModes modes;
  modes.m_SidePanelMode = side;
  modes.m_HighlightRows = rows;
  modes.m_AndCondition = andCondition;
  return modes;
}

// The arguments follow the bars' settings in order: the line list's x and the results' y, the file
// list's height, and the side panel's width.
CSplitterValues Splitters(int32_t x1, int32_t y1, int32_t y2, int32_t x3) {
  CSplitterValues values;
  values.m_ItemPos1_x = x1;
  values.m_ItemPos1_y = y1;
  values.m_ItemPos2_y = y2;
  values.m_ItemPos3_x = x3;
  return values;
}

// The comparisons are strict, so two rects whose edges only meet (one's Right() equal to the
// other's m_X) do not count as overlapping. The pane checks rely on this when a strip sits flush
// against its neighbours.
bool Overlap(const CLayoutRect& a, const CLayoutRect& b) {
  return a.m_X < b.Right() && b.m_X < a.Right() && a.m_Y < b.Bottom() && b.m_Y < a.Bottom();
}

// The comparisons are not strict, so a rect filling `outer` exactly still counts as inside it.
bool Inside(const CLayoutRect& inner, const CLayoutRect& outer) {
  return inner.m_X >= outer.m_X && inner.Right() <= outer.Right() && inner.m_Y >= outer.m_Y &&
         inner.Bottom() <= outer.Bottom();
}

// Formats a rect as "(x,y wxh)" for failure messages.
std::string Text(const CLayoutRect& r) {
  return "(" + std::to_string(r.m_X) + "," + std::to_string(r.m_Y) + " " + std::to_string(r.m_Width) + "x" +
         std::to_string(r.m_Height) + ")";
}

// The line list's height is the written-back y setting plus 154. A stored 1000 is cut to 600 - 320
// = 280, giving 434. A stored -500 is raised to -90, giving the least height of 64.
TEST(MainLayout, ResultListsStopAtTheHeightLess320_AndTheSettingIsWrittenBackAtThatBound) {
  const CMainLayout layout =
      ComputeMainLayout(1000, 600, Metrics(), Modes(0, false, false), Splitters(0, 1000, 150, 300));
  // Unlike the x setting, the y setting is written back clamped, so a later layout starts from the
  // bound and not from the absurd value.
  EXPECT_EQ(layout.m_Splitters.m_ItemPos1_y, 280);
  EXPECT_EQ(layout.m_Rects[LAYOUT_LINE_LIST].m_Height, 600 - 320 + 154);
  const CMainLayout low = ComputeMainLayout(1000, 600, Metrics(), Modes(0, false, false), Splitters(0, -500, 150, 300));
  EXPECT_EQ(low.m_Splitters.m_ItemPos1_y, -90);
  EXPECT_EQ(low.m_Rects[LAYOUT_LINE_LIST].m_Height, 64);
}

// The lists' height here is 100 + 154 = 254, so the file list's height setting is clamped into [0,
// 254].
TEST(MainLayout, FileListHeightIsClampedIntoTheLists_TheGridTakesTheRest) {
  struct CCase {
    int32_t m_Stored;
    int32_t m_WrittenBack;
  };
  // 100 lies within the range and is kept. -40 becomes 0, and 500 becomes 254, the whole height of
  // the lists.
  for (const CCase c : {CCase{100, 100}, CCase{-40, 0}, CCase{500, 254}}) {
    const CMainLayout layout =
        ComputeMainLayout(1000, 800, Metrics(), Modes(0, false, false), Splitters(0, 100, c.m_Stored, 300));
    EXPECT_EQ(layout.m_Splitters.m_ItemPos2_y, c.m_WrittenBack) << c.m_Stored;
    const CLayoutRect& files = layout.m_Rects[LAYOUT_FILE_LIST];
    const CLayoutRect& grid = layout.m_Rects[LAYOUT_EXTENSION_GRID];
    const CLayoutRect& lines = layout.m_Rects[LAYOUT_LINE_LIST];
    EXPECT_EQ(files.m_Y, lines.m_Y) << c.m_Stored;
    EXPECT_LE(grid.Bottom(), lines.Bottom()) << c.m_Stored;
    // With the file list at the lists' top and the grid ending at their bottom, the file list's
    // height decides only where the grid starts.
    EXPECT_EQ(grid.Bottom(), lines.Bottom()) << "the grid fills the lists' height " << c.m_Stored;
    EXPECT_FALSE(Overlap(files, grid)) << c.m_Stored;
  }
}

TEST(MainLayout, FileListOffsetIsBoundedByTheWidth_ButTheSettingKeepsItsValue) {
  const CMainLayout layout =
      ComputeMainLayout(1006, 800, Metrics(), Modes(0, false, false), Splitters(5000, 100, 100, 300));
  // Main width 1000: the edge at 500 + (1000 - 279), kept at 1000 - 14.
  EXPECT_EQ(layout.m_Rects[LAYOUT_FILE_LIST].m_Width, 986);
  // The horizontal offset is only bounded when laid out. The stored value comes back unchanged, so
  // widening the window can give the file list back its wider edge.
  EXPECT_EQ(layout.m_Splitters.m_ItemPos1_x, 5000);
  const CMainLayout left =
      ComputeMainLayout(1006, 800, Metrics(), Modes(0, false, false), Splitters(-5000, 100, 100, 300));
  // The far-left bound leaves the file list 20 pixels wide.
  EXPECT_EQ(left.m_Rects[LAYOUT_FILE_LIST].m_Width, 20);
  const CMainLayout middle =
      ComputeMainLayout(1006, 800, Metrics(), Modes(0, false, false), Splitters(30, 100, 100, 300));
  // A small offset is simply added: 500 + 30 = 530.
  EXPECT_EQ(middle.m_Rects[LAYOUT_FILE_LIST].m_Width, 530);
  // The line list starts right at the bar's right edge, with no gap between them.
  EXPECT_EQ(middle.m_Rects[LAYOUT_LINE_LIST].m_X, middle.m_Rects[LAYOUT_SPLITTER_LINES].Right());
}

// The narrow stored width is honoured for this layout, but the written-back value is raised to 50.
// Feeding `m_Splitters` back in, as a caller storing it would, then gives a 50-wide panel.
TEST(MainLayout, StoredSideWidth30_IsLaidOut30Wide_WrittenBackAs50_WhichTheNextLayoutUses) {
  const CMainLayout first = ComputeMainLayout(1000, 700, Metrics(), Modes(1, false, false), Splitters(0, 100, 100, 30));
  EXPECT_EQ(first.m_Rects[LAYOUT_SPLITTER_SIDE].Right(), 30);
  // The file list starts one pixel past the side splitter's right edge.
  EXPECT_EQ(first.m_Rects[LAYOUT_FILE_LIST].m_X, 31);
  EXPECT_EQ(first.m_Splitters.m_ItemPos3_x, 50);
  const CMainLayout second = ComputeMainLayout(1000, 700, Metrics(), Modes(1, false, false), first.m_Splitters);
  EXPECT_EQ(second.m_Rects[LAYOUT_SPLITTER_SIDE].Right(), 50);
  EXPECT_EQ(second.m_Rects[LAYOUT_FILE_LIST].m_X, 51);

  // 800 is more than two thirds of 900, so it is cut to 900 * 2 / 3 = 600.
  const CMainLayout wide = ComputeMainLayout(900, 700, Metrics(), Modes(3, false, false), Splitters(0, 100, 100, 800));
  EXPECT_EQ(wide.m_Splitters.m_ItemPos3_x, 600) << "at most two thirds of the width";
  const CMainLayout closed =
      ComputeMainLayout(900, 700, Metrics(), Modes(0, false, false), Splitters(0, 100, 100, 300));
  // With no panel the file list starts at x 1, the same one-pixel offset as after an open panel's
  // splitter.
  EXPECT_EQ(closed.m_Rects[LAYOUT_FILE_LIST].m_X, 1) << "a closed panel takes no width";
  EXPECT_FALSE(closed.m_Shown[LAYOUT_SPLITTER_SIDE]);
}

TEST(MainLayout, AndScope_NarrowsTheSearchBoxFrom83To60PercentAndShowsTheAndBox) {
  const CMainLayout plain = ComputeMainLayout(1100, 800, Metrics(), Modes(0, false, false), CSplitterValues());
  const CMainLayout withAnd = ComputeMainLayout(1100, 800, Metrics(), Modes(0, false, true), CSplitterValues());
  const auto searchWidth = [](const CMainLayout& layout) {
    return layout.m_Rects[LAYOUT_HISTORY_COMBO].Right() - layout.m_Rects[LAYOUT_SEARCH_EDIT].m_X;
  };
  const int32_t plainScope = plain.m_Rects[LAYOUT_AND_SCOPE].m_Width;
  const int32_t andScope = withAnd.m_Rects[LAYOUT_AND_SCOPE].m_Width;
  // The shared width: 83 % + 17 % without, 60 % + 20 % + 20 % with.
  const int32_t shared = searchWidth(plain) + plainScope + 1;
  EXPECT_NEAR(searchWidth(plain), shared * 83 / 100, 1);
  EXPECT_NEAR(plainScope, shared * 17 / 100, 1);
  EXPECT_NEAR(searchWidth(withAnd), shared * 60 / 100, 1);
  EXPECT_NEAR(andScope, shared * 20 / 100, 1);
  EXPECT_FALSE(plain.m_Shown[LAYOUT_AND_EDIT]);
  EXPECT_FALSE(plain.m_Shown[LAYOUT_AND_STRING_CAPTION]);
  ASSERT_TRUE(withAnd.m_Shown[LAYOUT_AND_EDIT]);
  EXPECT_NEAR(withAnd.m_Rects[LAYOUT_AND_HISTORY_COMBO].Right() - withAnd.m_Rects[LAYOUT_AND_EDIT].m_X,
              shared * 20 / 100, 2);
  // The AND box takes its share from the search box, so nothing right of the search row moves.
  EXPECT_EQ(plain.m_Rects[LAYOUT_STOP_BUTTON], withAnd.m_Rects[LAYOUT_STOP_BUTTON]) << "the right block stays";
}

TEST(MainLayout, HighlightRows_StandAboveTheStatusLine_ShortenThePanes_AndShareTheirColumns) {
  const CMainLayout closed = ComputeMainLayout(1100, 800, Metrics(), Modes(0, false, false), CSplitterValues());
  const CMainLayout open = ComputeMainLayout(1100, 800, Metrics(), Modes(0, true, false), CSplitterValues());
  EXPECT_FALSE(closed.m_Shown[LAYOUT_HIT_STRIP]);
  EXPECT_FALSE(closed.m_Shown[HighlightRowItem(0, ROW_EDIT)]);
  ASSERT_TRUE(open.m_Shown[LAYOUT_HIT_STRIP]);
  // The pane loses more than three times 24 pixels to the rows.
  EXPECT_LT(open.m_Rects[LAYOUT_PANE].m_Height, closed.m_Rects[LAYOUT_PANE].m_Height - 3 * 24);
  // The hit strip sits flush between the line list's scroll bar and the gutter.
  EXPECT_EQ(open.m_Rects[LAYOUT_LINE_SCROLL].Right(), open.m_Rects[LAYOUT_HIT_STRIP].m_X);
  EXPECT_EQ(open.m_Rects[LAYOUT_HIT_STRIP].Right(), open.m_Rects[LAYOUT_LINE_GUTTER].m_X);
  // The rows lie strictly between the pane's bottom and the status line's top.
  EXPECT_LT(open.m_Rects[HighlightRowItem(2, ROW_EDIT)].Bottom(), open.m_Rects[LAYOUT_STATUS_LINE].m_Y);
  EXPECT_GT(open.m_Rects[HighlightRowItem(0, ROW_EDIT)].m_Y, open.m_Rects[LAYOUT_PANE].Bottom());
  // Each listed part starts at the same x in all three rows.
  for (const int32_t part : {ROW_EDIT, ROW_UP, ROW_COUNTER, ROW_WHOLE_WORD, ROW_REGEX, ROW_LINK}) {
    EXPECT_EQ(open.m_Rects[HighlightRowItem(1, part)].m_X, open.m_Rects[HighlightRowItem(0, part)].m_X) << part;
    EXPECT_EQ(open.m_Rects[HighlightRowItem(2, part)].m_X, open.m_Rects[HighlightRowItem(0, part)].m_X) << part;
  }
  // Metrics() gives only row 1 a 150-wide link box, so every row's link column must be at least
  // that wide.
  EXPECT_GE(open.m_Rects[HighlightRowItem(1, ROW_LINK)].m_Width, 150) << "the widest link box sets the column";
}

TEST(MainLayout, GutterWidthFollowsTheRowUnit) {
  CLayoutMetrics metrics = Metrics();
  for (const int32_t unit : {6, 12, 30}) {
    metrics.m_RowUnit = unit;
    const CMainLayout layout = ComputeMainLayout(1100, 800, metrics, Modes(0, false, false), CSplitterValues());
    // Integer division: units 6, 12 and 30 give 22 + 9 = 31, 44 + 9 = 53 and 110 + 9 = 119.
    EXPECT_EQ(layout.m_Rects[LAYOUT_LINE_GUTTER].m_Width, unit * 55 / 15 + 9) << unit;
  }
}

// Every mode, every size from none to large, splitter settings from sane
// to absurd: no control gets a negative size.
TEST(MainLayout, AnySizeModeAndSetting_GivesNoNegativeSize) {
  // The sizes include an empty window, a 1x1 window and both a tall narrow and a wide short one,
  // where heights and widths run out first.
  const std::vector<std::pair<int32_t, int32_t>> sizes = {{300, 200}, {0, 0},     {1, 1},
                                                          {80, 900},  {2000, 40}, {1100, 800}};
  // The int32_t extremes check that offsets added to stored settings neither wrap nor turn a size
  // negative.
  const std::vector<CSplitterValues> settings = {
      CSplitterValues(), Splitters(100000, -5000, 99999, 5000), Splitters(-100000, 5000, -30, -20),
      Splitters(INT_MAX, INT_MAX, INT_MAX, INT_MAX), Splitters(INT_MIN, INT_MIN, INT_MIN, INT_MIN)};
  // 6 sizes, 5 settings, 4 side modes and both flags of each kind give 480 layouts.
  for (const auto& [width, height] : sizes) {
    for (const CSplitterValues& values : settings) {
      for (int32_t side = 0; side <= 3; ++side) {
        for (const bool rows : {false, true}) {
          for (const bool andCondition : {false, true}) {
            const CMainLayout layout =
                ComputeMainLayout(width, height, Metrics(), Modes(side, rows, andCondition), values);
            // Every item is checked, hidden ones too, since a hidden item's rect must still be
            // valid.
            for (int32_t item = 0; item < kLayoutItemCount; ++item) {
              const CLayoutRect& r = layout.m_Rects[item];
              ASSERT_TRUE(r.m_Width >= 0 && r.m_Height >= 0)
                  << "item " << item << " " << Text(r) << " in " << width << "x" << height << " side " << side;
            }
          }
        }
      }
    }
  }
}

// Highlight rows and the AND box are both on here, the tightest mode for height and width.
TEST(MainLayout, Window300x200_KeepsTheStatusLineInsideAndTheListsAtTheirLeastHeight) {
  const CMainLayout layout = ComputeMainLayout(300, 200, Metrics(), Modes(0, true, true), CSplitterValues());
  EXPECT_LE(layout.m_Rects[LAYOUT_STATUS_LINE].Bottom(), 200);
  EXPECT_GE(layout.m_Rects[LAYOUT_STATUS_LINE].m_Y, 0);
  // The line list keeps its least height of 64, and the pane gives up all of its height first.
  EXPECT_EQ(layout.m_Rects[LAYOUT_LINE_LIST].m_Height, 64);
  EXPECT_EQ(layout.m_Rects[LAYOUT_PANE].m_Height, 0);
}

// The shown controls of `layout` that lie outside the client area, are
// empty, or cover another (the side panel's box holds its buttons, tree and
// options).
std::string LayoutFaults(const CMainLayout& layout, int32_t width, int32_t height) {
  // The side panel's box draws around these items, so they are checked for lying inside it rather
  // than for overlap.
  const auto inSideGroup = [](int32_t item) {
    return item == LAYOUT_BATCH_BUTTON || item == LAYOUT_SIDE_CLOSE_BUTTON || item == LAYOUT_KEY_TREE ||
           (item >= LAYOUT_VARIANT_OPTIONS && item < LAYOUT_VARIANT_OPTIONS + kLayoutVariantOptionCount);
  };
  // An empty result means no fault, which is what the tests compare against.
  std::string faults;
  const CLayoutRect client{0, 0, width, height};
  // Each pair is visited once, with a < b.
  for (int32_t a = 0; a < kLayoutItemCount; ++a) {
    // Hidden items are skipped, since their rects may lie anywhere.
    if (!layout.m_Shown[a]) continue;
    const CLayoutRect& ra = layout.m_Rects[a];
    if (!Inside(ra, client)) faults += " outside: " + std::to_string(a) + Text(ra);
    if (ra.m_Width <= 0 || ra.m_Height <= 0) faults += " empty: " + std::to_string(a) + Text(ra);
    for (int32_t b = a + 1; b < kLayoutItemCount; ++b) {
      if (!layout.m_Shown[b]) continue;
      const CLayoutRect& rb = layout.m_Rects[b];
      // The exemption applies only when the side box is the lower-numbered item of the pair, so it
      // relies on LAYOUT_SIDE_GROUP coming before its children in the item order.
      if (a == LAYOUT_SIDE_GROUP && inSideGroup(b)) {
        if (!Inside(rb, ra)) faults += " outside the side box: " + std::to_string(b) + Text(rb);
        continue;
      }
      if (Overlap(ra, rb)) faults += " overlap: " + std::to_string(a) + Text(ra) + " " + std::to_string(b) + Text(rb);
    }
  }
  return faults;
}

// In windows of usual sizes, in every mode, the shown controls lie inside
// the client area and none covers another.
TEST(MainLayout, UsualWindowSizes_NoControlOverlapsAnother) {
  for (const auto& [width, height] : {std::pair{800, 470}, std::pair{1100, 830}, std::pair{1600, 1000}}) {
    // The side panel needs a wider window than the built-in one.
    for (int32_t side = 0; side <= (width > 800 ? 3 : 0); ++side) {
      for (const bool rows : {false, true}) {
        for (const bool andCondition : {false, true}) {
          // Lists that leave the panes room for the highlight rows.
          const int32_t listExtra = std::min(100, height - 420);
          const CMainLayout layout = ComputeMainLayout(width, height, Metrics(), Modes(side, rows, andCondition),
                                                       Splitters(0, listExtra, (listExtra + 154) / 2, 300));
          EXPECT_EQ(LayoutFaults(layout, width, height), "")
              << width << "x" << height << " side " << side << " rows " << rows << " and " << andCondition;
        }
      }
    }
  }
}

// The metrics of a 14-point font under GTK: a line 29 pixels high, labels
// and buttons to match, and the least sizes the window measures.
CLayoutMetrics LargeFontMetrics() {
  CLayoutMetrics metrics = Metrics();
  // With this unit the gutter is 19 * 55 / 15 + 9 = 78 wide.
  metrics.m_RowUnit = 19;
  metrics.m_LineHeight = 29;
  // Together with the 22-wide mode button and one pixel between them, a filter's full width is
  // 194, as checked when the window is wide.
  metrics.m_FilterLabelWidth = 171;
  metrics.m_ModeButtonWidth = 22;
  metrics.m_VariantButtonWidth = 88;
  metrics.m_StopButtonWidth = 50;
  metrics.m_DistributionButtonWidth = 28;
  metrics.m_OpenButtonWidth = 50;
  metrics.m_MinEditWidth = 100;
  metrics.m_AndScopeWidth = 108;
  metrics.m_FileListMinHeight = 64;
  metrics.m_GridMinHeight = 111;
  metrics.m_LineListMinHeight = 70;
  metrics.m_PaneMinHeight = 87;
  metrics.m_SideButtonWidth = 90;
  metrics.m_SideCaptionWidth = 297;
  metrics.m_PairedOptionWidth = 174;
  metrics.m_SingleOptionWidth = 297;
  metrics.m_HeatAxisWidth = 237;
  return metrics;
}

// However narrow the window, the filters give up width before the search
// box does: it stays as wide as each of them, and as its least width once
// the window is at its least size.
TEST(MainLayout, NarrowWindow_FiltersGiveUpWidthBeforeTheSearchBox) {
  const CLayoutMetrics metrics = LargeFontMetrics();
  for (const bool andCondition : {false, true}) {
    const CLayoutModes modes = Modes(0, false, andCondition);
    // The sweep starts at the least width the layout reports for this mode and climbs in steps of
    // 7 up to 1400.
    const CLayoutSize least = MinimumMainClientSize(metrics, modes);
    for (int32_t width = least.m_Width; width <= 1400; width += 7) {
      const CMainLayout layout = ComputeMainLayout(width, 700, metrics, modes, CSplitterValues());
      const int32_t search = layout.m_Rects[LAYOUT_SEARCH_EDIT].m_Width;
      const int32_t filter = layout.m_Rects[LAYOUT_FOLDER_FILTER].m_Width;
      // Both filters always get the same width, so one value stands for both.
      ASSERT_EQ(filter, layout.m_Rects[LAYOUT_FILE_NAME_FILTER].m_Width);
      ASSERT_GE(search, filter) << width;
      ASSERT_GE(search, metrics.m_MinEditWidth) << width;
      ASSERT_GE(filter, metrics.m_MinEditWidth) << width;
      ASSERT_GE(layout.m_Rects[LAYOUT_AND_SCOPE].m_Width, metrics.m_AndScopeWidth) << width;
      if (andCondition) {
        ASSERT_GE(layout.m_Rects[LAYOUT_AND_EDIT].m_Width, metrics.m_MinEditWidth) << width;
      }
    }
    // Wide enough, each filter holds its label and mode button again.
    const CMainLayout wide = ComputeMainLayout(1400, 700, metrics, modes, CSplitterValues());
    EXPECT_EQ(wide.m_Rects[LAYOUT_FOLDER_FILTER].m_Width, 171 + 1 + 22);
  }
  // At 640 pixels the search box takes what the filters give up.
  const CMainLayout narrow = ComputeMainLayout(634, 452, metrics, Modes(0, false, false), Splitters(0, -50, 150, 300));
  EXPECT_GE(narrow.m_Rects[LAYOUT_SEARCH_EDIT].m_Width, narrow.m_Rects[LAYOUT_FOLDER_FILTER].m_Width);
  // At this width the filters have given up some of their 194 pixels.
  EXPECT_LT(narrow.m_Rects[LAYOUT_FOLDER_FILTER].m_Width, 171 + 1 + 22);
}

// At the least client size of every mode, and larger, each control has its
// least size (the file list a line, the grid, the line list and the pane
// theirs, the text boxes a word, the side panel's buttons their texts) and
// none covers another, whatever the splitter settings.
TEST(MainLayout, AtTheLeastClientSizeOrMore_EveryControlHasItsLeastSize_NoneCoversAnother) {
  // The settings run from sane, to everything too large, to everything too small with a side width
  // under the 50 it is raised to.
  const std::vector<CSplitterValues> settings = {Splitters(0, -50, 150, 300), Splitters(5000, 5000, 5000, 5000),
                                                 Splitters(-5000, -5000, -5000, 30)};
  for (const CLayoutMetrics& metrics : {LargeFontMetrics()}) {
    // One text row's height: a line plus the control frame. The file list must hold at least that,
    // or its own least height if larger.
    const int32_t row = metrics.m_LineHeight + kControlFrameHeight;
    for (int32_t side = 0; side <= 3; ++side) {
      for (const bool rows : {false, true}) {
        for (const bool andCondition : {false, true}) {
          const CLayoutModes modes = Modes(side, rows, andCondition);
          const CLayoutSize least = MinimumMainClientSize(metrics, modes);
          // Each mode is checked at exactly its least size and at one 250 wider and 180 taller.
          for (const CLayoutSize size : {least, CLayoutSize{least.m_Width + 250, least.m_Height + 180}}) {
            for (const CSplitterValues& values : settings) {
              const CMainLayout layout = ComputeMainLayout(size.m_Width, size.m_Height, metrics, modes, values);
              const std::string where = std::to_string(size.m_Width) + "x" + std::to_string(size.m_Height) + " side " +
                                        std::to_string(side) + " rows " + std::to_string(rows) + " and " +
                                        std::to_string(andCondition);
              EXPECT_EQ(LayoutFaults(layout, size.m_Width, size.m_Height), "") << where;
              const auto& r = layout.m_Rects;
              EXPECT_GE(r[LAYOUT_FILE_LIST].m_Height, std::max(row, metrics.m_FileListMinHeight)) << where;
              EXPECT_GE(r[LAYOUT_EXTENSION_GRID].m_Height, metrics.m_GridMinHeight) << where;
              EXPECT_GE(r[LAYOUT_LINE_LIST].m_Height, metrics.m_LineListMinHeight) << where;
              EXPECT_GE(r[LAYOUT_PANE].m_Height, metrics.m_PaneMinHeight) << where;
              EXPECT_GE(r[LAYOUT_PANE].m_Width, metrics.m_MinEditWidth) << where;
              EXPECT_GE(r[LAYOUT_SEARCH_EDIT].m_Width, metrics.m_MinEditWidth) << where;
              EXPECT_GE(r[LAYOUT_PATH_EDIT].m_Width, metrics.m_MinEditWidth) << where;
              if (rows) {
                EXPECT_GE(r[HighlightRowItem(2, ROW_EDIT)].m_Width, metrics.m_MinEditWidth) << where;
              }
              // The side panel's texts whole, however narrow it was stored.
              if (side == SIDE_PANEL_BATCH || side == SIDE_PANEL_VARIANT) {
                EXPECT_GE(r[LAYOUT_BATCH_BUTTON].m_Width, metrics.m_SideButtonWidth) << where;
                EXPECT_GE(r[LAYOUT_SIDE_CLOSE_BUTTON].m_Width, metrics.m_SideButtonWidth) << where;
                EXPECT_GE(r[LAYOUT_SIDE_GROUP].m_Width, metrics.m_SideCaptionWidth) << where;
              }
              if (side == SIDE_PANEL_VARIANT) {
                // The first eight options are checked against the paired width, the rest against
                // the single width.
                for (int32_t k = 0; k < kLayoutVariantOptionCount; ++k)
                  EXPECT_GE(r[VariantOptionItem(k)].m_Width,
                            k < 8 ? metrics.m_PairedOptionWidth : metrics.m_SingleOptionWidth)
                      << where << " option " << k;
              }
              if (side == SIDE_PANEL_HEAT_MAP) {
                EXPECT_GE(r[LAYOUT_HEAT_AXIS_X].m_Width, metrics.m_HeatAxisWidth) << where;
                EXPECT_GE(r[LAYOUT_HEAT_AXIS_Y].m_Width, metrics.m_HeatAxisWidth) << where;
              }
            }
          }
        }
      }
    }
  }
}

// With an AND scope chosen the search row needs room for the AND box too,
// and no more: the AND box takes its least width from the search box.
TEST(MainLayout, AndScopeChosen_TheLeastWidthGrowsByTheAndBoxOnly) {
  const CLayoutMetrics metrics = LargeFontMetrics();
  const int32_t without = MinimumMainClientSize(metrics, Modes(0, false, false)).m_Width;
  const int32_t with = MinimumMainClientSize(metrics, Modes(0, false, true)).m_Width;
  // The allowance is the AND edit's least width, plus one row height (a line and the control
  // frame), plus nine pixels. A further 2 * 4 pixels of slack is allowed in the check below.
  const int32_t andBox = metrics.m_MinEditWidth + metrics.m_LineHeight + kControlFrameHeight + 8 + 1;
  EXPECT_LE(with, without + andBox + 2 * 4);
}

// The heat map's axis choices share the top in halves when each half holds
// a choice, and stand one above the other otherwise; the map starts under
// them.
TEST(MainLayout, HeatMapAxisChoices_InHalvesWhenTheyFit_ElseOneAboveTheOther) {
  const CLayoutMetrics metrics = LargeFontMetrics();
  for (const int32_t side : {400, 600}) {
    const CMainLayout layout =
        ComputeMainLayout(1400, 800, metrics, Modes(SIDE_PANEL_HEAT_MAP, false, false), Splitters(0, 100, 100, side));
    const auto& r = layout.m_Rects;
    // 400 gives (400 - 12) / 2 = 194, under the 237 axis width, so the choices stack. 600 gives
    // 294, so they share one row.
    const bool halves = (side - 12) / 2 >= metrics.m_HeatAxisWidth;
    EXPECT_EQ(halves, r[LAYOUT_HEAT_AXIS_X].m_Y == r[LAYOUT_HEAT_AXIS_Y].m_Y) << side;
    EXPECT_GE(r[LAYOUT_HEAT_AXIS_X].m_Width, metrics.m_HeatAxisWidth) << side;
    EXPECT_GE(r[LAYOUT_HEAT_AXIS_Y].m_Width, metrics.m_HeatAxisWidth) << side;
    // The map starts below the Y-axis choice in both arrangements.
    EXPECT_GE(r[LAYOUT_HEAT_MAP].m_Y, r[LAYOUT_HEAT_AXIS_Y].Bottom()) << side;
  }
}

TEST(SplitterDrag, EachBarMovesItsSettings_TheSidePanelNoNarrowerThan150) {
  struct CCase {
    ESplitterBar m_Bar;
    int32_t m_Dx;
    int32_t m_Dy;
    CSplitterValues m_Expected;
  };
  // From 10, 20, 30, 300: the lines and results bars both move x and y of the first pair (15, 13
  // and 7, 29). The files bar moves x and the file height (14, 36). The side bar moves only the
  // width and ignores dy.
  const CSplitterValues start = Splitters(10, 20, 30, 300);
  const CCase cases[] = {
      {SPLITTER_LINES, 5, -7, Splitters(15, 13, 30, 300)},  {SPLITTER_RESULTS, -3, 9, Splitters(7, 29, 30, 300)},
      {SPLITTER_FILES, 4, 6, Splitters(14, 20, 36, 300)},   {SPLITTER_SIDE, 40, 9, Splitters(10, 20, 30, 340)},
      {SPLITTER_SIDE, -200, 0, Splitters(10, 20, 30, 150)},
  };
  for (const CCase& c : cases) {
    EXPECT_EQ(DragSplitter(start, c.m_Bar, c.m_Dx, c.m_Dy), c.m_Expected) << c.m_Bar << " " << c.m_Dx;
  }
  // A drag past INT_MAX is expected to stop at INT_MAX rather than wrap.
  EXPECT_EQ(DragSplitter(Splitters(INT_MAX, 0, 0, 300), SPLITTER_LINES, 10, 0).m_ItemPos1_x, INT_MAX);
}

}  // namespace
