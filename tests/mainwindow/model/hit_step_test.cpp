/*
 * These tests check when held hit-step buttons and F3 yield a step, made of a slot and a
 * direction. Press steps at once. Tick steps again only from 500 ms after the press, then on every
 * tick. Release ends the repeat.
 */
#include "mainwindow/model/hit_step.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

TEST(HitStepTest, HeldButtonStepsOnceThenFromHalfASecondOnEveryTickUntilRelease) {
  const CHitStepRepeat::CTime t0{};
  CHitStepRepeat repeat;
  EXPECT_EQ(repeat.Tick(t0), std::nullopt);
  EXPECT_EQ(repeat.Press(1, +1, t0), (CHitStep{1, +1}));
  EXPECT_EQ(repeat.Tick(t0 + 50ms), std::nullopt);
  EXPECT_EQ(repeat.Tick(t0 + 499ms), std::nullopt);
  EXPECT_EQ(repeat.Tick(t0 + 500ms), (CHitStep{1, +1}));
  EXPECT_EQ(repeat.Tick(t0 + 550ms), (CHitStep{1, +1}));
  EXPECT_EQ(repeat.Tick(t0 + 600ms), (CHitStep{1, +1}));
  repeat.Release();
  EXPECT_EQ(repeat.Tick(t0 + 650ms), std::nullopt);
  // A new press starts its own half second.
  EXPECT_EQ(repeat.Press(0, -1, t0 + 1s), (CHitStep{0, -1}));
  EXPECT_EQ(repeat.Tick(t0 + 1s + 499ms), std::nullopt);
  EXPECT_EQ(repeat.Tick(t0 + 1s + 500ms), (CHitStep{0, -1}));
}

TEST(HitStepTest, F3StepsTheFocusedBoxsSlotForwardAndBackWithShift) {
  EXPECT_EQ(F3Step(2, 0, false), (CHitStep{2, +1}));
  EXPECT_EQ(F3Step(2, 0, true), (CHitStep{2, -1}));
  // A negative first slot falls back to the second one, here 1.
  EXPECT_EQ(F3Step(-1, 1, false), (CHitStep{1, +1}));
}

}  // namespace
