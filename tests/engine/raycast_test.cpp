// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "engine/physics.h"
#include "engine/scene.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

// Casts rays through a scene of two colliders and checks which object is hit, the hit point and
// the distance, then the casts that must find nothing.
TEST(Raycast, NoDistanceLimitFindsTheNearestColliderAtAnyDistance) {
  World w;
  ASSERT_TRUE(w.load(R"({"gravity": [0, 0, 0], "objects": [
      {"name": "far", "position": [0, 0, 100000], "scale": [10, 10, 1], "shape": {"box": {}}},
      {"name": "near", "position": [3, 0, 6], "shape": {"sphere": {"radius": 1}}}]})"));
  // No frame yet: the colliders are in the world from the load on.
  PhysicsWorld& p = w.game->scene()->physics();

  // The direction has length 2, yet the distance is expected in world units: the box's front face
  // lies at 100000 - 0.5 = 99999.5. The sphere spans x 2 to 4, so this ray misses it.
  auto far = p.raycast({0, 0, 0}, {0, 0, 2}, kNoDistanceLimit);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->object, &w.obj("far"));
  EXPECT_NEAR(far->point.z, 99999.5f, 0.1f);
  EXPECT_NEAR(far->distance, 99999.5f, 0.1f);

  // At x = 3 both colliders lie on the ray, as the box reaches x = 5; the sphere's surface at z =
  // 6 - 1 comes first, 55 from the start.
  auto near = p.raycast({3, 0, -50}, {0, 0, 1}, kNoDistanceLimit);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->object, &w.obj("near"));
  EXPECT_NEAR(near->point.z, 5.0f, 1e-3f);
  EXPECT_NEAR(near->distance, 55.0f, 1e-3f);

  EXPECT_FALSE(p.raycast({0, 0, 0}, {0, 0, 1}, 1000.0f)) << "a limit still holds";
  EXPECT_FALSE(p.raycast({0, 0, 0}, {0, 0, -1}, kNoDistanceLimit)) << "nothing behind";
  EXPECT_FALSE(p.raycast({0, 0, 0}, {0, 0, 0}, kNoDistanceLimit)) << "no direction";
}

}  // namespace
}  // namespace bc::test
