// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <variant>

#include "engine/limits.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/shared.h"
#include "engine/uninitialised.h"

namespace bc {

namespace {
btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
Vec3 fromBt(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}
btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
Quat fromBt(const btQuaternion& q) {
  return {float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}
btTransform pose(const Object& o) {
  return btTransform(bt(o.rotation()), bt(o.position()));
}
bool sameBits(const btVector3& a, const btVector3& b) {
  return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0;
}
bool sameBits(const btTransform& a, const btTransform& b) {
  for (int r = 0; r < 3; ++r)
    if (!sameBits(a.getBasis()[r], b.getBasis()[r])) return false;
  return sameBits(a.getOrigin(), b.getOrigin());
}
bool zero(const btVector3& v) {
  return v.x() == 0 && v.y() == 0 && v.z() == 0;
}

// What a body's last motion prediction was made from and gave.
struct Prediction {
  bool valid = false;
  btScalar dt = 0;
  btTransform from, to;
  btVector3 linear, angular;
};

// Bullet predicts every dynamic body's motion at the start of a step, sleeping ones too. A body
// at rest (zero velocity: damping leaves it so) whose pose, velocity and predicted pose are, bit
// for bit, what its last prediction was made from and gave would get the same prediction again,
// so it is skipped: a pile of sleeping balls then costs nothing here.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  // Bullet lets go of the last step's predicted contacts only at the next step: a world that goes
  // with some standing would leak those its dispatcher's pool had no room for.
  ~DynamicsWorld() override { releasePredictiveContacts(); }
  // Lets go of every body at once, for a world that goes whole: their broadphase proxies must
  // already be gone.
  bool reusePredictions = true;  // BulletShortcuts::reusePredictions
  void forgetBodies() {
    m_nonStaticRigidBodies.clear();
    m_collisionObjects.clear();
  }

 protected:
  void predictUnconstraintMotion(btScalar dt) override;
  void createPredictiveContacts(btScalar dt) override;
};
}  // namespace

// Built in place once its arguments are known, and used as a pointer to it.
template <class T>
struct InPlace : std::optional<T> {
  T* get() { return this->has_value() ? &**this : nullptr; }
};

// A body with its shape and motion state in one block; bodies live in the world's slabs.
struct PhysicsBody {
  Object* object = nullptr;
  RigidBody* part = nullptr;          // null for static colliders
  btCollisionShape* shape = nullptr;  // in shapeStore
  std::variant<std::monostate, btBoxShape, btSphereShape, btCapsuleShape> shapeStore;
  InPlace<btDefaultMotionState> motion;
  InPlace<btRigidBody> rb;
  bool inWorld = false;
  btVector3 inertia{0, 0, 0};
  // Half the body's smallest world extent: how far it may move in one step before a contact
  // could push it out on the far side of even the thinnest wall.
  float halfThickness = 0;
  btTransform lastFinite;  // where it was before the step, to go back to when a step blows up
  bool blewUp = false;     // logged once; a later blow-up is put back silently

  Prediction prediction;

  // A static collider moved by game code: its box where it stands (Bullet keeps it only with
  // margins) and the rotation its basis was last built from, both kept from its last move.
  bool boxKnown = false;
  btVector3 boxLo, boxHi;
  bool basisKnown = false;
  Quat basisOf;
  btMatrix3x3 basis;

