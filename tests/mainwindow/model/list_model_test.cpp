#include "mainwindow/model/list_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/grow_buffer.h"
#include "mainwindow/model/column_view.h"
#include "tests/mainwindow/model/model_test_support.h"

namespace {

using lv::test::CFakeList;
using lv::test::CIndexFixture;
using lv::test::SortedRows;

constexpr int32_t kNotify = 1090;
constexpr int32_t kNumberColumn = 0;
constexpr int32_t kTextColumn = 1;

// The listed rows as the columns read them; a test may hold the reader of
// one row's text until it releases it, and count the texts read since.
class CGatedLineRows : public CListingLineRows {
 public:
  using CListingLineRows::CListingLineRows;

  bool GetLineText(int32_t row, std::u16string& text) override {
    if (m_Released) {
      ++m_ReadsSinceRelease;
    } else if (row == m_HoldAt) {
      m_Held = true;
      while (!m_Released) std::this_thread::yield();
    }
    return CListingLineRows::GetLineText(row, text);
  }

  std::atomic<int32_t> m_HoldAt{-1};
  std::atomic<bool> m_Held{false};
  std::atomic<bool> m_Released{false};
  std::atomic<int32_t> m_ReadsSinceRelease{0};
};

// A line list as the listing fills it: line numbers and texts of the listed
// rows, shown by a model that drives a stand-in list.
class CLineList {
 public:
  CLineList() {
    m_Number.Init(KIND_LINE_NUMBER, u"行数", CVList::ALIGN_RIGHT, 40, CVList::ORDER_IN_MEMORY);
    m_Number.OpenLineSource(&m_Rows, CVList::LINE_FIELD_NUMBER);
    m_Text.Init(KIND_LINE_TEXT, u"内容", CVList::ALIGN_LEFT, 290, CVList::ORDER_IN_MEMORY);
    m_Text.OpenLineSource(&m_Rows, CVList::LINE_FIELD_TEXT);
    m_Model.AdoptColumn(&m_Number);
    m_Model.AdoptColumn(&m_Text);
    m_Model.SetNotifyCommand(kNotify);
    m_Model.Requery();
  }

  // A new listing starts: the rows and their orders are forgotten.
  void ResetRows() {
    {
      std::lock_guard lock(m_Listing.m_Lock);
      m_Listing.m_Rows.clear();
    }
    m_Model.SetRowCount(0);
    m_Model.Requery();
    m_Model.ClearRows();
    m_Model.SetSortColumn(0);
    m_Model.SetDescending(0);
  }
  // Rows arrive one by one, as the listing lists them.
  void AddRows(int32_t count, const std::function<CListingRow(int32_t)>& make) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t row = m_Model.GetRowCount();
      {
        std::lock_guard lock(m_Listing.m_Lock);
        m_Listing.m_Rows.push_back(make(row));
      }
      m_Model.SetRowCount(row + 1);
      m_Model.AddRow(row);
    }
    m_Model.SetItemCount(m_Model.GetRowCount());
  }
  // Rows whose line numbers are given; each row's text is its number.
  void AddNumbered(const std::vector<int32_t>& lineNumbers) {
    size_t next = 0;
    AddRows(static_cast<int32_t>(lineNumbers.size()), [&](int32_t) {
      const int32_t number = lineNumbers[next++];
      return CListingRow{0, number, u"", lv::Utf8ToUtf16(std::to_string(number))};
    });
  }
  // `count` rows whose texts are "hit" for every third row, else "miss".
  void AddEveryThirdHit(int32_t count) {
    AddRows(count, [](int32_t row) { return CListingRow{0, row + 1, u"", row % 3 == 0 ? u"hit" : u"miss"}; });
  }

  std::vector<int32_t> MappedRows(int32_t count) const {
    std::vector<int32_t> rows;
    for (int32_t row = 0; row < count; ++row) rows.push_back(m_Model.MapRow(row));
    return rows;
  }

  // Sorts column `column` and lets its end run on the "UI thread".
  void SortAndFinish(int32_t column) {
    m_Model.SetSortColumn(column);
    m_Model.StartSort(column);
    ASSERT_TRUE(m_List.RunUntil([&] { return !m_Model.IsSortRunning(); }));
  }

  CListingResults m_Listing;
  CGatedLineRows m_Rows{m_Listing};
  CVList m_Number;
  CVList m_Text;
  CFakeList m_List;
  CVListModel m_Model{&m_List};
};

