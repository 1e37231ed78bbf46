// The highlighting pane on a frame of its own: where its marks land in a
// text with a surrogate pair, a wrapped word and shared characters, the
// tint a user sees, marks following an edit, and its offsets and lines, far
// into a long text too.
#include "mainwindow/color_cedit.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/wild_matcher.h"
#include "mainwindow/model/highlight_scan.h"
#include "mainwindow/model/text_offsets.h"
#include "mainwindow/model/tint_color.h"
#include "platform/utf16.h"
#include "tests/support/ui/ui_test.h"

namespace {

using namespace std::chrono_literals;

class ColorCEditTest : public ::testing::Test {
 protected:
  void Open(bool wrapLines, wxSize size = wxSize(400, 300)) {
    if (m_Frame) m_Frame->Destroy();
    m_Frame = new wxFrame(nullptr, wxID_ANY, "pane");
    m_Pane = new CColorCEdit(m_Frame, wxID_ANY, wrapLines);
    m_Pane->m_pCharTables = &m_Tables;
    m_Frame->SetClientSize(size);
    m_Frame->Show();
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Pane->IsShownOnScreen(); }, "the pane to show"));
    lv::test::PumpFor(100ms);
  }
  void TearDown() override {
    if (m_Frame) m_Frame->Destroy();
    lv::test::PumpFor(20ms);
  }

  // The slot of every character of [start, end), or "-" for none.
  std::string MarksOf(int32_t start, int32_t end) {
    std::string marks;
    for (int32_t i = start; i < end; ++i) {
      const int32_t slot = m_Pane->GetMarkSlotAt(i);
      marks += slot < 0 ? '-' : static_cast<char>('0' + slot);
    }
    return marks;
  }

  CWildMatcher m_Tables;
  wxFrame* m_Frame = nullptr;
  CColorCEdit* m_Pane = nullptr;
};

TEST_F(ColorCEditTest, MarksLandOnTheUtf16RangesAfterASurrogatePair) {
  Open(false);
  m_Pane->SetPaneText(u"𠮷 foo\r\nbar foo");  // "foo" at 3 and 12
  m_Pane->SetHighlightPattern(u"foo", 0);
  m_Pane->Repaint();
  EXPECT_EQ(MarksOf(0, 16), "---000------000-");
  EXPECT_EQ(m_Pane->ToPosition(3), 5) << "the pair is four bytes";
  EXPECT_EQ(m_Pane->IndicatorValueAt(CColorCEdit::kFirstBoxIndicator, 4), 0);
  EXPECT_NE(m_Pane->IndicatorValueAt(CColorCEdit::kFirstBoxIndicator, 5), 0);
  EXPECT_NE(m_Pane->IndicatorValueAt(CColorCEdit::kFirstTextIndicator, 7), 0);
  EXPECT_EQ(m_Pane->IndicatorValueAt(CColorCEdit::kFirstBoxIndicator, 8), 0);

  m_Pane->SetTextSelection(12, 15);
  EXPECT_EQ(m_Pane->GetSelectedText(), "foo");
  int32_t start = 0;
  int32_t end = 0;
  m_Pane->GetTextSelection(&start, &end);
  EXPECT_EQ(start, 12);
  EXPECT_EQ(end, 15);
  EXPECT_EQ(m_Pane->GetDisplayLineOf(13), 1);
  EXPECT_EQ(m_Pane->GetDisplayLineStart(1), 8);
  EXPECT_EQ(m_Pane->GetDisplayLineText(0, 100), u"𠮷 foo");
}

TEST_F(ColorCEditTest, ALaterSlotWinsASharedCharacterAndInvalidExpressionsAreReported) {
  Open(false);
  m_Pane->SetPaneText(u"abc abd");
  m_Pane->SetHighlightPattern(u"ab", 0);
  m_Pane->SetHighlightPattern(u"bc", 1);
  m_Pane->SetHighlightPattern(u"d", 2);
  m_Pane->Repaint();
  EXPECT_EQ(MarksOf(0, 7), "011-002");
  EXPECT_NE(m_Pane->SetHighlightPattern(u"(", 1), 0);
  EXPECT_EQ(m_Pane->m_RegexValid[1], 0);
  m_Pane->SetSlotOptions(1, 0, 0, 1);
  m_Pane->Repaint();
  EXPECT_EQ(MarksOf(0, 7), "00--00-") << "the invalid expression in slot 1 ends each line before slot 2";
}