  bool dynamic() const { return part && !part->isKinematic(); }
};

// Bullet gives the contact it predicts for a fast body no restitution, so a fast ball bounced
// or stopped dead depending on whether its sweep caught the surface within the step or it sank
// in first. Where the pair is springy the prediction is dropped: the sweep still stops the ball
// at the surface, and the next step's contact bounces it with the pair's restitution. A pair
// that bounces back under a tenth of its speed keeps the prediction, which loses it no time.
void DynamicsWorld::createPredictiveContacts(btScalar dt) {
  constexpr btScalar kSpringy = 0.1f;
  btDiscreteDynamicsWorld::createPredictiveContacts(dt);
  for (int i = 0; i < m_predictiveManifolds.size(); ++i) {
    btPersistentManifold* m = m_predictiveManifolds[i];
    if (m->getBody0()->getRestitution() * m->getBody1()->getRestitution() > kSpringy)
      m->clearManifold();
  }
}

void DynamicsWorld::predictUnconstraintMotion(btScalar dt) {
  if (!reusePredictions) {
    btDiscreteDynamicsWorld::predictUnconstraintMotion(dt);
    return;
  }
  for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
    btRigidBody* body = m_nonStaticRigidBodies[i];
    if (body->isStaticOrKinematicObject()) continue;
    Prediction& p = static_cast<PhysicsBody*>(body->getUserPointer())->prediction;
    const btVector3 &v = body->getLinearVelocity(), &w = body->getAngularVelocity();
    if (p.valid && zero(v) && zero(w) && p.dt == dt && sameBits(p.linear, v) &&
        sameBits(p.angular, w) && sameBits(p.from, body->getWorldTransform()) &&
        sameBits(p.to, body->getInterpolationWorldTransform()))
      continue;
    body->applyDamping(dt);
    body->predictIntegratedTransform(dt, body->getInterpolationWorldTransform());
    p.valid = true;
    p.dt = dt;
    p.from = body->getWorldTransform();
    p.to = body->getInterpolationWorldTransform();
    p.linear = body->getLinearVelocity();
    p.angular = body->getAngularVelocity();
  }
}

// Resting dynamic bodies sleep: below these speeds for Bullet's deactivation time (2 s) a whole
// island stops being simulated. Low enough that a slowly rolling ball keeps rolling.
constexpr float kSleepLinear = 0.1f;   // world units a second
constexpr float kSleepAngular = 0.2f;  // radians a second

btDefaultCollisionConstructionInfo kitInfo(int poolSize) {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = poolSize;
  info.m_defaultMaxCollisionAlgorithmPoolSize = poolSize;
  return info;
}

struct CollisionKit {
  explicit CollisionKit(int pool) : poolSize(pool), config(kitInfo(pool)), dispatcher(&config) {}
  int poolSize;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
};

CollisionKitPool::CollisionKitPool() = default;
CollisionKitPool::~CollisionKitPool() = default;

std::unique_ptr<CollisionKit> CollisionKitPool::take(int poolSize) {
  {
    std::lock_guard lock(mutex_);
    for (auto it = free_.begin(); it != free_.end(); ++it)
      if ((*it)->poolSize == poolSize) {
        auto kit = std::move(*it);
        free_.erase(it);
        return kit;
      }
  }
  return std::make_unique<CollisionKit>(poolSize);
}

void CollisionKitPool::give(std::unique_ptr<CollisionKit> kit) {
  if (kit->dispatcher.getNumManifolds() != 0) return;
  std::lock_guard lock(mutex_);
  if (free_.size() < kMaxFree) free_.push_back(std::move(kit));
}

struct PhysicsImpl {
  explicit PhysicsImpl(const BulletShortcuts& s) : shortcuts(s) {
    world.reusePredictions = s.reusePredictions;
  }
  BulletShortcuts shortcuts;
  std::unique_ptr<CollisionKit> kit =
      shortcuts.pooledCollisionKits ? collisionKitPool().take(shortcuts.collisionPoolSize)
                                    : std::make_unique<CollisionKit>(shortcuts.collisionPoolSize);
  btDefaultCollisionConfiguration& config = kit->config;
  btCollisionDispatcher& dispatcher = kit->dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  DynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  // In the order they were added. Bodies are built in slabs, one for a whole scene when its
  // count is known beforehand.
  std::vector<PhysicsBody*> bodies;
  std::vector<std::unique_ptr<PhysicsBody[]>> slabs;
  std::size_t slabUsed = 0, slabSize = 0, expected = 0;
  PhysicsBody& newBody() {
    if (slabUsed == slabSize) {
      std::size_t left = expected > bodies.size() ? expected - bodies.size() : 0;
      slabSize = std::max({std::size_t(16), left, slabSize * 2});
      slabs.push_back(uninitialisedArray<PhysicsBody>(slabSize));
      slabUsed = 0;
    }
    PhysicsBody* b = &slabs.back()[slabUsed++];
    bodies.push_back(b);
    return *b;
  }
  // The bodies with a RigidBody part (dynamic or kinematic), in body order: the only ones that
  // move in a step, sleep or wake.
  std::vector<PhysicsBody*> moving;
  // Sorted pairs, lower id first.
  std::vector<std::pair<ObjectId, ObjectId>> touching;
  std::vector<std::pair<ObjectId, ObjectId>> scratch;
  bool wasTouching(std::pair<ObjectId, ObjectId> k) const {
    return std::binary_search(touching.begin(), touching.end(), k);
  }
  std::vector<std::pair<Object*, Object*>> fresh;
  int manifoldsAtDiff = -1;  // Bullet's manifolds when the touching pairs were last worked out
  std::vector<PhysicsBody*> byId;  // object id -> body
  bool stepped = false;
  // The hierarchy version bodies were last put in or out of the world for.
  std::uint64_t syncedVersion = ~std::uint64_t(0);
  const Scene* scene = nullptr;  // of the bodies' objects; null while there are none

