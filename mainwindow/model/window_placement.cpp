/*
 * Decides where the main window opens and what its close stores. PlaceStoredWindow tests the
 * stored rectangle against each screen's work area with LiesOn; when no screen holds it, MoveOnto
 * moves it onto the nearest screen by DistanceSquared. ClientSizeForNewLeast and RectToStore weigh
 * sizes against the least size. Sides and gaps are computed in 64 bits, so rectangles near the
 * int32 limits do not overflow.
 */
#include "mainwindow/model/window_placement.h"

#include <algorithm>
#include <limits>

namespace {

int64_t Width(const CSettingsRect& rect) { return int64_t{rect.right} - rect.left; }
int64_t Height(const CSettingsRect& rect) { return int64_t{rect.bottom} - rect.top; }
bool IsEmpty(const CSettingsRect& rect) { return Width(rect) <= 0 || Height(rect) <= 0; }

// The overlap across and down must each reach 48 pixels, or the window's whole side when it is
// smaller: a window 30 wide counts once 30 columns overlap. Disjoint rectangles give a negative
// overlap and fail.
bool LiesOn(const CSettingsRect& window, const CSettingsRect& screen) {
  const int64_t across = std::min<int64_t>(window.right, screen.right) - std::max(window.left, screen.left);
  const int64_t down = std::min<int64_t>(window.bottom, screen.bottom) - std::max(window.top, screen.top);
  return across >= std::min<int64_t>(kMinVisibleWindowPixels, Width(window)) &&
         down >= std::min<int64_t>(kMinVisibleWindowPixels, Height(window));
}

// Squared distance between the two rectangles (0 when they touch or overlap).
int64_t DistanceSquared(const CSettingsRect& a, const CSettingsRect& b) {
  // At most one of the two gaps is positive: a.right 100 and b.left 150 give dx 50.
  const int64_t dx = std::max<int64_t>({0, int64_t{b.left} - a.right, int64_t{a.left} - b.right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.top} - a.bottom, int64_t{a.top} - b.bottom});
  return dx * dx + dy * dy;
}

CSettingsRect MoveOnto(const CSettingsRect& window, const CSettingsRect& screen) {
  const auto width = static_cast<int32_t>(std::min(Width(window), Width(screen)));
  const auto height = static_cast<int32_t>(std::min(Height(window), Height(screen)));
  // Width was cut to the screen's width, so the clamp's bounds never cross: on a screen 0..1920,
  // left 2000 with width 800 becomes 1120.
  const int32_t left = std::clamp(window.left, screen.left, screen.right - width);
  const int32_t top = std::clamp(window.top, screen.top, screen.bottom - height);
  return {left, top, left + width, top + height};
}

}  // namespace

CWindowPlacement PlaceStoredWindow(const CSettingsRect& stored, int32_t showCmd,
                                   std::span<const CSettingsRect> screens) {
  CWindowPlacement placement;
  placement.m_Maximized = showCmd == SW_SHOWMAXIMIZED;
  // An empty stored rectangle still keeps the maximised state.
  if (IsEmpty(stored)) {
    placement.m_BuiltInSize = true;
    return placement;
  }
  placement.m_Rect = stored;
  const CSettingsRect* nearest = nullptr;
  int64_t nearestDistance = std::numeric_limits<int64_t>::max();
  for (const CSettingsRect& screen : screens) {
    if (IsEmpty(screen)) continue;
    // The first non-empty screen that holds the window keeps the stored rectangle unchanged.
    if (LiesOn(stored, screen)) return placement;
    const int64_t distance = DistanceSquared(stored, screen);
    if (distance < nearestDistance) {
      nearest = &screen;
      nearestDistance = distance;
    }
  }
  // With no non-empty screen, the stored rectangle stays as it was.
  if (nearest) placement.m_Rect = MoveOnto(stored, *nearest);
  return placement;
}

std::optional<CWindowSize> ClientSizeForNewLeast(CWindowSize client, CWindowSize previousLeast, CWindowSize least) {
  const auto grown = [](int32_t side, int32_t previous, int32_t leastSide) {
    // A side grows only where the least size grew and the client is below it: previous 400, least
    // 500, client 450 gives 500; previous 500, least 500, client 450 stays 450.
    return leastSide > previous && side < leastSide ? leastSide : side;
  };
  const CWindowSize asked{grown(client.m_Width, previousLeast.m_Width, least.m_Width),
                          grown(client.m_Height, previousLeast.m_Height, least.m_Height)};
  if (asked == client) return std::nullopt;
  return asked;
}

CSettingsRect RectToStore(const CSettingsRect& normal, const CSettingsRect& stored, CWindowSize least) {
  return Width(normal) < least.m_Width || Height(normal) < least.m_Height ? stored : normal;
}
