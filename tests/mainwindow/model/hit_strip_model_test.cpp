/*
 * CHitStripModel holds each slot's hits from a marking pass and serves them to the strip painter.
 * Restart takes a snapshot of text, slots and character tables and starts a new generation.
 * TakeMarkRequest hands that snapshot and generation to a pass once, and calls carrying an older
 * generation are refused. Stepping, current-hit choice, hit testing and CHitGridGeometry's rows
 * and cells are checked too, and a worker running MarkHitsLoop races a thousand restarts.
 */
#include "mainwindow/model/hit_strip_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "indexer/doc_text.h"

namespace {

// Every line ends in \r\n. The two entries pushed after the loop both sit at the text's end, so
// the empty line after the last line end both starts and ends there.
std::shared_ptr<CMarkText> TextOfLines(int32_t lineCount, const std::function<std::u16string(int32_t)>& lineText) {
  auto text = std::make_shared<CMarkText>();
  for (int32_t n = 0; n < lineCount; ++n) {
    text->m_LineStarts.push_back(static_cast<int32_t>(text->m_Text.size()));
    text->m_Text += lineText(n) + u"\r\n";
  }
  text->m_LineStarts.push_back(static_cast<int32_t>(text->m_Text.size()));
  text->m_LineStarts.push_back(static_cast<int32_t>(text->m_Text.size()));
  return text;
}

CMarkSlot Plain(std::u16string pattern) { return CMarkSlot{pattern, 0, 0, 0, CompileSlotPattern(pattern)}; }

std::shared_ptr<const CMarkSnapshot> Snapshot(std::shared_ptr<const CMarkText> text,
                                              std::array<CMarkSlot, kHighlightSlotCount> slots,
                                              const CWildMatcher* tables) {
  auto snapshot = std::make_shared<CMarkSnapshot>();
  snapshot->m_pText = std::move(text);
  snapshot->m_Slots = std::move(slots);
  snapshot->m_pCharTables = tables;
  return snapshot;
}

// A strip whose slot 1 holds hits on the given lines (and slot 0 and 2
// none), as a finished pass leaves it.
void FillSlot1(CHitStripModel& strip, const std::vector<int32_t>& lines, int32_t caretIndex = -1) {
  // An empty text with no slots only opens a generation. The hits are then added with it at starts
  // 0, 10, 20 and so on, and only the hit at caretIndex carries the caret flag.
  strip.Restart(Snapshot(std::make_shared<CMarkText>(), {}, nullptr));
  const CMarkRequest request = strip.TakeMarkRequest();
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t start = static_cast<int32_t>(i) * 10;
    ASSERT_TRUE(
        strip.AddHit(request.m_Generation, 1, {lines[i], start, start + 2}, static_cast<int32_t>(i) == caretIndex));
  }
}

struct CStepCase {
  int32_t m_FromIndex;
  int32_t m_Step;
  int32_t m_ToIndex;
};

TEST(HitStripModelTest, StepHit_WrapsBothWaysAndSelectsTheHit) {
  // With three hits, a forward step from index 2 wraps to 0, and a back step from 0 wraps to 2.
  const std::vector<CStepCase> cases = {{0, +1, 1}, {1, +1, 2}, {2, +1, 0}, {0, -1, 2}, {2, -1, 1}};
  for (const CStepCase& sample : cases) {
    SCOPED_TRACE(testing::Message() << sample.m_FromIndex << " by " << sample.m_Step);
    CHitStripModel strip;
    FillSlot1(strip, {3, 7, 9}, sample.m_FromIndex);
    const uint64_t repaints = strip.GetRepaintCount();
    const std::optional<CMarkHit> hit = strip.StepHit(1, sample.m_Step);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, strip.GetHit(1, sample.m_ToIndex));
    EXPECT_EQ(strip.GetCurrentHit(1), sample.m_ToIndex);
    EXPECT_EQ(strip.GetCurrentSlot(), 1);
    EXPECT_EQ(strip.GetCurrentRow(1), hit->m_Line);
    EXPECT_GT(strip.GetRepaintCount(), repaints);
  }
}

