// SPDX-License-Identifier: GPL-3.0-or-later
// Behaviours: game logic attached to an object, called by the engine through hooks.
// Contract (the game's calling rules):
//  - awake ("at creation") runs once for every behaviour when its scene loads, before any start;
//  - start runs once, before the behaviour's first frame or physics-step call, while it is enabled
//    and its object is active in the hierarchy;
//  - update (every frame) and fixedUpdate (every physics step) run only while enabled and active;
//  - onContact runs when the object's body begins to touch another body, even while disabled;
//  - removal takes effect after the current hook returns;
//  - invoke() schedules one of the class's own methods by name on the game clock; calls are never
//    cancelled and scheduling the same name twice runs it twice.
// The engine calls only the hooks a class overrides (see hooksOf below).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace bc {

class Object;
class Game;
struct ClassInfo;

enum Hook : unsigned {
  kHookAwake = 1,
  kHookStart = 2,
  kHookUpdate = 4,
  kHookFixedUpdate = 8,
  kHookContact = 16,
};

class Behaviour {
 public:
  virtual ~Behaviour() = default;

  virtual void awake() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onContact(Object& /*other*/) {}

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const;
  bool removed() const { return removed_; }
  bool started() const { return started_; }

  Object& object() const { return *object_; }
  Game& game() const { return *game_; }
  const ClassInfo& classInfo() const { return *class_; }
  const std::string& className() const;
  std::uint64_t id() const { return id_; }

  // Delayed call of this behaviour's own method, `delay` game-clock seconds from now.
  void invoke(std::string_view method, float delay);
  // Delayed calls of this behaviour that have not run yet.
  int pendingCalls() const { return pendingCalls_; }
  // Removes this behaviour from its object after the current hook.
  void remove();

 protected:
  // For unset references: true when set; otherwise logs once per field and returns false.
  bool isSet(const void* ref, std::string_view field);

 private:
  friend class Game;
  friend class Scene;
  friend class Object;
  Object* object_ = nullptr;
  Game* game_ = nullptr;
  const ClassInfo* class_ = nullptr;
  std::uint64_t id_ = 0;
  bool enabled_ = true;
  bool started_ = false;
  bool removed_ = false;
  bool removePending_ = false;
  int pendingCalls_ = 0;
};

// Which hooks T overrides: a member declared in T (or a base between T and Behaviour) has a
// pointer-to-member type of that class rather than of Behaviour.
template <class T>
constexpr unsigned hooksOf() {
  unsigned h = 0;
  if (!std::is_same_v<decltype(&T::awake), void (Behaviour::*)()>) h |= kHookAwake;
  if (!std::is_same_v<decltype(&T::start), void (Behaviour::*)()>) h |= kHookStart;
  if (!std::is_same_v<decltype(&T::update), void (Behaviour::*)()>) h |= kHookUpdate;
  if (!std::is_same_v<decltype(&T::fixedUpdate), void (Behaviour::*)()>) h |= kHookFixedUpdate;
  if (!std::is_same_v<decltype(&T::onContact), void (Behaviour::*)(Object&)>) h |= kHookContact;
  return h;
}

}  // namespace bc
