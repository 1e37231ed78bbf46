// What a document reader (CDocText) tells the window and asks of it, as three
// small interfaces the window implements: the owner that receives the
// reader's refresh command, the highlighting view that shows the reader's
// text, and the hit-position strip that the hit-marking worker fills. The
// engine calls them from the reader's own thread; an implementation that
// touches widgets queues the work to the UI thread.
#pragma once

#include <cstdint>
#include <memory>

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

// The highlighting view that shows a reader's text (the current preview
// pane; null for every other reader).
class IDocTextHighlight {
 public:
  virtual ~IDocTextHighlight() = default;
  // A new load starts: the colours of the old text are void. Called on the
  // loading thread.
  virtual void ClearAllColors() = 0;
};

// What one marking pass reads (indexer/hit_marking.h): the text, the three
// highlight slots and the caret selection, fixed when the pass was asked for.
struct CMarkSnapshot;

// One hit of a highlight slot: its line and its view-text range [start, end).
struct CMarkHit {
  int32_t m_Line = 0;
  int32_t m_Start = 0;
  int32_t m_End = 0;
  bool operator==(const CMarkHit&) const = default;
};

// A pass asked of the marking worker. Every request gets a new generation;
// the strip accepts the lines and hits of the newest generation only.
struct CMarkRequest {
  std::shared_ptr<const CMarkSnapshot> m_pSnapshot;  // null: nothing asked
  uint64_t m_Generation = 0;
};

// The hit-position strip of a reader, as the hit-marking worker fills it.
// The strip owns its lists and their lock; the UI thread paints them. A
// restart on the UI thread never waits for the worker: it starts a new
// generation, and whatever the worker still reports for an older one is
// refused.
class IDocTextHitGrid {
 public:
  virtual ~IDocTextHitGrid() = default;
  // The newest request not yet taken (a null snapshot when there is none);
  // taking it clears it.
  virtual CMarkRequest TakeMarkRequest() = 0;
  // Line `line` of the pass of `generation` is being marked. False when the
  // generation is stale: the pass must end.
  virtual bool BeginMarkLine(uint64_t generation, int32_t line) = 0;
  // Appends one hit of slot `slot`, whole; `atCaret` when it equals the
  // caret selection (it becomes the slot's current hit). False, and nothing
  // stored, when the generation is stale.
  virtual bool AddHit(uint64_t generation, int32_t slot, const CMarkHit& hit, bool atCaret) = 0;
  // The pass of `generation` has marked every line.
  virtual void EndMarkPass(uint64_t generation) = 0;
};