TEST(ListModel, FilterOf25000RowsTakesThreeStepsAndShowsTheMatchesFoundSoFar) {
  CLineList lines;
  lines.AddEveryThirdHit(25000);
  lines.m_Text.m_FilterText = u"HIT";

  EXPECT_EQ(lines.m_Model.Requery(), 1);
  EXPECT_EQ(lines.m_List.m_ItemCount, 0);
  const int32_t shownAfterStep[] = {3334, 6667, 8334};
  const int32_t moreToCome[] = {1, 1, 0};
  for (int step = 0; step < 3; ++step) {
    EXPECT_EQ(lines.m_Model.FilterStep(), moreToCome[step]) << "step " << step;
    EXPECT_EQ(lines.m_List.m_ItemCount, shownAfterStep[step]) << "step " << step;
  }
  EXPECT_EQ(lines.m_Model.GetFilterState(), CVListModel::FILTER_DONE);
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{0, 3, 6}));
  lines.m_Model.SetDescending(1);
  EXPECT_EQ(lines.m_Model.MapRow(0), 24999);
}

TEST(ListModel, FilterWithoutMatchesShowsNothingAndEnds) {
  CLineList lines;
  lines.AddEveryThirdHit(12000);
  lines.m_Text.m_FilterText = u"none*";
  ASSERT_EQ(lines.m_Model.Requery(), 1);
  while (lines.m_Model.FilterStep() == 1) {
  }
  EXPECT_EQ(lines.m_List.m_ItemCount, 0);
  EXPECT_EQ(lines.m_Model.GetFilterState(), CVListModel::FILTER_DONE);
}

TEST(ListModel, RowCountResetDuringFilteringEndsTheFilterAtOnce) {
  CLineList lines;
  lines.AddEveryThirdHit(25000);
  lines.m_Text.m_FilterText = u"*";
  ASSERT_EQ(lines.m_Model.Requery(), 1);
  ASSERT_EQ(lines.m_Model.FilterStep(), 1);

  lines.m_Model.SetRowCount(0);
  EXPECT_EQ(lines.m_Model.FilterStep(), 0);
  EXPECT_EQ(lines.m_List.m_ItemCount, 0);
  EXPECT_EQ(lines.m_Model.GetFilterState(), CVListModel::FILTER_DONE);
}

TEST(ListModel, ShrinkingRowCountStartsTheFilterOver) {
  CLineList lines;
  lines.AddEveryThirdHit(25000);
  lines.m_Text.m_FilterText = u"hit";
  ASSERT_EQ(lines.m_Model.Requery(), 1);
  ASSERT_EQ(lines.m_Model.FilterStep(), 1);

  lines.m_Model.SetRowCount(15000);
  int steps = 0;
  while (lines.m_Model.FilterStep() == 1) ++steps;
  EXPECT_EQ(steps, 1);
  ASSERT_EQ(lines.m_List.m_ItemCount, 5000);
  EXPECT_EQ(lines.m_Model.MapRow(4999), 14997);
}

TEST(ListModel, RefusedItemCountIsLoweredToEightyPercentUntilTheListTakesIt) {
  CLineList lines;
  lines.AddEveryThirdHit(5000);
  lines.m_List.m_MaxCount = 1000;
  lines.m_List.m_OfferedCounts.clear();
  EXPECT_EQ(lines.m_Model.Requery(), 0);
  EXPECT_EQ(lines.m_List.m_OfferedCounts, (std::vector<int32_t>{5000, 4000, 3200, 2560, 2048, 1638, 1310, 1048, 838}));
  EXPECT_EQ(lines.m_List.m_ItemCount, 838);
}

TEST(ListModel, DescendingOverAShorterSortedOrderLeavesLaterRowsInPlace) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({5, 3, 4, 1, 2});
  lines.SortAndFinish(kNumberColumn);
  ASSERT_EQ(lines.MappedRows(5), (std::vector<int32_t>{3, 4, 1, 2, 0}));
  // Two more rows arrive after the sort.
  lines.AddNumbered({9, 8});

  lines.m_Model.SetDescending(1);
  EXPECT_EQ(lines.MappedRows(7), (std::vector<int32_t>{0, 2, 1, 4, 3, 5, 6}));
}

TEST(ListModel, NewListingForgetsTheOrderOfTheLastOne) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({3, 2, 1});
  lines.SortAndFinish(kNumberColumn);
  ASSERT_EQ(lines.MappedRows(3), (std::vector<int32_t>{2, 1, 0}));

  lines.ResetRows();
  lines.AddNumbered({7, 9, 8});
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(lines.m_Number.GetSortNeed(), CVList::SORT_REBUILD);
}

