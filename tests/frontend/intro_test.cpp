// SPDX-License-Identifier: GPL-3.0-or-later
// The fly-over that opens a level: its first view frames every point it was given in the part of
// the view above the card, it moves without jumps, and it ends exactly at the level's camera.
#include "frontend/intro.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bc::frontend {
namespace {

constexpr float kAspect = 9.0f / 16.0f;

// Where a point lands on a view of 1 x 1 (origin top left), false behind the camera.
bool onView(const CameraPose& p, float fov, Vec3 point, float& u, float& v) {
  CameraView view = CameraView::make(p.eye, p.rotation, Camera{.fov = fov}, kAspect);
  return view.project(point, 1, 1, u, v);
}

TEST(FlyOver, StartsOverEveryPointAndEndsExactlyAtTheLevelsCamera) {
  struct Case {
    const char* what;
    CameraPose level;
    float fov;
    std::vector<Vec3> points;
  };
  const Case cases[] = {
      {"a basket and its board",
       {{0, 3, -6}, Quat::euler({12, 0, 0})},
       60,
       {{0, 0.4f, 18}, {0, 2, 20}, {0, 1, 0}}},
      {"a long course, narrow lens",
       {{0, 6, -8}, Quat::euler({20, 0, 0})},
       40,
       {{0, 0.4f, 40}, {0, 3, 44}, {0, 1, 0}}},
      {"boards far apart sideways",
       {{0, 3, -6}, Quat::euler({10, 0, 0})},
       60,
       {{-9, 1, 22}, {9, 4, 30}, {0, 0.4f, 26}, {0, 1, 0}}},
      {"a camera turned aside",
       {{2, 3, -6}, Quat::euler({10, 25, 0})},
       55,
       {{8, 0.4f, 14}, {9, 2, 16}, {2, 1, 0}}},
      {"a single point", {{0, 3, -6}, Quat::euler({12, 0, 0})}, 60, {{0, 0.4f, 18}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlyOver fly(c.level, c.fov, kAspect, c.points);
    // Every point in view at once, in the upper two thirds (the card covers the lower part).
    CameraPose first = fly.at(0);
    for (Vec3 p : c.points) {
      float u = 0, v = 0;
      ASSERT_TRUE(onView(first, c.fov, p, u, v));
      EXPECT_GT(u, 0.05f);
      EXPECT_LT(u, 0.95f);
      EXPECT_GT(v, 0.03f);
      EXPECT_LT(v, 0.66f);
    }
    // The end is the level's own camera, bit for bit, and so is every moment after it.
    for (double t : {fly.seconds(), fly.seconds() + 0.01, fly.seconds() + 100}) {
      CameraPose end = fly.at(t);
      EXPECT_EQ(end.eye, c.level.eye);
      EXPECT_EQ(end.rotation, c.level.rotation);
    }
    // At 60 frames a second no frame jumps: the eye moves a small share of the way at a time,
    // and the last frame before the end is already all but there.
    float path = (fly.overview().eye - c.level.eye).length();
    CameraPose last = first;
    for (int f = 1; f * (1.0 / 60) < fly.seconds() + 0.05; ++f) {
      CameraPose now = fly.at(f / 60.0);
      EXPECT_LT((now.eye - last.eye).length(), 0.05f * path + 0.01f) << "frame " << f;
      float d = std::fabs(now.rotation.x * last.rotation.x + now.rotation.y * last.rotation.y +
                          now.rotation.z * last.rotation.z + now.rotation.w * last.rotation.w);
      EXPECT_GT(d, 0.998f) << "frame " << f;  // under about 7 degrees a frame
      last = now;
    }
  }
}

TEST(Intro, TheCardWaitsForItsTapAndTheTapEndsTheFlyOver) {
  FlyOver fly({{0, 3, -6}, Quat::euler({12, 0, 0})}, 60, kAspect, {{0, 0.4f, 18}});
  Intro intro;
  EXPECT_FALSE(intro.up());
  intro.start("1. Aim and shoot", "Hit the board.", &fly);
  EXPECT_TRUE(intro.up());
  EXPECT_TRUE(intro.flying());
  EXPECT_EQ(intro.shown(), 0.0f);
  intro.advance(fly.seconds() / 2);
  EXPECT_TRUE(intro.flying());
  EXPECT_EQ(intro.shown(), 1.0f);
  // Once flown the card stays until it is dismissed: reading takes as long as it takes.
  intro.advance(fly.seconds());
  EXPECT_FALSE(intro.flying());
  EXPECT_TRUE(intro.up());
  intro.advance(600);
  EXPECT_TRUE(intro.up());
  EXPECT_EQ(intro.camera().eye, fly.level().eye);
  intro.dismiss();
  EXPECT_FALSE(intro.up());

  // A tap while flying ends both; without a fly-over there is only the card.
  intro.start("2. The lob", "", &fly);
  intro.advance(0.3);
  EXPECT_TRUE(intro.flying());
  intro.dismiss();
  EXPECT_FALSE(intro.flying());
  EXPECT_FALSE(intro.up());
  intro.start("3. The ledge", "", nullptr);
  EXPECT_TRUE(intro.up());
  EXPECT_FALSE(intro.flying());
}

}  // namespace
}  // namespace bc::frontend
