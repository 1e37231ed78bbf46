// highlight_bench: how long the preview pane holds the UI thread, in the
// cases that froze the window:
//
// - a long text: every step of a click on its last hit, from the load into
//   the pane through the selection of the hit and the first rescan (検索 in
//   the first row, which marks it every 50 units) to d, e, f typed into the
//   second row, each a rescan, and a repaint of the whole pane; for a part
//   of about 1 MiB of a file of one line (as such a file shows), 13 MB of
//   one line (a converter's output) and 13 MB of short lines;
// - a backtracking expression: (a|aa)*b in the first row, as an expression,
//   over a pane of lines of 4,000 'a' (the most a rescan reads of a line).
//
// Each step is timed in three parts, each a turn of the UI thread of its
// own in the window: the step itself, the paint of what it changed, and
// the work it queued (a rescan after a load, the paints after it). It runs
// in a pane that scrolls sideways and in one that wraps, with the last
// rescan's work beside it (text run through offset conversions, steps of
// the expression engine). It needs the window build and a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/highlight_bench
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/wild_matcher.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/model/highlight_scan.h"
#include "mainwindow/model/hit_selection.h"
#include "platform/utf16.h"

namespace {

using CClock = std::chrono::steady_clock;

// The pane's size and font: 53 lines of some 130 characters.
constexpr int kPaneWidth = 1000;
constexpr int kPaneHeight = 900;
constexpr int kFontPoints = 10;
// A 1 MiB part of a file of one line, and a large text (all but its marks
// ASCII), in UTF-16 units.
constexpr size_t kLongLineUnits = 0x100000;
constexpr size_t kLargeTextUnits = 13000000;
constexpr int32_t kExpressionLines = 600;
// Lines the window keeps above a hit it scrolls to.
constexpr int32_t kFocusOffset = 4;

void Pump() {
  while (wxTheApp->Pending()) wxTheApp->Dispatch();
  wxTheApp->ProcessIdle();
}

struct CFigure {
  double m_StepMilliseconds = 0;
  double m_PaintMilliseconds = 0;
  double m_QueuedMilliseconds = 0;
  CColorCEdit::CRescanWork m_Work;
};

double MillisecondsBetween(CClock::time_point start, CClock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

class CBench {
 public:
  explicit CBench(bool wrapLines) {
    m_Frame = new wxFrame(nullptr, wxID_ANY, "highlight_bench");
    m_Pane = new CColorCEdit(m_Frame, wxID_ANY, wrapLines);
    m_Pane->SetPaneFont(wxFont(wxFontInfo(kFontPoints).Family(wxFONTFAMILY_TELETYPE)));
    m_Pane->m_pCharTables = &m_Tables;
    m_Frame->SetClientSize(kPaneWidth, kPaneHeight);
    m_Frame->Show();
    for (int i = 0; i < 20 && !m_Pane->IsShownOnScreen(); ++i) {
      Pump();
      wxMilliSleep(20);
    }
  }
  ~CBench() {
    m_Frame->Destroy();
    Pump();
  }

  void Load(const std::u16string& text) {
    m_Pane->SetPaneText(text);
    for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) m_Pane->SetHighlightPattern(u"", slot);
    m_Pane->UpdateMetrics();
    m_Pane->Repaint();
    Pump();
  }

  // A row's change as the window applies it: the rescan, then the paint of
  // what the new marks changed.
  CFigure Change(int32_t slot, const std::u16string& text, int32_t useRegex) {
    return Timed([&] {
      m_Pane->SetSlotOptions(slot, 0, 0, useRegex);
      m_Pane->SetHighlightPattern(text, slot);
      m_Pane->Repaint();
    });
  }

  // The load of a clicked hit's file: the text into the pane.
  CFigure LoadText(const std::u16string& text) {
    return Timed([&] {
      m_Pane->SetPaneText(text);
      for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) m_Pane->SetHighlightPattern(u"", slot);
    });
  }

