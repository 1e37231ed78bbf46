// The date and body-measurement heat maps over a small corpus that the index
// build reads at test time with the date index on. Every expected cell is
// worked out by hand from the dates and measurements the texts hold.
#include "search/heatmap_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/date_tokens.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "search/keyword_search.h"
#include "search/search_state.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

using lv::test::CTempProgramFolder;

// Date axes.
constexpr int32_t kWeekdayAxis = 0, kMonthAxis = 1, kDayAxis = 2, kDayOfYearAxis = 3, kYear2000Axis = 4,
                  kYear1940Axis = 5, kYearAxis = 6, kYearWeekdayAxis = 7, kWeekAxis = 8;
// Body-measurement axes.
constexpr int32_t kBust50Axis = 0, kWaist30Axis = 1, kHip50Axis = 2, kBustAxis = 3, kWaistAxis = 4, kHipAxis = 5;

// Sets the process's time zone for one test and puts the earlier one back.
class CScopedTimeZone {
 public:
  explicit CScopedTimeZone(const char* zone) {
    const char* previous = std::getenv("TZ");
    m_HadPrevious = previous != nullptr;
    if (m_HadPrevious) m_Previous = previous;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~CScopedTimeZone() {
    if (m_HadPrevious)
      setenv("TZ", m_Previous.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool m_HadPrevious = false;
  std::string m_Previous;
};

struct CAxisCase {
  int32_t m_Kind;
  int32_t m_Value;
  int32_t m_Axis;
  int32_t m_Expected;
};

TEST(HeatMapAxes, DatesAndMeasurementsMapToTheirCells) {
  const CAxisCase cases[] = {
      // 2014-05-04 is a Sunday.
      {SEARCH_DATE_HEATMAP, 20140504, kWeekdayAxis, 0},
      {SEARCH_DATE_HEATMAP, 20140504, kMonthAxis, 4},
      {SEARCH_DATE_HEATMAP, 20140504, kDayAxis, 3},
      {SEARCH_DATE_HEATMAP, 20140504, kDayOfYearAxis, 123},
      {SEARCH_DATE_HEATMAP, 20140504, kYear2000Axis, 14},
      {SEARCH_DATE_HEATMAP, 20140504, kYear1940Axis, 74},
      {SEARCH_DATE_HEATMAP, 20140504, kYearAxis, 2014},
      {SEARCH_DATE_HEATMAP, 20140504, kYearWeekdayAxis, -1},
      // 1 January 2015 is a Thursday: 4 January is the first Sunday, week 1.
      {SEARCH_DATE_HEATMAP, 20150104, kWeekAxis, 1},
      {SEARCH_DATE_HEATMAP, 20150103, kWeekAxis, 0},
      {SEARCH_DATE_HEATMAP, 20150104, kYearWeekdayAxis, 0},
      {SEARCH_DATE_HEATMAP, 20160104, kYearWeekdayAxis, 8},
      {SEARCH_DATE_HEATMAP, 20161231, kDayOfYearAxis, 365},
      {SEARCH_DATE_HEATMAP, 20260704, kYearWeekdayAxis, -1},
      {SEARCH_DATE_HEATMAP, 20310101, kYear2000Axis, -1},
      {SEARCH_DATE_HEATMAP, 19391231, kYear1940Axis, -1},
      // Local-time axes end below 1971; the others do not.
      {SEARCH_DATE_HEATMAP, 19650315, kWeekdayAxis, -1},
      {SEARCH_DATE_HEATMAP, 19650315, kDayOfYearAxis, -1},
      {SEARCH_DATE_HEATMAP, 19650315, kMonthAxis, 2},
      {SEARCH_DATE_HEATMAP, 19650315, kYear1940Axis, 25},
      {SEARCH_DATE_HEATMAP, 20140504, 9, -1},
      {SEARCH_BODY_HEATMAP, 85060088, kBust50Axis, 35},
      {SEARCH_BODY_HEATMAP, 85060088, kWaist30Axis, 30},
      {SEARCH_BODY_HEATMAP, 85060088, kHip50Axis, 38},
      {SEARCH_BODY_HEATMAP, 85060088, kBustAxis, 85},
      {SEARCH_BODY_HEATMAP, 85060088, kWaistAxis, 60},
      {SEARCH_BODY_HEATMAP, 85060088, kHipAxis, 88},
      {SEARCH_BODY_HEATMAP, 90025095, kWaist30Axis, -1},
      {SEARCH_BODY_HEATMAP, 90025095, kWaistAxis, 25},
      {SEARCH_BODY_HEATMAP, 85060088, 6, -1},
      {SEARCH_BODY_HEATMAP, 85060088, -1, -1},
      {SEARCH_KEYWORD, 85060088, kBustAxis, 0},
  };
  CScopedTimeZone zone("UTC0");
  for (const CAxisCase& c : cases)
    EXPECT_EQ(HeatMapCell(c.m_Kind, c.m_Axis, c.m_Value), c.m_Expected)
        << "kind " << c.m_Kind << " value " << c.m_Value << " axis " << c.m_Axis;
}

// A day across the change to summer time is 23 hours long; it still counts
// as a whole day.
TEST(HeatMapAxes, DayCountsHoldAcrossDaylightSavingChanges) {
  CScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  // Summer time began on 8 March 2015 there: 9 March is day 67, in week 10.
  EXPECT_EQ(DateToAxisIndex(20150309, kDayOfYearAxis), 67);
  EXPECT_EQ(DateToAxisIndex(20150308, kDayOfYearAxis), 66);
  EXPECT_EQ(DateToAxisIndex(20150308, kWeekAxis), 10);
  EXPECT_EQ(DateToAxisIndex(20151231, kDayOfYearAxis), 364);
}

TEST(HeatMapAxes, WeekdayOfATime) {
  CScopedTimeZone zone("UTC0");
  EXPECT_EQ(GetWeekday(0), 5);          // 1 January 1970, a Thursday
  EXPECT_EQ(GetWeekday(3 * 86400), 1);  // a Sunday
  EXPECT_EQ(GetWeekday(9 * 86400), 7);  // a Saturday
}

class CHeatObserver : public ISearchObserver, public IHeatMapObserver {
 public:
  void ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) override {
    m_SearchCaption = searchCaption;
    m_AndCaption = andCaption;
  }
  void ClearSearchBox() override { ++m_SearchBoxCleared; }
  std::u16string m_SearchCaption;
  std::u16string m_AndCaption;
  int m_SearchBoxCleared = 0;
};

using CCellCounts = std::map<std::pair<int32_t, int32_t>, int32_t>;

class HeatMapSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lv::test::WriteFile(m_Corpus / "a.txt",
                        "meeting 2014/5/4 here\n"
                        "party 2015/1/4 and 2016/1/4\n"
                        "B85 W60 H88\n");
    lv::test::WriteFile(m_Corpus / "b.txt",
                        "meeting 2015/1/4\n"
                        "B90 W25 H95\n"
                        "B150 W60 H90\n");
    lv::test::WriteFile(m_Corpus / "c.txt", "party 2016/1/4\n");
    m_Index = std::make_unique<CIndexerState>();
    m_Workers = std::make_unique<CFoundationState>();
    m_Search = std::make_unique<CSearchState>();
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
    m_Settings.m_TimeIndexFLG = 1;
    m_Settings.m_TimeIndexFLG2 = 1;
    ASSERT_EQ(Build(), BUILD_DONE);
  }
  void TearDown() override {
    m_Workers.reset();
    m_Search.reset();
    m_Index.reset();
  }

