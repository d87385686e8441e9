// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/camera_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/object.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

constexpr int kW = 720, kH = 1280;
const float kTan30 = std::tan(30.0f * kDegToRad);
const float kAspect = float(kW) / float(kH);

void expectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

struct RayCase {
  const char* what;
  Vec3 euler;               // camera rotation, degrees
  Vec3 right, up, forward;  // the camera's axes in the world, worked out by hand
  float x, y;               // screen pixel
  float sx, sy;             // expected slope of the ray along right and up per unit forward
};

TEST(CameraMath, RayThroughScreenPoint) {
  const RayCase cases[] = {
      {"centre", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 360, 640, 0, 0},
      {"top edge is up", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 360, 0, 0, kTan30},
      {"bottom left",
       {0, 0, 0},
       {1, 0, 0},
       {0, 1, 0},
       {0, 0, 1},
       0,
       1280,
       -kTan30 * kAspect,
       -kTan30},
      {"right edge", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 720, 640, kTan30 * kAspect, 0},
      {"yawed 90",
       {0, 90, 0},
       {0, 0, -1},
       {0, 1, 0},
       {1, 0, 0},
       720,
       320,
       kTan30 * kAspect,
       kTan30 / 2},
  };
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "cam", "position": [1, 2, 3],
                         "camera": {"fov": 60, "near": 0.5}}]})"));
  Object& cam = w.obj("cam");
  for (const RayCase& c : cases) {
    SCOPED_TRACE(c.what);
    cam.setRotation(Quat::euler(c.euler));
    Ray r = screenPointToRay(cam, c.x, c.y, kW, kH);
    Vec3 local = c.right * c.sx + c.up * c.sy + c.forward;
    expectNear(r.direction, normalized(local));
    EXPECT_NEAR(r.direction.length(), 1.0f, 1e-5f);
    // The ray starts on the near plane.
    expectNear(r.origin, Vec3{1, 2, 3} + local * 0.5f);
  }
}

TEST(CameraMath, PitchedCameraTopEdgeLooksLevel) {
  // Pitched 30 degrees down with a 60-degree view: the top edge of the screen looks straight ahead.
  World w;
  ASSERT_TRUE(
      w.load(R"({"objects": [{"name": "cam", "rotation": [30, 0, 0], "camera": {"fov": 60}}]})"));
  Ray r = screenPointToRay(w.obj("cam"), 360, 0, kW, kH);
  expectNear(r.direction, {0, 0, 1});
}

TEST(CameraMath, ScreenToWorldPointLiesOnTheRayAtDepth) {
  World w;
  ASSERT_TRUE(
      w.load(R"({"objects": [{"name": "cam", "position": [0, 5, -8], "rotation": [20, -35, 0],
                         "camera": {"fov": 50}}]})"));
  Object& cam = w.obj("cam");
  const float pixels[][2] = {{360, 640}, {10, 20}, {700, 1200}, {500, 100}};
  for (auto& p : pixels) {
    for (float depth : {0.3f, 4.0f, 25.0f}) {
      Vec3 q = screenToWorldPoint(cam, p[0], p[1], depth, kW, kH);
      Ray r = screenPointToRay(cam, p[0], p[1], kW, kH);
      EXPECT_NEAR(dot(q - cam.position(), cam.forward()), depth, 1e-4f);
      // Same line: the offset from the ray origin is parallel to the ray.
      EXPECT_LT(cross(q - r.origin, r.direction).length(), 1e-4f);
    }
  }
  expectNear(screenToWorldPoint(cam, 360, 640, 10, kW, kH), cam.position() + cam.forward() * 10);
}

TEST(CameraMath, MainCameraIsTheFirstObjectWithACamera) {
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "plain"},
      {"name": "holder", "children": [{"name": "first", "camera": {}}]},
      {"name": "second", "camera": {}}]})"));
  EXPECT_EQ(w.game->scene()->mainCamera(), &w.obj("holder/first"));
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "plain"}]})"));
  EXPECT_EQ(w.game->scene()->mainCamera(), nullptr);
}

}  // namespace
}  // namespace bc::test