  // The hit selected and scrolled to as the window does, kFocusOffset lines
  // below the top.
  CFigure SelectHit(int32_t start, int32_t end) {
    return Timed([&] {
      m_Pane->SetTextSelection(start, end);
      m_Pane->ScrollDisplayLines(FocusScrollLines(m_Pane->GetDisplayLineOf(start), kFocusOffset,
                                                  m_Pane->GetFirstDisplayLine(), m_Pane->LinesOnScreen()));
    });
  }

  // The whole pane painted again, as after it was covered.
  CFigure RepaintAll() {
    return Timed([&] { m_Pane->Refresh(); });
  }

  int32_t VisibleLines() const { return m_Pane->m_VisibleLineCount; }

 private:
  template <typename CStep>
  CFigure Timed(const CStep& step) {
    const CClock::time_point start = CClock::now();
    step();
    const CClock::time_point done = CClock::now();
    m_Pane->Update();
    const CClock::time_point painted = CClock::now();
    Pump();
    return {MillisecondsBetween(start, done), MillisecondsBetween(done, painted),
            MillisecondsBetween(painted, CClock::now()), m_Pane->GetLastRescanWork()};
  }

  CWildMatcher m_Tables;
  wxFrame* m_Frame = nullptr;
  CColorCEdit* m_Pane = nullptr;
};

void Report(const char* pane, const std::string& what, const CFigure& figure) {
  std::printf("%-9s  %7.1f  %7.1f  %7.1f  %9lld  %8lld  %s\n", pane, figure.m_StepMilliseconds,
              figure.m_PaintMilliseconds, figure.m_QueuedMilliseconds,
              static_cast<long long>(figure.m_Work.m_ConvertedLength),
              static_cast<long long>(figure.m_Work.m_ExpressionSteps), what.c_str());
}

void Expression(bool wrapLines, const char* pane) {
  std::u16string text;
  for (int32_t line = 0; line < kExpressionLines; ++line) text += std::u16string(kScanLineLimit, u'a') + u"\r\n";
  CBench bench(wrapLines);
  bench.Load(text);
  const CFigure figure = bench.Change(0, u"(a|aa)*b", 1);
  Report(pane, "(a|aa)*b in row 1 over " + std::to_string(bench.VisibleLines()) + " visible lines", figure);
}

// A click on the last hit of a long text, step by step.
void LongText(bool wrapLines, const char* pane, size_t units, bool oneLine) {
  std::u16string text;
  text.reserve(units + 64);
  while (text.size() < units) text += oneLine ? u"検索" + std::u16string(48, u'x') : u"検索 xxxxxxxxxx\r\n";
  // The reader ends every line, the last too.
  if (oneLine) text += u"\r\n";
  const auto last = static_cast<int32_t>(text.rfind(u"検索"));
  const std::string what = (units == kLongLineUnits ? std::string("1 MiB part") : std::string("13 MB")) +
                           (oneLine ? " of one line, " : " of lines, ");
  CBench bench(wrapLines);
  Report(pane, what + "loaded into the pane", bench.LoadText(text));
  Report(pane, what + "its last hit selected", bench.SelectHit(last, last + 2));
  Report(pane, what + "first rescan, row 1 set to 検索", bench.Change(0, u"検索", 0));
  for (const std::u16string typed : {u"d", u"de", u"def"})
    Report(pane, what + "row 2 typed to " + lv::Utf16ToUtf8(typed), bench.Change(1, typed, 0));
  Report(pane, what + "the whole pane repainted", bench.RepaintAll());
}

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "highlight_bench needs a display (run it under xvfb-run)\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  {
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);
    std::printf(
        "pane         step    paint   queued  converted     steps  case (milliseconds; text run through\n"
        "                                                          offset conversions; expression steps)\n");
    for (const bool wrapLines : {false, true}) {
      const char* pane = wrapLines ? "wrapping" : "scrolling";
      LongText(wrapLines, pane, kLongLineUnits, true);
      LongText(wrapLines, pane, kLargeTextUnits, true);
      LongText(wrapLines, pane, kLargeTextUnits, false);
      Expression(wrapLines, pane);
    }
    wxEventLoopBase::SetActive(nullptr);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
