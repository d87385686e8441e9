// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up baseline: a program that links Bullet and SQLite and does nothing else. Each
// library is called once, so the linker keeps it and the loader maps and relocates it.
#include <btBulletDynamicsCommon.h>
#include <sqlite3.h>

int main() {
  btDefaultMotionState motion;  // LinearMath
  btSphereShape sphere(1);      // BulletCollision
  btRigidBody::btRigidBodyConstructionInfo info(0, &motion, &sphere);
  btRigidBody body(info);  // BulletDynamics
  return sqlite3_libversion_number() > 0 && btGetVersion() > 0 && body.isStaticObject() ? 0 : 1;
}