TEST_F(ColorCEditTest, AWordBrokenByWrappingIsMarkedInBothLines) {
  Open(true, wxSize(200, 300));
  m_Pane->SetPaneFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
  const std::u16string line(300, u'z');
  m_Pane->SetPaneText(line);
  // Unwrapped, the second line shown starts after the text.
  ASSERT_TRUE(lv::test::PumpUntil(
      [&] { return m_Pane->GetDisplayLineStart(1) > 5 && m_Pane->GetDisplayLineStart(1) < std::ssize(line); },
      "the line to wrap"));
  const int32_t wrapAt = m_Pane->GetDisplayLineStart(1);
  // A word without a break opportunity that crosses the wrap.
  m_Pane->SetPaneText(std::u16string(wrapAt - 3, u'z') + u"keyword" + std::u16string(3000, u'z'));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Pane->GetDisplayLineStart(1) == wrapAt; },
                                  "the new text to wrap where the old one did"));
  ASSERT_EQ(m_Pane->GetDisplayLineText(1, 4), u"word");
  m_Pane->SetHighlightPattern(u"keyword", 0);
  m_Pane->Repaint();
  EXPECT_EQ(MarksOf(wrapAt - 4, wrapAt + 5), "-0000000-");

  // Each line as shown starts where the line before it ends.
  for (int32_t line = 0; line < m_Pane->GetDisplayLineCount(); ++line) {
    SCOPED_TRACE(line);
    const int32_t start = m_Pane->GetDisplayLineStart(line);
    EXPECT_EQ(m_Pane->GetDisplayLineOf(start), line);
    if (line > 0) {
      EXPECT_EQ(m_Pane->GetDisplayLineOf(start - 1), line - 1);
    }
  }
  m_Pane->ScrollDisplayLines(1);
  EXPECT_EQ(m_Pane->GetFirstDisplayLine(), 1);
}

TEST_F(ColorCEditTest, ALongLine_EachRescanConvertsOnlyTheTextItReads) {
  Open(false);
  // A file without line ends, as its parts show it: one long line with
  // many marks in the part the rescan reads.
  const auto longLine = [](size_t units) {
    std::u16string text;
    while (text.size() < units) text += u"検索" + std::u16string(48, u'x');
    return text;
  };
  std::vector<int64_t> converted;
  for (const size_t length : {100000u, 400000u}) {
    SCOPED_TRACE(length);
    m_Pane->SetPaneText(longLine(length));
    m_Pane->SetHighlightPattern(u"検索", 0);
    m_Pane->Repaint();
    ASSERT_EQ(MarksOf(0, 3) + MarksOf(3950, 3953), "00-00-");
    // Typing in the second row: every key rescans.
    for (const std::u16string typed : {u"d", u"de", u"def"}) {
      m_Pane->SetHighlightPattern(typed, 1);
      m_Pane->Repaint();
      converted.push_back(m_Pane->GetLastRescanWork().m_ConvertedLength);
      EXPECT_LE(converted.back(), kScanLineLimit) << "no more than the part read";
    }
  }
  EXPECT_EQ(converted.front(), converted.back()) << "four times the line, the same work";
}

TEST_F(ColorCEditTest, ALongText_ARescanFarIntoItConvertsAtMostOnePieceBeyondTheLinesItReads) {
  // A file of one line in the pane that wraps, and one of short lines in a
  // pane that scrolls sideways: the first rescan far down used to count the
  // offsets of all the text before the view.
  struct CCase {
    const char* m_Name;
    bool m_WrapLines;
    std::u16string m_Repeated;
  };
  const std::vector<CCase> cases = {
      {"one line, wrapped", true, u"検索" + std::u16string(48, u'x')},
      {"short lines", false, u"検索 xxxxxxxxxx\r\n"},
  };
  // A conversion reads at most a piece of text, three bytes a unit.
  constexpr int64_t kPieceBytes = 3 * kPanePieceUnits;
  for (const CCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    Open(sample.m_WrapLines);
    std::u16string text;
    while (text.size() < 400000) text += sample.m_Repeated;
    m_Pane->SetPaneText(text);
    lv::test::PumpFor(100ms);
    m_Pane->SetHighlightPattern(u"検索", 0);
    m_Pane->Repaint();
    const int64_t atTheTop = m_Pane->GetLastRescanWork().m_ConvertedLength;

    m_Pane->ScrollDisplayLines(m_Pane->GetDisplayLineCount());
    ASSERT_GT(m_Pane->GetFirstDisplayLine(), 1000);
    m_Pane->Repaint();
    EXPECT_LE(m_Pane->GetLastRescanWork().m_ConvertedLength, atTheTop + kPieceBytes)
        << "the lines read and the text from the place before them";
    const auto last = static_cast<int32_t>(text.rfind(u"検索"));
    const int64_t converted = m_Pane->GetConvertedLength();
    m_Pane->SetTextSelection(last, last + 2);
    EXPECT_LE(m_Pane->GetConvertedLength() - converted, 2 * kPieceBytes) << "the hit selected";
    EXPECT_EQ(m_Pane->GetSelectedText(), wxString::FromUTF8("検索"));
    EXPECT_EQ(MarksOf(last - 1, last + 3), "-00-");
  }
}

