// SPDX-License-Identifier: GPL-3.0-or-later
// Trails follow their objects over the trail's time, and go away when hidden, switched off or
// when the scene changes.
#include "frontend/trails.h"

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

constexpr const char* kFalling = R"({ "objects": [
  { "name": "ball", "position": [0, 20, 0], "shape": { "sphere": { "radius": 0.5 } },
    "body": { "mass": 1 }, "trail": { "time": 0.5, "width": 0.3 } },
  { "name": "still", "position": [5, 0, 0], "trail": { "time": 0.5 } } ] })";

class Trails : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(world.load(kFalling)); }
  void step(int n) {
    for (int i = 0; i < n; ++i) {
      world.frames(1);
      rec.update(world.game->scene(), world.game->time().time);
    }
  }
  test::World world;
  TrailRecorder rec;
};

TEST_F(Trails, CoverTheLastTrailTimeOfAFallingBall) {
  step(90);  // 1.5 s: long enough for old points to expire
  Object& ball = world.obj("ball");
  const auto& pts = rec.points(ball);
  ASSERT_GE(pts.size(), 10u);
  double now = world.game->time().time;
  EXPECT_GE(pts.front().time, now - ball.trail->time - 1e-9);
  EXPECT_LT(pts.front().time, now - ball.trail->time + 0.05);  // and reaches back that far
  // The head rides on the ball; the tail lies above it, where the ball came from.
  EXPECT_EQ(pts.back().position, ball.position());
  EXPECT_GT(pts.front().position.y, pts.back().position.y + 1.0f);
  for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].time, pts[i - 1].time);
}

TEST_F(Trails, OfAnObjectAtRestKeepOnlyItsHead) {
  step(30);
  EXPECT_LE(rec.points(world.obj("still")).size(), 2u);
}

TEST_F(Trails, GoWhenHiddenSwitchedOffOrTheSceneChanges) {
  step(10);
  Object& ball = world.obj("ball");
  ASSERT_FALSE(rec.points(ball).empty());
  ball.trail->visible = false;
  step(1);
  EXPECT_TRUE(rec.points(ball).empty());
  ball.trail->visible = true;
  step(3);
  ASSERT_FALSE(rec.points(ball).empty());
  EXPECT_LT(rec.points(ball).front().time, world.game->time().time);
  ball.setActive(false);
  step(1);
  EXPECT_TRUE(rec.points(ball).empty());

  ball.setActive(true);
  step(3);
  ASSERT_TRUE(world.load(kFalling));
  rec.update(world.game->scene(), world.game->time().time);
  // Same object ids in the new scene: nothing of the old ball's trail may show up there.
  EXPECT_EQ(rec.points(world.obj("ball")).size(), 1u);
}

}  // namespace
}  // namespace bc::frontend