  int32_t Build() {
    m_Workers->m_BuildCtl.m_Stop = 0;
    m_Index->m_IndexFolder = lv::Utf8ToUtf16(m_Corpus.Path());
    return RunIndexBuild(*m_Workers, *m_Index, m_Settings);
  }

  static CSearchRequest DateRequest(std::u16string searchText = u"", int32_t axisX = kMonthAxis,
                                    int32_t axisY = kYear2000Axis) {
    CSearchRequest request;
    request.m_SearchKind = SEARCH_DATE_HEATMAP;
    request.m_SearchText = std::move(searchText);
    request.m_HeatAxisX = axisX;
    request.m_HeatAxisY = axisY;
    return request;
  }

  void RunSearch(const CSearchRequest& request, ISearchObserver* observer = nullptr) {
    PrepareSearchRequest(*m_Search, request);
    m_Workers->m_SearchCtl.m_Stop = 0;
    m_Workers->m_Activity = 0;
    SearchWorkerJob(*m_Workers, *m_Index, *m_Search, observer);
  }

  // Every cell with entries, from the columns' rows.
  CCellCounts Cells(int32_t columns) const {
    CCellCounts cells;
    for (int32_t x = 0; x < columns; ++x)
      for (int32_t y : m_Search->m_HeatMap.GetColumnRows(x))
        cells[{x, y}] = static_cast<int32_t>(m_Search->m_HeatMap.GetCellEntries(x, y).size());
    return cells;
  }

