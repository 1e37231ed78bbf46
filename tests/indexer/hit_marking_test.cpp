/*
 * Tests the pass that scans a snapshot's view text line by line with per-slot patterns and hands
 * each hit to a strip interface, and the looping worker that runs such passes. A recording grid
 * stands in for the strip. The test queues requests, each with the next generation, and the grid
 * refuses any line or hit whose generation is no longer the newest. It can also advance the
 * generation itself mid-pass to act out a restart. A table of cases checks hit positions, in
 * view-text units, over one five-line document. Further tests cover empty text, the stop flag,
 * stale generations, the view text's line index and the worker lifecycle.
 */
#include "indexer/hit_marking.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "foundation/worker_control.h"
#include "indexer/doc_text.h"

namespace {

// One hit as the strip receives it.
struct CStripHit {
  int32_t m_Slot;
  CMarkHit m_Hit;
  // Defaults to false so the expected hits in the tables can be written as {slot, hit} alone.
  bool m_AtCaret = false;
  bool operator==(const CStripHit&) const = default;
};

// Lets gtest print hits readably when an expected vector differs.
std::ostream& operator<<(std::ostream& out, const CStripHit& hit) {
  return out << "{slot " << hit.m_Slot << ", line " << hit.m_Hit.m_Line << ", " << hit.m_Hit.m_Start << ".."
             << hit.m_Hit.m_End << (hit.m_AtCaret ? ", at caret}" : "}");
}

// Records what a pass hands to the strip. Requests are queued by the test;
// `m_Generation` is the strip's newest generation.
class CRecordingHitGrid : public IDocTextHitGrid {
 public:
  // An empty request comes back when nothing is queued; the queue is shared with the test thread,
  // hence the lock.
  CMarkRequest TakeMarkRequest() override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (m_Requests.empty()) return {};
    CMarkRequest request = m_Requests.front();
    m_Requests.pop_front();
    return request;
  }
  // The line is recorded before the generation moves, so the line at m_StaleFromLine is still
  // accepted while every later call carrying the old generation is refused.
  bool BeginMarkLine(uint64_t generation, int32_t line) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (generation != m_Generation) return false;
    m_MarkedLines.push_back(line);
    if (line == m_StaleFromLine) ++m_Generation;
    return true;
  }
  // Same order as BeginMarkLine: with m_StaleAfterHits 1, the first hit is stored, the generation
  // goes from 1 to 2, and the next AddHit with 1 returns false.
  bool AddHit(uint64_t generation, int32_t slot, const CMarkHit& hit, bool atCaret) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    if (generation != m_Generation) return false;
    m_Hits.push_back({slot, hit, atCaret});
    if (static_cast<int32_t>(m_Hits.size()) == m_StaleAfterHits) ++m_Generation;
    return true;
  }
  // Records every reported end, whatever its generation.
  void EndMarkPass(uint64_t generation) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_EndedPasses.push_back(generation);
  }

  // Each request takes the next generation, so the newest queued request matches m_Generation and
  // the first one carries 1, the value the tests expect in EndedPasses.
  void Request(std::shared_ptr<const CMarkSnapshot> snapshot) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Requests.push_back({std::move(snapshot), ++m_Generation});
  }
  std::vector<CStripHit> Hits() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Hits;
  }
  std::vector<int32_t> MarkedLines() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_MarkedLines;
  }
  std::vector<uint64_t> EndedPasses() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_EndedPasses;
  }

  std::mutex m_Mutex;
  std::deque<CMarkRequest> m_Requests;
  uint64_t m_Generation = 0;
  // The generation moves on (a restart) after this line began, or after
  // this many hits.
  int32_t m_StaleFromLine = -1;
  // Minus one disables both triggers, since no line index or hit count equals it.
  int32_t m_StaleAfterHits = -1;
  std::vector<CStripHit> m_Hits;
  std::vector<int32_t> m_MarkedLines;
  std::vector<uint64_t> m_EndedPasses;
};