  PhysicsBody* body(ObjectId id) const { return id < byId.size() ? byId[id] : nullptr; }

  // Game code moved, added or removed a body that Bullet's islands do not follow (a static
  // collider, a teleport, a switch): whatever sleeps where it is, was or will be must wake.
  void wakeAround(btRigidBody& rb, const btTransform* to = nullptr) {
    // Only a step puts bodies to sleep: a scene being built has none to wake.
    if (!stepped) return;
    btVector3 lo, hi;
    rb.getCollisionShape()->getAabb(rb.getWorldTransform(), lo, hi);
    if (to) {
      btVector3 lo2, hi2;
      rb.getCollisionShape()->getAabb(*to, lo2, hi2);
      lo.setMin(lo2);
      hi.setMax(hi2);
    }
    wakeIn(lo, hi);
  }

  // Wakes whatever sleeps in or next to the box.
  void wakeIn(const btVector3& lo, const btVector3& hi) {
    btVector3 m(kRestingDepth * 10, kRestingDepth * 10, kRestingDepth * 10);
    // What the broadphase would find for this box (its tree's leaf boxes, which hold some margin),
    // asked only of the few bodies that can sleep rather than of the whole tree.
    const btDbvtVolume box = btDbvtVolume::FromMM(lo - m, hi + m);
    for (PhysicsBody* b : moving) {
      btRigidBody& o = *b->rb;
      if (!b->inWorld || o.isStaticOrKinematicObject() || o.isActive()) continue;
      auto* proxy = static_cast<const btDbvtProxy*>(o.getBroadphaseHandle());
      if (proxy && proxy->leaf && Intersect(proxy->leaf->volume, box)) o.activate();
    }
  }

  void addToWorld(PhysicsBody& b) {
    if (b.inWorld) return;
    b.boxKnown = false;
    b.rb->setWorldTransform(pose(*b.object));
    b.rb->setInterpolationWorldTransform(b.rb->getWorldTransform());
    b.motion->setWorldTransform(b.rb->getWorldTransform());
    world.addRigidBody(b.rb.get());
    b.inWorld = true;
    if (b.part) {
      Vec3 v = b.part->pendingVelocity_, w = b.part->pendingAngular_;
      b.rb->setLinearVelocity(bt(v));
      b.rb->setAngularVelocity(bt(w));
      b.rb->activate(true);
    }
    wakeAround(*b.rb);
  }

