// The painted neighbours of the preview on frames of their own: the hit
// strip's marks read back by pixel from its off-screen bitmap, a click on a
// mark, the progress line at a zero total and at half listing, the
// line-number gutter, and the clipboard reader.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <vector>

#include "mainwindow/clipboard_text.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/progress_line_window.h"
#include "tests/support/ui/ui_test.h"

namespace {

using namespace std::chrono_literals;

// Packs a pixel's red, green and blue into a CColorRef; alpha is ignored, so comparisons look at
// colour only.
CColorRef PixelAt(const wxImage& image, int x, int y) {
  return MakeColorRef(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class PaintedWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Frame = new wxFrame(nullptr, wxID_ANY, "painted");
    m_Frame->SetClientSize(700, 300);
    // A frame stretches a sole child over its client area; the panel does
    // not, so each window keeps the size the test gives it.
    m_Panel = new wxPanel(m_Frame);
  }
  // Waits for the frame to be on screen and then pumps briefly so the first paint has run before
  // pixels are read.
  void Show() {
    m_Frame->Show();
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Frame->IsShownOnScreen(); }, "the frame to show"));
    lv::test::PumpFor(50ms);
  }
  // Destroy() defers deletion to idle time; the short pump lets that run before the next test
  // builds a frame.
  void TearDown() override {
    m_Frame->Destroy();
    lv::test::PumpFor(20ms);
  }

  wxFrame* m_Frame = nullptr;
  wxPanel* m_Panel = nullptr;
};

// A strip over a document of 100 lines: slot 0 hits lines 10 and 50 (the
// hit at the caret), slot 1 line 90; slot 2 has none.
class HitStripWindowTest : public PaintedWindowTest {
 protected:
  void SetUp() override {
    PaintedWindowTest::SetUp();
    auto text = std::make_shared<CMarkText>();
    text->m_LineStarts.assign(101, 0);
    auto snapshot = std::make_shared<CMarkSnapshot>();
    snapshot->m_pText = text;
    m_Model.Restart(snapshot);
    const uint64_t generation = m_Model.TakeMarkRequest().m_Generation;
    m_Model.AddHit(generation, 0, {10, 100, 103}, false);
    m_Model.AddHit(generation, 0, {50, 500, 503}, true);
    m_Model.AddHit(generation, 1, {90, 900, 903}, false);
    m_Strip = new CHitStripWindow(m_Panel, wxID_ANY, m_Model);
    // Three slot columns plus one pixel for the right frame line; the tests read x 9, 27 and 45 in
    // slots 0, 1 and 2.
    m_Strip->SetSize(0, 0, 3 * CHitStripWindow::kCellWidth + 1, 200);
    Show();
  }

  // RefreshMarks redraws the bitmap from the model, so hits added after SetUp only appear once
  // this has been called.
  wxImage Picture() {
    m_Strip->RefreshMarks();
    return m_Strip->GetBitmap().ConvertToImage();
  }

  CHitStripModel m_Model;
  CHitStripWindow* m_Strip = nullptr;
};

TEST_F(HitStripWindowTest, MarksEachHitAtItsLinesHeightInTheSlotsColourCurrentDarker) {
  const wxImage picture = Picture();
  EXPECT_EQ(PixelAt(picture, 9, 21), MakeColorRef(228, 100, 100)) << "line 10 of 100 at y 20";
  EXPECT_EQ(PixelAt(picture, 9, 101), MakeColorRef(128, 0, 0)) << "the current hit, line 50";
  EXPECT_EQ(PixelAt(picture, 27, 181), MakeColorRef(100, 228, 100)) << "slot 1, line 90";
  // Slot 2 has no hit yet, and y 30 in slot 0 lies between marks, so both show the grid's inside
  // colour.
  EXPECT_EQ(PixelAt(picture, 45, 21), kHitGridInsideColor);
  EXPECT_EQ(PixelAt(picture, 54, 100), kHitGridFrameColor);
  EXPECT_EQ(PixelAt(picture, 9, 30), kHitGridInsideColor);

  // Hits found later appear at the next refresh.
  m_Model.AddHit(1, 2, {20, 200, 201}, false);
  EXPECT_EQ(PixelAt(Picture(), 45, 41), MakeColorRef(100, 100, 228));

  // A step moves the dark mark.
  ASSERT_TRUE(m_Model.StepHit(0, +1));
  const wxImage stepped = Picture();
  EXPECT_EQ(PixelAt(stepped, 9, 21), MakeColorRef(128, 0, 0));
  EXPECT_EQ(PixelAt(stepped, 9, 101), MakeColorRef(228, 100, 100));
  EXPECT_EQ(PixelAt(stepped, 45, 41), MakeColorRef(100, 100, 228));
}

TEST_F(HitStripWindowTest, ClickOnAMarkMakesItCurrentAndHandsItsLineOver) {
  std::vector<int32_t> lines;
  m_Strip->SetEntryHandler([&](int32_t line) { lines.push_back(line); });
  // Builds a left-button press and hands it straight to the strip's handler, with no real cursor
  // involved.
  const auto pressAt = [this](int x, int y) {
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(m_Strip);
    press.m_x = x;
    press.m_y = y;
    press.m_leftDown = true;
    m_Strip->GetEventHandler()->ProcessEvent(press);
  };
  pressAt(27, 178);
  EXPECT_EQ(lines, std::vector<int32_t>{90});
  EXPECT_EQ(m_Model.GetCurrentSlot(), 1);
  EXPECT_EQ(PixelAt(m_Strip->GetBitmap().ConvertToImage(), 27, 181), MakeColorRef(0, 128, 0));

  pressAt(45, 100);
  EXPECT_EQ(lines, std::vector<int32_t>{90}) << "slot 2's column has no hits";
}

