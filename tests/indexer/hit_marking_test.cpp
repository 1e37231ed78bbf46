#include "indexer/hit_marking.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "foundation/worker_control.h"
#include "indexer/doc_text.h"

namespace {

// One hit as the strip receives it.
struct CHit {
  int32_t m_Slot;
  int32_t m_Line;
  int32_t m_Start;
  int32_t m_End;
  bool operator==(const CHit&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CHit& hit) {
  return out << "{slot " << hit.m_Slot << ", line " << hit.m_Line << ", " << hit.m_Start << ".." << hit.m_End << "}";
}

class CFakeHighlight : public IDocTextHighlight {
 public:
  void ClearAllColors() override {}
  CHighlightSlot GetHighlightSlot(int32_t slot) override { return m_Slots[slot]; }

  std::array<CHighlightSlot, kSlotCount> m_Slots;
};

// Records what the marking hands to the strip. The request word may be
// shared with a worker record, as the window shares it.
class CFakeHitGrid : public IDocTextHitGrid {
 public:
  explicit CFakeHitGrid(std::atomic<int32_t>* pRequest) : m_pRequest(pRequest) {}

  int32_t TakeMarkRequest() override { return m_pRequest ? m_pRequest->exchange(0) : 0; }
  void SetMarkBusy(int32_t busy) override { m_Busy.store(busy); }
  int32_t GetMarkLineCount() override { return m_LineCount.load(); }
  void SetMarkLine(int32_t line) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_MarkedLines.push_back(line);
  }
  int32_t AddHit(int32_t slot, int32_t line, int32_t start, int32_t end) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Hits.push_back({slot, line, start, end});
    return m_SlotHitCount[slot]++;
  }
  void SetCurrentHit(int32_t slot, int32_t index) override {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_CurrentSlot = slot;
    m_CurrentIndex = index;
  }

  std::vector<CHit> Hits() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_Hits;
  }
  std::vector<int32_t> MarkedLines() {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return m_MarkedLines;
  }

  std::atomic<int32_t>* m_pRequest;
  std::atomic<int32_t> m_Busy{-1};
  std::atomic<int32_t> m_LineCount{0};
  std::mutex m_Mutex;
  std::vector<CHit> m_Hits;
  std::vector<int32_t> m_MarkedLines;
  std::array<int32_t, IDocTextHighlight::kSlotCount> m_SlotHitCount{};
  int32_t m_CurrentSlot = -1;
  int32_t m_CurrentIndex = -1;
};

// A preview reader showing `text`, wired to a fake view and strip whose pass
// covers every line.
class CHitMarkingTest : public ::testing::Test {
 protected:
  void Show(std::u16string_view text, int32_t lineCount) {
    m_Doc.m_Text.SetBytes(text.data(), static_cast<int32_t>(text.size() * 2));
    m_Doc.m_LineStarts.Clear();
    m_Doc.BuildViewText();
    m_Doc.m_pCharTables = &m_Matcher;
    m_Doc.m_pHighlight = &m_Highlight;
    m_Doc.m_pHitGrid = &m_Grid;
    m_Grid.m_LineCount = lineCount;
  }

  void SetSlot(int32_t slot, std::u16string pattern, int32_t matchCase = 0, int32_t wholeWord = 0,
               int32_t useRegex = 0) {
    m_Highlight.m_Slots[slot] = {std::move(pattern), matchCase, wholeWord, useRegex};
  }

  CWildMatcher m_Matcher;
  CFakeHighlight m_Highlight;
  std::atomic<int32_t> m_Request{0};
  CFakeHitGrid m_Grid{&m_Request};
  CDocText m_Doc;
  std::atomic<int32_t> m_Stop{0};
};

struct CMarkCase {
  const char* m_Name;
  std::u16string m_Text;
  int32_t m_LineCount;
  std::array<CHighlightSlot, IDocTextHighlight::kSlotCount> m_Slots;
  std::vector<CHit> m_Expected;  // view-text offsets: every line ends with CR LF
};

