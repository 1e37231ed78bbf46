/*
 * Tests a virtual line list bound to a model with one right-aligned row-number column. A subclass
 * records each row whose text the list asks for, so a test can check that only the rows on screen
 * get formatted. SetUp builds the frame, attaches the column to the model and the model to the
 * list, then waits until the list is shown. One test scrolls five million rows to the end. Another
 * sets a count above the list's cap and expects Requery to return 0 and the count to shrink in 80%
 * steps.
 */
#include "mainwindow/line_list_ctrl.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <set>

#include "mainwindow/model/column_view.h"
#include "platform/ui/wx_text.h"
#include "tests/support/ui/ui_test.h"

namespace {

// Records every row whose cell text the list asks for.
class CRecordingLineList : public CLineListCtrl {
 public:
  using CLineListCtrl::CLineListCtrl;
  // Mutable because OnGetItemText is const. ShowRow clears it before each scroll.
  mutable std::set<long> m_FormattedRows;

 protected:
  wxString OnGetItemText(long item, long column) const override {
    m_FormattedRows.insert(item);
    return CLineListCtrl::OnGetItemText(item, column);
  }
};

// A frame holding one line list whose model shows the row numbers 1 to n.
class LineListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Frame = new wxFrame(nullptr, wxID_ANY, "line list", wxDefaultPosition, wxSize(600, 400));
    m_List = new CRecordingLineList(m_Frame, wxID_ANY);
    m_Column.Init(KIND_FILE_NUMBER, u"番号", CVList::ALIGN_RIGHT, 120, CVList::ORDER_IN_MEMORY);
    m_Model.AdoptColumn(&m_Column);
    m_List->SetModel(&m_Model);
    m_List->ShowModelColumns();
    m_Frame->Show();
    ASSERT_TRUE(lv::test::PumpUntil([&] { return m_List->IsShownOnScreen(); }, "the list to show"));
  }
  void TearDown() override {
    // Detaches the model from the list before the frame destroys the list, because the model is a
    // fixture member that outlives it.
    m_Model.SetList(nullptr);
    m_Frame->Destroy();
    lv::test::PumpFor(std::chrono::milliseconds(50));
  }

  // Scrolls to `row` and waits until the list has drawn it.
  void ShowRow(long row) {
    // Clearing first means the wait below ends only on a draw made after this scroll.
    m_List->m_FormattedRows.clear();
    m_List->EnsureVisible(row);
    m_List->Refresh();
    m_List->Update();
    lv::test::PumpUntil([&] { return m_List->m_FormattedRows.count(row) != 0; }, "the row to be drawn");
  }

  wxFrame* m_Frame = nullptr;
  CRecordingLineList* m_List = nullptr;
  CVList m_Column;
  CVListModel m_Model;
};

TEST_F(LineListCtrlTest, FiveMillionRowsScrolledToTheEndFormatOnlyTheVisibleRows) {
  constexpr int32_t kRows = 5000000;
  m_Model.SetRowCount(kRows);
  ASSERT_EQ(m_Model.Requery(), 1);
  ASSERT_EQ(m_List->GetItemCount(), kRows);

  ShowRow(kRows - 1);
  const std::set<long>& formatted = m_List->m_FormattedRows;
  // The two extra rows allow for partly shown rows at the top and bottom edges.
  EXPECT_LE(formatted.size(), static_cast<size_t>(m_List->GetCountPerPage() + 2));
  EXPECT_GE(*formatted.begin(), kRows - m_List->GetCountPerPage() - 2);
  EXPECT_EQ(lv::FromWx(m_List->GetItemText(kRows - 1)), u"5000000");
  lv::test::SaveScreenshot(m_Frame, "line_list_five_million_rows_end");
}

TEST_F(LineListCtrlTest, CountOverTheCapIsLoweredInEightyPercentStepsAndItsLastRowShows) {
  constexpr int32_t kRows = 200000000;
  const int32_t cap = m_List->GetMaxItemCount();
  ASSERT_LT(cap, kRows);
  // Example: 200000000 → 160000000 → 128000000 and so on until the count is at or below the cap.
  // The 64-bit product keeps the ×8 from overflowing for large counts.
  int32_t expected = kRows;
  while (expected > cap) expected = static_cast<int32_t>(int64_t{expected} * 8 / 10);

  m_Model.SetRowCount(kRows);
  EXPECT_EQ(m_Model.Requery(), 0) << "the owner must learn that not every row is shown";
  ASSERT_EQ(m_List->GetItemCount(), expected);

  // At the accepted count the list still scrolls to its real end.
  ShowRow(expected - 1);
  // With the last accepted row at the bottom of the page, the top item is one page above the end.
  EXPECT_EQ(m_List->GetTopItem(), expected - m_List->GetCountPerPage());
}

}  // namespace
