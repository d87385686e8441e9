// SPDX-License-Identifier: GPL-3.0-or-later
// Scene objects: name, tag, active flag, transform with parent, parts and behaviours.
// Contract: an object belongs to exactly one Scene and lives until that scene is replaced; game
// code holds plain pointers to objects and never frees them. All calls come from the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/math.h"
#include "engine/parts.h"

namespace bc {

class Behaviour;
class Game;
class Scene;

using ObjectId = std::uint32_t;
using Symbol = std::uint32_t;

enum class Space { Self, World };

// Parts (shape, body, render, ...) are the PartSet members, null when absent.
class Object : public PartSet<LiveSlot> {
 public:
  Object(Scene& scene, ObjectId id, std::string name, Symbol nameSym, std::string tag,
         Symbol tagSym);
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId id() const { return id_; }
  const std::string& name() const { return name_; }
  Symbol nameSym() const { return nameSym_; }
  const std::string& tag() const { return tag_; }
  Symbol tagSym() const { return tagSym_; }
  // Slash-joined names from the root, e.g. "hud/next".
  std::string path() const;

  bool activeSelf() const { return active_; }
  // Cached against the scene's hierarchy version: a compare while nothing is switched.
  bool activeInHierarchy() const {
    return activeVersion_ == *hierarchyVersion_ ? activeCached_ : refreshActive();
  }
  // Traced; switching an object on plays its sounds that play on enable.
  void setActive(bool on);
  // The button's interactable flag, traced; no-op without a button.
  void setInteractable(bool on);

  Object* parent() const { return parent_; }
  const std::vector<Object*>& children() const { return children_; }
  // Keeps the world position and rotation when keepWorld is set. Refuses a cycle.
  bool setParent(Object* parent, bool keepWorld = true);

  Vec3 localPosition() const { return localPos_; }
  Quat localRotation() const { return localRot_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setPositionAndRotation(Vec3 p, Quat q);
  Vec3 forward() const { return rotation().rotate({0, 0, 1}); }
  Vec3 up() const { return rotation().rotate({0, 1, 0}); }
  Vec3 right() const { return rotation().rotate({1, 0, 0}); }
  void translate(Vec3 d, Space space = Space::Self);
  // Euler turn in degrees (Z, X, Y), about the object's own axes by default.
  void rotate(Vec3 eulerDegrees, Space space = Space::Self);
  // Forward axis at the point, keeping world up as up.
  void lookAt(Vec3 target, Vec3 worldUp = {0, 1, 0});

  // Behaviours that are not removed, in attach order.
  const std::vector<std::unique_ptr<Behaviour>>& behaviours() const { return behaviours_; }
  Behaviour* find(std::string_view className) const;
  template <class T>
  T* find() const;
  // Removal takes effect after the current hook returns.
  void removeBehaviour(Behaviour* b);

  Scene& scene() const { return *scene_; }
  Game& game() const;

  // Engine side: plays sound, trails and physics bookkeeping.
  void attach(std::unique_ptr<Behaviour> b);
  void playSound();
  // The physics' side: whether the transform was set since the physics last took it (clearing
  // the mark), and the pose a step gave the body, written without marking it.
  bool takePhysicsMoved() { return std::exchange(physicsDirty_, false); }
  void setWorldFromPhysics(Vec3 p, Quat q);

 private:
  friend class Scene;
  friend class Game;
  void transformChanged();
  bool refreshActive() const;
  // World pose from the parent chain, computed once per change of any transform above.
  void updatePose() const;
  void onEnabledInHierarchy();

  Scene* scene_;
  const std::uint64_t* hierarchyVersion_;  // the scene's
  ObjectId id_;
  std::string name_;
  Symbol nameSym_;
  std::string tag_;
  Symbol tagSym_;
  bool active_ = true;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 localPos_{};
  Quat localRot_{};
  Vec3 localScale_{1, 1, 1};
  std::vector<std::unique_ptr<Behaviour>> behaviours_;
  bool physicsDirty_ = false;
  mutable bool poseValid_ = false;
  mutable bool activeCached_ = false;
  mutable std::uint64_t activeVersion_ = ~std::uint64_t(0);
  mutable Vec3 worldPos_{};
  mutable Quat worldRot_{};
  mutable Vec3 worldScale_{1, 1, 1};
};

}  // namespace bc

#include "engine/behaviour.h"

namespace bc {
inline bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && !removed_ && object_->activeInHierarchy();
}

template <class T>
T* Object::find() const {
  for (auto& b : behaviours_)
    if (!b->removed())
      if (auto* t = dynamic_cast<T*>(b.get())) return t;
  return nullptr;
}
}  // namespace bc