class ProgressLineWindowTest : public PaintedWindowTest {
 protected:
  void SetUp() override {
    PaintedWindowTest::SetUp();
    m_Line = new CProgressLineWindow(m_Panel, wxID_ANY);
    m_Line->SetSize(0, 0, 600, kProgressLineHeight);
    Show();
  }

  // The band's unpainted pixels are compared against the panel's background colour.
  CColorRef Background() const {
    const wxColour colour = m_Panel->GetBackgroundColour();
    return MakeColorRef(colour.Red(), colour.Green(), colour.Blue());
  }

  CProgressLineWindow* m_Line = nullptr;
};

TEST_F(ProgressLineWindowTest, ZeroTotalLeavesTheBandToTheBackground) {
  // The second field is zero, which the test name calls a zero total; every pixel of rows 0 and 1
  // across all 600 columns must stay background.
  m_Line->UpdateProgress({5, 0, 3, 10});
  const wxImage picture = m_Line->GetBitmap().ConvertToImage();
  ASSERT_EQ(picture.GetWidth(), 600);
  for (int x = 0; x < 600; ++x) {
    ASSERT_EQ(PixelAt(picture, x, 0), Background()) << x;
    ASSERT_EQ(PixelAt(picture, x, 1), Background()) << x;
  }
}

TEST_F(ProgressLineWindowTest, HalfListedIsCyanOnTheLeftAndBlueOnTheRight) {
  // 50 of 100 listed splits the 600-pixel band at x 300. The left part is drawn in cyan dashes,
  // where 0 to 4 are inked and 5 is a gap, and the right part in solid blue.
  m_Line->UpdateProgress({10, 10, 50, 100});
  const wxImage picture = m_Line->GetBitmap().ConvertToImage();
  const CColorRef cyan = MakeColorRef(0, 255, 255);
  const CColorRef blue = MakeColorRef(0, 0, 255);
  for (const int y : {0, 1}) {
    EXPECT_EQ(PixelAt(picture, 0, y), cyan);
    EXPECT_EQ(PixelAt(picture, 4, y), cyan);
    EXPECT_EQ(PixelAt(picture, 5, y), Background()) << "the gap between two dashes";
    EXPECT_EQ(PixelAt(picture, 294, y), cyan);
    EXPECT_EQ(PixelAt(picture, 300, y), blue);
    EXPECT_EQ(PixelAt(picture, 598, y), blue);
  }
  // Complete: the band is empty again.
  m_Line->UpdateProgress({10, 10, 100, 100});
  EXPECT_EQ(PixelAt(m_Line->GetBitmap().ConvertToImage(), 0, 0), Background());
}

TEST_F(PaintedWindowTest, GutterShowsNumbersFromTheFirstVisibleLineOrNothing) {
  auto* gutter = new CLineGutter(m_Panel, wxID_ANY);
  gutter->SetSize(0, 0, 50, 200);
  Show();
  // Takes the top-left pixel as the background and counts rows with any other pixel, so a blank
  // gutter counts 0.
  const auto inkedRows = [&] {
    const wxImage picture = gutter->GetBitmap().ConvertToImage();
    const CColorRef background = PixelAt(picture, 0, 0);
    int rows = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
      for (int x = 0; x < picture.GetWidth(); ++x) {
        if (PixelAt(picture, x, y) != background) {
          ++rows;
          break;
        }
      }
    }
    return rows;
  };
  gutter->ShowBlank();
  EXPECT_EQ(gutter->GetFirstNumber(), 0);
  EXPECT_EQ(inkedRows(), 0);
  // Given 9 the gutter reports 10 as its first number. Ten numbers spaced 20 pixels apart must ink
  // more than 40 rows.
  gutter->ShowNumbers(9, 20);
  EXPECT_EQ(gutter->GetFirstNumber(), 10);
  EXPECT_GT(inkedRows(), 40) << "ten numbers, one every 20 pixels";
  const wxImage first = gutter->GetBitmap().ConvertToImage();
  gutter->ShowNumbers(0, 20);
  // Compares the RGB bytes (3 per pixel) of both bitmaps; starting from 0 instead of 9 must draw
  // different digits.
  EXPECT_FALSE(std::equal(first.GetData(), first.GetData() + first.GetWidth() * first.GetHeight() * 3,
                          gutter->GetBitmap().ConvertToImage().GetData()));
}

TEST(ClipboardText, ReadsOfferedTextAndLeavesTheBufferWithoutIt) {
  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8("強調 key")));
  wxTheClipboard->Close();
  std::u16string text = u"old";
  // Text on the clipboard replaces the buffer and the call returns true.
  ASSERT_TRUE(ReadClipboardText(text));
  EXPECT_EQ(text, u"強調 key");

  ASSERT_TRUE(wxTheClipboard->Open());
  wxTheClipboard->Clear();
  wxTheClipboard->Close();
  text = u"kept";
  // With the clipboard cleared the call returns false and leaves the buffer as it was.
  EXPECT_FALSE(ReadClipboardText(text));
  EXPECT_EQ(text, u"kept");
}

}  // namespace