// Slots 0 and 2 have no hits: stepping them yields nothing and leaves the current slot, its row
// and the repaint count unchanged.
TEST(HitStripModelTest, StepHit_SlotWithoutHitsChangesNothing) {
  CHitStripModel strip;
  FillSlot1(strip, {3, 7}, 1);
  const uint64_t repaints = strip.GetRepaintCount();
  for (const int32_t step : {-1, +1}) {
    EXPECT_EQ(strip.StepHit(0, step), std::nullopt);
    EXPECT_EQ(strip.StepHit(2, step), std::nullopt);
  }
  EXPECT_EQ(strip.GetCurrentSlot(), 1);
  EXPECT_EQ(strip.GetCurrentRow(0), -1);
  EXPECT_EQ(strip.GetRepaintCount(), repaints);
}

TEST(HitStripModelTest, HitTestEntry_PicksTheNearestOfTenThousandLinesOnThreeHundredPixels) {
  CHitStripModel strip;
  // Lines 5000 and 5010 share pixel row 150; 5040 lies on row 151.
  FillSlot1(strip, {0, 5000, 5010, 5040, 9999});
  // Three 18-pixel columns over 54 pixels, and a row's pixel is row * 300 / 10000.
  CHitGridGeometry geometry;
  geometry.m_AreaWidth = 54;
  geometry.m_AreaHeight = 300;
  geometry.m_CellWidth = 18;
  geometry.m_ColumnCount = 3;
  geometry.m_RowCount = 10000;
  struct CClick {
    int32_t m_X, m_Y, m_Line, m_Index;
  };
  for (const CClick& click : std::vector<CClick>{{20, 151, 5040, 3},
                                                 {30, 150, 5000, 1},
                                                 {18, 149, 5000, 1},
                                                 {35, 156, 5040, 3},
                                                 {20, 0, 0, 0},
                                                 {20, 299, 9999, 4},
                                                 {20, 75, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "click at " << click.m_X << "," << click.m_Y);
    int32_t column = -1;
    int32_t index = -1;
    EXPECT_EQ(strip.HitTestEntry(geometry, click.m_X, click.m_Y, &column, &index), click.m_Line);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(index, click.m_Index);
  }
  int32_t column = -1;
  int32_t index = -1;
  EXPECT_EQ(strip.HitTestEntry(geometry, 5, 150, &column, &index), -1) << "column 0 has no hits";
  EXPECT_EQ(strip.HitTestEntry(geometry, -1, 150, &column, &index), -1) << "left of the strip";
  EXPECT_EQ(strip.HitTestEntry(geometry, 200, 150, &column, &index), -1) << "right of it: the last column";
}

TEST(HitStripModelTest, SetCurrent_MakesTheFirstHitOfTheClickedLineCurrent) {
  CHitStripModel strip;
  FillSlot1(strip, {4, 8, 8, 12});
  strip.SetCurrent(1, 8);
  EXPECT_EQ(strip.GetCurrentSlot(), 1);
  EXPECT_EQ(strip.GetCurrentHit(1), 1);
  EXPECT_EQ(strip.GetCurrentRow(1), 8);
  EXPECT_EQ(strip.StepHit(1, +1), strip.GetHit(1, 2));
}

TEST(HitStripModelTest, Restart_RefusesTheLinesAndHitsOfTheOlderPass) {
  CHitStripModel strip;
  strip.Restart(Snapshot(TextOfLines(3, [](int32_t) { return u"a"; }), {Plain(u"a")}, nullptr));
  const CMarkRequest older = strip.TakeMarkRequest();
  ASSERT_TRUE(older.m_pSnapshot);
  EXPECT_EQ(strip.GetMarkLineCount(), 4) << "three lines and the empty one after the last line end";
  ASSERT_TRUE(strip.BeginMarkLine(older.m_Generation, 0));
  ASSERT_TRUE(strip.AddHit(older.m_Generation, 0, {0, 0, 1}, false));
  // A restart drops the older pass's hits at once. Later calls with the old generation are
  // refused, and its EndMarkPass does not mark the new pass done.
  strip.Restart(Snapshot(TextOfLines(5, [](int32_t) { return u"b"; }), {Plain(u"b")}, nullptr));
  EXPECT_EQ(strip.GetHitCount(0), 0);
  EXPECT_FALSE(strip.BeginMarkLine(older.m_Generation, 1));
  EXPECT_FALSE(strip.AddHit(older.m_Generation, 0, {1, 3, 4}, true));
  strip.EndMarkPass(older.m_Generation);
  EXPECT_FALSE(strip.IsMarkingDone());
  EXPECT_EQ(strip.GetHitCount(0), 0);
  // Five lines give six mark lines, and the mark line starts again at 0.
  EXPECT_EQ(strip.GetMarkLineCount(), 6);
  EXPECT_EQ(strip.GetMarkLine(), 0);
  const CMarkRequest newer = strip.TakeMarkRequest();
  EXPECT_EQ(newer.m_Generation, older.m_Generation + 1);
  EXPECT_FALSE(strip.TakeMarkRequest().m_pSnapshot) << "a request is taken once";
}

TEST(HitStripModelTest, PainterSourceGivesNewRowsAndFlagColours) {
  CHitStripModel strip;
  FillSlot1(strip, {3, 7, 9}, 1);
  EXPECT_EQ(strip.GetRowsFrom(1, 1), (std::vector<int32_t>{7, 9}));
  EXPECT_EQ(strip.GetCurrentRow(1), 7) << "the hit at the caret is current";
  EXPECT_EQ(strip.GetCellColor(0, 3, false), MakeColorRef(228, 100, 100));
  EXPECT_EQ(strip.GetCellColor(1, 3, true), MakeColorRef(0, 128, 0));
  strip.m_ChannelMask[2] = 3;
  EXPECT_EQ(strip.GetCellColor(2, 3, false), MakeColorRef(228, 228, 100));
}

TEST(HitStripModelTest, MarkProgressCaptionShowsThePercentUntilComplete) {
  // The line being marked counts as done: (line + 1) * 100 / count, truncated, so 0 of 3 gives 33%
  // and 49 of 100 gives 50%. At 99 of 100, and with no lines, 色 is shown instead. 30,000,001 * 100
  // exceeds int32_t, yet the last case still reads 75%.
  EXPECT_EQ(MarkProgressCaption(0, 0), u"色");
  EXPECT_EQ(MarkProgressCaption(0, 3), u"33%");
  EXPECT_EQ(MarkProgressCaption(49, 100), u"50%");
  EXPECT_EQ(MarkProgressCaption(99, 100), u"色");
  EXPECT_EQ(MarkProgressCaption(30'000'000, 40'000'000), u"75%");
}

struct CGeometryCase {
  const char* m_Name;
  int32_t m_RowCount;
  int32_t m_Row;
  int32_t m_Offset;
};

TEST(HitGridGeometryTest, RowsSpreadOverTheHeightInTenThousandthSteps) {
  // Positions go through a fraction in ten-thousandths of the height. Row 1 of 3 is 3333/10000,
  // and 3333 * 300 / 10000 gives 99 where 300 / 3 would give 100. Row 999,999 of a million is
  // 9999/10000, which gives 299; the product 999,999 * 10000 needs more than 32 bits.
  const std::vector<CGeometryCase> cases = {
      {"first row", 12, 0, 0},
      {"row 6 of 12", 12, 6, 150},
      {"row 1 of 3 rounds down in 1/10,000", 3, 1, 99},
      {"a million rows in 64 bits", 1'000'000, 999'999, 299},
      {"no rows", 0, 5, 0},
  };
  for (const CGeometryCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CHitGridGeometry geometry;
    geometry.m_AreaHeight = 300;
    geometry.m_RowCount = sample.m_RowCount;
    EXPECT_EQ(geometry.RowOffset(sample.m_Row), sample.m_Offset);
  }
}

TEST(HitGridGeometryTest, CellsEndInsideTheAreaAndCollapseWhileHidden) {
  CHitGridGeometry geometry;
  geometry.m_AreaLeft = 10;
  geometry.m_AreaTop = 20;
  geometry.m_AreaWidth = 54;
  geometry.m_AreaHeight = 100;
  geometry.m_CellWidth = 18;
  geometry.m_ColumnCount = 3;
  geometry.m_RowCount = 100;
  // Cell (1, 50): left 10 + 18 = 28, top 20 + 50 * 100 / 100 = 70, three pixels high.
  EXPECT_EQ(geometry.CellRect(1, 50), (CHitCellRect{28, 70, 18, 3}));
  // Row 99 would start at 119 and end at 122, past the area's bottom at 120, so it moves up to
  // 117.
  EXPECT_EQ(geometry.CellRect(2, 99), (CHitCellRect{46, 117, 18, 3})) << "pushed up to end at the bottom";
  geometry.m_Visible = false;
  EXPECT_EQ(geometry.CellRect(1, 50), (CHitCellRect{10, 20, 18, 3}));
  geometry.m_Visible = true;
  geometry.m_TopMargin = 20;
  geometry.m_LeftMargin = 85;
  geometry.m_AreaWidth = 85 + 120;
  geometry.m_ColumnCount = 12;
  geometry.m_RowCount = 30;
  // Width (205 - 85) / 12 gives 10; height (100 - 20) / 30 gives 2, which is raised to 3.
  geometry.ComputeCellSize();
  EXPECT_EQ(geometry.m_CellWidth, 10);
  EXPECT_EQ(geometry.m_CellHeight, 3) << "never below 3";
}

// Slots and documents are replaced a thousand times while the worker marks
// a 100,000-line text; afterwards the strip holds exactly the hits of the
// last request, each once.
TEST(HitStripModelTest, ConcurrentMarking_ReplacedSlotsAndDocumentsLeaveOnlyTheLastPassesHits) {
  constexpr int32_t kLines = 100'000;
  CWildMatcher tables;
  const std::shared_ptr<const CMarkText> documents[2] = {
      TextOfLines(kLines, [](int32_t n) { return n % 7 == 0 ? u"alpha beta" : u"alpha gamma"; }),
      TextOfLines(kLines, [](int32_t n) { return n % 5 == 0 ? u"beta beta delta" : u"delta"; }),
  };
  const std::array<CMarkSlot, kHighlightSlotCount> slotSets[3] = {
      {Plain(u"beta"), Plain(u"alpha"), Plain(u"")},
      {Plain(u"delta"), Plain(u""), Plain(u"beta")},
      {Plain(u"a"), Plain(u"beta"), Plain(u"gamma")},
  };
  // Counts the passes a restart cut short.
  struct CCountingStrip : CHitStripModel {
    // Counts the lines refused as stale. The worker calls it, hence the atomic counter.
    bool BeginMarkLine(uint64_t generation, int32_t line) override {
      const bool current = CHitStripModel::BeginMarkLine(generation, line);
      if (!current) ++m_StalePasses;
      return current;
    }
    std::atomic<int32_t> m_StalePasses{0};
  } strip;
  CDocText doc;
  doc.m_pHitGrid = &strip;
  std::atomic<int32_t> stop{0};
  // The worker reaches the strip only through doc, and it runs until stop is set.
  std::thread worker([&] { MarkHitsLoop(doc, stop); });
  std::mt19937 random(20);
  for (int32_t i = 0; i < 1000; ++i) {
    strip.Restart(Snapshot(documents[random() % 2], slotSets[random() % 3], &tables));
    // What the painter and the caption read meanwhile.
    strip.GetRowsFrom(static_cast<int32_t>(random() % 3), 0);
    MarkProgressCaption(strip.GetMarkLine(), strip.GetMarkLineCount());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
  }
  const std::shared_ptr<const CMarkSnapshot> last = Snapshot(documents[1], slotSets[1], &tables);
  // The last restart decides what the strip must hold, so the worker is stopped only once that
  // pass is done.
  strip.Restart(last);
  while (!strip.IsMarkingDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = 1;
  worker.join();

  CHitStripModel expected;
  expected.Restart(last);
  // stop is cleared again so the reference pass on this thread runs to its end.
  stop = 0;
  ASSERT_TRUE(MarkHitsPass(expected, expected.TakeMarkRequest(), stop));
  // delta is on every line and beta twice on every fifth, giving 100,000 and 40,000 hits.
  ASSERT_EQ(expected.GetHitCount(0), kLines);
  ASSERT_EQ(expected.GetHitCount(2), 2 * kLines / 5);
  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(strip.GetHitCount(slot), expected.GetHitCount(slot));
    // Equal counts and equal hits in order: no hit of an older pass stayed, and none was added
    // twice.
    for (int32_t i = 0; i < expected.GetHitCount(slot); ++i) ASSERT_EQ(strip.GetHit(slot, i), expected.GetHit(slot, i));
  }
  EXPECT_EQ(strip.GetMarkLine(), kLines) << "the empty line after the last line end";
  EXPECT_GT(strip.m_StalePasses.load(), 0) << "restarts met running passes";
}

}  // namespace
