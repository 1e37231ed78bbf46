// The slow-cell pause on a clock the test moves: a fetch of 4 seconds makes
// every cell "-" for 30 seconds without fetching, after which cells are
// fetched again; a fetch of exactly 3 seconds does not pause.
#include "mainwindow/model/slow_cell_throttle.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class SlowCellThrottleTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point m_Now = std::chrono::steady_clock::time_point(1000h);
  CSlowCellThrottle m_Throttle{[this] { return m_Now; }};
  int m_Fetches = 0;

  // A fetch that takes `duration` on the test's clock.
  std::u16string Fetch(std::chrono::milliseconds duration = 0ms) {
    return m_Throttle.FetchCell([&] {
      ++m_Fetches;
      m_Now += duration;
      return std::u16string(u"key");
    });
  }
};

TEST_F(SlowCellThrottleTest, FourSecondFetch_DashFor30Seconds_ThenFetchedAgain) {
  EXPECT_EQ(Fetch(4s), u"key");
  EXPECT_TRUE(m_Throttle.IsPaused());
  EXPECT_EQ(m_Throttle.PauseLeft(), 30s);

  m_Now += 29s;
  EXPECT_EQ(Fetch(), u"-");
  EXPECT_EQ(m_Throttle.PauseLeft(), 1s);
  m_Now += 999ms;
  EXPECT_EQ(Fetch(), u"-");
  EXPECT_EQ(m_Fetches, 1);

  m_Now += 1ms;
  EXPECT_FALSE(m_Throttle.IsPaused());
  EXPECT_EQ(m_Throttle.PauseLeft(), 0ms);
  EXPECT_EQ(Fetch(), u"key");
  EXPECT_EQ(Fetch(), u"key");
  EXPECT_EQ(m_Fetches, 3);
}

TEST_F(SlowCellThrottleTest, FetchOfThreeSecondsOrLess_DoesNotPause) {
  EXPECT_EQ(Fetch(3s), u"key");
  EXPECT_FALSE(m_Throttle.IsPaused());
  EXPECT_EQ(Fetch(), u"key");
  EXPECT_EQ(m_Fetches, 2);
}

TEST_F(SlowCellThrottleTest, FastFetchAfterThePause_EndsTheSlowRecord) {
  Fetch(5s);
  m_Now += 30s;
  EXPECT_EQ(Fetch(10ms), u"key");
  // The last fetch was fast: no new pause, however the clock goes on.
  m_Now += 1s;
  EXPECT_EQ(Fetch(), u"key");
  EXPECT_FALSE(m_Throttle.IsPaused());
}

TEST(SlowCellThrottle, EachListKeepsItsOwnPause) {
  auto now = std::chrono::steady_clock::time_point(1h);
  CSlowCellThrottle keys([&] { return now; });
  CSlowCellThrottle files([&] { return now; });
  keys.FetchCell([&] {
    now += 4s;
    return std::u16string(u"slow");
  });
  EXPECT_EQ(keys.FetchCell([] { return std::u16string(u"k"); }), u"-");
  EXPECT_EQ(files.FetchCell([] { return std::u16string(u"f"); }), u"f");
}

}  // namespace
