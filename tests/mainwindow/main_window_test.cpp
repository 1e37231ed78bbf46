/*
 * Checks the main window as a real on-screen window and as a view of the shared program state. The
 * first test shows it, types Japanese text and checks that the font draws distinct glyphs before
 * closing it. The second never shows the window; it sets the state fields the workers publish and
 * calls OnRefreshTick directly to check the title and status line. A last test checks that a lone
 * surrogate survives the ToWx/FromWx round trip.
 */
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "foundation/status_texts.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_state.h"
#include "platform/ui/wx_text.h"
#include "tests/support/ui/ui_test.h"

namespace {

// Renders `text` in the font of `window` and counts the pixels that are not
// background.
int InkedPixels(wxWindow* window, const wxString& text) {
  // Text drawn at (4, 4) in a 200 by 60 white bitmap; a pixel counts as inked when its red channel
  // is below 128, so faint antialiased edges are left out.
  wxBitmap bitmap(200, 60);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetFont(window->GetFont());
  dc.SetTextForeground(*wxBLACK);
  dc.DrawText(text, 4, 4);
  // Deselecting the bitmap releases it from the DC before it is converted to an image.
  dc.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  int inked = 0;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.GetRed(x, y) < 128) ++inked;
  return inked;
}

TEST(MainWindow, OpensWithItsCaptionShowsJapaneseTextAndCloses) {
  CProgramState state;
  auto* window = new CLumenvale_searchDlg(state);
  window->Show();
  // Waits for the window to be on screen before reading its title and drawing.
  ASSERT_TRUE(lv::test::PumpUntil([&] { return window->IsShownOnScreen(); }, "the main window to show"));
  EXPECT_EQ(lv::FromWx(window->GetTitle()), u"lumenvale_search");

  const std::u16string japanese = u"日本語の検索テキスト";
  window->m_SearchEdit->SetValue(lv::ToWx(japanese));
  EXPECT_EQ(lv::FromWx(window->m_SearchEdit->GetValue()), japanese);
  // Different glyphs draw differently: a missing font would draw the same box.
  EXPECT_GT(InkedPixels(window->m_SearchEdit, lv::ToWx(u"検")), 20);
  EXPECT_NE(InkedPixels(window->m_SearchEdit, lv::ToWx(u"検")), InkedPixels(window->m_SearchEdit, lv::ToWx(u"一")));
  lv::test::PumpFor(std::chrono::milliseconds(200));
  // Laying out between two pumps lets the screenshot capture the settled layout.
  window->LayoutControls();
  lv::test::PumpFor(std::chrono::milliseconds(200));
  lv::test::SaveScreenshot(window, "main_window");

  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent&) { destroyed = true; });
  window->Close(true);
  EXPECT_TRUE(lv::test::PumpUntil([&] { return destroyed; }, "the main window to close"));
}

// The refresh fills the status line and the title with what the workers
// publish: a build's counts in the title, the search and listing progress
// and the listing reader's file in the status line.
TEST(MainWindow, RefreshShowsTheBuildCountsAndTheSearchProgressThatTheWorkersPublish) {
  CProgramState state;
  // The window is never shown and no timer runs, so each OnRefreshTick call below reads the state
  // exactly as set.
  auto* window = new CLumenvale_searchDlg(state);
  state.m_BuildCtl.m_Request = 1;
  state.m_Activity = ACT_BUILD_WORDS;
  state.m_BuildTotal = 12;
  state.m_SlotEnd[0] = 10;
  state.m_SlotDone[0] = 5;
  state.m_SlotEnd[1] = 8;
  state.m_SlotDone[1] = 6;
  window->OnRefreshTick();
  // With m_BuildTotal 12 the title expects 5/12, which is slot 0's done count; slot 1's 6 of 8
  // does not appear.
  EXPECT_EQ(lv::FromWx(window->GetTitle()), u"lumenvale_search（" + std::u16string(FormatStatusText(21)) + u":5/12）");

  state.m_BuildCtl.m_Request = 0;
  state.m_Activity = ACT_SEARCH_MATCHING;
  state.m_DisplayProgress = 3;
  state.m_DisplayProgressTotal = 9;
  state.m_SearchProgress = 4;
  state.m_SearchProgressTotal = 10;
  state.m_DisplayBusy = 1;
  state.m_ListDoc.SetPath(u"/data/docs/report.txt");
  state.m_ListDoc.m_Total = 2048;
  window->OnRefreshTick();
  // Shows display progress 3/9, then search progress 4/10, then only the file name of the listed
  // path with m_Total followed by byte.
  EXPECT_EQ(lv::FromWx(window->m_StatusLine->GetLabel()),
            std::u16string(FormatStatusText(6)) + u"(3/9 4/10) report.txt(2048byte)  ");

  state.m_Activity = ACT_SEARCH_KEY_STEP;
  state.m_KeyStepProgress[0] = 7;
  state.m_KeyStepProgress[1] = 40;
  window->OnRefreshTick();
  // m_DisplayBusy and the listed path are still set, yet for this activity only the key-step pair
  // 7/40 follows the text.
  EXPECT_EQ(lv::FromWx(window->m_StatusLine->GetLabel()), std::u16string(FormatStatusText(9)) + u"(7/40) ");
  // Destroy is called directly because the window was never shown.
  window->Destroy();
}

TEST(WxText, LoneSurrogateShowsAsReplacementInsteadOfEmptyingTheText) {
  // 0xD800 is a high surrogate with no low surrogate after it; the round trip must turn it into
  // U+FFFD and keep a and b.
  const std::u16string text{u'a', 0xD800, u'b'};
  EXPECT_EQ(lv::FromWx(lv::ToWx(text)), (std::u16string{u'a', 0xFFFD, u'b'}));
}

}  // namespace
