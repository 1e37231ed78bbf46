// Where the window starts: a stored rectangle on a screen stays, one off
// every screen moves onto the nearest, a never stored or empty one gives the
// built-in size, and a minimised state starts normal. The close stores the
// normal rectangle with the maximised state beside it, never one below the
// window's least size; the window grows itself only where that size grew.
#include "mainwindow/model/window_placement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

// The window grows itself only where its least size grew past it; a client
// below a least size already set (the window manager's passing size) is
// left to the window manager.
TEST(ClientSizeForNewLeast, GrowsOnlyWhereTheLeastSizeGrewPastTheClient) {
  const CWindowSize least{392, 285};
  struct CCase {
    const char* m_What;
    CWindowSize m_Client;
    CWindowSize m_PreviousLeast;
    CWindowSize m_Least;
    std::optional<CWindowSize> m_Asked;
  };
  const CCase cases[] = {
      {"first layout at the built-in size", {812, 472}, {}, least, std::nullopt},
      {"first layout of a smaller window", {300, 200}, {}, least, least},
      {"first layout, only too narrow", {300, 400}, {}, least, CWindowSize{392, 400}},
      {"the window manager's passing size", {2, 1}, least, least, std::nullopt},
      {"a larger font, past the client", {400, 300}, least, {450, 280}, CWindowSize{450, 300}},
      {"a larger font, within the client", {812, 472}, least, {450, 300}, std::nullopt},
      {"a smaller font", {392, 285}, least, {300, 200}, std::nullopt},
      {"grown across only, a passing height", {400, 10}, least, {450, 285}, CWindowSize{450, 10}},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.m_What);
    const std::optional<CWindowSize> asked = ClientSizeForNewLeast(c.m_Client, c.m_PreviousLeast, c.m_Least);
    ASSERT_EQ(asked.has_value(), c.m_Asked.has_value());
    if (asked) {
      EXPECT_EQ(asked->m_Width, c.m_Asked->m_Width);
      EXPECT_EQ(asked->m_Height, c.m_Asked->m_Height);
    }
  }
}

// The close never stores a size below the window's least: the rectangle
// read at start stays, so a first start stores nothing and the next start
// asks for the built-in size again.
TEST(RectToStore, ARectangleBelowTheLeastSize_KeepsTheStoredOne) {
  const CWindowSize least{394, 338};
  const CSettingsRect stored{100, 100, 912, 600};
  struct CCase {
    const char* m_What;
    CSettingsRect m_Normal;
    CSettingsRect m_Stored;
    CSettingsRect m_Expected;
  };
  const CCase cases[] = {
      {"the built-in size", {640, 539, 1452, 1039}, stored, {640, 539, 1452, 1039}},
      {"exactly the least size", {10, 20, 404, 358}, stored, {10, 20, 404, 358}},
      {"a passing size", {640, 539, 644, 565}, stored, stored},
      {"one pixel too narrow", {10, 20, 403, 358}, stored, stored},
      {"one pixel too low", {10, 20, 404, 357}, stored, stored},
      {"first start, a passing size", {640, 539, 644, 565}, {}, {}},
  };
  for (const CCase& c : cases) {
    EXPECT_TRUE(RectToStore(c.m_Normal, c.m_Stored, least) == c.m_Expected) << c.m_What;
  }
  EXPECT_TRUE(PlaceStoredWindow(RectToStore({640, 539, 644, 565}, {}, least), SW_SHOWNORMAL,
                                std::vector<CSettingsRect>{{0, 0, 1920, 1080}})
                  .m_BuiltInSize)
      << "the next start asks for the built-in size";
  EXPECT_TRUE(RectToStore({10, 20, 30, 40}, stored, {}) == (CSettingsRect{10, 20, 30, 40})) << "no least size";
}

}  // namespace
