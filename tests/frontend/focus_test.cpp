// SPDX-License-Identifier: GPL-3.0-or-later
// The focus over the scene's buttons: a grid as the menu lays it out, with locked levels left out.
#include "frontend/focus.h"

#include <gtest/gtest.h>

namespace bc::frontend {
namespace {

using Dir = AimPad::Dir;

TEST(Focus, ArrowsMoveToTheNearestButtonThatWayAndTabGoesRound) {
  // Two rows of three, the middle of the second locked (left out), and a wide button below.
  //   0 1 2
  //   3 . 4
  //    5
  const std::vector<UiRect> r = {{60, 360, 120, 120}, {200, 360, 120, 120}, {340, 360, 120, 120},
                                 {60, 500, 120, 120}, {340, 500, 120, 120}, {140, 1660, 380, 140}};
  struct Case {
    int from;
    Dir dir;
    int want;
  };
  const Case cases[] = {
      {-1, Dir::Right, 0},  // nothing focused yet: the first
      {0, Dir::Right, 1},  {1, Dir::Right, 2}, {2, Dir::Right, -1},  // the row ends
      {2, Dir::Left, 1},   {0, Dir::Down, 3},  {2, Dir::Down, 4},
      {3, Dir::Up, 0},     {1, Dir::Down, 5},  // the locked one below is skipped: the next that way
      {3, Dir::Right, 4},                      // over the gap
      {5, Dir::Up, 4},     {5, Dir::Down, -1}, {0, Dir::Up, -1},  // up: the nearer in line
  };
  for (const Case& c : cases)
    EXPECT_EQ(focusStep(r, c.from, c.dir), c.want) << c.from << " " << int(c.dir);
  EXPECT_EQ(focusStep({}, -1, Dir::Down), -1);

  EXPECT_EQ(focusNext(6, -1, false), 0);
  EXPECT_EQ(focusNext(6, -1, true), 5);
  EXPECT_EQ(focusNext(6, 5, false), 0);
  EXPECT_EQ(focusNext(6, 0, true), 5);
  EXPECT_EQ(focusNext(6, 2, false), 3);
  EXPECT_EQ(focusNext(0, -1, false), -1);
}

}  // namespace
}  // namespace bc::frontend
