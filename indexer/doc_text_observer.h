// What a document reader (CDocText) tells the window and asks of it, as three
// small interfaces the window implements: the owner that receives the
// reader's refresh command, the highlighting view that shows the reader's
// text, and the hit-position strip that the hit-marking worker fills. The
// engine calls them from the reader's own thread; an implementation that
// touches widgets queues the work to the UI thread.
#pragma once

#include <cstdint>
#include <string>

// The refresh command a reader sends to its owner on a state change
// (IDC_REFRESH_TICK).
inline constexpr int32_t kReaderRefreshCommand = 1043;

// The owner of a reader (the main window, for the preview reader only).
class IDocTextOwner {
 public:
  virtual ~IDocTextOwner() = default;
  // The reader's state changed, or a second has passed since the last
  // report: the refresh command kReaderRefreshCommand. Called on the thread
  // that loads into the reader, at most once a second for an unchanged state
  // code; the reader's state text is already formatted. Must not wait for
  // the UI thread while the caller holds the reader's lock.
  virtual void OnReaderRefresh() = 0;
};

// One of the three highlight slots of the view (strong 1 to 3).
struct CHighlightSlot {
  std::u16string m_Pattern;  // empty: the slot is unused
  int32_t m_MatchCase = 0;
  int32_t m_WholeWord = 0;
  int32_t m_UseRegex = 0;
};

// The highlighting view that shows a reader's text (the current preview
// pane; null for every other reader).
class IDocTextHighlight {
 public:
  static constexpr int32_t kSlotCount = 3;

  virtual ~IDocTextHighlight() = default;
  // A new load starts: the colours of the old text are void.
  virtual void ClearAllColors() = 0;
  // A copy of slot `slot` (0 to kSlotCount - 1), read by hit marking.
  virtual CHighlightSlot GetHighlightSlot(int32_t slot) = 0;
};

// The hit-position strip of a reader: the numbers hit marking exchanges with
// it. The strip owns its lists and their locks; the UI thread paints them.
class IDocTextHitGrid {
 public:
  virtual ~IDocTextHitGrid() = default;
  // 1 when a marking pass was requested; the request is cleared by the call.
  virtual int32_t TakeMarkRequest() = 0;
  // 1 while the worker marks a line, 0 while it waits (the strip's restart
  // waits for 0 before it empties the lists).
  virtual void SetMarkBusy(int32_t busy) = 0;
  // The number of lines a pass covers.
  virtual int32_t GetMarkLineCount() = 0;
  virtual void SetMarkLine(int32_t line) = 0;
  // Appends one hit of `slot` (view-text offsets [start, end)) and returns
  // its index in that slot's lists.
  virtual int32_t AddHit(int32_t slot, int32_t line, int32_t start, int32_t end) = 0;
  // The hit under the caret: slot `slot`, index `index`.
  virtual void SetCurrentHit(int32_t slot, int32_t index) = 0;
};
