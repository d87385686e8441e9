// SPDX-License-Identifier: GPL-3.0-or-later
// Aiming from the keys and the stick: where the aim point goes, and the pointer the game sees.
#include "frontend/aim.h"

#include <gtest/gtest.h>

namespace bc::frontend {
namespace {

using Dir = AimPad::Dir;
constexpr double kFrame = 1.0 / 60;
const Viewport kView{100, 0, 540, 960};  // letterboxed: bars left and right

TEST(AimPad, KeysStepThenGlideAndShiftMakesTheStepsFine) {
  struct Case {
    const char* what;
    Dir dir;
    bool fine;
    int frames;  // held this long
    float du, dv;
  };
  const float across = kReferenceHeight / kReferenceWidth;  // a step goes as far across as down
  const float glide = AimPad::kGlideSpeed * float(10 * kFrame),
              fineGlide = AimPad::kFineGlideSpeed * float(10 * kFrame);
  const Case cases[] = {
      {"a tap up: one step", Dir::Up, false, 1, 0, -AimPad::kStep},
      {"a tap down with Shift: one fine step", Dir::Down, true, 1, 0, AimPad::kFineStep},
      {"a tap left", Dir::Left, false, 1, -AimPad::kStep * across, 0},
      {"held just short of the glide", Dir::Right, false, 18, AimPad::kStep * across, 0},
      {"held 10 frames past it: a step and a glide", Dir::Up, false, 28, 0, -AimPad::kStep - glide},
      {"the same with Shift", Dir::Up, true, 28, 0, -AimPad::kFineStep - fineGlide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimPad pad;
    float u = pad.u(), v = pad.v();
    pad.press(c.dir, c.fine);
    pad.press(c.dir, c.fine);  // the key's own repeat adds nothing
    for (int i = 0; i < c.frames; ++i) {
      AimPad::Frame f = pad.frame(kFrame, kView);
      EXPECT_TRUE(f.active && f.held);
    }
    pad.lift(c.dir);
    pad.frame(kFrame, kView);  // let go: it stays
    EXPECT_NEAR(pad.u() - u, c.du, 1e-5);
    EXPECT_NEAR(pad.v() - v, c.dv, 1e-5);
  }
}

TEST(AimPad, TheAimIsTheHeldPointerAtItsPointInTheViewUntilTheShotReleasesIt) {
  AimPad pad;
  EXPECT_FALSE(pad.frame(kFrame, kView).active);  // nothing pressed: the pointer is the mouse's
  pad.press(Dir::Up, false);
  pad.lift(Dir::Up);
  AimPad::Frame f = pad.frame(kFrame, kView);
  EXPECT_TRUE(f.held);
  EXPECT_FLOAT_EQ(f.x, 100 + 0.5f * 540);
  EXPECT_FLOAT_EQ(f.y, (0.5f - AimPad::kStep) * 960);
  EXPECT_TRUE(pad.frame(kFrame, kView).held);
  pad.shoot();
  f = pad.frame(kFrame, kView);
  EXPECT_TRUE(f.active);  // the release, where it aimed
  EXPECT_FALSE(f.held);
  EXPECT_FLOAT_EQ(f.y, (0.5f - AimPad::kStep) * 960);
  EXPECT_FALSE(pad.frame(kFrame, kView).active);
  EXPECT_FALSE(pad.aiming());

  // A shot with no aim first holds for one frame at the last aim, so the game aims there.
  pad.shoot();
  f = pad.frame(kFrame, kView);
  EXPECT_TRUE(f.held);
  EXPECT_FLOAT_EQ(f.y, (0.5f - AimPad::kStep) * 960);
  f = pad.frame(kFrame, kView);
  EXPECT_TRUE(f.active);
  EXPECT_FALSE(f.held);

  // Cancelled (another scene): no shot, nothing held.
  pad.press(Dir::Down, false);
  pad.frame(kFrame, kView);
  pad.cancel();
  EXPECT_FALSE(pad.frame(kFrame, kView).active);
}

TEST(AimPad, TheStickMovesAsFarAsItIsPushedAtTheSensitivityAndStopsAtTheEdges) {
  struct Case {
    const char* what;
    float x, y;
    int sensitivity, frames;
    float dv;
  };
  const float full = AimPad::kStickSpeed * float(30 * kFrame);
  const Case cases[] = {
      {"inside the dead zone: still", 0, -0.15f, 100, 30, 0},
      {"all the way up", 0, -1, 100, 30, -full},
      {"half way past the dead zone", 0, 0.6f, 100, 30, full * 0.5f},
      {"at twice the sensitivity", 0, -1, 200, 10, -2 * full / 3},
      {"at a quarter", 0, -1, 25, 30, -0.25f * full},
      {"held long enough to reach the top", 0, -1, 100, 120, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimPad pad;
    pad.setSensitivity(c.sensitivity);
    pad.setStick(c.x, c.y);
    for (int i = 0; i < c.frames; ++i) pad.frame(kFrame, kView);
    EXPECT_NEAR(pad.v() - 0.5f, c.dv, 1e-4);
    EXPECT_NEAR(pad.u(), 0.5f, 1e-6);
  }
  // A panel lets the stick go: the aim stays, and stays still.
  AimPad pad;
  pad.setStick(1, 0);
  pad.frame(kFrame, kView);
  pad.letGo();
  float u = pad.u();
  EXPECT_TRUE(pad.frame(kFrame, kView).held);
  EXPECT_FLOAT_EQ(pad.u(), u);
}

}  // namespace
}  // namespace bc::frontend
