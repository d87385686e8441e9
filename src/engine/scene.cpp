// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene.h"

#include <functional>
#include <map>
#include <new>
#include <type_traits>

#include "engine/game.h"
#include "engine/part_table.h"
#include "engine/scene_file.h"
#include "engine/uninitialised.h"

namespace bc {

Scene::Scene(Game& game, int buildIndex, std::string file, Vec3 gravity)
    : game_(&game),
      buildIndex_(buildIndex),
      file_(std::move(file)),
      physics_(gravity, game.options().bullet) {}

Scene::~Scene() {
  // In file order, as they were made. The world goes after them; its teardown reads only its own
  // bodies.
  const ObjectSlot *first = block_.get(), *end = first + blockUsed_;
  // The built-in < is unspecified for pointers into different allocations; std::less gives a total
  // order, so the range test below holds for objects outside the block too.
  std::less<const ObjectSlot*> before;
  for (auto& o : objects_) {
    auto* at = reinterpret_cast<const ObjectSlot*>(o.get());
    if (!before(at, first) && before(at, end)) {
      // An object in the block must not be deleted by itself: release() takes it from its
      // unique_ptr, the destructor runs in place, and the memory goes with block_.
      o.release()->~Object();
    } else {
      o.reset();
    }
  }
}

Object* Scene::find(std::string_view name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o.get();
  return nullptr;
}

// The first part is the first object of that name anywhere, root or not, and each further part is
// sought among the children. There is no backtracking: if the first "a" has no child "b", "a/b" is
// null even when a second "a" has one.
Object* Scene::findPath(std::string_view path) const {
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return find(path);
  Object* cur = find(path.substr(0, slash));
  path.remove_prefix(slash + 1);
  while (cur && !path.empty()) {
    slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    Object* next = nullptr;
    for (Object* c : cur->children())
      if (c->name() == part) {
        next = c;
        break;
      }
    cur = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return cur;
}

Object* Scene::mainCamera() const {
  for (auto& o : objects_)
    if (o->camera && o->activeInHierarchy()) return o.get();
  return nullptr;
}

Object& Scene::create(std::string name, std::string tag) {
  // Interned before the call, as the moves in its argument list may empty both strings first.
  Symbol n = game_->intern(name), t = game_->intern(tag);
  return emplace(std::move(name), n, std::move(tag), t);
}

// The id is the object's index in objects_. Slots of the block are used in order, and once it is
// full objects come from plain new; ~Scene tells the two apart by address.
Object& Scene::emplace(std::string name, Symbol n, std::string tag, Symbol t) {
  auto id = static_cast<ObjectId>(objects_.size());
  void* at = blockUsed_ < blockSize_ ? &block_[blockUsed_] : nullptr;
  auto* o = at ? new (at) Object(*this, id, std::move(name), n, std::move(tag), t)
               : new Object(*this, id, std::move(name), n, std::move(tag), t);
  if (at) ++blockUsed_;
  objects_.emplace_back(o);
  // Makes shared() work out its kept values anew.
  ++structureVersion_;
  return *o;
}

// Works in passes (objects, parts, behaviours, bodies) so that a later pass can refer to any
// object by index. Indices in `desc` are used directly on objects_ without checks, so the scene
// must be empty and the description validated.
void Scene::build(const SceneDesc& desc) {
  std::map<std::string, std::shared_ptr<Material>> materials;
  for (auto& [name, m] : desc.materials) materials[name] = std::make_shared<Material>(m);

  // Every list sized once: a scene holds about a thousand objects and half as many bodies.
  std::size_t bodies = 0, behaviours = 0;
  std::vector<std::uint32_t> childCount(desc.objects.size(), 0);
  for (auto& d : desc.objects) {
    bodies += d.shape && d.shape->collide;
    behaviours += d.behaviours.size();
    if (d.parent >= 0) ++childCount[d.parent];
  }
  objects_.reserve(desc.objects.size());
  // One slot for each described object, so the block is full after the build and whatever create()
  // adds later is allocated singly.
  if (!block_) {
    blockSize_ = desc.objects.size();
    block_ = uninitialisedArray<ObjectSlot>(blockSize_);
  }
  physics_.reserve(bodies);
  pendingStart_.reserve(behaviours);
  game_->live_.reserve(behaviours);

  // Nearly every object has the tag of the one before.
  const std::string* lastTag = nullptr;
  Symbol tag = 0;
  for (std::size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& d = desc.objects[i];
    if (!lastTag || d.tag != *lastTag) {
      lastTag = &d.tag;
      tag = game_->intern(d.tag);
    }
    Object& o = emplace(d.name, game_->intern(d.name), d.tag, tag);
    if (childCount[i]) o.children_.reserve(childCount[i]);
    o.behaviours_.reserve(d.behaviours.size());
    o.active_ = d.active;
    if (d.parent >= 0) {
      // The parent must already be made, which holds because resolveParents puts parents before
      // children.
      o.parent_ = objects_[d.parent].get();
      o.parent_->children_.push_back(&o);
    }
    o.localPos_ = d.position;
    o.localRot_ = Quat::euler(d.rotation);
    o.localScale_ = d.scale;
  }
  for (std::size_t i = 0; i < desc.objects.size(); ++i)
    buildParts(desc.objects[i], *objects_[i], objects_, materials);
  for (std::size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& d = desc.objects[i];
    Object& o = *objects_[i];
    for (auto& bd : d.behaviours) {
      std::unique_ptr<Behaviour> b = bd.cls->make();
      b->game_ = game_;
      b->class_ = bd.cls;
      b->id_ = game_->nextBehaviourId();
      b->enabled_ = bd.enabled;
      for (auto& fv : bd.fields) {
        auto object = [&](int r) { return r >= 0 ? objects_[r].get() : nullptr; };
        fv.field->visit(*b, [&](auto& slot) {
          using V = std::remove_reference_t<decltype(slot)>;
          // bool is an arithmetic type too, so it has to be tested before the numeric branch,
          // which would fill it from `number`.
          if constexpr (std::is_same_v<V, bool>) {
            slot = fv.boolean;
          } else if constexpr (std::is_arithmetic_v<V>) {
            slot = static_cast<V>(fv.number);
          } else if constexpr (std::is_same_v<V, Object*>) {
            // Read without a check: a single reference needs one entry in `refs`, -1 when unset.
            slot = object(fv.refs[0]);
          } else {
            // Drops whatever the class's own initialiser put in the list.
            slot.clear();
            for (int r : fv.refs) slot.push_back(object(r));
          }
        });
      }
      Behaviour* raw = b.get();
      o.attach(std::move(b));
      game_->live_[raw->id_] = raw;
      // A behaviour joins an update list only if its class has that hook, but all of them wait for
      // their start.
      unsigned h = raw->class_->hooks;
      if (h & kHookUpdate) updateList_.push_back(raw);
      if (h & kHookFixedUpdate) fixedList_.push_back(raw);
      pendingStart_.push_back(raw);
    }
  }
  for (auto& o : objects_) physics_.add(*o);
  // Marks made while building are dropped, list and flags together, before the first sync.
  dirty_.clear();
  for (auto& o : objects_) o->physicsDirty_ = false;
  // Bodies are in the world from the load on, so rays hit before the first step.
  physics_.syncIn(dirty_);
}

}  // namespace bc
