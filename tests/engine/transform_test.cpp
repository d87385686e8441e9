// SPDX-License-Identifier: GPL-3.0-or-later
// Transforms: parents, reparenting that keeps the world pose, Euler turns and facing a point.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

constexpr const char* kHierarchy = R"({ "objects": [
  { "name": "holder", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
  { "name": "other", "position": [0, 5, 0] },
  { "name": "ball", "parent": "holder", "position": [1, 0, 0] } ] })";

TEST(Transform, ChildWorldPoseComposesParentRotationAndScale) {
  test::World w;
  w.load(kHierarchy);
  // Turning +90 about Y takes local +X to world -Z; the parent's scale doubles the offset.
  expectNear(w.obj("ball").position(), {10, 0, -2});
  expectNear(w.obj("ball").forward(), {1, 0, 0});
}

// World poses and active states are cached; every change above an object must reach it: a
// parent moved, turned or scaled by game code, moved by its body, switched off or swapped.
TEST(Transform, ChangesAboveAnObjectReachItsPoseAndActiveState) {
  test::World w;
  w.load(R"({ "objects": [
    { "name": "top", "position": [0, 10, 0] },
    { "name": "holder", "parent": "top", "position": [1, 0, 0],
      "shape": { "sphere": { "radius": 0.5 } }, "body": { "mass": 1 } },
    { "name": "other", "position": [0, 5, 0] },
    { "name": "ball", "parent": "holder", "position": [1, 0, 0] } ] })");
  Object& ball = w.obj("ball");
  Object& top = w.obj("top");
  expectNear(ball.position(), {2, 10, 0});
  top.setLocalPosition({0, 20, 0});
  expectNear(ball.position(), {2, 20, 0});
  top.setLocalScale({2, 2, 2});
  expectNear(ball.position(), {4, 20, 0});
  expectNear(ball.lossyScale(), {2, 2, 2});
  top.setLocalRotation(Quat::euler({0, 90, 0}));
  expectNear(ball.position(), {0, 20, -4});
  // The holder's body falls; the ball rides along.
  float y = ball.position().y;
  w.frames(30);
  EXPECT_LT(ball.position().y, y - 1);
  expectNear(ball.position(), w.obj("holder").position() + Vec3{0, 0, -2});

  EXPECT_TRUE(ball.activeInHierarchy());
  top.setActive(false);
  EXPECT_FALSE(ball.activeInHierarchy());
  ASSERT_TRUE(ball.setParent(&w.obj("other")));
  EXPECT_TRUE(ball.activeInHierarchy());
  w.obj("other").setActive(false);
  EXPECT_FALSE(ball.activeInHierarchy());
  top.setActive(true);
  EXPECT_FALSE(ball.activeInHierarchy());
}

TEST(Transform, ReparentingKeepsTheWorldPose) {
  test::World w;
  w.load(kHierarchy);
  Object& ball = w.obj("ball");
  Vec3 p = ball.position();
  Vec3 f = ball.forward();
  ASSERT_TRUE(ball.setParent(&w.obj("other")));
  expectNear(ball.position(), p);
  expectNear(ball.forward(), f);
  expectNear(ball.localPosition(), p - Vec3{0, 5, 0});
  ASSERT_TRUE(ball.setParent(nullptr));
  expectNear(ball.position(), p);
  // A cycle is refused.
  EXPECT_FALSE(w.obj("holder").setParent(&w.obj("holder")));
  ASSERT_TRUE(ball.setParent(&w.obj("holder")));
  EXPECT_FALSE(w.obj("holder").setParent(&ball));
}

TEST(Transform, LookAtPointsForwardWithWorldUp) {
  test::World w;
  w.load(R"({ "objects": [ { "name": "a", "position": [1, 1, 1] } ] })");
  Object& a = w.obj("a");
  for (Vec3 target : {Vec3{1, 1, 10}, Vec3{5, 3, -2}, Vec3{-4, 1, 1}, Vec3{1, 9, 1.5f}}) {
    a.lookAt(target);
    expectNear(a.forward(), normalized(target - a.position()));
    EXPECT_NEAR(a.right().y, 0, 1e-4) << "no roll";
    EXPECT_GE(a.up().y, -1e-4);
  }
}

TEST(Transform, EulerTurnsAreLocalAndRoundTrip) {
  for (Vec3 e : {Vec3{0, 90, 0}, Vec3{30, 0, 0}, Vec3{10, 20, 30}, Vec3{-45, 120, 5}}) {
    Quat q = Quat::euler(e);
    Quat back = Quat::euler(q.eulerDegrees());
    expectNear(back.rotate({0, 0, 1}), q.rotate({0, 0, 1}));
    expectNear(back.rotate({0, 1, 0}), q.rotate({0, 1, 0}));
  }
  test::World w;
  w.load(R"({ "objects": [ { "name": "a", "rotation": [0, 90, 0] } ] })");
  w.obj("a").rotate({90, 0, 0});  // about its own X, which points to world -Z
  expectNear(w.obj("a").forward(), {0, -1, 0});
  w.obj("a").translate({0, 0, 2});  // along its own forward
  expectNear(w.obj("a").position(), {0, -2, 0});
}

}  // namespace
}  // namespace bc