TEST(ListModelSortConcurrent, SortEndsOnTheUiThreadWithTheColumnRequeryAndNotification) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({2, 1});
  const int redraws = lines.m_List.m_Redraws;
  lines.m_Model.StartSort(kTextColumn);
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kNumberColumn);
  EXPECT_TRUE(lines.m_Model.IsSortRunning());
  // Whatever the thread has done by now, only the UI thread ends the sort.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(lines.m_List.m_Commands.empty());
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kNumberColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));

  EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
  EXPECT_GT(lines.m_List.m_Redraws, redraws);
  EXPECT_EQ(lines.MappedRows(2), (std::vector<int32_t>{1, 0}));
}

// Requests while a sort runs: the last one is the order the list ends in,
// and only its end requeries and notifies.
TEST(ListModelSortConcurrent, RequestsWhileASortRunsWaitAndTheLastOneIsTheOrderTheListEndsIn) {
  CLineList lines;
  lines.ResetRows();
  lines.AddRows(3, [](int32_t row) { return CListingRow{0, 3 - row, u"", std::u16string(1, u"bca"[row])}; });
  lines.m_Model.StartSort(kNumberColumn);
  lines.m_Model.StartSort(kNumberColumn);
  lines.m_Model.StartSort(kTextColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
  EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{2, 0, 1}));
}

// A filter typed while the sort column itself is sorted again requeries;
// meanwhile the filter walks another order. The sort still ends with a
// requery and its notification, and the list follows the sort column: in
// its new order when the sort ends well, in the order it followed before
// when the sort is refused.
TEST(ListModelSortConcurrent, FilterTypedDuringAResortOfTheSortColumn_TheListEndsFollowingThatColumn) {
  struct CResortCase {
    const char* m_Name;
    bool m_OtherColumnSorting;  // the re-sort is refused
    int32_t m_Descending;
    std::vector<int32_t> m_Rows;
  };
  const CResortCase cases[] = {
      {"sorted again, flipped", false, 1, {3, 1, 0, 2}},
      {"refused", true, 0, {2, 0, 1, 3}},
  };
  for (const CResortCase& sample : cases) {
    SCOPED_TRACE(sample.m_Name);
    CLineList lines;
    lines.ResetRows();
    lines.AddRows(3, [](int32_t row) { return CListingRow{0, row + 1, u"", std::u16string(1, u"bca"[row])}; });
    lines.SortAndFinish(kTextColumn);
    // A row arrives after the sort: the order is no longer current.
    lines.AddRows(1, [](int32_t row) { return CListingRow{0, row + 1, u"", u"d"}; });
    lines.m_List.m_Commands.clear();
    {
      std::optional<CColumnSortGuard> otherSort;
      if (sample.m_OtherColumnSorting) {
        ASSERT_TRUE(otherSort.emplace().IsHeld());
      }
      lines.m_Model.ClickColumn(kTextColumn);
      lines.m_Text.m_FilterText = u"*";
      ASSERT_EQ(lines.m_Model.Requery(), 1);
      ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
    }
    EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
    EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
    EXPECT_EQ(lines.m_Model.GetDescending(), sample.m_Descending);
    EXPECT_EQ(lines.m_Model.GetFilterState(), CVListModel::FILTER_RUNNING);
    while (lines.m_Model.FilterStep() == 1) {
    }
    EXPECT_EQ(lines.MappedRows(4), sample.m_Rows);
  }
}

// A new listing while a sort of the old one runs: the sort's end changes
// nothing, and a request made before the new listing is dropped with it.
TEST(ListModelSortConcurrent, SortOvertakenByANewListingChangesNothingWhenItEnds) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({2, 1});
  lines.m_Model.StartSort(kTextColumn);
  lines.m_Model.StartSort(kNumberColumn);
  lines.ResetRows();
  lines.AddNumbered({5, 4});
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
  lines.m_List.RunQueuedCalls();
  EXPECT_TRUE(lines.m_List.m_Commands.empty());
  EXPECT_EQ(lines.m_Model.GetSortColumn(), 0);
  EXPECT_EQ(lines.MappedRows(2), (std::vector<int32_t>{0, 1}));
}

// A click on the rows of a new listing while the sort of the last one has
// still to end: that sort changes nothing, the click sorts the new rows.
TEST(ListModelSortConcurrent, ClickAfterANewListingSortsItsRowsWhenTheSortOfTheLastOneEnds) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({2, 1});
  lines.m_Model.ClickColumn(kTextColumn);
  lines.ResetRows();
  lines.AddNumbered({5, 3, 4});
  lines.m_Model.ClickColumn(kTextColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
  EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
  EXPECT_EQ(lines.m_Model.GetDescending(), 0);
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{1, 2, 0}));
}