  // The whole world goes: each pair's algorithm (and with it its manifold) goes back to the kept
  // dispatcher once, and the proxies are freed with the broadphase, rather than every body being
  // taken out alone, which searches every pair for each.
  void dropAll() {
    btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
    btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) cache->cleanOverlappingPair(pairs[i], &dispatcher);
    for (PhysicsBody* b : bodies)
      if (btBroadphaseProxy* proxy = b->rb->getBroadphaseHandle()) {
        btAlignedFree(proxy);
        b->rb->setBroadphaseHandle(nullptr);
      }
    world.forgetBodies();
  }

  // Plain Bullet's way: every body taken out alone.
  void removeAll() {
    for (PhysicsBody* b : bodies)
      if (b->inWorld) world.removeRigidBody(b->rb.get());
  }

  void removeFromWorld(PhysicsBody& b) {
    if (!b.inWorld) return;
    if (b.part) {
      b.part->pendingVelocity_ = fromBt(b.rb->getLinearVelocity());
      b.part->pendingAngular_ = fromBt(b.rb->getAngularVelocity());
    }
    wakeAround(*b.rb);
    world.removeRigidBody(b.rb.get());
    b.inWorld = false;
    ObjectId id = b.object->id();
    touching.erase(std::remove_if(touching.begin(), touching.end(),
                                  [id](auto& p) { return p.first == id || p.second == id; }),
                   touching.end());
  }

  void applyFactors(PhysicsBody& b) {
    unsigned f = b.part->constraints();
    btVector3 lin(f & kFreezePosX ? 0 : 1, f & kFreezePosY ? 0 : 1, f & kFreezePosZ ? 0 : 1);
    btVector3 ang(f & kFreezeRotX ? 0 : 1, f & kFreezeRotY ? 0 : 1, f & kFreezeRotZ ? 0 : 1);
    b.rb->setLinearFactor(lin);
    b.rb->setAngularFactor(ang);
    b.rb->setLinearVelocity(b.rb->getLinearVelocity() * lin);
    b.rb->setAngularVelocity(b.rb->getAngularVelocity() * ang);
    if (b.inWorld && !b.part->isKinematic()) b.rb->activate(true);
  }

  // A static collider game code moved (a mover's board, every step): Bullet never moves it or
  // reads its motion state, and recomputes only awake bodies' boxes, so its box is set here.
  // What Bullet's own single-box update would do, with the box worked out once and the basis
  // built again only when the rotation changed.
  void moveStatic(PhysicsBody& b, const Object& o) {
    Quat q = o.rotation();
    if (!b.basisKnown || std::memcmp(&q, &b.basisOf, sizeof q) != 0) {
      b.basis = btMatrix3x3(bt(q));
      b.basisOf = q;
      b.basisKnown = true;
    }
    const btTransform t(b.basis, bt(o.position()));
    btVector3 lo, hi;
    b.shape->getAabb(t, lo, hi);
    if (stepped) {
      btVector3 wlo = b.boxLo, whi = b.boxHi;
      if (!b.boxKnown) b.shape->getAabb(b.rb->getWorldTransform(), wlo, whi);
      wlo.setMin(lo);
      whi.setMax(hi);
      wakeIn(wlo, whi);
    }
    b.rb->setWorldTransform(t);
    b.rb->setInterpolationWorldTransform(t);
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold,
                           gContactBreakingThreshold);
    broadphase.setAabb(b.rb->getBroadphaseHandle(), lo - margin, hi + margin, &dispatcher);
    b.boxLo = lo;
    b.boxHi = hi;
    b.boxKnown = true;
  }

  // Beyond kMaxPhysicsMagnitude Bullet's squared lengths overflow: that counts as non-finite too.
  static bool finite(const btVector3& v) {
    auto ok = [](btScalar x) { return std::fabs(x) <= kMaxPhysicsMagnitude; };  // false for NaN
    return ok(v.x()) && ok(v.y()) && ok(v.z());
  }
  static bool finite(const PhysicsBody& b) {
    const btTransform& t = b.rb->getWorldTransform();
    const btQuaternion q = t.getRotation();
    return finite(t.getOrigin()) && finite(b.rb->getLinearVelocity()) &&
           finite(b.rb->getAngularVelocity()) && std::isfinite(q.w()) &&
           finite(btVector3(q.x(), q.y(), q.z()));
  }

  // A body whose step went non-finite (absurd mass or gravity) goes back to where it was and
  // stays there as a static collider, so the NaN reaches neither its object nor its neighbours.
  // Game code that changes its motion type or mass later gives it a new try.
  std::vector<BlowUp> blownUp;
  void putBackAndFreeze(PhysicsBody& b, BlowUp::Why why) {
    world.removeRigidBody(b.rb.get());
    b.rb->forceActivationState(ACTIVE_TAG);
    b.rb->setWorldTransform(b.lastFinite);
    b.rb->setInterpolationWorldTransform(b.lastFinite);
    b.motion->setWorldTransform(b.lastFinite);
    b.rb->setLinearVelocity(btVector3(0, 0, 0));
    b.rb->setAngularVelocity(btVector3(0, 0, 0));
    b.rb->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b.rb->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    b.rb->clearForces();
    b.rb->setMassProps(0, btVector3(0, 0, 0));
    b.rb->updateInertiaTensor();
    b.rb->setCcdMotionThreshold(0);
    world.addRigidBody(b.rb.get());
    if (!b.blewUp) blownUp.push_back({b.object, why});
    b.blewUp = true;
  }

  // Mass and inertia of a dynamic body; Bullet also rescales its gravity force.
  void applyMass(PhysicsBody& b) {
    float m = b.part->mass() > 0 ? b.part->mass() : 1e-3f;
    b.inertia = btVector3(0, 0, 0);
    b.shape->calculateLocalInertia(m, b.inertia);
    b.rb->setMassProps(m, b.inertia);
    b.rb->updateInertiaTensor();
  }

  // Kinematic and dynamic differ in flags, mass and inertia; Bullet wants the body re-added.
  void applyMotionType(PhysicsBody& b) {
    bool was = b.inWorld;
    if (was) world.removeRigidBody(b.rb.get());
    RigidBody& p = *b.part;
    int flags = b.rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (p.isKinematic()) {
      b.rb->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.rb->setMassProps(0, btVector3(0, 0, 0));
      b.rb->setLinearVelocity(btVector3(0, 0, 0));
      b.rb->setAngularVelocity(btVector3(0, 0, 0));
    } else {
      b.rb->setCollisionFlags(flags);
      applyMass(b);
    }
    b.rb->updateInertiaTensor();
    b.rb->forceActivationState(ACTIVE_TAG);
    b.rb->setDeactivationTime(0);
    b.rb->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b.rb->setDamping(p.drag(), p.angularDrag());
    // Continuous collision by speed and size: a step longer than half the body's half thickness
    // is swept (with a sphere inside the body), so nothing tunnels; "ccd" sweeps every step.
    if (!p.isKinematic() && b.halfThickness > 0) {
      b.rb->setCcdMotionThreshold(p.ccd() ? 1e-4f : b.halfThickness * 0.5f);
      b.rb->setCcdSweptSphereRadius(b.halfThickness * 0.9f);
    } else {
      b.rb->setCcdMotionThreshold(0);
    }
    applyFactors(b);
    if (was) {
      world.addRigidBody(b.rb.get());
      b.rb->activate(true);
      wakeAround(*b.rb);
    }
  }
};

