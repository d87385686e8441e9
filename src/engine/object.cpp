// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/object.h"

#include <algorithm>

#include "engine/game.h"
#include "engine/scene.h"

namespace bc {

// hierarchyVersion_ points at the scene's own counter, so every object sees a bump at once and
// compares it with the version its cached active state was computed at.
Object::Object(Scene& scene, ObjectId id, std::string name, Symbol nameSym, std::string tag,
               Symbol tagSym)
    : scene_(&scene),
      hierarchyVersion_(&scene.hierarchyVersion_),
      id_(id),
      name_(std::move(name)),
      nameSym_(nameSym),
      tag_(std::move(tag)),
      tagSym_(tagSym) {}

Object::~Object() = default;

Game& Object::game() const {
  return scene_->game();
}

std::string Object::path() const {
  if (!parent_) return name_;
  return parent_->path() + "/" + name_;
}

// Asking the parent through activeInHierarchy() refreshes stale ancestors on the way up and caches
// their answers too.
bool Object::refreshActive() const {
  activeCached_ = active_ && (!parent_ || parent_->activeInHierarchy());
  activeVersion_ = *hierarchyVersion_;
  return activeCached_;
}

void Object::setActive(bool on) {
  if (active_ == on) return;
  bool parentActive = !parent_ || parent_->activeInHierarchy();
  active_ = on;
  // This makes every cached active state in the scene stale. It must come before
  // onEnabledInHierarchy(), because playSound() asks activeInHierarchy() and would otherwise get
  // the old "off".
  ++scene_->hierarchyVersion_;
  Game& g = game();
  if (g.recording()) g.record(event::Active{g.objectRef(*this), on});
  if (on && parentActive) onEnabledInHierarchy();
}

void Object::setInteractable(bool on) {
  if (!button || button->interactable == on) return;
  button->interactable = on;
  Game& g = game();
  if (g.recording()) g.record(event::Interactable{g.objectRef(*this), on});
}

// Goes down only through children whose own flag is on; one that is switched off silences its
// whole subtree.
void Object::onEnabledInHierarchy() {
  if (sound && sound->playOnEnable) playSound();
  for (Object* c : children_)
    if (c->active_) c->onEnabledInHierarchy();
}

void Object::playSound() {
  if (!sound || !activeInHierarchy()) return;
  sound->plays++;
  game().onSoundPlayed(*this);
}

// Returns false, with nothing changed, when p is this object or one of its descendants.
bool Object::setParent(Object* p, bool keepWorld) {
  if (p == parent_) return true;
  for (Object* a = p; a; a = a->parent_)
    if (a == this) return false;
  // The world pose has to be read before the relinking, since it is derived from the old parent
  // chain.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) p->children_.push_back(this);
  // The new parent may be active where the old one was not, so cached active states are dropped
  // here as well.
  ++scene_->hierarchyVersion_;
  if (keepWorld) {
    Vec3 ps = p ? p->lossyScale() : Vec3{1, 1, 1};
    // World scale 2 under a parent of scale 4 gives a local scale of 0.5. An axis where the
    // parent's scale is 0 keeps the world value instead of dividing by zero.
    localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                   ps.z != 0 ? ws.z / ps.z : ws.z};
    setPositionAndRotation(wp, wr);
  } else {
    transformChanged();
  }
  return true;
}

void Object::setLocalPosition(Vec3 p) {
  localPos_ = p;
  transformChanged();
}
void Object::setLocalRotation(Quat q) {
  // Quat::rotate() and the conjugate used as an inverse hold only for unit quaternions; a zero
  // quaternion becomes the identity.
  localRot_ = normalized(q);
  transformChanged();
}
void Object::setLocalScale(Vec3 s) {
  localScale_ = s;
  transformChanged();
}