// The view text of a reader that decoded `text`: every line ends with CR LF.
std::shared_ptr<const CMarkText> ViewTextOf(std::u16string_view text) {
  CDocText doc;
  // SetBytes takes a byte count, two per UTF-16 unit.
  doc.m_Text.SetBytes(text.data(), static_cast<int32_t>(text.size() * 2));
  doc.BuildViewText();
  return MakeMarkText(doc);
}

// Differs from Regex only in the fourth field, 0 here and 1 there; both compile the same pattern
// text.
CMarkSlot Plain(std::u16string pattern, int32_t matchCase = 0, int32_t wholeWord = 0) {
  return CMarkSlot{pattern, matchCase, wholeWord, 0, CompileSlotPattern(pattern)};
}

CMarkSlot Regex(std::u16string pattern) { return CMarkSlot{pattern, 0, 0, 1, CompileSlotPattern(pattern)}; }

class CHitMarkingTest : public ::testing::Test {
 protected:
  // Selection bounds of -1 mean no selection. The char tables point at the fixture's matcher, so a
  // snapshot must not outlive the fixture.
  std::shared_ptr<CMarkSnapshot> Snapshot(std::shared_ptr<const CMarkText> text,
                                          std::array<CMarkSlot, kHighlightSlotCount> slots, int32_t selStart = -1,
                                          int32_t selEnd = -1) {
    auto snapshot = std::make_shared<CMarkSnapshot>();
    snapshot->m_pText = std::move(text);
    snapshot->m_Slots = std::move(slots);
    snapshot->m_SelStart = selStart;
    snapshot->m_SelEnd = selEnd;
    snapshot->m_pCharTables = &m_Matcher;
    return snapshot;
  }

  CWildMatcher m_Matcher;
  // Zero lets passes run; tests set it to 1 to end a pass or loop.
  std::atomic<int32_t> m_Stop{0};
};

// The five lines and their view-text starts: 0, 6, 24, 29, 34 (the sixth,
// empty line after the last line end starts at 39).
const std::u16string kFiveLines = std::u16string(u"aaaa\nFoo アイ foobar ｱｲ\naaa\n𠮷x\ny") + char16_t(0xD800) + u"y";

struct CMarkCase {
  const char* m_Name;
  std::array<CMarkSlot, kHighlightSlotCount> m_Slots;
  std::vector<CStripHit> m_Expected;
  int32_t m_SelStart = -1;
  int32_t m_SelEnd = -1;
};

