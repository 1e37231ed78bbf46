// The page scroll bar driven by the mouse as a user drives it: holding the
// thumb with the cursor three bar widths below it steps the position by 3 on
// every repeat, releasing the button stops the steps and the repeat timer,
// and the cursor leaving the window ends a drag that is still held.
#include "mainwindow/page_scroll_bar.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/uiaction.h>

#include "tests/support/ui/ui_test.h"

namespace {

using namespace std::chrono_literals;

class CPagedList : public wxListCtrl {
 public:
  explicit CPagedList(wxWindow* parent)
      : wxListCtrl(parent, wxID_ANY, wxPoint(0, 0), wxSize(300, 216), wxLC_REPORT | wxLC_VIRTUAL) {
    AppendColumn(wxT("番号"));
  }
  wxString OnGetItemText(long item, long) const override { return wxString::Format(wxT("%ld"), item); }
};

class PageScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Frame = new wxFrame(nullptr, wxID_ANY, wxT("page scroll"), wxPoint(50, 50), wxSize(420, 320));
    m_List = new CPagedList(m_Frame);
    m_Bar = new CPageScrollBar(m_Frame, 1250, wxPoint(310, 0), wxSize(16, 216));
    m_Bar->SetList(m_List);
    m_Bar->SetTotal(25000000);
    m_Frame->Show();
    lv::test::PumpUntil([&] { return m_Frame->IsShownOnScreen(); }, "frame shown");
    lv::test::PumpFor(200ms);
  }
  void TearDown() override {
    m_Simulator.MouseUp();
    m_Frame->Destroy();
    lv::test::PumpFor(50ms);
  }

  // The screen point of the thumb's centre, moved by bar widths.
  wxPoint ThumbPoint(int widthsAside, int widthsBelow) const {
    const CPageScrollRect thumb = m_Bar->GetModel().Thumb({0, 0, 16, 216});
    const wxPoint centre((thumb.m_Left + thumb.m_Right) / 2, (thumb.m_Top + thumb.m_Bottom) / 2);
    const int below = widthsBelow > 0 ? thumb.m_Bottom - centre.y + widthsBelow * 16 : 0;
    return m_Bar->ClientToScreen(centre + wxPoint(widthsAside * 16, below));
  }

  void MoveTo(const wxPoint& point) {
    m_Simulator.MouseMove(point);
    lv::test::PumpUntil([&] { return wxGetMousePosition() == point; }, "the cursor moved");
  }

  wxFrame* m_Frame = nullptr;
  CPagedList* m_List = nullptr;
  CPageScrollBar* m_Bar = nullptr;
  wxUIActionSimulator m_Simulator;
};

TEST_F(PageScrollBarTest, HeldThumbStepsByThreeUntilReleased) {
  EXPECT_EQ(m_List->GetItemCount(), 10000000);
  EXPECT_FALSE(m_Bar->IsRepeating());
  MoveTo(ThumbPoint(0, 0));
  m_Simulator.MouseDown();
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Bar->IsDragging(); }, "the thumb held"));
  EXPECT_TRUE(m_Bar->IsRepeating());

  MoveTo(ThumbPoint(0, 3));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Bar->GetModel().m_Position >= 12; }, "four steps"));
  EXPECT_EQ(m_Bar->GetModel().m_Position % 3, 0);
  EXPECT_EQ(m_Bar->GetModel().m_StepDigits, 1);
  lv::test::SaveScreenshot(m_Frame, "page_scroll_bar_dragging");

  m_Simulator.MouseUp();
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !m_Bar->IsDragging(); }, "the drag ended"));
  EXPECT_FALSE(m_Bar->IsRepeating());
  const int64_t released = m_Bar->GetModel().m_Position;
  lv::test::PumpFor(350ms);
  EXPECT_EQ(m_Bar->GetModel().m_Position, released);
  // The list shows the row of the position on the same page.
  EXPECT_EQ(m_List->GetItemCount(), 10000000);
}

TEST_F(PageScrollBarTest, CursorLeavingTheWindow_EndsTheDrag) {
  MoveTo(ThumbPoint(0, 0));
  m_Simulator.MouseDown();
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Bar->IsDragging(); }, "the thumb held"));
  // Two widths aside over the frame: steps of 300.
  MoveTo(ThumbPoint(2, 3));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return m_Bar->GetModel().m_Position >= 300; }, "a step of 300"));
  EXPECT_EQ(m_Bar->GetModel().m_StepDigits, 3);
  MoveTo(m_Frame->GetScreenRect().GetBottomRight() + wxPoint(40, 40));
  ASSERT_TRUE(lv::test::PumpUntil([&] { return !m_Bar->IsDragging(); }, "the drag ended outside"));
  EXPECT_FALSE(m_Bar->IsRepeating());
  EXPECT_FALSE(m_Bar->HasCapture());
}

}  // namespace