void Object::updatePose() const {
  if (!parent_) {
    worldPos_ = localPos_;
    worldRot_ = localRot_;
    worldScale_ = localScale_;
  } else {
    // A valid pose implies valid ancestors, so the recursion climbs only as far as the stale part
    // of the chain.
    if (!parent_->poseValid_) parent_->updatePose();
    // Scale, then rotate, then move: local (1, 0, 0) under an unrotated parent at (10, 0, 0) with
    // scale 2 lands at (12, 0, 0).
    worldPos_ =
        parent_->worldPos_ + parent_->worldRot_.rotate(mul(parent_->worldScale_, localPos_));
    worldRot_ = parent_->worldRot_ * localRot_;
    worldScale_ = mul(parent_->worldScale_, localScale_);
  }
  poseValid_ = true;
}

Vec3 Object::position() const {
  if (!poseValid_) updatePose();
  return worldPos_;
}

Quat Object::rotation() const {
  if (!poseValid_) updatePose();
  return worldRot_;
}

Vec3 Object::lossyScale() const {
  if (!poseValid_) updatePose();
  return worldScale_;
}

// Undoes updatePose() in reverse order: x = 12 under a parent at 10 with scale 2 gives (12 - 10) /
// 2 = 1. An axis of scale 0 is left undivided.
static Vec3 toLocalPoint(const Object* parent, Vec3 world) {
  if (!parent) return world;
  Vec3 d = parent->rotation().conjugate().rotate(world - parent->position());
  Vec3 s = parent->lossyScale();
  return {s.x != 0 ? d.x / s.x : d.x, s.y != 0 ? d.y / s.y : d.y, s.z != 0 ? d.z / s.z : d.z};
}

void Object::setPosition(Vec3 p) {
  localPos_ = toLocalPoint(parent_, p);
  transformChanged();
}

void Object::setRotation(Quat q) {
  localRot_ = parent_ ? normalized(parent_->rotation().conjugate() * q) : normalized(q);
  transformChanged();
}

void Object::setPositionAndRotation(Vec3 p, Quat q) {
  localPos_ = toLocalPoint(parent_, p);
  localRot_ = parent_ ? normalized(parent_->rotation().conjugate() * q) : normalized(q);
  transformChanged();
}

void Object::setWorldFromPhysics(Vec3 p, Quat q) {
  localPos_ = toLocalPoint(parent_, p);
  localRot_ = parent_ ? normalized(parent_->rotation().conjugate() * q) : normalized(q);
  poseValid_ = false;
  // Children follow their parent's body; they need a re-sync, this body does not.
  for (Object* c : children_) c->transformChanged();
}

void Object::translate(Vec3 d, Space space) {
  setPosition(position() + (space == Space::Self ? rotation().rotate(d) : d));
}

void Object::rotate(Vec3 eulerDegrees, Space space) {
  Quat e = Quat::euler(eulerDegrees);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self)
    setLocalRotation(localRot_ * e);
  else
    setRotation(e * rotation());
}

void Object::lookAt(Vec3 target, Vec3 worldUp) {
  Vec3 f = target - position();
  // A target at the object's own position gives no direction, so the rotation stays.
  if (f.length() < 1e-9f) return;
  setRotation(Quat::lookRotation(f, worldUp));
}

void Object::transformChanged() {
  poseValid_ = false;
  // The mark keeps an object from being queued again until takePhysicsMoved() clears it. Children
  // are visited even when it is already set, as each has its own mark and pose.
  if (!physicsDirty_) {
    physicsDirty_ = true;
    scene_->dirty_.push_back(this);
  }
  for (Object* c : children_) c->transformChanged();
}

Behaviour* Object::find(std::string_view className) const {
  for (auto& b : behaviours_)
    if (!b->removed() && b->className() == className) return b.get();
  return nullptr;
}

// Only marks the behaviour and schedules the removal, so pointers to it stay valid while the
// current hook runs. Repeated calls and behaviours of another object are ignored.
void Object::removeBehaviour(Behaviour* b) {
  if (!b || b->object_ != this || b->removed_ || b->removePending_) return;
  b->removePending_ = true;
  game().schedulePendingRemoval();
}

void Object::attach(std::unique_ptr<Behaviour> b) {
  b->object_ = this;
  behaviours_.push_back(std::move(b));
  ++scene_->structureVersion_;
}

}  // namespace bc