TEST_F(CHitMarkingTest, Pass_MarksEverySlotOfTheFiveLinesAtHandWorkedPositions) {
  const std::vector<CMarkCase> cases = {
      {"plain hits never overlap", {Plain(u"aa")}, {{0, {0, 0, 2}}, {0, {0, 2, 4}}, {0, {2, 24, 26}}}},
      {"case and width are folded unless the slot matches case",
       {Plain(u"FOO"), Plain(u"あい")},
       {{0, {1, 6, 9}}, {0, {1, 13, 16}}, {1, {1, 10, 12}}, {1, {1, 20, 22}}}},
      {"matching case", {Plain(u"foo", 1)}, {{0, {1, 13, 16}}}},
      {"whole words only", {Plain(u"foo", 0, 1)}, {{0, {1, 6, 9}}}},
      {"a line-start anchor matches once per line", {Regex(u"^a")}, {{0, {0, 0, 1}}, {0, {2, 24, 25}}}},
      {"an expression matching empty at the line start finds nothing",
       {Regex(u"b*"), Plain(u"aaaa")},
       {{1, {0, 0, 4}}}},
      {"an invalid expression in slot 0 silences slot 1 on every line", {Regex(u"("), Plain(u"a")}, {}},
      {"an invalid expression in slot 1 keeps slot 0", {Plain(u"x"), Regex(u"["), Plain(u"x")}, {{0, {3, 31, 32}}}},
      {"a surrogate pair before a hit counts two units",
       {Plain(u"x"), Regex(u".x")},
       {{0, {3, 31, 32}}, {1, {3, 29, 32}}}},
      {"a lone surrogate ends the expression's line and the slots after it",
       {Regex(u"y"), Plain(u"y")},
       {{0, {4, 34, 35}}}},
      {"the hit at the caret becomes current",
       {Plain(u"aa")},
       {{0, {0, 0, 2}}, {0, {0, 2, 4}, true}, {0, {2, 24, 26}}},
       2,
       4},
  };
  const std::shared_ptr<const CMarkText> text = ViewTextOf(kFiveLines);
  // The sixth line is the empty one after the final CR LF; it is still begun, which is why
  // MarkedLines runs to 5.
  ASSERT_EQ(text->GetLineCount(), 6);
  for (const CMarkCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CRecordingHitGrid grid;
    grid.Request(Snapshot(text, sample.m_Slots, sample.m_SelStart, sample.m_SelEnd));
    // True here; among these tests only the stop-flag test sees false.
    EXPECT_TRUE(MarkHitsPass(grid, grid.TakeMarkRequest(), m_Stop));
    EXPECT_EQ(grid.Hits(), sample.m_Expected);
    EXPECT_EQ(grid.MarkedLines(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // The end carries generation 1, the only request's.
    EXPECT_EQ(grid.EndedPasses(), std::vector<uint64_t>{1});
  }
}

// No line is begun, yet the end is still reported, unlike a stopped pass.
TEST_F(CHitMarkingTest, Pass_OverAnEmptyDocumentEndsWithoutHits) {
  CRecordingHitGrid grid;
  grid.Request(Snapshot(ViewTextOf(u""), {Plain(u"a"), Regex(u"a")}));
  EXPECT_TRUE(MarkHitsPass(grid, grid.TakeMarkRequest(), m_Stop));
  EXPECT_TRUE(grid.Hits().empty());
  EXPECT_TRUE(grid.MarkedLines().empty());
  EXPECT_EQ(grid.EndedPasses(), std::vector<uint64_t>{1});
}

// With the flag already set, the pass returns false, begins no line and reports no end.
TEST_F(CHitMarkingTest, Pass_StopFlagEndsThePassBeforeTheNextLine) {
  CRecordingHitGrid grid;
  grid.Request(Snapshot(ViewTextOf(u"a\na"), {Plain(u"a")}));
  m_Stop = 1;
  EXPECT_FALSE(MarkHitsPass(grid, grid.TakeMarkRequest(), m_Stop));
  EXPECT_TRUE(grid.Hits().empty());
  EXPECT_TRUE(grid.MarkedLines().empty());
  EXPECT_TRUE(grid.EndedPasses().empty());
}

TEST_F(CHitMarkingTest, Pass_OfAStaleGenerationEndsWithinOneLine) {
  // A restart while line 1 is marked: line 1 still hands its hits over (the
  // strip refuses them), line 2 is never begun and the pass reports no end.
  CRecordingHitGrid grid;
  grid.m_StaleFromLine = 1;
  grid.Request(Snapshot(ViewTextOf(u"a\na\na"), {Plain(u"a")}));
  EXPECT_TRUE(MarkHitsPass(grid, grid.TakeMarkRequest(), m_Stop));
  EXPECT_EQ(grid.MarkedLines(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(grid.Hits(), (std::vector<CStripHit>{{0, {0, 0, 1}}}));
  EXPECT_TRUE(grid.EndedPasses().empty());
}

TEST_F(CHitMarkingTest, Pass_StopsOfferingHitsOnceTheStripRefusesOne) {
  CRecordingHitGrid grid;
  grid.m_StaleAfterHits = 1;
  grid.Request(Snapshot(ViewTextOf(u"aaa\na"), {Plain(u"a"), Plain(u"a")}));
  EXPECT_TRUE(MarkHitsPass(grid, grid.TakeMarkRequest(), m_Stop));
  EXPECT_EQ(grid.Hits(), (std::vector<CStripHit>{{0, {0, 0, 1}}}));
  EXPECT_EQ(grid.MarkedLines(), std::vector<int32_t>{0});
}

TEST_F(CHitMarkingTest, ViewText_KeepsTheReadersLineIndexAndSkipsLinesPastTheEnd) {
  const std::shared_ptr<const CMarkText> text = ViewTextOf(u"q\rq\n\nq");  // view "q\r\nq\r\n\r\nq\r\n"
  EXPECT_EQ(text->m_Text, u"q\r\nq\r\n\r\nq\r\n");
  EXPECT_EQ(text->m_LineStarts, (std::vector<int32_t>{0, 3, 6, 8, 11, 11}));
  std::u16string_view line;
  ASSERT_TRUE(text->GetLine(2, line));
  EXPECT_EQ(line, u"");
  ASSERT_TRUE(text->GetLine(3, line));
  EXPECT_EQ(line, u"q");
  EXPECT_FALSE(text->GetLine(4, line));
  EXPECT_FALSE(text->GetLine(5, line));
}

// Waits, without a deadline of its own, until the strip holds `count` hits.
void WaitForHits(CRecordingHitGrid& grid, size_t count) {
  while (grid.Hits().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// WaitForHits orders the steps. With "ab\r\n" taking 4 units, the first pass finds b at 1..2 and
// 4..5, and the second pass finds a at 0..1.
TEST_F(CHitMarkingTest, ConcurrentLoop_RunsAPassPerRequestAndEndsOnTheStopFlag) {
  CDocText doc;
  CRecordingHitGrid grid;
  doc.m_pHitGrid = &grid;
  const std::shared_ptr<const CMarkText> text = ViewTextOf(u"ab\nb");
  std::thread worker([&] { doc.MarkHitsLoop(&m_Stop); });
  grid.Request(Snapshot(text, {Plain(u"b")}));
  WaitForHits(grid, 2);
  grid.Request(Snapshot(text, {Plain(u"a")}));
  WaitForHits(grid, 3);
  m_Stop = 1;
  worker.join();
  EXPECT_EQ(grid.Hits(), (std::vector<CStripHit>{{0, {0, 1, 2}}, {0, {1, 4, 5}}, {0, {0, 0, 1}}}));
}

// The flag is set at once; the loop finds only empty requests and returns without beginning a
// line.
TEST_F(CHitMarkingTest, ConcurrentLoop_WithoutARequestMarksNothingAndEnds) {
  CDocText doc;
  CRecordingHitGrid grid;
  doc.m_pHitGrid = &grid;
  std::thread worker([&] { MarkHitsLoop(doc, m_Stop); });
  m_Stop = 1;
  worker.join();
  EXPECT_TRUE(grid.MarkedLines().empty());
}

TEST_F(CHitMarkingTest, ConcurrentWorker_FirstRequestStartsMarkingUntilTerminate) {
  CDocText doc;
  CRecordingHitGrid grid;
  doc.m_pHitGrid = &grid;
  CWorkerControl control;
  std::atomic<int32_t> terminate{0};
  // An idle worker gets no time on a busy machine.
  StartHitMarkWorker(control, doc, terminate, EWorkerPriority::Normal);
  grid.Request(Snapshot(ViewTextOf(u"a a"), {Plain(u"a")}));
  // The request is queued before m_Request is set, so the worker finds it once woken. "a a" gives
  // two hits, 0..1 and 2..3.
  control.m_Request = 1;
  WaitForHits(grid, 2);
  grid.Request(Snapshot(ViewTextOf(u"a"), {Plain(u"a")}));
  WaitForHits(grid, 3);
  terminate = 1;
  control.Join();
  EXPECT_TRUE(control.HasEnded());
  // The last hit comes from the second snapshot "a", at 0..1, showing the worker kept taking
  // requests until terminate was set.
  EXPECT_EQ(grid.Hits().back(), (CStripHit{0, {0, 0, 1}}));
}

}  // namespace