// A sort refused because another column of the program is sorting leaves
// the list as it was, and the next click on that column sorts ascending.
TEST(ListModelSortConcurrent, SortRefusedWhileAnotherColumnSortsLeavesTheSortColumnAndDirection) {
  CLineList lines;
  lines.ResetRows();
  lines.AddNumbered({2, 3, 1});
  {
    const CColumnSortGuard otherSort;
    ASSERT_TRUE(otherSort.IsHeld());
    lines.m_Model.ClickColumn(kTextColumn);
    ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
  }
  EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kNumberColumn);
  EXPECT_EQ(lines.m_Model.GetDescending(), 0);
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{0, 1, 2}));

  lines.m_Model.ClickColumn(kTextColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
  EXPECT_EQ(lines.m_Model.GetDescending(), 0);
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{2, 0, 1}));
}

// A new listing stops the sort of the rows it replaces within a row, so a
// click on the new rows waits only for that stop, not for a whole sort whose
// order would be thrown away.
TEST(ListModelSortConcurrent, NewListingStopsTheSortOfTheLastOne_AClickSortsTheNewRowsNext) {
  CLineList lines;
  lines.ResetRows();
  lines.AddRows(1000, [](int32_t row) { return CListingRow{0, row + 1, u"", u"old"}; });
  lines.m_Rows.m_HoldAt = 10;
  lines.m_Model.ClickColumn(kTextColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return lines.m_Rows.m_Held.load(); }));
  lines.ResetRows();
  lines.AddRows(3, [](int32_t row) { return CListingRow{0, row + 1, u"", std::u16string(1, u"bca"[row])}; });
  lines.m_Rows.m_Released = true;
  lines.m_Model.ClickColumn(kTextColumn);
  ASSERT_TRUE(lines.m_List.RunUntil([&] { return !lines.m_Model.IsSortRunning(); }));

  EXPECT_EQ(lines.m_Rows.m_ReadsSinceRelease, 3) << "the new rows once each: the old sort read on";
  EXPECT_EQ(lines.m_List.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(lines.m_Model.GetSortColumn(), kTextColumn);
  EXPECT_EQ(lines.m_Model.GetDescending(), 0);
  EXPECT_EQ(lines.MappedRows(3), (std::vector<int32_t>{2, 0, 1}));
}

TEST(ListModelSortConcurrent, RegenerateQuestionIsAskedOnTheUiThreadBeforeTheSort) {
  lv::test::CScopedTimeZone zone("JST-9");
  CIndexFixture index;
  index.AddFileAt(u"/b");
  index.AddFileAt(u"/a");
  CIndexFixture::SetStoreTime(index.m_Files.m_FName, 1700000000);
  index.InitViews();
  CVList& currentTimes = index.Columns()[17];
  ASSERT_TRUE(currentTimes.SortRows(currentTimes.GetSourceTime()));
  CFakeList list;
  CVListModel model(&list);
  model.AdoptColumn(&index.Columns()[8]);
  model.AdoptColumn(&currentTimes);
  model.SetNotifyCommand(kNotify);
  model.SetRowCount(2);
  model.Requery();

  model.StartSort(1);
  ASSERT_EQ(list.m_Questions.size(), 1u);
  EXPECT_EQ(list.m_QuestionThreads[0], std::this_thread::get_id());
  EXPECT_EQ(list.m_Questions[0].rfind(u"インデックスの再生成を行いますか？（生成時刻：", 0), 0u);
  // "No" keeps the order; the sort still ends with its notification.
  ASSERT_TRUE(list.RunUntil([&] { return !model.IsSortRunning(); }));
  EXPECT_EQ(list.m_Commands, (std::vector<int32_t>{kNotify}));
  EXPECT_EQ(model.GetSortColumn(), 1);
}

struct CExportCase {
  uint32_t m_Format;
  std::u16string m_Expected;  // '$' stands for the program folder
};

