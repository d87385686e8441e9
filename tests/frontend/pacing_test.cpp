// The frame rate follows the game's vertical sync and target frame rate settings, held to the
// display's refresh rate unless the player lifted the cap.
#include "frontend/pacing.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bc::frontend
