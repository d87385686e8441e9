// SPDX-License-Identifier: GPL-3.0-or-later
// The parts an object may carry besides behaviours. Each part is one record with its defaults: a
// scene description holds the records as read from the file, a live object holds the same records
// (a body and a renderer as their live counterparts RigidBody and Render). Headless they are plain
// data that the trace and the dump read; the front end draws them. Physics state lives in the
// scene's PhysicsWorld and is reached through RigidBody.
//
// Adding a part: its record here, its slot in PartSet (and a Needs value if a reference field may
// require it), its row in part_table.cpp (scene-file keys, dump), its drawing in the front end.
#pragma once

#include <memory>
#include <optional>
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

// Collider and mesh in one: what is drawn is what collides unless `collide` is false. Lengths are
// in the object's local units, before its scale.
struct Shape {
  ShapeKind kind = ShapeKind::Box;
  Vec3 size{1, 1, 1};   // box, plane (y ignored; a plane defaults to 10 x 10)
  float radius = 0.5f;  // sphere, capsule
  float height = 2.0f;  // capsule, along local Y, caps included
  bool collide = true;
  float friction = 0.6f;  // Bullet's friction coefficient
  float bounce = 0.0f;    // restitution, 0 (dead) to 1 (elastic)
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

// A body's settings as the scene file gives them.
struct BodyDef {
  bool kinematic = false;  // follows its transform until game code frees it
  float mass = 1;          // kilograms, above 0
  unsigned freeze = kFreezeNone;
  bool ccd = false;  // continuous collision detection, for small fast balls
  float drag = 0;    // linear damping per second
  float angularDrag = 0.05f;
};

// A dynamic or kinematic body. Objects with a shape and no RigidBody are static colliders.
class RigidBody {
 public:
  RigidBody() = default;
  explicit RigidBody(const BodyDef& def) { init(def); }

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
  // Asleep, or slower than the speeds under which a body falls asleep.
  bool atRest() const;
  bool ccd() const { return ccd_; }

  // Set by the scene loader before the body enters the world.
  void init(const BodyDef& def) {
    kinematic_ = def.kinematic;
    mass_ = def.mass;
    constraints_ = def.freeze;
    ccd_ = def.ccd;
    drag_ = def.drag;
    angularDrag_ = def.angularDrag;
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

// A renderer's settings as the scene file gives them.
struct RenderDef {
  std::optional<Color> color;  // given: sets the colour of the (possibly shared) material
  std::string material;        // a material of the scene by name; empty: a material of its own
  bool visible = true;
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

// A straight line in world coordinates (the aiming line).
struct Line {
  Vec3 points[2];
  bool visible = false;
  float width = 0.05f;  // world units
  Color color{1, 1, 1, 1};
};

// A ribbon behind a moving object.
struct Trail {
  bool visible = true;
  float time = 0.5f;   // seconds a point of the ribbon lives
  float width = 0.2f;  // world units
  Color color{1, 1, 1, 0.6f};
};

struct Camera {
  float fov = 60.0f;        // vertical, degrees
  float nearClip = 0.3f;    // world units
  float farClip = 1000.0f;  // world units
  Color background{0.55f, 0.75f, 0.95f, 1};
};

struct SoundSource {
  std::string clip;  // file name in assets/sounds/
  bool playOnEnable = true;
  float volume = 1.0f;  // 0 to 1
  int plays = 0;        // how many times it started, for the dump and tests
};

struct Animator {
  std::vector<std::string> triggers;  // fired, in order
};

// Screen rectangle in the portrait reference resolution (1080 x 1920), origin top left.
struct UiRect {
  float x = 0, y = 0, w = 0, h = 0;
};

struct ButtonTarget {
  std::string object = ".";  // reference as written; resolved when the scene loads
  int objectIndex = -1;      // in the scene description
  Object* target = nullptr;  // on the live object
  std::string className;     // optional: which behaviour of the target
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
  float size = 48;  // text height in reference pixels
  Color color{1, 1, 1, 1};
};

struct Panel {
  UiRect rect;
  Color color{0, 0, 0, 0.6f};
};

// The live counterpart of a part record, where it differs.
template <class Def>
struct LivePart {
  using type = Def;
};
template <>
struct LivePart<BodyDef> {
  using type = RigidBody;
};
template <>
struct LivePart<RenderDef> {
  using type = Render;
};
template <class Def>
using LiveSlot = std::unique_ptr<typename LivePart<Def>::type>;
template <class Def>
using DefSlot = std::optional<Def>;

// Every part of an object, each empty when absent: PartSet<DefSlot> in a scene description,
// PartSet<LiveSlot> on a live object.
template <template <class> class Slot>
struct PartSet {
  Slot<Shape> shape;
  Slot<BodyDef> body;
  Slot<RenderDef> render;
  Slot<Line> line;
  Slot<Trail> trail;
  Slot<Camera> camera;
  Slot<SoundSource> sound;
  Slot<Animator> animator;
  Slot<Button> button;
  Slot<Label> label;
  Slot<Panel> panel;
};

// The part a reference field needs on the object it names ("lr" needs a line, "rb" a body, ...).
enum class Needs { Object, Body, Line, Camera, Sound, Trail, Animator, Button, Label, Render };

}  // namespace bc