PhysicsWorld::PhysicsWorld(Vec3 gravity, const BulletShortcuts& shortcuts)
    : impl_(std::make_unique<PhysicsImpl>(shortcuts)), gravity_(gravity) {
  impl_->world.setGravity(bt(gravity));
  // Bullet closes a gap exactly, so a body that settles gently can rest at a distance that rounds
  // to just above zero and never count as touching. Resting a hair deep keeps every resting
  // contact at a distance below zero.
  impl_->world.getSolverInfo().m_linearSlop = kRestingDepth;
  // Bullet would recompute every body's bounding box each step, sleeping and static ones too.
  // Only awake bodies move in a step; whatever game code moves or puts in the world has its box
  // updated where it does so (syncIn, addToWorld), so the rest keep theirs.
  impl_->world.setForceUpdateAllAabbs(!shortcuts.awakeBoxesOnly);
}

PhysicsWorld::~PhysicsWorld() {
  if (impl_->shortcuts.wholeWorldTeardown)
    impl_->dropAll();
  else
    impl_->removeAll();
  std::unique_ptr<CollisionKit> kit = std::move(impl_->kit);
  const bool pooled = impl_->shortcuts.pooledCollisionKits;
  impl_.reset();
  if (pooled) collisionKitPool().give(std::move(kit));
}

void PhysicsWorld::reserve(std::size_t bodies) {
  impl_->expected = impl_->bodies.size() + bodies;
  impl_->bodies.reserve(impl_->expected);
}

