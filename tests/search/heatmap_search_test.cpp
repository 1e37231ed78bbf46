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
#include "platform/ui_thread.h"
#include "platform/utf16.h"
#include "search/hit_listing.h"
#include "search/keyword_search.h"
#include "search/search_state.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_program_folder.h"
#include "tests/support/text_encoding.h"

namespace {

using lv::test::CScopedTimeZone;

// Date axes.
constexpr int32_t kWeekdayAxis = 0, kMonthAxis = 1, kDayAxis = 2, kDayOfYearAxis = 3, kYear2000Axis = 4,
                  kYear1940Axis = 5, kYearAxis = 6, kYearWeekdayAxis = 7, kWeekAxis = 8;
// Body-measurement axes.
constexpr int32_t kBust50Axis = 0, kWaist30Axis = 1, kHip50Axis = 2, kBustAxis = 3, kWaistAxis = 4, kHipAxis = 5;

// The civil date `days` days after 1 January of `year`, from the C library's
// UTC calendar (proleptic Gregorian for every year these tests walk).
std::tm CivilDateAfter(int32_t year, int32_t days) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mday = 1 + days;
  fields.tm_hour = 12;
  const std::time_t time = timegm(&fields);
  std::tm civil{};
  gmtime_r(&time, &civil);
  return civil;
}

int32_t ValueOf(const std::tm& civil) {
  return (civil.tm_year + 1900) * 10000 + (civil.tm_mon + 1) * 100 + civil.tm_mday;
}

struct CAxisCase {
  int32_t m_Kind;
  int32_t m_Value;
  int32_t m_Axis;
  int32_t m_Expected;
};

const CAxisCase kAxisCases[] = {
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
    // A day past the month's end counts on: 31 February 2015 is 3 March, a
    // Tuesday.
    {SEARCH_DATE_HEATMAP, 20150231, kDayOfYearAxis, 61},
    {SEARCH_DATE_HEATMAP, 20150231, kWeekdayAxis, 2},
    {SEARCH_DATE_HEATMAP, 20150031, kWeekdayAxis, -1},
    {SEARCH_DATE_HEATMAP, 20151331, kMonthAxis, -1},
    // Era dates before 1971 land in their cells: 23 October 1868 (the
    // first day of 明治) was a Friday, 30 July 1912 a Tuesday, 25 December
    // 1926 a Saturday.
    {SEARCH_DATE_HEATMAP, 18681023, kWeekdayAxis, 5},
    {SEARCH_DATE_HEATMAP, 18681023, kDayOfYearAxis, 296},
    {SEARCH_DATE_HEATMAP, 18681023, kWeekAxis, 42},
    {SEARCH_DATE_HEATMAP, 18681023, kYearAxis, 1868},
    {SEARCH_DATE_HEATMAP, 19120730, kWeekdayAxis, 2},
    {SEARCH_DATE_HEATMAP, 19261225, kWeekdayAxis, 6},
    {SEARCH_DATE_HEATMAP, 19261225, kWeekAxis, 51},
    {SEARCH_DATE_HEATMAP, 19650315, kMonthAxis, 2},
    {SEARCH_DATE_HEATMAP, 19650315, kYear1940Axis, 25},
    // Each axis ends at its last label.
    {SEARCH_DATE_HEATMAP, 20291231, kYear2000Axis, 29},
    {SEARCH_DATE_HEATMAP, 20300101, kYear2000Axis, -1},
    {SEARCH_DATE_HEATMAP, 20300101, kYear1940Axis, -1},
    {SEARCH_DATE_HEATMAP, 19391231, kYear1940Axis, -1},
    {SEARCH_DATE_HEATMAP, 20241231, kYearWeekdayAxis, 65},
    {SEARCH_DATE_HEATMAP, 20250105, kYearWeekdayAxis, -1},
    {SEARCH_DATE_HEATMAP, 20001231, kWeekAxis, -1},  // week 53
    {SEARCH_DATE_HEATMAP, 20161231, kWeekAxis, 52},
    {SEARCH_DATE_HEATMAP, 21991231, kYearAxis, 2199},
    {SEARCH_DATE_HEATMAP, 22000101, kYearAxis, -1},
    {SEARCH_DATE_HEATMAP, 20140504, 9, -1},
    {SEARCH_DATE_HEATMAP, -1, kMonthAxis, -1},
    {SEARCH_BODY_HEATMAP, 85060088, kBust50Axis, 35},
    {SEARCH_BODY_HEATMAP, 85060088, kWaist30Axis, 30},
    {SEARCH_BODY_HEATMAP, 85060088, kHip50Axis, 38},
    {SEARCH_BODY_HEATMAP, 85060088, kBustAxis, 85},
    {SEARCH_BODY_HEATMAP, 85060088, kWaistAxis, 60},
    {SEARCH_BODY_HEATMAP, 85060088, kHipAxis, 88},
    {SEARCH_BODY_HEATMAP, 90025095, kWaist30Axis, -1},
    {SEARCH_BODY_HEATMAP, 90025095, kWaistAxis, 25},
    {SEARCH_BODY_HEATMAP, 109089109, kBust50Axis, 59},
    {SEARCH_BODY_HEATMAP, 110060088, kBust50Axis, -1},
    {SEARCH_BODY_HEATMAP, 85090088, kWaist30Axis, -1},
    {SEARCH_BODY_HEATMAP, 85060110, kHip50Axis, -1},
    {SEARCH_BODY_HEATMAP, 599599599, kBustAxis, 599},
    {SEARCH_BODY_HEATMAP, 600060088, kBustAxis, -1},
    {SEARCH_BODY_HEATMAP, 85600088, kWaistAxis, -1},
    {SEARCH_BODY_HEATMAP, 85060600, kHipAxis, -1},
    {SEARCH_BODY_HEATMAP, 85060088, 6, -1},
    {SEARCH_BODY_HEATMAP, 85060088, -1, -1},
    {SEARCH_KEYWORD, 85060088, kBustAxis, 0},
};

