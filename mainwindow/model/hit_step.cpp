/*
 * Remembers a held step button so that refresh ticks after the delay repeat its step, and maps F3
 * to a step of the focused or current slot.
 */
#include "mainwindow/model/hit_step.h"

CHitStep CHitStepRepeat::Press(int32_t slot, int32_t step, CTime now) {
  m_Held = CHitStep{slot, step};
  m_PressTime = now;
  return *m_Held;
}

void CHitStepRepeat::Release() { m_Held.reset(); }

std::optional<CHitStep> CHitStepRepeat::Tick(CTime now) const {
  if (!m_Held || now - m_PressTime < kRepeatDelay) return std::nullopt;
  return m_Held;
}

CHitStep F3Step(int32_t focusedSlot, int32_t currentSlot, bool shift) {
  return CHitStep{focusedSlot >= 0 ? focusedSlot : currentSlot, shift ? -1 : 1};
}