void PhysicsWorld::add(Object& o) {
  if (!o.shape || !o.shape->collide) return;
  PhysicsBody& b = impl_->newBody();
  b.object = &o;
  b.part = o.body.get();
  const Shape& s = *o.shape;
  Vec3 sc = o.lossyScale();
  Vec3 a{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
  switch (s.kind) {
    case ShapeKind::Box: {
      Vec3 half = mul(s.size, a) * 0.5f;
      b.halfThickness = std::min({half.x, half.y, half.z});
      b.shape = &b.shapeStore.emplace<btBoxShape>(bt(half));
      break;
    }
    case ShapeKind::Plane:
      b.halfThickness = 0.01f;
      b.shape = &b.shapeStore.emplace<btBoxShape>(
          btVector3(s.size.x * a.x * 0.5f, 0.01f, s.size.z * a.z * 0.5f));
      break;
    case ShapeKind::Sphere: {
      float r = s.radius * std::max({a.x, a.y, a.z});
      b.halfThickness = r;
      b.shape = &b.shapeStore.emplace<btSphereShape>(r);
      break;
    }
    case ShapeKind::Capsule: {
      float r = s.radius * std::max(a.x, a.z);
      float h = std::max(0.0f, s.height * a.y - 2 * r);
      b.halfThickness = r;
      b.shape = &b.shapeStore.emplace<btCapsuleShape>(r, h);
      break;
    }
  }
  b.motion.emplace(pose(o));
  btRigidBody::btRigidBodyConstructionInfo info(0, b.motion.get(), b.shape);
  info.m_friction = s.friction;
  info.m_restitution = s.bounce;
  info.m_rollingFriction = 0.0f;
  b.rb.emplace(info);
  b.rb->setUserPointer(&b);
  b.rb->setUserIndex(int(o.id()));  // the contact diff reads ids without going through the body
  if (b.part) {
    b.part->world_ = this;
    b.part->body_ = &b;
    impl_->applyMotionType(b);
  }
  if (impl_->byId.size() <= o.id()) impl_->byId.resize(o.id() + 1, nullptr);
  impl_->byId[o.id()] = &b;
  if (b.part) impl_->moving.push_back(&b);
  impl_->syncedVersion = ~std::uint64_t(0);
  impl_->scene = &o.scene();
}

void PhysicsWorld::syncIn(std::vector<Object*>& dirty) {
  std::uint64_t version = impl_->scene ? impl_->scene->hierarchyVersion() : 0;
  if (version != impl_->syncedVersion) {
    impl_->syncedVersion = version;
    for (auto& bp : impl_->bodies) {
      PhysicsBody& b = *bp;
      bool want = b.object->activeInHierarchy();
      if (want && !b.inWorld) {
        impl_->addToWorld(b);
        b.object->takePhysicsMoved();
      } else if (!want && b.inWorld) {
        impl_->removeFromWorld(b);
      }
    }
  }
  for (Object* o : dirty) {
    if (!o->takePhysicsMoved()) continue;
    PhysicsBody* b = impl_->body(o->id());
    if (!b || !b->inWorld) continue;
    if (!b->part) {
      impl_->moveStatic(*b, *o);
      continue;
    }
    btTransform t = pose(*o);
    if (b->part->isKinematic()) {
      // Bullet reads kinematic poses from the motion state and derives their velocity. A moving
      // kinematic body stays awake, and Bullet wakes every body it overlaps.
      b->motion->setWorldTransform(t);
      b->rb->activate(true);
    } else {
      impl_->wakeAround(*b->rb, &t);
      b->rb->setWorldTransform(t);
      b->rb->setInterpolationWorldTransform(t);
      b->motion->setWorldTransform(t);
      b->rb->activate(true);
    }
  }
  dirty.clear();
}

void PhysicsWorld::step(float dt) {
  impl_->blownUp.clear();
  // Only awake bodies are simulated. A sleeping body has not moved since it was last awake here
  // (whatever moves one wakes it first), so its last finite pose is still where it is; and one
  // asleep after the step was not solved or moved in it.
  int awake = 0;
  for (PhysicsBody* bp : impl_->moving) {
    if (!bp->inWorld || !bp->rb->isActive()) continue;
    ++awake;
    if (bp->dynamic()) bp->lastFinite = bp->rb->getWorldTransform();
  }
  impl_->world.stepSimulation(dt, 0, dt);
  impl_->stepped = true;
  // Bullet drops a body whose swept box grows past 10^6 units from the simulation for good, with
  // whatever velocity it had: that is caught here like a body gone non-finite.
  for (PhysicsBody* bp : impl_->moving) {
    if (!bp->inWorld || !bp->dynamic()) continue;
    bool dropped = bp->rb->getActivationState() == DISABLE_SIMULATION;
    if (!dropped && !bp->rb->isActive()) continue;
    if (!impl_->finite(*bp))
      impl_->putBackAndFreeze(*bp, BlowUp::NonFinite);
    else if (dropped)
      impl_->putBackAndFreeze(*bp, BlowUp::TooFast);
  }

  impl_->fresh.clear();
  int n = impl_->dispatcher.getNumManifolds();
  // Bullet updates a pair's contact points, and makes new ones, only where a body is awake.
  // With none awake the manifolds can only have gone: as many as last time are the same ones,
  // with the same points, so the touching pairs are the same too.
  if (awake == 0 && n == impl_->manifoldsAtDiff) return;
  impl_->manifoldsAtDiff = n;
  auto& now = impl_->scratch;
  now.clear();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = impl_->dispatcher.getManifoldByIndexInternal(i);
    int c = m->getNumContacts();
    if (c == 0) continue;
    auto ia = ObjectId(m->getBody0()->getUserIndex()), ib = ObjectId(m->getBody1()->getUserIndex());
    auto key = ia < ib ? std::make_pair(ia, ib) : std::make_pair(ib, ia);
    bool touching = false;
    for (int j = 0; j < c && !touching; ++j) touching = m->getContactPoint(j).getDistance() <= 0;
    // Once touching, a pair stays so while Bullet keeps its manifold points, so resting contact
    // does not flicker into repeated begin events.
    if (touching || impl_->wasTouching(key)) now.push_back(key);
  }
  std::sort(now.begin(), now.end());
  now.erase(std::unique(now.begin(), now.end()), now.end());
  // Both sorted: the new pairs are those of one walk that the old list lacks.
  auto was = impl_->touching.begin(), end = impl_->touching.end();
  for (auto& k : now) {
    while (was != end && *was < k) ++was;
    if (was == end || *was != k)
      impl_->fresh.emplace_back(impl_->body(k.first)->object, impl_->body(k.second)->object);
  }
  impl_->touching.swap(now);
}