TEST_F(CHitMarkingTest, Pass_MarksEverySlotAtHandWorkedPositions) {
  const std::vector<CMarkCase> cases = {
      {"plain hits never overlap", u"aaaa", 1, {{{u"aa"}}}, {{0, 0, 0, 2}, {0, 0, 2, 4}}},
      {"offsets are view-text offsets", u"xx\naa bb aa", 2, {{{u"aa"}}}, {{0, 1, 4, 6}, {0, 1, 10, 12}}},
      {"lone CR and LF become CR LF in the view",
       u"q\rq\nq",
       3,
       {{{u"q"}}},
       {{0, 0, 0, 1}, {0, 1, 3, 4}, {0, 2, 6, 7}}},
      {"case folded unless the slot matches case", u"Foo fOO", 1, {{{u"foo"}}}, {{0, 0, 0, 3}, {0, 0, 4, 7}}},
      {"matching case", u"Foo foo", 1, {{{u"foo", 1}}}, {{0, 0, 4, 7}}},
      {"whole words only", u"cat concat cat_ cat", 1, {{{u"cat", 0, 1}}}, {{0, 0, 0, 3}, {0, 0, 16, 19}}},
      {"all three slots, an unused slot skipped",
       u"ab\nba",
       2,
       {{{u"a"}, {u""}, {u"b"}}},
       {{0, 0, 0, 1}, {2, 0, 1, 2}, {0, 1, 5, 6}, {2, 1, 4, 5}}},
      {"regular expression hits", u"abbcb", 1, {{{u"b+", 0, 0, 1}}}, {{0, 0, 1, 3}, {0, 0, 4, 5}}},
      {"regular expressions are case-sensitive", u"aAa", 1, {{{u"A", 0, 0, 1}}}, {{0, 0, 1, 2}}},
      {"an empty match at the line start ends the line", u"xab", 1, {{{u"a*", 0, 0, 1}}}, {}},
      {"an empty match after hits ends the line", u"aab", 1, {{{u"a*", 0, 0, 1}}}, {{0, 0, 0, 2}}},
      {"line start anchors only at the line start", u"aaa\naa", 2, {{{u"^a", 0, 0, 1}}}, {{0, 0, 0, 1}, {0, 1, 5, 6}}},
      {"an invalid expression in slot 0 silences every slot",
       u"a(\na(",
       2,
       {{{u"(", 0, 0, 1}, {u"a"}, {u"(", 0, 0, 0}}},
       {}},
      {"an invalid expression in slot 1 keeps slot 0", u"ab", 1, {{{u"a"}, {u"[", 0, 0, 1}, {u"b"}}}, {{0, 0, 0, 1}}},
      {"an empty document skips every line", u"", 3, {{{u"a"}, {u"a", 0, 0, 1}}}, {}},
      {"lines beyond the text are skipped", u"a", 4, {{{u"a"}}}, {{0, 0, 0, 1}}},
  };
  for (const CMarkCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CDocText doc;
    CFakeHitGrid grid(nullptr);
    CFakeHighlight highlight;
    highlight.m_Slots = sample.m_Slots;
    doc.m_Text.SetBytes(sample.m_Text.data(), static_cast<int32_t>(sample.m_Text.size() * 2));
    doc.BuildViewText();
    doc.m_pCharTables = &m_Matcher;
    doc.m_pHighlight = &highlight;
    doc.m_pHitGrid = &grid;
    doc.m_SelStart = -1;
    doc.m_SelEnd = -1;
    grid.m_LineCount = sample.m_LineCount;
    EXPECT_TRUE(MarkHitsPass(doc, m_Stop));
    EXPECT_EQ(grid.Hits(), sample.m_Expected);
    std::vector<int32_t> everyLine;
    for (int32_t n = 0; n < sample.m_LineCount; ++n) everyLine.push_back(n);
    EXPECT_EQ(grid.MarkedLines(), everyLine);
    EXPECT_EQ(grid.m_Busy, 1);
    EXPECT_EQ(grid.m_CurrentSlot, -1);
  }
}