TEST_F(ColorCEditTest, EditsBeforeAFarWord_KeepItsOffsetsRight) {
  Open(false);
  std::u16string text;
  while (text.size() < 3 * kPanePieceUnits) text += u"𠮷 \u00E9 \u3042 line\r\n";
  m_Pane->SetPaneText(text + u"the target\r\n");
  // Typed, deleted and pasted before it, and the paste taken back and made
  // again.
  m_Pane->InsertText(0, wxString::FromUTF8("𠮷x"));
  const int from = m_Pane->ToPosition(5);
  m_Pane->DeleteRange(from, m_Pane->ToPosition(40) - from);
  std::u16string pasted;
  while (pasted.size() < 2 * kPanePieceUnits) pasted += u"\u3042𠮷 ";
  m_Pane->InsertText(m_Pane->ToPosition(100), wxString::FromUTF8(lv::Utf16ToUtf8(pasted)));
  m_Pane->Undo();
  m_Pane->Redo();

  const std::u16string shown = m_Pane->GetPaneText();
  const auto target = static_cast<int32_t>(shown.rfind(u"target"));
  ASSERT_GT(target, static_cast<int32_t>(text.size()));
  m_Pane->SetTextSelection(target, target + 6);
  EXPECT_EQ(m_Pane->GetSelectedText(), "target");
  int32_t start = 0;
  int32_t end = 0;
  m_Pane->GetTextSelection(&start, &end);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(target, target + 6));
  m_Pane->SetHighlightPattern(u"target", 1);
  m_Pane->ScrollDisplayLines(m_Pane->GetDisplayLineCount());
  m_Pane->Repaint();
  EXPECT_EQ(MarksOf(target - 1, target + 7), "-111111-");
}

TEST_F(ColorCEditTest, MarkedCellShowsTheTintedBackground) {
  Open(false);
  // The slot marks blanks 1 and 2, so no glyph covers the sampled pixels;
  // blank 3 stays unmarked.
  m_Pane->SetPaneText(u"x   y");
  m_Pane->SetHighlightPattern(u"  ", 0);
  m_Pane->Repaint();
  m_Pane->Refresh();
  m_Pane->Update();
  ASSERT_EQ(MarksOf(0, 5), "-00--");
  const wxPoint marked = m_Pane->PointFromPosition(1);
  const wxPoint plain = m_Pane->PointFromPosition(3);
  const int lineMiddle = m_Pane->TextHeight(0) / 2;
  const wxSize size = m_Pane->GetClientSize();
  // The colour at (x, y) of what the display shows of the pane.
  const auto shown = [&](int x, int y) {
    wxBitmap bitmap(size);
    {
      wxClientDC screen(m_Pane);
      wxMemoryDC copy(bitmap);
      copy.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    return MakeColorRef(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
  };
  const wxColour background = m_Pane->StyleGetBackground(wxSTC_STYLE_DEFAULT);
  const CColorRef plainColour = MakeColorRef(background.Red(), background.Green(), background.Blue());
  const CColorRef expected = TintColor(plainColour, m_Pane->m_ColorPoint, 1);
  const int x = marked.x + 2;
  const int y = marked.y + lineMiddle;
  // The display paints when it gets to it.
  lv::test::PumpUntil([&] { return shown(x, y) == expected; }, "the tint on the screen");
  EXPECT_EQ(shown(x, y), expected);
  EXPECT_EQ(shown(plain.x + 2, plain.y + lineMiddle), plainColour);
  lv::test::SaveScreenshot(m_Pane, "color_cedit_tint");
}

TEST_F(ColorCEditTest, MarksFollowAnEditAndClearFromAnotherThread) {
  Open(false);
  m_Pane->SetPaneText(u"one foo");
  m_Pane->SetHighlightPattern(u"foo", 2);
  m_Pane->Repaint();
  ASSERT_EQ(MarksOf(0, 7), "----222");
  m_Pane->InsertText(0, "foo ");  // typed by the user: "foo one foo"
  ASSERT_TRUE(lv::test::PumpUntil([&] { return MarksOf(0, 11) == "222-----222"; }, "the marks to follow the edit"));

  std::thread loader([&] { m_Pane->ClearAllColors(); });
  loader.join();
  EXPECT_TRUE(lv::test::PumpUntil([&] { return MarksOf(0, 11) == "-----------"; }, "the marks to clear"));
}

}  // namespace
