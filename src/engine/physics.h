// SPDX-License-Identifier: GPL-3.0-or-later
// Physics on Bullet: one world per scene, bodies added in file order, fixed steps, begin-contact
// events by diffing touching pairs, the nearest ray hit.
// Contract: the same bodies, added in the same order and stepped with the same input, give the
// same result. Resting dynamic bodies sleep; moving kinematic bodies, game code moving, adding or
// removing a body, and any velocity, mass or impulse written wake what they touch. Objects that are
// not active in the hierarchy have no body in the world.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/math.h"

class btDiscreteDynamicsWorld;

namespace bc {

class Object;
struct PhysicsImpl;
struct PhysicsBody;

constexpr float kNoDistanceLimit = std::numeric_limits<float>::infinity();
// How deep resting contacts settle, in world units.
constexpr float kRestingDepth = 1e-3f;

// The engine's shortcuts past plain Bullet, each switched on by default; switched off
// (kPlainBullet), Bullet does the work its own way, which the benchmarks compare against. Each
// leaves the simulation as it is, bit for bit, and only saves time or memory, but awakeBoxesOnly:
// a sleeping body keeps the box of its last awake step, swept motion included, where Bullet would
// shrink it to the body, so contacts near sleeping bodies begin at other steps and plays differ
// in their details. The golden traces and shipped solutions are played with every one on.
struct BulletShortcuts {
  // A resting body whose pose and velocity are, bit for bit, what its last motion prediction was
  // made from gets that prediction again without it being worked out: a pile of sleeping balls
  // then costs nothing at the start of a step.
  bool reusePredictions = true;
  // Only awake bodies get their bounding boxes recomputed each step (Bullet: every body, static
  // and sleeping ones too); what game code moves or adds has its box set where it does so. This
  // one changes the play (see above).
  bool awakeBoxesOnly = true;
  // A world takes its collision configuration and dispatcher from the process's pool (shared.h)
  // and gives them back empty, instead of building its own: they cost more than a small world.
  bool pooledCollisionKits = true;
  // Contact manifolds and collision algorithms Bullet's pools hold before it uses the heap, each.
  // Bullet threads every slot of a new pool, so its size is paid in full by the first world a kit
  // serves (Bullet's own 4,096 touch about 4.4 MB, and even 128 are felt in a one-frame run's
  // start); most levels hold fewer at once, the busiest 40, and beyond the pool Bullet allocates
  // alone, with the same results.
  int collisionPoolSize = 16;
  // A world that goes whole lets go of its bodies at once, each pair cleaned once, instead of
  // removing them one by one (which searches every pair for each).
  bool wholeWorldTeardown = true;
};
inline constexpr BulletShortcuts kPlainBullet{false, false, false, 4096, false};

struct RayHit {
  Object* object = nullptr;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

struct BlowUp {
  enum Why { NonFinite, TooFast };
  Object* object;
  Why why;
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(Vec3 gravity, const BulletShortcuts& shortcuts = {});
  Vec3 gravity() const { return gravity_; }
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Room for this many more bodies, before a scene's are added.
  void reserve(std::size_t bodies);
  // Creates the Bullet body of an object with a colliding shape (static without a RigidBody).
  void add(Object& o);
  // Puts bodies in or out of the world to match the objects' active state, and pushes transforms
  // that game code wrote (kinematic movers, dipped boards, teleports) into Bullet.
  void syncIn(std::vector<Object*>& dirty);
  void step(float dt);
  // Writes the poses of dynamic bodies back to their objects.
  void syncOut();
  // The two objects' bodies touched in the last step.
  bool touching(const Object& a, const Object& b) const;
  // Pairs (lower id first) that began touching in the last step, sorted.
  const std::vector<std::pair<Object*, Object*>>& newContacts() const;
  // Bodies that turned non-finite, or moved too far for Bullet to go on simulating them, for the
  // first time in the last step: each was put back where it was before the step and frozen there.
  const std::vector<BlowUp>& blownUp() const;

  // The nearest hit against every collider in the world; maxDistance may be kNoDistanceLimit.
  std::optional<RayHit> raycast(Vec3 from, Vec3 dir, float maxDistance) const;

  // RigidBody's side.
  void setKinematic(PhysicsBody& b, bool kinematic);
  void setMass(PhysicsBody& b, float mass);
  void setConstraints(PhysicsBody& b, unsigned freeze);
  void applyImpulse(PhysicsBody& b, Vec3 impulse);
  Vec3 velocity(const PhysicsBody& b) const;
  void setVelocity(PhysicsBody& b, Vec3 v);
  Vec3 angularVelocity(const PhysicsBody& b) const;
  void setAngularVelocity(PhysicsBody& b, Vec3 v);
  // Asleep, or slower than the speeds under which a body falls asleep.
  bool atRest(const PhysicsBody& b) const;

  int bodyCount() const;
  // Dynamic bodies in the world that are not sleeping.
  int awakeCount() const;
  // For benchmarks that step the same bodies in bare Bullet.
  btDiscreteDynamicsWorld& bullet();

 private:
  std::unique_ptr<PhysicsImpl> impl_;
  Vec3 gravity_;
};

}  // namespace bc
