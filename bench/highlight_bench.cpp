// highlight_bench: how long the preview pane holds the UI thread when its
// highlight rows change, in the two cases that froze the window:
//
// - a long line: a file of one long line shows as parts of about 1 MiB, each
//   one line; 検索 in the first row marks it every 50 units, and typing d, e,
//   f into the second row rescans the visible part on every key;
// - a backtracking expression: (a|aa)*b in the first row, as an expression,
//   over a pane of lines of 4,000 'a' (the most a rescan reads of a line).
//
// Each figure is the time of the pane's rescan and of the paint of what its
// new marks changed, in a pane that scrolls sideways and in one that wraps,
// with the rescan's work beside it (text run through offset conversions,
// steps of the expression engine). It needs the window build and a display:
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
#include "platform/utf16.h"

namespace {

using CClock = std::chrono::steady_clock;

// The pane's size and font: 53 lines of some 130 characters.
constexpr int kPaneWidth = 1000;
constexpr int kPaneHeight = 900;
constexpr int kFontPoints = 10;
// A 1 MiB part of a file of one line, in UTF-16 units.
constexpr size_t kLongLineUnits = 0x100000;
constexpr int32_t kExpressionLines = 600;

void Pump() {
  while (wxTheApp->Pending()) wxTheApp->Dispatch();
  wxTheApp->ProcessIdle();
}

struct CFigure {
  double m_RescanMilliseconds = 0;
  double m_PaintMilliseconds = 0;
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
    const CClock::time_point start = CClock::now();
    m_Pane->SetSlotOptions(slot, 0, 0, useRegex);
    m_Pane->SetHighlightPattern(text, slot);
    m_Pane->Repaint();
    const CClock::time_point marked = CClock::now();
    m_Pane->Update();
    const CClock::time_point painted = CClock::now();
    Pump();
    return {MillisecondsBetween(start, marked), MillisecondsBetween(marked, painted), m_Pane->GetLastRescanWork()};
  }

  int32_t VisibleLines() const { return m_Pane->m_VisibleLineCount; }

 private:
  CWildMatcher m_Tables;
  wxFrame* m_Frame = nullptr;
  CColorCEdit* m_Pane = nullptr;
};

void Report(const char* pane, const std::string& what, const CFigure& figure) {
  std::printf("%-9s  %7.1f  %6.1f  %6.1f  %9lld  %9lld  %s\n", pane, figure.m_RescanMilliseconds,
              figure.m_PaintMilliseconds, figure.m_RescanMilliseconds + figure.m_PaintMilliseconds,
              static_cast<long long>(figure.m_Work.m_ConvertedLength),
              static_cast<long long>(figure.m_Work.m_ExpressionSteps), what.c_str());
}

void LongLine(bool wrapLines, const char* pane) {
  std::u16string text;
  while (text.size() < kLongLineUnits) text += u"検索" + std::u16string(48, u'x');
  CBench bench(wrapLines);
  bench.Load(text);
  Report(pane, "long line, row 1 set to 検索", bench.Change(0, u"検索", 0));
  for (const std::u16string typed : {u"d", u"de", u"def"})
    Report(pane, "long line, row 2 typed to " + lv::Utf16ToUtf8(typed), bench.Change(1, typed, 0));
}

void Expression(bool wrapLines, const char* pane) {
  std::u16string text;
  for (int32_t line = 0; line < kExpressionLines; ++line) text += std::u16string(kScanLineLimit, u'a') + u"\r\n";
  CBench bench(wrapLines);
  bench.Load(text);
  const CFigure figure = bench.Change(0, u"(a|aa)*b", 1);
  Report(pane, "(a|aa)*b in row 1 over " + std::to_string(bench.VisibleLines()) + " visible lines", figure);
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
        "pane       rescan   paint   total  converted      steps  case (milliseconds; text run through\n"
        "                                                          offset conversions; expression steps)\n");
    for (const bool wrapLines : {false, true}) {
      const char* pane = wrapLines ? "wrapping" : "scrolling";
      LongLine(wrapLines, pane);
      Expression(wrapLines, pane);
    }
    wxEventLoopBase::SetActive(nullptr);
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