  std::vector<int32_t> HitValues() const {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < m_Search->m_HitValue.GetIntCount(); ++i) values.push_back(m_Search->m_HitValue.GetInt(i));
    return values;
  }

  int32_t FileNumberOf(const std::string& name) {
    for (int32_t n = 0; n < m_Index->m_fileNameDB.GetFileCount(); ++n) {
      std::u16string path;
      m_Index->m_fileNameDB.GetName(n, path);
      const std::string text = lv::Utf16ToUtf8(path);
      if (text.size() >= name.size() + 1 &&
          text.compare(text.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
        return n;
    }
    return -1;
  }

  CTempProgramFolder m_Corpus;
  CTempProgramFolder m_Program;
  lv::test::CRecordingMessageBox m_Boxes;
  CSettings m_Settings;
  std::unique_ptr<CIndexerState> m_Index;
  std::unique_ptr<CFoundationState> m_Workers;
  std::unique_ptr<CSearchState> m_Search;
};

TEST_F(HeatMapSearchTest, EmptySearchStringMapsEveryDateOfTheIndex) {
  CHeatObserver observer;
  RunSearch(DateRequest(), &observer);
  // Month against year: May 2014 once, January 2015 and January 2016 twice.
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
  EXPECT_EQ(m_Search->m_HeatMap.m_MaxCount.load(), 2);
  EXPECT_EQ(m_Search->m_HeatMap.m_CountMode.load(), 1);
  EXPECT_EQ(m_Search->m_HitFiles.GetIntCount(), 5);
  std::vector<int32_t> values = HitValues();
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<int32_t>{20140504, 20150104, 20150104, 20160104, 20160104}));
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 1);
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
  EXPECT_EQ(m_Search->m_DisplayProgress.load(), 5);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 1);
  EXPECT_EQ(observer.m_SearchCaption, u"検索文字列（）");
  EXPECT_EQ(observer.m_AndCaption, u"（）");
  EXPECT_TRUE(m_Boxes.Shown().empty());

  // Each hit carries its record: the line, start and length of the match.
  const int32_t a = FileNumberOf("a.txt");
  int checked = 0;
  for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) {
    if (m_Search->m_HitFiles.GetInt(i) != a || m_Search->m_HitValue.GetInt(i) != 20140504) continue;
    EXPECT_EQ(m_Search->m_HitValue2.GetInt(i), 0);
    EXPECT_EQ(m_Search->m_HitValue3.GetInt(i), 8);
    EXPECT_EQ(m_Search->m_HitValue4.GetInt(i), 8);
    ++checked;
  }
  EXPECT_EQ(checked, 1);
}