TEST_F(CHitMarkingTest, Pass_HitAtTheCaretSelectionBecomesCurrent) {
  Show(u"x b\nb xb b", 2);  // view "x b\r\nb xb b\r\n"
  SetSlot(0, u"x");
  SetSlot(1, u"b");
  m_Doc.m_SelStart = 8;
  m_Doc.m_SelEnd = 9;  // the "b" after "x" on line 1: the third hit of slot 1
  ASSERT_TRUE(MarkHitsPass(m_Doc, m_Stop));
  EXPECT_EQ(m_Grid.m_CurrentSlot, 1);
  EXPECT_EQ(m_Grid.m_CurrentIndex, 2);
}

TEST_F(CHitMarkingTest, Pass_SelectionMatchingNoWholeHitLeavesNoCurrentHit) {
  Show(u"abab", 1);
  SetSlot(0, u"ab");
  m_Doc.m_SelStart = 1;
  m_Doc.m_SelEnd = 3;
  ASSERT_TRUE(MarkHitsPass(m_Doc, m_Stop));
  EXPECT_EQ(m_Grid.m_CurrentSlot, -1);
}

TEST_F(CHitMarkingTest, Pass_RegexEngineFailingOnALoneSurrogateEndsOnlyThatLinesSlots) {
  // The engine throws std::out_of_range when it reaches the lone surrogate:
  // the hit before it stays, the plain slot of that line is skipped, and
  // the next line is marked as usual.
  const std::u16string text = std::u16string(u"x") + char16_t(0xD800) + u"x\nxx";
  Show(text, 2);  // view "x?x\r\nxx\r\n"
  SetSlot(0, u"x", 0, 0, 1);
  SetSlot(1, u"x");
  ASSERT_TRUE(MarkHitsPass(m_Doc, m_Stop));
  EXPECT_EQ(m_Grid.Hits(), (std::vector<CHit>{{0, 0, 0, 1}, {0, 1, 5, 6}, {0, 1, 6, 7}, {1, 1, 5, 6}, {1, 1, 6, 7}}));
}

TEST_F(CHitMarkingTest, Pass_StopFlagEndsThePassBeforeTheNextLine) {
  Show(u"a\na", 2);
  SetSlot(0, u"a");
  m_Stop = 1;
  EXPECT_FALSE(MarkHitsPass(m_Doc, m_Stop));
  EXPECT_TRUE(m_Grid.Hits().empty());
  EXPECT_TRUE(m_Grid.MarkedLines().empty());
}

TEST_F(CHitMarkingTest, Pass_HoldsTheReaderLockWhileItMarks) {
  Show(u"a", 1);
  SetSlot(0, u"a");
  std::atomic<int32_t> lockDepth{-1};
  struct CLockProbe : CFakeHighlight {
    CDocText* m_pDoc = nullptr;
    std::atomic<int32_t>* m_pDepth = nullptr;
    CHighlightSlot GetHighlightSlot(int32_t slot) override {
      m_pDepth->store(m_pDoc->m_Lock.GetLockCount());
      return CFakeHighlight::GetHighlightSlot(slot);
    }
  } probe;
  probe.m_Slots = m_Highlight.m_Slots;
  probe.m_pDoc = &m_Doc;
  probe.m_pDepth = &lockDepth;
  m_Doc.m_pHighlight = &probe;
  ASSERT_TRUE(MarkHitsPass(m_Doc, m_Stop));
  EXPECT_GE(lockDepth.load(), 1);
}

