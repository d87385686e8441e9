#include "engine/scene.h"

#include "engine/game.h"

namespace bc {

Scene::Scene(Game& game, int buildIndex, std::string file, Vec3 gravity)
    : game_(&game), buildIndex_(buildIndex), file_(std::move(file)), physics_(gravity) {}

Scene::~Scene() {
  // Bodies reference objects: the world goes first (member order would free objects last anyway).
}

Object* Scene::find(std::string_view name) const {
  for (auto& o : objects_)
    if (o->name() == name) return o.get();
  return nullptr;
}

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
  Symbol n = game_->intern(name), t = game_->intern(tag);
  auto id = static_cast<ObjectId>(objects_.size());
  objects_.push_back(std::make_unique<Object>(*this, id, std::move(name), n, std::move(tag), t));
  return *objects_.back();
}

}  // namespace bc