TEST_F(HeatMapSearchTest, SearchStringAndAndStringNarrowTheRecords) {
  CHeatObserver observer;
  RunSearch(DateRequest(u"Party"), &observer);
  EXPECT_EQ(observer.m_SearchCaption, u"検索文字列（PARTY）");
  // Only the lines that hold "party": a.txt line 1 and c.txt.
  EXPECT_EQ(Cells(12), (CCellCounts{{{0, 15}, 1}, {{0, 16}, 2}}));

  CSearchRequest request = DateRequest();
  request.m_AndText = u"meeting";
  request.m_AndScope = AND_SCOPE_SAME_FILE;
  RunSearch(request);
  // Only the files that hold "meeting": a.txt and b.txt.
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 1}}));

  request.m_SearchText = u"party";
  RunSearch(request);
  EXPECT_EQ(Cells(12), (CCellCounts{{{0, 15}, 1}, {{0, 16}, 1}}));

  // An AND key that no file holds holds no record.
  request.m_AndText = u"nowhere";
  RunSearch(request);
  EXPECT_TRUE(Cells(12).empty());
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 1);

  RunSearch(DateRequest(u"nowhere"));
  EXPECT_EQ(m_Search->m_ShortestKey, -1);
  EXPECT_EQ(m_Search->m_HitFiles.GetIntCount(), 0);
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
}

TEST_F(HeatMapSearchTest, FileFiltersApplyToTheRecords) {
  CSearchRequest request = DateRequest();
  request.m_NameFilterText = u"c.txt";
  request.m_FilterNameReverse = FILTER_EXCLUDE;
  RunSearch(request);
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 1}}));

  request.m_NameFilterText = u"([";
  request.m_FilterNameReverse = FILTER_REGEX;
  RunSearch(request);
  EXPECT_TRUE(Cells(12).empty());
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
}

TEST_F(HeatMapSearchTest, RunawayNameExpressionEndsTheMapWithItsActivity) {
  lv::test::WriteFile(m_Corpus / (std::string(200, 'a') + ".txt"), "meeting 2017/2/3\n");
  ASSERT_EQ(Build(), BUILD_DONE);
  CSearchRequest request = DateRequest();
  request.m_NameFilterText = u"(a*)*(b*)*(c*)*(d*)*(e*)*z";
  request.m_FilterNameReverse = FILTER_REGEX;
  RunSearch(request);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_SEARCH_REGEX_RUNAWAY);
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
}

// The window paints the cells while the search worker fills them.
TEST_F(HeatMapSearchTest, ConcurrentPainterReadsTheCellsWhileTheSearchFillsThem) {
  std::atomic<bool> searching{true};
  std::thread painter([&] {
    while (searching.load()) {
      for (int32_t x = 0; x < 12; ++x)
        for (int32_t y : m_Search->m_HeatMap.GetColumnRows(x)) m_Search->m_HeatMap.GetCellEntries(x, y);
      m_Search->m_HeatMap.GetMaxCellCount();
      m_Search->m_HitFiles.GetIntCount();
    }
  });
  for (int i = 0; i < 20; ++i) RunSearch(DateRequest());
  searching = false;
  painter.join();
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
}

TEST_F(HeatMapSearchTest, WeekdayAgainstYearWeekdayAxes) {
  RunSearch(DateRequest(u"", kWeekdayAxis, kYearWeekdayAxis));
  // 2014 lies outside the year-weekday axis; 2015-01-04 is a Sunday (0, 0),
  // 2016-01-04 a Monday (1, 8).
  EXPECT_EQ(Cells(7), (CCellCounts{{{0, 0}, 2}, {{1, 8}, 2}}));
  // The record outside the map is not listed.
  EXPECT_EQ(m_Search->m_HitFiles.GetIntCount(), 4);
}

TEST_F(HeatMapSearchTest, MeasurementsMapToBustAgainstWaist) {
  CSearchRequest request = DateRequest(u"", kBust50Axis, kWaist30Axis);
  request.m_SearchKind = SEARCH_BODY_HEATMAP;
  RunSearch(request);
  // 85/60/88 at (35, 30); a waist of 25 is outside; bust 150 does not fit
  // the stored int32 and is outside too.
  EXPECT_EQ(Cells(60), (CCellCounts{{{35, 30}, 1}}));
  EXPECT_EQ(HitValues(), (std::vector<int32_t>{85060088}));
  const std::vector<int32_t> entries = m_Search->m_HeatMap.GetCellEntries(35, 30);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(m_Search->m_HeatRecords.GetInt(entries[0] * kDateGroupInts), 2085060088);
  EXPECT_EQ(m_Search->m_HeatColumns[0].m_Data.GetInt(entries[0]), 2085060088);
  EXPECT_EQ(m_Search->m_HeatColumns[1].m_Data.GetInt(entries[0]), FileNumberOf("a.txt"));
  EXPECT_EQ(m_Search->m_HeatColumns[2].m_Data.GetInt(entries[0]), 2);
  EXPECT_EQ(m_Search->m_HeatColumns[0].m_Dirty, 1);
}