// Dates read from texts are civil dates: no time zone moves them, whether it
// keeps summer time or lies far from UTC.
TEST(HeatMapAxes, DatesAndMeasurementsMapToTheirCellsInEveryTimeZone) {
  for (const char* timeZone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    CScopedTimeZone zone(timeZone);
    for (const CAxisCase& c : kAxisCases)
      EXPECT_EQ(HeatMapCell(c.m_Kind, c.m_Axis, c.m_Value), c.m_Expected)
          << timeZone << ": kind " << c.m_Kind << " value " << c.m_Value << " axis " << c.m_Axis;
  }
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

TEST(HeatMapAxes, WeekdayOfACivilDate) {
  EXPECT_EQ(GetWeekday(1970, 1, 1), 5);  // a Thursday
  EXPECT_EQ(GetWeekday(2014, 5, 4), 1);  // a Sunday
  EXPECT_EQ(GetWeekday(1868, 1, 1), 4);  // a Wednesday
  EXPECT_EQ(GetWeekday(2000, 2, 29), 3);
  EXPECT_EQ(GetWeekday(1, 1, 1), 2);  // a Monday, on the proleptic calendar
  EXPECT_EQ(GetWeekday(2015, 2, 31), 3);
  EXPECT_EQ(GetWeekday(2015, 13, 1), 0);
  EXPECT_EQ(GetWeekday(2015, 1, 0), 0);
}

// Every date from the first era year of the table on: the weekday and the
// day of the year agree with the C library's calendar, and every index the
// search gives has a label on its axis, so no counted record falls into a
// cell that the window does not draw.
TEST(HeatMapAxes, EveryDateAgreesWithTheCalendarAndHasALabel) {
  const int32_t axes = GetHeatAxisCount(SEARCH_DATE_HEATMAP);
  for (int32_t d = 0;; ++d) {
    const std::tm civil = CivilDateAfter(1868, d);
    if (civil.tm_year + 1900 > 2230) break;
    const int32_t value = ValueOf(civil);
    ASSERT_EQ(DateToAxisIndex(value, kWeekdayAxis), civil.tm_wday) << value;
    ASSERT_EQ(DateToAxisIndex(value, kDayOfYearAxis), civil.tm_yday) << value;
    for (int32_t axis = 0; axis < axes; ++axis) {
      const int32_t index = DateToAxisIndex(value, axis);
      ASSERT_LT(index, GetHeatAxisSize(SEARCH_DATE_HEATMAP, axis)) << "axis " << axis << " date " << value;
      if (index >= 0) {
        ASSERT_FALSE(GetHeatAxisLabel(SEARCH_DATE_HEATMAP, axis, index).empty());
      }
    }
  }
  for (int32_t axis = 0; axis < GetHeatAxisCount(SEARCH_BODY_HEATMAP); ++axis) {
    const int32_t size = GetHeatAxisSize(SEARCH_BODY_HEATMAP, axis);
    for (int32_t cm = 0; cm < 1000; ++cm) {
      const int32_t index = HeatMapCell(SEARCH_BODY_HEATMAP, axis, cm * 1000000 + cm * 1000 + cm);
      ASSERT_LT(index, size) << "axis " << axis << " measurement " << cm;
    }
  }
}

TEST(HeatMapAxes, AxisNamesSizesAndLabels) {
  struct CLabelCase {
    int32_t m_Kind;
    int32_t m_Axis;
    std::u16string m_Name;
    int32_t m_Size;
    std::u16string m_First;
    std::u16string m_Last;
  };
  const CLabelCase cases[] = {
      {SEARCH_DATE_HEATMAP, kWeekdayAxis, u"曜日（日-土）", 7, u"日", u"土"},
      {SEARCH_DATE_HEATMAP, kMonthAxis, u"月（1-12）", 12, u" 1月", u" 12月"},
      {SEARCH_DATE_HEATMAP, kDayAxis, u"日（1-31）", 31, u" 1日", u" 31日"},
      {SEARCH_DATE_HEATMAP, kDayOfYearAxis, u"日（1-365）", 366, u"  1日", u" 366日"},
      {SEARCH_DATE_HEATMAP, kYear2000Axis, u"年（2000-2030）", 30, u" 2000年", u" 2029年"},
      {SEARCH_DATE_HEATMAP, kYear1940Axis, u"年（1940-2030）", 90, u" 1940年", u" 2029年"},
      {SEARCH_DATE_HEATMAP, kYearAxis, u"年（0-2200）", 2200, u"   0年", u" 2199年"},
      {SEARCH_DATE_HEATMAP, kYearWeekdayAxis, u"年+曜日", 70, u"2015-日", u"2024-土"},
      {SEARCH_DATE_HEATMAP, kWeekAxis, u"週数", 53, u" 0週", u"52週"},
      {SEARCH_BODY_HEATMAP, kBust50Axis, u"B(50-110)", 60, u"B 50", u"B 109"},
      {SEARCH_BODY_HEATMAP, kWaist30Axis, u"W(30-90)", 60, u"W 30", u"W 89"},
      {SEARCH_BODY_HEATMAP, kHip50Axis, u"H(50-110)", 60, u"H 50", u"H 109"},
      {SEARCH_BODY_HEATMAP, kBustAxis, u"B(0-600)", 600, u"B  0", u"B 599"},
      {SEARCH_BODY_HEATMAP, kWaistAxis, u"W(0-600)", 600, u"W  0", u"W 599"},
      {SEARCH_BODY_HEATMAP, kHipAxis, u"H(0-600)", 600, u"H  0", u"H 599"},
  };
  for (const CLabelCase& c : cases) {
    EXPECT_EQ(GetHeatAxisName(c.m_Kind, c.m_Axis), c.m_Name);
    EXPECT_EQ(GetHeatAxisSize(c.m_Kind, c.m_Axis), c.m_Size);
    EXPECT_EQ(GetHeatAxisLabel(c.m_Kind, c.m_Axis, 0), c.m_First);
    EXPECT_EQ(GetHeatAxisLabel(c.m_Kind, c.m_Axis, c.m_Size - 1), c.m_Last);
    // An empty label ends the axis.
    EXPECT_EQ(GetHeatAxisLabel(c.m_Kind, c.m_Axis, c.m_Size), u"");
    EXPECT_EQ(GetHeatAxisLabel(c.m_Kind, c.m_Axis, -1), u"");
  }
  EXPECT_EQ(GetHeatAxisLabel(SEARCH_DATE_HEATMAP, kYearWeekdayAxis, 8), u"2016-月");
  EXPECT_EQ(GetHeatAxisCount(SEARCH_DATE_HEATMAP), 9);
  EXPECT_EQ(GetHeatAxisCount(SEARCH_BODY_HEATMAP), 6);
  EXPECT_EQ(GetHeatAxisCount(SEARCH_KEYWORD), 0);
  EXPECT_EQ(GetHeatAxisName(SEARCH_DATE_HEATMAP, 9), u"");
  EXPECT_EQ(GetHeatAxisSize(SEARCH_BODY_HEATMAP, 6), 0);
}

TEST(HeatMapColor, CountShadesRedAndStaysWithinTheChannel) {
  struct CColorCase {
    int64_t m_Count;
    int64_t m_Max;
    bool m_Current;
    uint32_t m_Expected;
  };
  const CColorCase cases[] = {
      {0, 10, false, 0x000000},
      {10, 10, false, 0x0000FF},  // the fullest cell is pure red
      {10, 10, true, 0x00007F},   // the current cell at half
      {5, 10, false, 0x00007F},
      {1, 3, false, 0x000055},
      // A maximum published a hundred records ago can be passed.
      {12, 10, false, 0x0000FF},
      {12, 10, true, 0x00007F},
      // Without a maximum the count itself, up to full red.
      {7, 0, false, 0x000007},
      {300, 0, false, 0x0000FF},
      // n x 255 passes 32 bits.
      {9000000, 10000000, false, 0x0000E5},
      {20000000, 10000000, false, 0x0000FF},
  };
  for (const CColorCase& c : cases)
    EXPECT_EQ(HeatCellColor(c.m_Count, c.m_Max, c.m_Current), c.m_Expected)
        << c.m_Count << " of " << c.m_Max << (c.m_Current ? " current" : "");
}

class CHeatObserver : public ISearchObserver, public IHeatMapObserver {
 public:
  void ShowSearchStrings(const std::u16string& searchCaption, const std::u16string& andCaption) override {
    m_SearchCaption = searchCaption;
    m_AndCaption = andCaption;
    if (m_StopOnShow) m_StopOnShow->store(1);
  }
  void OnHitListStarted() override {
    if (m_StopOnWalk) m_StopOnWalk->store(1);
  }
  void ClearSearchBox() override { ++m_SearchBoxCleared; }
  std::u16string m_SearchCaption;
  std::u16string m_AndCaption;
  int m_SearchBoxCleared = 0;
  // Raised when the strings are shown, when set.
  std::atomic<int32_t>* m_StopOnShow = nullptr;
  // Raised when the keys are looked up and the walk of the records begins.
  std::atomic<int32_t>* m_StopOnWalk = nullptr;
};

using CCellCounts = std::map<std::pair<int32_t, int32_t>, int32_t>;

class HeatMapSearchTest : public lv::test::CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    lv::test::WriteFile(m_Corpus / "a.txt",
                        "meeting 2014/5/4 here\n"
                        "party 2015/1/4 and 2016/1/4\n"
                        "B85 W60 H88\n");
    lv::test::WriteFile(m_Corpus / "b.txt",
                        "meeting 2015/1/4\n"
                        "B90 W25 H95\n"
                        "B150 W60 H90\n");
    lv::test::WriteFile(m_Corpus / "c.txt", "party 2016/1/4\n");
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite, nullptr, &m_Search->m_KeyParser), INDEX_OPEN_OK);
    m_Settings.m_TimeIndexFLG = 1;
    m_Settings.m_TimeIndexFLG2 = 1;
    ASSERT_EQ(Build(), BUILD_DONE);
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

  lv::test::CRecordingMessageBox m_Boxes;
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
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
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
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
}

