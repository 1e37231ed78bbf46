// Where the window starts: a stored rectangle on a screen stays, one off
// every screen moves onto the nearest, a never stored or empty one gives the
// built-in size, and a minimised state starts normal. The close stores the
// normal rectangle with the maximised state beside it.
#include "mainwindow/model/window_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool operator==(const CSettingsRect& a, const CSettingsRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const CSettingsRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(PlaceStoredWindow, StoredRectangleAgainstTheScreens) {
  // Two screens side by side, the right one smaller and lower.
  const std::vector<CSettingsRect> screens = {{0, 0, 1920, 1080}, {1920, 200, 3200, 1000}};
  struct CCase {
    const char* m_What;
    CSettingsRect m_Stored;
    CSettingsRect m_Placed;
  };
  const CCase cases[] = {
      {"on the first screen", {100, 100, 912, 600}, {100, 100, 912, 600}},
      {"on the second screen", {2000, 300, 2800, 800}, {2000, 300, 2800, 800}},
      {"across both screens", {1500, 300, 2300, 800}, {1500, 300, 2300, 800}},
      {"partly off, enough on", {-300, -20, 500, 480}, {-300, -20, 500, 480}},
      {"a sliver on screen", {1900, 1060, 2700, 1560}, {1120, 580, 1920, 1080}},
      {"far right, off every screen", {5000, 400, 5800, 900}, {2400, 400, 3200, 900}},
      {"above every screen", {100, -2000, 900, -1500}, {100, 0, 900, 500}},
      {"off and larger than the nearest screen", {4000, 0, 6000, 2000}, {1920, 200, 3200, 1000}},
      {"below the second screen", {2300, 1300, 2700, 1500}, {2300, 800, 2700, 1000}},
  };
  for (const CCase& c : cases) {
    const CWindowPlacement placement = PlaceStoredWindow(c.m_Stored, SW_SHOWNORMAL, screens);
    EXPECT_FALSE(placement.m_BuiltInSize) << c.m_What;
    EXPECT_TRUE(placement.m_Rect == c.m_Placed) << c.m_What << ": " << Text(placement.m_Rect);
  }
}

TEST(PlaceStoredWindow, NeverStoredOrEmpty_GivesTheBuiltInSize) {
  const std::vector<CSettingsRect> screens = {{0, 0, 1920, 1080}};
  for (const CSettingsRect stored :
       {CSettingsRect{}, CSettingsRect{100, 200, 900, 200}, CSettingsRect{900, 100, 100, 600}}) {
    EXPECT_TRUE(PlaceStoredWindow(stored, SW_SHOWNORMAL, screens).m_BuiltInSize) << Text(stored);
  }
}

TEST(PlaceStoredWindow, ShowState_StartsNormalOrMaximised_NeverMinimised) {
  const std::vector<CSettingsRect> screens = {{0, 0, 1920, 1080}};
  const CSettingsRect stored{100, 100, 900, 600};
  struct CCase {
    int32_t m_ShowCmd;
    bool m_Maximized;
  };
  // 0 hidden, 1 normal, 2 minimised, 3 maximised, 5 shown, 6 minimise, 7 minimised inactive.
  for (const CCase c : {CCase{0, false}, CCase{1, false}, CCase{2, false}, CCase{3, true}, CCase{5, false},
                        CCase{6, false}, CCase{7, false}, CCase{-4, false}}) {
    EXPECT_EQ(PlaceStoredWindow(stored, c.m_ShowCmd, screens).m_Maximized, c.m_Maximized) << c.m_ShowCmd;
  }
}

TEST(NormalWindowRect, MaximisedOrMinimisedWindow_KeepsTheRectangleItHadBefore) {
  CNormalWindowRect normal({10, 10, 810, 510});
  normal.Observe({50, 60, 850, 560}, false, false);
  normal.Observe({0, 0, 1920, 1080}, true, false);
  normal.Observe({0, 0, 160, 30}, true, true);
  normal.Observe({-32000, -32000, -31840, -31970}, false, true);
  EXPECT_TRUE(normal.Normal() == (CSettingsRect{50, 60, 850, 560})) << Text(normal.Normal());
  EXPECT_EQ(StoredShowCmd(true), SW_SHOWMAXIMIZED);
  EXPECT_EQ(StoredShowCmd(false), SW_SHOWNORMAL);
}

}  // namespace