TEST_F(HeatMapSearchTest, TooLargeBustIsOutsideEveryAxis) {
  CSearchRequest request = DateRequest(u"", kBustAxis, kHipAxis);
  request.m_SearchKind = SEARCH_BODY_HEATMAP;
  RunSearch(request);
  // The saturated record would otherwise read as 147/483/647.
  EXPECT_EQ(Cells(600), (CCellCounts{{{85, 88}, 1}, {{90, 95}, 1}}));
}

TEST_F(HeatMapSearchTest, CellClickListsThatCellInCountedOrder) {
  RunSearch(DateRequest());
  const std::vector<int32_t> entries = m_Search->m_HeatMap.GetCellEntries(0, 16);
  ASSERT_EQ(entries.size(), 2u);
  std::vector<int32_t> expectedFiles;
  for (int32_t n : entries) expectedFiles.push_back(m_Search->m_HeatRecords.GetInt(n * kDateGroupInts + 1));

  CSearchRequest click = DateRequest();
  click.m_SearchTrigger = 1;
  click.m_HeatCellCol = 0;
  click.m_HeatCellRow = 16;
  RunSearch(click);
  std::vector<int32_t> files;
  for (int32_t i = 0; i < m_Search->m_HitFiles.GetIntCount(); ++i) files.push_back(m_Search->m_HitFiles.GetInt(i));
  EXPECT_EQ(files, expectedFiles);
  EXPECT_EQ(HitValues(), (std::vector<int32_t>{20160104, 20160104}));
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
  // The map itself is unchanged.
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
}

// A click on a map that is not ready maps the last keys again: the earlier
// map's entries must not be counted a second time.
TEST_F(HeatMapSearchTest, CellClickOnUnreadyMapCountsEachRecordOnce) {
  RunSearch(DateRequest());
  m_Search->m_HeatMapReady = 0;
  CSearchRequest click = DateRequest();
  click.m_SearchTrigger = 1;
  click.m_HeatCellCol = 0;
  click.m_HeatCellRow = 15;
  RunSearch(click);
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
  EXPECT_EQ(HitValues(), (std::vector<int32_t>{20150104, 20150104}));
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
}

TEST_F(HeatMapSearchTest, MissingDateIndexShowsItsMessageAndListsNothing) {
  m_Index->m_BuildOptions.m_TimeIndexFLG = 0;
  m_Workers->m_DisplayCtl.m_Request = 0;
  RunSearch(DateRequest());
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kNoDateIndexMessage);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_HEATMAP_NO_DATE_INDEX);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 0);
}

TEST_F(HeatMapSearchTest, WithoutFinerDateGroupsOnlyAnEmptySearchStringIsServed) {
  m_Settings.m_TimeIndexFLG2 = 0;
  ASSERT_EQ(Build(), BUILD_DONE);
  m_Workers->m_DisplayCtl.m_Request = 0;
  CHeatObserver observer;
  RunSearch(DateRequest(u"party"), &observer);
  ASSERT_EQ(m_Boxes.Shown().size(), 1u);
  EXPECT_EQ(m_Boxes.Shown()[0].m_Text, kNoDetailedDateIndexMessage);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_HEATMAP_NO_DETAILED_INDEX);
  EXPECT_EQ(observer.m_SearchBoxCleared, 1);
  EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 0);

  RunSearch(DateRequest());
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
}

TEST_F(HeatMapSearchTest, StoppedSearchEndsAtOnce) {
  RunSearch(DateRequest());
  PrepareSearchRequest(*m_Search, DateRequest(u"", kDayAxis, kYearAxis));
  m_Workers->m_SearchCtl.m_Stop = 1;
  SearchWorkerJob(*m_Workers, *m_Index, *m_Search);
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
}

}  // namespace
