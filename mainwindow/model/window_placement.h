// Where the main window starts and what its close stores. The stored
// rectangle (m_MainWindowRect) is used where it lies on a screen; one that
// lies off every screen (a monitor since unplugged, a smaller resolution) is
// moved onto the nearest screen. The window never starts minimised or
// hidden, only normal or maximised (m_MainWindowShowCmd). The close stores
// the normal rectangle, the one the window has when it is neither maximised
// nor minimised, with the maximised state beside it, and never a rectangle
// below the window's least size. Rectangles are in screen pixels, right and
// bottom exclusive; the window reads the screens from the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/settings.h"

// Show states of m_MainWindowShowCmd, with the values of the Windows API.
enum : int32_t {
  SW_SHOWNORMAL = 1,
  SW_SHOWMINIMIZED = 2,
  SW_SHOWMAXIMIZED = 3,
};

// Pixels of the window that must lie on one screen, across and down, for the
// window to count as on that screen (its whole size when it is smaller).
inline constexpr int32_t kMinVisibleWindowPixels = 48;

// The window's size when no rectangle was ever stored.
inline constexpr int32_t kBuiltInWindowWidth = 812;
inline constexpr int32_t kBuiltInWindowHeight = 500;

struct CWindowPlacement {
  // The rectangle was never stored, or is empty: the built-in size applies.
  bool m_BuiltInSize = false;
  CSettingsRect m_Rect;
  bool m_Maximized = false;
};

// The placement at start from the stored rectangle and show state and the
// screens' work areas. A rectangle off every screen moves onto the screen
// nearest to it, shrunk to that screen's size where it is larger.
CWindowPlacement PlaceStoredWindow(const CSettingsRect& stored, int32_t showCmd,
                                   std::span<const CSettingsRect> screens);

// Follows the window's rectangle through moves and size changes, so that
// the close can store the normal rectangle even while the window is
// maximised or minimised (the toolkit then reports the maximised one).
class CNormalWindowRect {
 public:
  explicit CNormalWindowRect(const CSettingsRect& initial = {}) : m_Normal(initial) {}

  // Called after every move and size change with the window's rectangle.
  void Observe(const CSettingsRect& rect, bool maximized, bool minimized) {
    if (!maximized && !minimized) m_Normal = rect;
  }
  const CSettingsRect& Normal() const { return m_Normal; }

 private:
  CSettingsRect m_Normal;
};

// The show state the close stores.
inline int32_t StoredShowCmd(bool maximized) { return maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL; }

struct CWindowSize {
  int32_t m_Width = 0;
  int32_t m_Height = 0;

  bool operator==(const CWindowSize&) const = default;
};

// The client size the window asks for when its layout sets a new least
// client size `least`, `previousLeast` being the one set before ({0, 0} the
// first time) and `client` the window's client size: each side below a
// least size that grew on that side becomes the least size; nothing when no
// side grows. A client below a least size already set is not the user's
// doing (the least size holds the window's edges): it is a size the window
// passes through while the window manager frames it (under Openbox a few
// pixels, then the size asked for), and answering it would replace the size
// the window asked for.
std::optional<CWindowSize> ClientSizeForNewLeast(CWindowSize client, CWindowSize previousLeast, CWindowSize least);

// The rectangle the close stores: the window's normal rectangle, or
// `stored`, the one read at start, when the normal one is smaller than the
// window's least size `least` (such a size is one the window manager
// reported in passing, never the user's, and stored it would be the next
// start's size). A least size of 0 or less holds any rectangle.
CSettingsRect RectToStore(const CSettingsRect& normal, const CSettingsRect& stored, CWindowSize least);