// The window paints the cells while the search worker fills them.
TEST_F(HeatMapSearchTest, ConcurrentPainterReadsTheCellsWhileTheSearchFillsThem) {
  std::atomic<bool> searching{true};
  std::thread painter([&] {
    while (searching.load()) {
      {
        // As the painter does: rows and counts under the grid's lock.
        const CHeatMapGrid::CReadLock grid(m_Search->m_HeatMap);
        const int64_t maxCount = m_Search->m_HeatMap.m_MaxCount.load();
        for (int32_t x = 0; x < grid.GetColumnLimit(); ++x)
          for (int32_t y : grid.GetColumnRows(x)) HeatCellColor(grid.GetCellCount(x, y), maxCount, false);
      }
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

// The listing worker follows the hit list while the search fills it, reading
// a hit's companions once it sees its file: every hit it can see is whole.
TEST_F(HeatMapSearchTest, ConcurrentListingReaderSeesEveryHitWhole) {
  std::string dozen;
  for (int month = 1; month <= 12; ++month) dozen += "dated 2015/" + std::to_string(month) + "/7 line\n";
  lv::test::WriteFile(m_Corpus / "dozen.txt", dozen);
  ASSERT_EQ(Build(), BUILD_DONE);

  std::atomic<bool> done{false};
  std::atomic<int32_t> listed{0};
  std::atomic<int32_t> halfHits{0};
  std::atomic<int32_t> passes{0};
  // Runs like the listing worker: one pass per request, which the search
  // raises once it has emptied the hit list.
  std::thread listing([&] {
    CWorkerControl& control = m_Workers->m_DisplayCtl;
    while (!done.load()) {
      if (control.m_Request.load(std::memory_order_acquire) != 1) {
        std::this_thread::yield();
        continue;
      }
      for (int32_t w = 0;;) {
        if (m_Search->m_HitFiles.GetIntCount() <= w) {
          if (m_Search->m_SearchDone.load() == 1 && m_Search->m_HitFiles.GetIntCount() <= w) break;
          continue;
        }
        const int32_t file = m_Search->m_HitFiles.GetInt(w);
        const int32_t value = m_Search->m_HitValue.GetInt(w);
        const int32_t length = m_Search->m_HitValue4.GetInt(w);
        if (file < 0 || value == 0 || length == 0) halfHits.fetch_add(1);
        listed.fetch_add(1);
        ++w;
      }
      passes.fetch_add(1);
      control.m_Request.store(0, std::memory_order_release);
    }
  });
  constexpr int kRuns = 100;
  for (int run = 0; run < kRuns; ++run) {
    RunSearch(DateRequest());
    while (m_Workers->m_DisplayCtl.m_Request.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  }
  // A stop during the key lookup asks the listing for nothing.
  CHeatObserver stopping;
  stopping.m_StopOnShow = &m_Workers->m_SearchCtl.m_Stop;
  RunSearch(DateRequest(u"dated"), &stopping);
  while (m_Workers->m_DisplayCtl.m_Request.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
  done = true;
  listing.join();
  EXPECT_EQ(halfHits.load(), 0);
  EXPECT_EQ(passes.load(), kRuns);
  // The corpus's five dates and the dozen, every run.
  EXPECT_EQ(listed.load(), kRuns * 17);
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

// A click on a map that is not ready looks its keys up and maps them anew:
// the earlier map's entries must not be counted a second time.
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

// A search whose keys have no record holds an empty map that is final: its
// listing ends with the ready status, not with the search's.
TEST_F(HeatMapSearchTest, SearchWithNothingToMap_IsAReadyCompleteMapAndItsListingEndsReady) {
  RunSearch(DateRequest());
  RunSearch(DateRequest(u"nowhere"));
  EXPECT_EQ(m_Search->m_ShortestKey, -1);
  EXPECT_TRUE(Cells(12).empty());
  EXPECT_EQ(m_Search->m_HitFiles.GetIntCount(), 0);
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 1);
  ASSERT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 1);
  CListingResults results;
  ListingWorkerJob(*m_Workers, *m_Index, *m_Search, results, nullptr);
  EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY);
  EXPECT_EQ(results.m_ListedLines.load(), 0);
}

// A stop during the key lookup leaves incomplete keys: a click on the map
// looks the keys up again before it maps and lists the clicked cell.
TEST_F(HeatMapSearchTest, CellClickAfterAStoppedLookup_LooksTheKeysUpAgain) {
  RunSearch(DateRequest());
  CSearchRequest request = DateRequest(u"party");
  request.m_AndText = u"meeting";
  request.m_AndScope = AND_SCOPE_SAME_FILE;
  CHeatObserver stopping;
  stopping.m_StopOnShow = &m_Workers->m_SearchCtl.m_Stop;
  RunSearch(request, &stopping);
  ASSERT_EQ(m_Search->m_HeatMapReady.load(), 0);

  // Only a.txt holds "meeting"; its "party" line holds 2015/1/4 and 2016/1/4.
  CSearchRequest click = request;
  click.m_SearchTrigger = 1;
  click.m_HeatCellCol = 0;
  click.m_HeatCellRow = 16;
  RunSearch(click);
  EXPECT_EQ(Cells(12), (CCellCounts{{{0, 15}, 1}, {{0, 16}, 1}}));
  EXPECT_EQ(HitValues(), (std::vector<int32_t>{20160104}));
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 1);
  EXPECT_EQ(m_Search->m_SearchDone.load(), 1);
}

// A stop during the walk leaves part of the map: it is not final, so a click
// on it maps the keys anew instead of listing a cell that lacks records.
TEST_F(HeatMapSearchTest, CellClickAfterAStoppedWalk_MapsTheKeysAgain) {
  RunSearch(DateRequest());
  CHeatObserver stopping;
  stopping.m_StopOnWalk = &m_Workers->m_SearchCtl.m_Stop;
  RunSearch(DateRequest(), &stopping);
  EXPECT_TRUE(Cells(12).empty());
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);

  CSearchRequest click = DateRequest();
  click.m_SearchTrigger = 1;
  click.m_HeatCellCol = 0;
  click.m_HeatCellRow = 16;
  RunSearch(click);
  EXPECT_EQ(Cells(12), (CCellCounts{{{4, 14}, 1}, {{0, 15}, 2}, {{0, 16}, 2}}));
  EXPECT_EQ(HitValues(), (std::vector<int32_t>{20160104, 20160104}));
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 1);
}

// A grid click lists the hits of whatever search came last. After a heat-map
// search that was refused or whose lookup was stopped there is no map, and
// that listing still ends with the ready status.
TEST_F(HeatMapSearchTest, GridClickListingAfterARefusedOrStoppedSearch_EndsReady) {
  struct CCase {
    const char* m_Name;
    bool m_NoDateIndex;
  };
  for (const CCase& c : {CCase{"refused", true}, CCase{"stopped lookup", false}}) {
    RunSearch(DateRequest());
    m_Index->m_BuildOptions.m_TimeIndexFLG = c.m_NoDateIndex ? 0 : 1;
    CHeatObserver stopping;
    if (!c.m_NoDateIndex) stopping.m_StopOnShow = &m_Workers->m_SearchCtl.m_Stop;
    RunSearch(DateRequest(), &stopping);
    ASSERT_EQ(m_Search->m_HeatMapReady.load(), 0) << c.m_Name;

    m_Workers->m_Activity = ACT_SEARCH_IN_FILES;
    m_Workers->m_DisplayCtl.m_Stop = 0;
    CListingResults results;
    ListingWorkerJob(*m_Workers, *m_Index, *m_Search, results, nullptr);
    EXPECT_EQ(m_Workers->m_Activity.load(), ACT_READY) << c.m_Name;
  }
}

// Each map refused for want of the index names the index it needs, and
// tells the window, which then shows the search it showed before.
TEST_F(HeatMapSearchTest, MissingIndex_EachMapShowsItsOwnMessage_TellsTheWindowAndListsNothing) {
  m_Index->m_BuildOptions.m_TimeIndexFLG = 0;
  m_Workers->m_DisplayCtl.m_Request = 0;
  struct CRefusingObserver : CHeatObserver {
    void OnHeatMapRefused() override { ++m_Refused; }
    int m_Refused = 0;
  };
  struct CCase {
    int32_t m_Kind;
    std::u16string_view m_Message;
  };
  for (const CCase& c :
       {CCase{SEARCH_DATE_HEATMAP, kNoDateIndexMessage}, CCase{SEARCH_BODY_HEATMAP, kNoBodyIndexMessage}}) {
    SCOPED_TRACE(c.m_Kind);
    const size_t shown = m_Boxes.Shown().size();
    CSearchRequest request = DateRequest();
    request.m_SearchKind = c.m_Kind;
    CRefusingObserver observer;
    RunSearch(request, &observer);
    ASSERT_EQ(m_Boxes.Shown().size(), shown + 1);
    EXPECT_EQ(m_Boxes.Shown().back().m_Text, c.m_Message);
    EXPECT_EQ(observer.m_Refused, 1);
    EXPECT_EQ(m_Workers->m_Activity.load(), ACT_HEATMAP_NO_DATE_INDEX);
    EXPECT_EQ(m_Workers->m_DisplayCtl.m_Request.load(), 0);
  }
  EXPECT_EQ(kNoBodyIndexMessage.find(u"日時"), std::u16string_view::npos);
}

// The search worker holds the search lock while it tells the user why it
// cannot run: the box is queued to the UI thread, never waited for.
TEST_F(HeatMapSearchTest, MessageBoxesArePostedToTheUiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        lv::SetUiThread(nullptr);
        m_Index->m_BuildOptions.m_TimeIndexFLG2 = 0;
        std::thread worker([&] { RunSearch(DateRequest(u"party")); });
        worker.join();
        const bool shownByWorker = !m_Boxes.Shown().empty();
        lv::DrainUiCalls();
        const bool shownOnUi = m_Boxes.Shown().size() == 1 && m_Boxes.Shown()[0].m_Text == kNoDetailedDateIndexMessage;
        std::exit(!shownByWorker && shownOnUi ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A stop that arrives while the keys are looked up leaves them incomplete:
// the job ends without asking for a listing and without a ready map.
TEST_F(HeatMapSearchTest, StopDuringKeyLookupListsNothingAndLeavesTheMapNotReady) {
  RunSearch(DateRequest());
  ASSERT_EQ(m_Search->m_HeatMapReady.load(), 1);
  m_Workers->m_DisplayCtl.m_Request = 0;
  CHeatObserver observer;
  // The strings are shown just before the lookup starts.
  observer.m_StopOnShow = &m_Workers->m_SearchCtl.m_Stop;
  CSearchRequest request = DateRequest(u"party");
  request.m_AndText = u"meeting";
  request.m_AndScope = AND_SCOPE_SAME_FILE;
  RunSearch(request, &observer);
  EXPECT_EQ(m_Search->m_HeatMapReady.load(), 0);
  EXPECT_EQ(m_Search->m_HeatMapComplete.load(), 0);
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
  // The body-measurement map names its own index.
  CSearchRequest body = DateRequest(u"party");
  body.m_SearchKind = SEARCH_BODY_HEATMAP;
  RunSearch(body, &observer);
  ASSERT_EQ(m_Boxes.Shown().size(), 2u);
  EXPECT_EQ(m_Boxes.Shown()[1].m_Text, kNoDetailedBodyIndexMessage);
  EXPECT_EQ(kNoDetailedBodyIndexMessage.find(u"日時"), std::u16string_view::npos);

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
