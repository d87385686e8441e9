// SPDX-License-Identifier: GPL-3.0-or-later
// The frame rate follows the game's vertical sync and target frame rate settings, held to the
// display's refresh rate unless the player lifted the cap.
#include "frontend/pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace bc::frontend {
namespace {

TEST(Pacing, FollowsVerticalSyncThenTargetRateThenSixtyWithinTheCap) {
  constexpr FrameCap D = FrameCap::Display, U = FrameCap::Unlimited;
  struct Case {
    int vSync, target;
    double refresh;
    FrameCap cap;
    int swap;
    double period;
  };
  const Case cases[] = {
      {1, -1, 60, U, 1, 1 / 60.0},        // the default: every refresh
      {1, 30, 144, U, 1, 1 / 144.0},      // vertical sync wins over the target rate
      {2, -1, 120, U, 1, 2 / 120.0},      // every second refresh
      {1, -1, 0, U, 1, 1 / 60.0},         // refresh unknown
      {0, 600, 60, U, 0, 1 / 600.0},      // what the levels ask for, uncapped
      {0, 30, 60, U, 0, 1 / 30.0},        // slower than the display
      {0, -1, 60, U, 0, 1 / 60.0},        // nothing asked: no busy loop
      {0, 0, 60, U, 0, 1 / 60.0},         //
      {0, 100000, 60, U, 0, 1 / 1000.0},  // never above the hard ceiling
      {0, 600, 60, D, 1, 1 / 60.0},       // the levels' request, held to the display
      {0, 600, 144, D, 1, 1 / 144.0},     // a faster display allows more
      {0, 600, 0, D, 1, 1 / 60.0},        // refresh unknown: 60
      {0, 30, 60, D, 0, 1 / 30.0},        // slower requests are kept as they are
      {2, -1, 120, D, 1, 2 / 120.0},      //
      {1, -1, 60, D, 1, 1 / 60.0},        //
  };
  for (const Case& c : cases) {
    GlobalSettings s;
    s.vSyncCount = c.vSync;
    s.targetFrameRate = c.target;
    Pacing p = pacingFor(s, c.refresh, c.cap);
    SCOPED_TRACE("vSync " + std::to_string(c.vSync) + " target " + std::to_string(c.target) +
                 " refresh " + std::to_string(c.refresh) + (c.cap == D ? " capped" : " unlimited"));
    EXPECT_EQ(p.swapInterval, c.swap);
    EXPECT_DOUBLE_EQ(p.period, c.period);
  }
}

TEST(Pacing, ALateFrameIsFollowedAtOnceAndAStallRestartsTheRhythm) {
  using Clock = FramePacer::Clock;
  using ms = std::chrono::duration<double, std::milli>;
  auto at = [](double t) {
    return Clock::time_point{} + std::chrono::hours(1) +
           std::chrono::duration_cast<Clock::duration>(ms(t));
  };
  const double period = 1 / 60.0;
  struct Case {
    double end;  // ms, when the frame ended
    double due;  // ms, when the next one is due
  };
  // From a first frame ending at 0: due every 16.67 ms.
  // Each frame starts when the one before said it was due (or when that one ended, if later).
  const Case cases[] = {
      {0, 16.667},     // the first frame: a period after it
      {20, 33.333},    // on time: sleeps until the next tick
      {51, 50},        // a little late: the next tick has passed, so no sleep; the rhythm holds
      {60, 66.667},    //
      {150, 150},      // a stall of several periods: at once, then afresh from there
      {152, 166.667},  // no rush to make up the lost ticks
  };
  FramePacer p;
  for (const Case& c : cases) {
    auto due = p.due(at(c.end), period);
    EXPECT_NEAR(ms(due - at(0)).count(), c.due, 0.01) << "frame ending at " << c.end << " ms";
  }
  // Frames that always take a little longer than a period never wait after the first.
  FramePacer slow;
  auto start = at(0);
  for (int i = 0; i < 200; ++i) {
    auto end = start + std::chrono::duration_cast<Clock::duration>(ms(17.5));
    auto due = slow.due(end, period);
    if (i > 0) {
      EXPECT_LE(due, end) << "frame " << i;
    }
    start = std::max(due, end);
  }
}

}  // namespace
}  // namespace bc::frontend