void PhysicsWorld::syncOut() {
  for (PhysicsBody* bp : impl_->moving) {
    PhysicsBody& b = *bp;
    // A sleeping body has not moved since it was last written back.
    if (!b.inWorld || !b.dynamic() || !b.rb->isActive()) continue;
    const btTransform& t = b.rb->getWorldTransform();
    b.object->setWorldFromPhysics(fromBt(t.getOrigin()), fromBt(t.getRotation()));
  }
}

bool PhysicsWorld::touching(const Object& a, const Object& b) const {
  ObjectId ia = a.id(), ib = b.id();
  return impl_->wasTouching(ia < ib ? std::make_pair(ia, ib) : std::make_pair(ib, ia));
}

const std::vector<std::pair<Object*, Object*>>& PhysicsWorld::newContacts() const {
  return impl_->fresh;
}

const std::vector<BlowUp>& PhysicsWorld::blownUp() const {
  return impl_->blownUp;
}

std::optional<RayHit> PhysicsWorld::raycast(Vec3 from, Vec3 dir, float maxDistance) const {
  Vec3 d = normalized(dir);
  if (d.length() == 0 || !from.finite() || !(maxDistance > 0)) return std::nullopt;
  if (impl_->world.getNumCollisionObjects() == 0) return std::nullopt;
  // Bullet loses every hit on a ray of astronomic length, so a ray never reaches past the far
  // corner of the box around all colliders: that makes an unlimited ray exact.
  btVector3 lo, hi;
  impl_->broadphase.getBroadphaseAabb(lo, hi);
  btVector3 o = bt(from);
  btVector3 far(o.x() - lo.x() > hi.x() - o.x() ? lo.x() : hi.x(),
                o.y() - lo.y() > hi.y() - o.y() ? lo.y() : hi.y(),
                o.z() - lo.z() > hi.z() - o.z() ? lo.z() : hi.z());
  float length = std::min(maxDistance, float((far - o).length()) + 1.0f);
  btVector3 a = o, b = bt(from + d * length);
  btCollisionWorld::ClosestRayResultCallback cb(a, b);
  impl_->world.rayTest(a, b, cb);
  if (!cb.hasHit()) return std::nullopt;
  auto* body = static_cast<PhysicsBody*>(cb.m_collisionObject->getUserPointer());
  RayHit hit;
  hit.object = body->object;
  hit.point = fromBt(cb.m_hitPointWorld);
  hit.normal = fromBt(cb.m_hitNormalWorld);
  hit.distance = float(cb.m_closestHitFraction) * length;
  return hit;
}