TEST(ListModel, SelectionExportsAsTextAsDropListAndAsFileNumbers) {
  CIndexFixture index;
  index.AddFileAt(u"/o/abc");
  index.AddFileAt(u"/o/B");
  index.AddFileAt(u"/p/c");
  index.AddLine(2, 1, u"x");
  index.AddLine(0, 1, u"y");
  index.AddLine(1, 1, u"z");
  index.InitViews();
  CVList(&columns)[kColumnViewCount] = index.Columns();
  CFakeList list;
  list.m_Selected = {0, 2};

  CVListModel files(&list);
  for (const int32_t column : {8, 11, 12, 15}) files.AdoptColumn(&columns[column]);
  for (const int32_t column : {11, 12, 15}) columns[column].m_CopyFlag = 1;
  files.SetRowCount(3);
  files.Requery();
  const std::u16string folder = index.m_Folder.Path16();
  const CExportCase cases[] = {
      {CVListModel::EXPORT_TEXT, folder + u"/o/abc,0\r\n" + folder + u"/p/c,0\r\n" + std::u16string(5, u'\0')},
      {CVListModel::EXPORT_DROP_LIST, folder + u"/o/abc" + u'\0' + folder + u"/p/c" + u'\0' + std::u16string(5, u'\0')},
  };
  for (const CExportCase& exported : cases) {
    int32_t count = 0;
    const std::unique_ptr<CGrowBuffer> out = files.ExportSelection(exported.m_Format, count);
    ASSERT_TRUE(out) << exported.m_Format;
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::u16string(out->GetCharPtr(0), static_cast<size_t>(out->GetLength())), exported.m_Expected)
        << exported.m_Format;
  }
  int32_t count = -1;
  EXPECT_EQ(files.ExportSelection(1, count), nullptr);
  EXPECT_EQ(count, 0);

  // The line list's file numbers: its "No" column shows them plus 1.
  CVListModel lines(&list);
  AdoptLineListColumns(lines, columns);
  lines.SetRowCount(3);
  lines.Requery();
  const std::unique_ptr<CGrowBuffer> numbers = lines.ExportSelection(CVListModel::EXPORT_FILE_NUMBERS, count);
  ASSERT_TRUE(numbers);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(numbers->GetIntCount(), 2);
  EXPECT_EQ(numbers->GetInt(0), 2);
  EXPECT_EQ(numbers->GetInt(1), 1);
}

// Enough rows that a sort takes a while.
constexpr int32_t kManyRows = 200000;

std::u16string ScrambledText(int32_t row) { return lv::Utf8ToUtf16(std::to_string((row * 7919) % kManyRows)); }

TEST(ListModelSortConcurrent, TwoModelsSortingAtOnceBothEndAndKeepWholeOrders) {
  CLineList first;
  CLineList second;
  for (CLineList* lines : {&first, &second}) {
    lines->AddRows(kManyRows, [](int32_t row) { return CListingRow{0, row, u"", ScrambledText(row)}; });
  }
  first.m_Model.StartSort(kTextColumn);
  second.m_Model.StartSort(kTextColumn);
  ASSERT_TRUE(first.m_List.RunUntil([&] { return !first.m_Model.IsSortRunning(); }));
  ASSERT_TRUE(second.m_List.RunUntil([&] { return !second.m_Model.IsSortRunning(); }));

  for (CLineList* lines : {&first, &second}) {
    EXPECT_EQ(lines->m_List.m_Commands, (std::vector<int32_t>{kNotify}));
    // Sorted, or left alone because the other model was sorting: never a
    // mixture.
    const std::vector<int32_t> rows = SortedRows(lines->m_Text, kManyRows);
    std::vector<int32_t> natural(kManyRows);
    for (int32_t i = 0; i < kManyRows; ++i) natural[static_cast<size_t>(i)] = i;
    if (rows == natural) continue;
    for (int32_t i = 1; i < kManyRows; ++i) {
      ASSERT_LE(lines->m_Text.GetCellText(rows[static_cast<size_t>(i - 1)]),
                lines->m_Text.GetCellText(rows[static_cast<size_t>(i)]))
          << "position " << i;
    }
  }
}

TEST(ListModelSortConcurrent, OwnerClosedMidSortWaitsForTheThreadAndDropsItsEnd) {
  auto lines = std::make_unique<CLineList>();
  lines->AddRows(kManyRows, [](int32_t row) { return CListingRow{0, row, u"", ScrambledText(row)}; });
  CFakeList& list = lines->m_List;
  lines->m_Model.StartSort(kTextColumn);
  lines->m_Model.StopSort();
  EXPECT_FALSE(lines->m_Model.IsSortRunning());
  list.RunQueuedCalls();
  EXPECT_TRUE(list.m_Commands.empty());

  // The owner goes while its model still sorts; the ending queued by the
  // thread finds no model.
  auto closing = std::make_unique<CLineList>();
  closing->AddRows(kManyRows, [](int32_t row) { return CListingRow{0, row, u"", ScrambledText(row)}; });
  CFakeList survivingList;
  closing->m_Model.SetList(&survivingList);
  closing->m_Model.StartSort(kTextColumn);
  closing.reset();
  survivingList.RunQueuedCalls();
  EXPECT_TRUE(survivingList.m_Commands.empty());
}

}  // namespace
