// The numbers of the preview's hit-position strip: for each highlight slot
// the hits the marking worker found in the whole document (line and text
// range), the current hit of each slot, the marking progress, and the rules
// that act on them (stepping, the click hit test). It is the reader's
// IDocTextHitGrid, filled by the hit-marking worker (indexer/hit_marking.h),
// and the source its painter reads (mainwindow/hit_strip_window.h).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "indexer/doc_text_observer.h"
#include "indexer/hit_marking.h"
#include "mainwindow/model/hit_grid_geometry.h"

class CHitStripModel : public IDocTextHitGrid, public IHitGridSource {
 public:
  static constexpr int32_t kColumnCount = kHighlightSlotCount;

  // --- UI thread ---
  // Empties the lists and asks the worker for a pass over `snapshot`; the
  // pass still running ends within one line and adds nothing more. Null
  // asks for nothing (the strip is closed). Never waits.
  void Restart(std::shared_ptr<const CMarkSnapshot> snapshot);
  // One step (-1 or +1) of slot `slot` from its current hit, wrapping from
  // the first hit to the last and back; the hit becomes current and is
  // returned for the pane to select. A slot without hits changes nothing.
  std::optional<CMarkHit> StepHit(int32_t slot, int32_t step);
  // The hit nearest to the point (x, y relative to the area's corner) in the
  // column under it: its line, with the column and its index; -1 when the
  // column has no hits. The geometry's row count must be the marking's line
  // count.
  int32_t HitTestEntry(const CHitGridGeometry& geometry, int32_t x, int32_t y, int32_t* column, int32_t* index) const;
  // A click on the entry found by HitTestEntry: the column becomes the
  // current slot, its current row `line` and its current hit the first one
  // whose line lies nearest to `line`.
  void SetCurrent(int32_t column, int32_t line);

  int32_t GetHitCount(int32_t slot) const;
  std::optional<CMarkHit> GetHit(int32_t slot, int32_t index) const;
  int32_t GetCurrentSlot() const;
  int32_t GetCurrentHit(int32_t slot) const;
  // Lines the current pass covers, and the line it reached.
  int32_t GetMarkLineCount() const { return m_MarkLineCount.load(); }
  int32_t GetMarkLine() const { return m_MarkLine.load(); }
  // The pass of the last restart has marked every line.
  bool IsMarkingDone() const;
  // Changes whenever every mark must be painted again (restart, step,
  // click).
  uint64_t GetRepaintCount() const { return m_RepaintCount.load(); }

  // Colour channels of slots 0 to 2 (the key-colour settings).
  std::array<int32_t, kColumnCount> m_ChannelMask{1, 2, 4};

  // --- IHitGridSource (UI thread) ---
  int32_t GetColumnCount() const override { return kColumnCount; }
  std::vector<int32_t> GetRowsFrom(int32_t column, int32_t from) const override;
  int32_t GetCurrentRow(int32_t column) const override;
  CColorRef GetCellColor(int32_t column, int32_t row, bool current) const override;

  // --- IDocTextHitGrid (the marking worker) ---
  CMarkRequest TakeMarkRequest() override;
  bool BeginMarkLine(uint64_t generation, int32_t line) override;
  bool AddHit(uint64_t generation, int32_t slot, const CMarkHit& hit, bool atCaret) override;
  void EndMarkPass(uint64_t generation) override;

 private:
  bool ValidSlot(int32_t slot) const { return slot >= 0 && slot < kColumnCount; }

  // Guards everything below it; the worker holds it for one hit at a time.
  mutable std::mutex m_Lock;
  std::array<std::vector<CMarkHit>, kColumnCount> m_Hits;
  std::array<int32_t, kColumnCount> m_CurrentHit{};
  std::array<int32_t, kColumnCount> m_CurrentRow{-1, -1, -1};
  int32_t m_CurrentSlot = 0;
  uint64_t m_Generation = 0;
  uint64_t m_DoneGeneration = 0;
  CMarkRequest m_Pending;

  std::atomic<int32_t> m_MarkLineCount{0};
  std::atomic<int32_t> m_MarkLine{0};
  std::atomic<uint64_t> m_RepaintCount{0};
};

// The caption of the colour button 1144: the marking progress "%d%%" while
// a pass runs, "色" when there is nothing to mark or the pass is complete.
std::u16string MarkProgressCaption(int32_t markLine, int32_t lineCount);