void PhysicsWorld::setKinematic(PhysicsBody& b, bool) {
  impl_->applyMotionType(b);
}

// A dynamic body keeps its place in the world, so its touching pairs and manifolds survive: a
// ball weighted as it lands does not touch its surface anew.
void PhysicsWorld::setMass(PhysicsBody& b, float) {
  if (b.part->isKinematic()) return;
  impl_->applyMass(b);
  if (b.inWorld) b.rb->activate(true);
}

void PhysicsWorld::setConstraints(PhysicsBody& b, unsigned) {
  impl_->applyFactors(b);
}

void PhysicsWorld::applyImpulse(PhysicsBody& b, Vec3 impulse) {
  if (!b.inWorld || b.part->isKinematic()) return;
  b.rb->activate(true);
  b.rb->applyCentralImpulse(bt(impulse));
}

Vec3 PhysicsWorld::velocity(const PhysicsBody& b) const {
  return b.inWorld ? fromBt(b.rb->getLinearVelocity()) : b.part->pendingVelocity_;
}
void PhysicsWorld::setVelocity(PhysicsBody& b, Vec3 v) {
  if (b.inWorld) {
    b.rb->setLinearVelocity(bt(v) * b.rb->getLinearFactor());
    if (!b.part->isKinematic()) b.rb->activate(true);
  } else
    b.part->pendingVelocity_ = v;
}
Vec3 PhysicsWorld::angularVelocity(const PhysicsBody& b) const {
  return b.inWorld ? fromBt(b.rb->getAngularVelocity()) : b.part->pendingAngular_;
}
void PhysicsWorld::setAngularVelocity(PhysicsBody& b, Vec3 v) {
  if (b.inWorld) {
    b.rb->setAngularVelocity(bt(v) * b.rb->getAngularFactor());
    if (!b.part->isKinematic()) b.rb->activate(true);
  } else
    b.part->pendingAngular_ = v;
}

bool PhysicsWorld::atRest(const PhysicsBody& b) const {
  if (!b.inWorld || !b.rb->isActive()) return true;
  return b.rb->getLinearVelocity().length2() < kSleepLinear * kSleepLinear &&
         b.rb->getAngularVelocity().length2() < kSleepAngular * kSleepAngular;
}

int PhysicsWorld::awakeCount() const {
  int n = 0;
  for (PhysicsBody* b : impl_->moving) n += b->inWorld && b->dynamic() && b->rb->isActive();
  return n;
}

btDiscreteDynamicsWorld& PhysicsWorld::bullet() {
  return impl_->world;
}

int PhysicsWorld::bodyCount() const {
  return impl_->world.getNumCollisionObjects();
}

// --- RigidBody ---------------------------------------------------------------------------------

void RigidBody::setKinematic(bool on) {
  if (kinematic_ == on) return;
  kinematic_ = on;
  if (body_) world_->setKinematic(*body_, on);
}

void RigidBody::setMass(float m) {
  if (!(m > 0) || !std::isfinite(m)) return;
  mass_ = m;
  if (body_) world_->setMass(*body_, m);
}

void RigidBody::setConstraints(unsigned freeze) {
  constraints_ = freeze & kFreezeAll;
  if (body_) world_->setConstraints(*body_, constraints_);
}

void RigidBody::addImpulse(Vec3 impulse) {
  if (!impulse.finite()) return;
  if (body_) world_->applyImpulse(*body_, impulse);
}

Vec3 RigidBody::velocity() const {
  return body_ ? world_->velocity(*body_) : pendingVelocity_;
}
void RigidBody::setVelocity(Vec3 v) {
  if (body_)
    world_->setVelocity(*body_, v);
  else
    pendingVelocity_ = v;
}
bool RigidBody::atRest() const {
  if (body_) return world_->atRest(*body_);
  return pendingVelocity_.length() < kSleepLinear && pendingAngular_.length() < kSleepAngular;
}
Vec3 RigidBody::angularVelocity() const {
  return body_ ? world_->angularVelocity(*body_) : pendingAngular_;
}
void RigidBody::setAngularVelocity(Vec3 v) {
  if (body_)
    world_->setAngularVelocity(*body_, v);
  else
    pendingAngular_ = v;
}

}  // namespace bc
