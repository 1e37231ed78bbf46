/*
 * Holds, under one mutex, the hit lists the marking worker fills for each slot and the current hit
 * and row the UI moves through them. Restart raises a generation number and posts a request; the
 * worker takes it with TakeMarkRequest and passes that request's generation to BeginMarkLine,
 * AddHit and EndMarkPass, so calls from a pass a later restart replaced return false or change
 * nothing. The line counters and the repaint count are atomics the painter reads without the lock.
 */
#include "mainwindow/model/hit_strip_model.h"

#include <cstdlib>
#include <utility>

#include "platform/format.h"

void CHitStripModel::Restart(std::shared_ptr<const CMarkSnapshot> snapshot) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // Raising the generation first makes every call still carrying the old one refused, so no stale
  // hit reaches the emptied lists.
  ++m_Generation;
  for (int32_t slot = 0; slot < kColumnCount; ++slot) {
    m_Hits[slot].clear();
    m_CurrentHit[slot] = 0;
    m_CurrentRow[slot] = -1;
  }
  const int32_t lineCount = snapshot && snapshot->m_pText ? snapshot->m_pText->GetLineCount() : 0;
  if (snapshot) {
    m_Pending = CMarkRequest{std::move(snapshot), m_Generation};
  } else {
    m_Pending = CMarkRequest{};
    // No pass will run, so the marking counts as done at once.
    m_DoneGeneration = m_Generation;
  }
  m_MarkLineCount = lineCount;
  m_MarkLine = 0;
  ++m_RepaintCount;
}

std::optional<CMarkHit> CHitStripModel::StepHit(int32_t slot, int32_t step) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!ValidSlot(slot) || m_Hits[slot].empty()) return std::nullopt;
  const int32_t count = static_cast<int32_t>(m_Hits[slot].size());
  int32_t k = m_CurrentHit[slot] + step;
  // Wrapping: step -1 from hit 0 of 5 gives 4, step +1 from hit 4 gives 0.
  if (k < 0) k = count - 1;
  if (k >= count) k = 0;
  const CMarkHit hit = m_Hits[slot][k];
  m_CurrentSlot = slot;
  m_CurrentHit[slot] = k;
  m_CurrentRow[slot] = hit.m_Line;
  ++m_RepaintCount;
  return hit;
}

int32_t CHitStripModel::HitTestEntry(const CHitGridGeometry& geometry, int32_t x, int32_t y, int32_t* column,
                                     int32_t* index) const {
  const int32_t c = geometry.ColumnAt(x);
  if (c < 0) return -1;
  // The lines are copied under the lock, so the returned line and index come from one list.
  const std::vector<int32_t> lines = GetRowsFrom(c, 0);
  const int32_t i = geometry.NearestRowIndex(lines, y);
  if (i < 0) return -1;
  *column = c;
  *index = i;
  // The output pointers are written only when a hit is found.
  return lines[i];
}

void CHitStripModel::SetCurrent(int32_t column, int32_t line) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!ValidSlot(column)) return;
  int32_t nearest = -1;
  for (size_t i = 0; i < m_Hits[column].size(); ++i) {
    const int32_t distance = std::abs(m_Hits[column][i].m_Line - line);
    if (nearest < 0 || distance < std::abs(m_Hits[column][nearest].m_Line - line)) nearest = static_cast<int32_t>(i);
  }
  if (nearest >= 0) m_CurrentHit[column] = nearest;
  // The current row becomes the clicked line even when no hit lies on it or the slot has no hits.
  m_CurrentRow[column] = line;
  m_CurrentSlot = column;
  ++m_RepaintCount;
}

int32_t CHitStripModel::GetHitCount(int32_t slot) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return ValidSlot(slot) ? static_cast<int32_t>(m_Hits[slot].size()) : 0;
}

std::optional<CMarkHit> CHitStripModel::GetHit(int32_t slot, int32_t index) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!ValidSlot(slot) || index < 0 || index >= static_cast<int32_t>(m_Hits[slot].size())) return std::nullopt;
  return m_Hits[slot][index];
}

int32_t CHitStripModel::GetCurrentSlot() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_CurrentSlot;
}

int32_t CHitStripModel::GetCurrentHit(int32_t slot) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return ValidSlot(slot) ? m_CurrentHit[slot] : 0;
}

bool CHitStripModel::IsMarkingDone() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_DoneGeneration == m_Generation;
}

std::vector<int32_t> CHitStripModel::GetRowsFrom(int32_t column, int32_t from) const {
  std::vector<int32_t> lines;
  std::lock_guard<std::mutex> lock(m_Lock);
  if (!ValidSlot(column)) return lines;
  const std::vector<CMarkHit>& hits = m_Hits[column];
  // A negative start reads from 0; a start past the end gives an empty list.
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < hits.size(); ++i) lines.push_back(hits[i].m_Line);
  return lines;
}

int32_t CHitStripModel::GetCurrentRow(int32_t column) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return ValidSlot(column) ? m_CurrentRow[column] : -1;
}

CColorRef CHitStripModel::GetCellColor(int32_t column, int32_t row, bool current) const {
  // An invalid column gets mask 0, every channel at the off value.
  return FlagCellColor(ValidSlot(column) ? m_ChannelMask[column] : 0, current);
}

CMarkRequest CHitStripModel::TakeMarkRequest() {
  std::lock_guard<std::mutex> lock(m_Lock);
  // The request is handed over once; later calls get an empty request until the next restart.
  return std::exchange(m_Pending, CMarkRequest{});
}

bool CHitStripModel::BeginMarkLine(uint64_t generation, int32_t line) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // False tells a replaced pass to stop.
  if (generation != m_Generation) return false;
  m_MarkLine = line;
  return true;
}

bool CHitStripModel::AddHit(uint64_t generation, int32_t slot, const CMarkHit& hit, bool atCaret) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (generation != m_Generation || !ValidSlot(slot)) return false;
  m_Hits[slot].push_back(hit);
  // A hit at the caret becomes current as it arrives, and its slot becomes the current slot.
  if (atCaret) {
    m_CurrentSlot = slot;
    m_CurrentHit[slot] = static_cast<int32_t>(m_Hits[slot].size()) - 1;
    m_CurrentRow[slot] = hit.m_Line;
  }
  return true;
}

void CHitStripModel::EndMarkPass(uint64_t generation) {
  std::lock_guard<std::mutex> lock(m_Lock);
  // The end of a replaced pass leaves the marking unfinished, so only the newest pass completes
  // it.
  if (generation == m_Generation) m_DoneGeneration = generation;
}

std::u16string MarkProgressCaption(int32_t markLine, int32_t lineCount) {
  if (lineCount != 0) {
    const int64_t percent = (static_cast<int64_t>(markLine) + 1) * 100 / lineCount;
    if (percent != 100) return lv::FormatText(u"%d%%", static_cast<int32_t>(percent));
  }
  return u"色";
}
