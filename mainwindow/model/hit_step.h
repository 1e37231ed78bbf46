// When the preview steps from hit to hit: a press of a highlight row's ↑ or
// ↓ button steps at once and, held, again on every refresh tick from 500 ms
// after the press until the release; F3 steps the slot of the focused
// highlight box forward, Shift+F3 back. The clock is passed in, so the
// repetition is tested without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// One step: slot 0 to 2, -1 back or +1 forward.
struct CHitStep {
  int32_t m_Slot = 0;
  int32_t m_Step = 0;
  bool operator==(const CHitStep&) const = default;
};

class CHitStepRepeat {
 public:
  using CTime = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kRepeatDelay{500};

  // The left button went down (or double-clicked) on a step button: the
  // step to take now.
  CHitStep Press(int32_t slot, int32_t step, CTime now);
  // A left button went up anywhere: the repetition ends.
  void Release();
  // A refresh tick: the step to repeat, while the press is held and at least
  // kRepeatDelay old.
  std::optional<CHitStep> Tick(CTime now) const;

 private:
  std::optional<CHitStep> m_Held;
  CTime m_PressTime{};
};

// F3: the slot of the focused highlight box (-1 when none has the focus:
// the current slot), back with Shift.
CHitStep F3Step(int32_t focusedSlot, int32_t currentSlot, bool shift);
