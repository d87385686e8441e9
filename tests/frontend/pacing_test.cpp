// The frame rate follows the game's vertical sync and target frame rate settings.
#include "frontend/pacing.h"

#include <gtest/gtest.h>

namespace bc::frontend {
namespace {

TEST(Pacing, FollowsVerticalSyncThenTargetRateThenSixty) {
  struct Case {
    int vSync, target;
    double refresh;
    int swap;
    double period;
  };
  const Case cases[] = {
      {1, -1, 60, 1, 1 / 60.0},    // the default: every refresh
      {1, 30, 144, 1, 1 / 144.0},  // vertical sync wins over the target rate
      {2, -1, 120, 1, 2 / 120.0},  // every second refresh
      {1, -1, 0, 1, 1 / 60.0},     // refresh unknown
      {0, 600, 60, 0, 1 / 600.0},  // what the levels ask for
      {0, 30, 60, 0, 1 / 30.0},   {0, -1, 60, 0, 1 / 60.0},        // nothing asked: no busy loop
      {0, 0, 60, 0, 1 / 60.0},    {0, 100000, 60, 0, 1 / 1000.0},  // capped
  };
  for (const Case& c : cases) {
    GlobalSettings s;
    s.vSyncCount = c.vSync;
    s.targetFrameRate = c.target;
    Pacing p = pacingFor(s, c.refresh);
    SCOPED_TRACE("vSync " + std::to_string(c.vSync) + " target " + std::to_string(c.target));
    EXPECT_EQ(p.swapInterval, c.swap);
    EXPECT_DOUBLE_EQ(p.period, c.period);
  }
}

}  // namespace
}  // namespace bc::frontend
