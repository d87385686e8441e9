// SPDX-License-Identifier: GPL-3.0-or-later
// The baseline of the physics benchmarks: a bare Bullet world set up as the engine sets up its
// own, owning its bodies and their motion states.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

struct BareBullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  BareBullet() = default;
  BareBullet(const BareBullet&) = delete;
  BareBullet& operator=(const BareBullet&) = delete;
  ~BareBullet() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};