// Waits, without a deadline of its own, until the strip holds `count` hits.
void WaitForHits(CFakeHitGrid& grid, size_t count) {
  while (grid.Hits().size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(CHitMarkingTest, ConcurrentLoop_RunsAPassPerRequestAndEndsOnTheStopFlag) {
  Show(u"ab\nb", 2);
  SetSlot(0, u"b");
  std::thread worker([this] { m_Doc.MarkHitsLoop(&m_Stop); });
  m_Request = 1;
  WaitForHits(m_Grid, 2);
  m_Request = 1;
  WaitForHits(m_Grid, 4);
  m_Stop = 1;
  worker.join();
  const std::vector<CHit> pass = {{0, 0, 1, 2}, {0, 1, 4, 5}};
  std::vector<CHit> twice = pass;
  twice.insert(twice.end(), pass.begin(), pass.end());
  EXPECT_EQ(m_Grid.Hits(), twice);
  EXPECT_EQ(m_Request, 0);
  EXPECT_EQ(m_Grid.m_Busy, 0);
}

// Raises the stop flag when the pass reaches a given line.
class CStoppingHitGrid : public CFakeHitGrid {
 public:
  CStoppingHitGrid(std::atomic<int32_t>* pRequest, std::atomic<int32_t>* pStop, int32_t stopLine)
      : CFakeHitGrid(pRequest), m_pStop(pStop), m_StopLine(stopLine) {}
  void SetMarkLine(int32_t line) override {
    CFakeHitGrid::SetMarkLine(line);
    if (line == m_StopLine) m_pStop->store(1);
  }
  std::atomic<int32_t>* m_pStop;
  int32_t m_StopLine;
};

TEST_F(CHitMarkingTest, ConcurrentLoop_StoppedMidPassLowersTheBusyFlag) {
  Show(u"a\na\na", 3);
  SetSlot(0, u"a");
  CStoppingHitGrid grid(&m_Request, &m_Stop, 1);
  grid.m_LineCount = 3;
  m_Doc.m_pHitGrid = &grid;
  m_Request = 1;
  std::thread worker([this] { MarkHitsLoop(m_Doc, m_Stop); });
  worker.join();
  // Line 1 is finished; line 2 sees the flag before it starts.
  EXPECT_EQ(grid.MarkedLines(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(grid.Hits(), (std::vector<CHit>{{0, 0, 0, 1}, {0, 1, 3, 4}}));
  // A strip restart waiting for the flag to fall would otherwise wait forever.
  EXPECT_EQ(grid.m_Busy, 0);
}

TEST_F(CHitMarkingTest, ConcurrentLoop_WithoutARequestMarksNothingAndEnds) {
  Show(u"a", 1);
  SetSlot(0, u"a");
  std::thread worker([this] { MarkHitsLoop(m_Doc, m_Stop); });
  m_Stop = 1;
  worker.join();
  EXPECT_TRUE(m_Grid.Hits().empty());
  EXPECT_EQ(m_Grid.m_Busy, 0);
}

TEST_F(CHitMarkingTest, ConcurrentLoop_WaitsForTheReaderLockOfTheUiThread) {
  Show(u"a", 1);
  SetSlot(0, u"a");
  std::thread worker;
  {
    // The UI thread replaces the text under the reader's lock meanwhile.
    CPriorityLock lock(&m_Doc.m_Lock);
    worker = std::thread([this] { MarkHitsLoop(m_Doc, m_Stop); });
    m_Request = 1;
    while (m_Request.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::u16string text = u"zz\na";
    m_Doc.m_Text.SetBytes(text.data(), static_cast<int32_t>(text.size() * 2));
    m_Doc.m_LineStarts.Clear();
    m_Doc.BuildViewText();
    m_Grid.m_LineCount = 2;
  }
  WaitForHits(m_Grid, 1);
  m_Stop = 1;
  worker.join();
  EXPECT_EQ(m_Grid.Hits(), (std::vector<CHit>{{0, 1, 4, 5}}));
}

TEST_F(CHitMarkingTest, ConcurrentWorker_FirstRequestStartsMarkingUntilTerminate) {
  Show(u"a a", 1);
  SetSlot(0, u"a");
  CWorkerControl control;
  CFakeHitGrid grid(&control.m_Request);
  grid.m_LineCount = 1;
  m_Doc.m_pHitGrid = &grid;
  std::atomic<int32_t> terminate{0};
  StartHitMarkWorker(control, m_Doc, terminate);
  control.m_Request = 1;
  WaitForHits(grid, 2);
  control.m_Request = 1;
  WaitForHits(grid, 4);
  terminate = 1;
  control.Join();
  EXPECT_TRUE(control.HasEnded());
  EXPECT_EQ(grid.Hits().size(), 4u);
  EXPECT_EQ(grid.Hits()[3], (CHit{0, 0, 2, 3}));
}

}  // namespace
