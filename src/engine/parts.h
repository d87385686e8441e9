// The parts an object may carry besides behaviours. Headless they are plain data that the trace and
// the dump read; the front end draws them. Physics state lives in the scene's PhysicsWorld and is
// reached through RigidBody.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"

namespace bc {

class Object;
class PhysicsWorld;
struct PhysicsBody;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
};

enum class ShapeKind { Box, Sphere, Capsule, Plane };

// Collider and mesh in one: what is drawn is what collides unless `collide` is false.
struct Shape {
  ShapeKind kind = ShapeKind::Box;
  Vec3 size{1, 1, 1};   // box, plane (y ignored)
  float radius = 0.5f;  // sphere, capsule
  float height = 2.0f;  // capsule, along local Y, caps included
  bool collide = true;
  float friction = 0.6f;
  float bounce = 0.0f;
};

// Rigid-body constraints: world axes on which motion is frozen.
enum Freeze : unsigned {
  kFreezeNone = 0,
  kFreezePosX = 1,
  kFreezePosY = 2,
  kFreezePosZ = 4,
  kFreezeRotX = 8,
  kFreezeRotY = 16,
  kFreezeRotZ = 32,
  kFreezePos = 7,
  kFreezeRot = 56,
  kFreezeAll = 63,
};

// A dynamic or kinematic body. Objects with a shape and no RigidBody are static colliders.
class RigidBody {
 public:
  bool isKinematic() const { return kinematic_; }
  // Switching kinematic off turns the body dynamic and wakes it.
  void setKinematic(bool on);
  float mass() const { return mass_; }
  void setMass(float m);
  unsigned constraints() const { return constraints_; }
  // Also zeroes the velocity along newly frozen axes so that they really stop.
  void setConstraints(unsigned freeze);
  void addImpulse(Vec3 impulse);
  Vec3 velocity() const;
  void setVelocity(Vec3 v);
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 v);
  bool ccd() const { return ccd_; }

  // Set by the scene loader before the body enters the world.
  void init(bool kinematic, float mass, unsigned freeze, bool ccd, float drag, float angularDrag) {
    kinematic_ = kinematic;
    mass_ = mass;
    constraints_ = freeze;
    ccd_ = ccd;
    drag_ = drag;
    angularDrag_ = angularDrag;
  }
  float drag() const { return drag_; }
  float angularDrag() const { return angularDrag_; }

 private:
  friend class PhysicsWorld;
  friend struct PhysicsImpl;
  bool kinematic_ = false;
  float mass_ = 1.0f;
  unsigned constraints_ = kFreezeNone;
  bool ccd_ = false;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  Vec3 pendingVelocity_{};  // velocity set while the body is not in the world
  Vec3 pendingAngular_{};
  PhysicsWorld* world_ = nullptr;
  PhysicsBody* body_ = nullptr;
};

struct Material {
  std::string name;
  Color color;
};

// Renderer: a material shared by name within a scene until an object asks for its own copy.
class Render {
 public:
  std::shared_ptr<Material> material = std::make_shared<Material>();
  bool visible = true;

  // The object's own copy: changing it changes this object only.
  Material& ownMaterial() {
    if (!owned_) {
      material = std::make_shared<Material>(*material);
      owned_ = true;
    }
    return *material;
  }

 private:
  bool owned_ = false;
};

struct Line {
  Vec3 points[2];
  bool visible = false;
  float width = 0.05f;
  Color color{1, 1, 1, 1};
};

struct Trail {
  bool visible = true;
  float time = 0.5f;  // seconds a point of the ribbon lives
  float width = 0.2f;
  Color color{1, 1, 1, 0.6f};
};

struct Camera {
  float fov = 60.0f;  // vertical, degrees
  float nearClip = 0.3f;
  float farClip = 1000.0f;
  Color background{0.55f, 0.75f, 0.95f, 1};
};

struct SoundSource {
  std::string clip;
  bool playOnEnable = true;
  float volume = 1.0f;
  int plays = 0;  // how many times it started, for the dump and tests
};

struct Animator {
  std::vector<std::string> triggers;  // fired, in order
};

// Screen rectangle in the portrait reference resolution (1080 x 1920), origin top left.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
};

struct ButtonTarget {
  std::string object;  // resolved when the scene loads
  Object* target = nullptr;
  std::string className;  // optional: which behaviour of the target
  std::string method;
};

struct Button {
  bool interactable = true;
  std::string text;
  UiRect rect;
  std::vector<ButtonTarget> onClick;
  Color color{0.2f, 0.55f, 0.95f, 1};
};

struct Label {
  std::string text;
  UiRect rect;
  float size = 48;
  Color color{1, 1, 1, 1};
};

struct Panel {
  UiRect rect;
  Color color{0, 0, 0, 0.6f};
};

}  // namespace bc
