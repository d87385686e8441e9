// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded scene: its objects in file order, its physics world and its hook lists.
// Contract: a Scene is built (build()) only by Game's scene load from a validated SceneDesc and
// replaced whole on the next load; nothing in it outlives the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/object.h"
#include "engine/physics.h"

namespace bc {

class Game;
struct SceneDesc;

// What decides whether a behaviour waiting for its start may start now.
struct StartsKey {
  std::uint64_t hierarchy = 0;
  std::uint64_t enables = 0;
  bool operator==(const StartsKey&) const = default;
};

class Scene {
 public:
  Scene(Game& game, int buildIndex, std::string file, Vec3 gravity);
  ~Scene();

  Game& game() const { return *game_; }
  int buildIndex() const { return buildIndex_; }
  const std::string& file() const { return file_; }
  // The level's one line for the player of what to do (the file's "task"); empty when not given.
  const std::string& task() const { return task_; }
  void setTask(std::string task) { task_ = std::move(task); }
  PhysicsWorld& physics() { return physics_; }
  const PhysicsWorld& physics() const { return physics_; }
  // Changes whenever an object is switched or re-parented: cached active states compare to it.
  std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }

  const std::vector<std::unique_ptr<Object>>& objects() const { return objects_; }
  // First object with this name, in file order.
  Object* find(std::string_view name) const;
  // "a/b/c": object c under b under root a; a single name is looked up anywhere.
  Object* findPath(std::string_view path) const;
  // The camera the player looks through, and that pointer positions refer to: the first object
  // with a Camera part that is active in the hierarchy, in file order (null when there is none).
  Object* mainCamera() const;

  Object& create(std::string name, std::string tag);

  // What behaviours work out from the whole scene (which objects are balls, which carry a goal
  // floor), worked out by `make` once for every T asked for while no object or behaviour has been
  // added since, so that many behaviours asking at their start cost one scan between them.
  template <class T, class Make>
  std::shared_ptr<const T> shared(Make&& make) {
    Shared& slot = shared_[std::type_index(typeid(T))];
    if (!slot.value || slot.version != structureVersion_) {
      slot.value = std::make_shared<const T>(make());
      slot.version = structureVersion_;
    }
    return std::static_pointer_cast<const T>(slot.value);
  }
  // Objects, parts and behaviours of a validated description, bodies in the world in file order.
  // Runs no hook.
  void build(const SceneDesc& desc);

 private:
  friend class Game;
  friend class Object;
  Object& emplace(std::string name, Symbol nameSym, std::string tag, Symbol tagSym);
  Game* game_;
  int buildIndex_;
  std::string file_;
  std::string task_;
  // A load's objects are built in one block rather than one allocation each; objects_ holds
  // them as it holds those made one by one, and ~Scene destroys them in place.
  struct alignas(Object) ObjectSlot {
    std::byte bytes[sizeof(Object)];
  };
  std::unique_ptr<ObjectSlot[]> block_;
  std::size_t blockSize_ = 0, blockUsed_ = 0;
  std::vector<std::unique_ptr<Object>> objects_;
  PhysicsWorld physics_;
  // Behaviours by hook, in attach order; removed ones are nulled and compacted at the frame tail.
  std::vector<Behaviour*> updateList_;
  std::vector<Behaviour*> fixedList_;
  std::vector<Behaviour*> pendingStart_;
  StartsKey startsKey_;  // as it was at the last start pass
  bool startsChecked_ = false;
  std::vector<Object*> dirty_;  // transforms written by game code since the last physics sync
  std::uint64_t hierarchyVersion_ = 0;
  std::vector<Object*> animating_;  // objects whose animator plays a clip
  // Counts objects and behaviours added; what `shared` keeps is worked out anew when it moves.
  std::uint64_t structureVersion_ = 0;
  struct Shared {
    std::uint64_t version = 0;
    std::shared_ptr<const void> value;
  };
  std::unordered_map<std::type_index, Shared> shared_;
};

}  // namespace bc
