#include <algorithm>
#include <string_view>

#include "engine/part_table.h"
#include "engine/scene_order.h"
#include "engine/scene_stages.h"
#include "engine/text.h"

namespace bc {

std::vector<ObjectDesc> readObjects(JsonReader& r, const std::vector<RawObject>& raws,
                                    const std::map<std::string, Material>& materials) {
  static const std::vector<std::string_view> known = [] {
    std::vector<std::string_view> keys(partKeys().begin(), partKeys().end());
    for (const char* key : {"name", "tag", "active", "position", "rotation", "scale", "parent",
                            "behaviours", "children", "comment"})
      keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
  }();
  std::vector<ObjectDesc> objects;
  objects.reserve(raws.size());
  for (auto& raw : raws) {
    ObjectDesc d;
    const Entry& s = *raw.entry;
    Place w = raw.where;
    d.parent = raw.parent;
    for (std::string_view k : s.keys())
      if (!std::binary_search(known.begin(), known.end(), k))
        r.error(w.key(k), "unknown key \"" + std::string(k) + "\"");
    if (const JsonValue* name = s.find("name")) {
      if (r.text(*name, w.key("name"), d.name) &&
          (d.name.empty() || d.name.find('/') != std::string::npos))
        r.error(w.key("name"), "a name is not empty and has no '/'");
    } else {
      r.error(w, "an object needs a \"name\"");
    }
    if (const JsonValue* v = s.find("tag")) r.text(*v, w.key("tag"), d.tag);
    if (const JsonValue* v = s.find("active")) r.boolean(*v, w.key("active"), d.active);
    if (const JsonValue* v = s.find("position")) r.vec3(*v, w.key("position"), d.position);
    if (const JsonValue* v = s.find("rotation")) r.vec3(*v, w.key("rotation"), d.rotation);
    if (const JsonValue* v = s.find("scale")) r.vec3(*v, w.key("scale"), d.scale);
    readParts(r, s, w, d, materials);
    if (const JsonValue* v = s.find("behaviours"); v && !v->isArray())
      r.error(w.key("behaviours"), "expected an array of behaviours");
    objects.push_back(std::move(d));
  }
  return objects;
}

ObjectIndex::ObjectIndex(const std::vector<ObjectDesc>& objects)
    : objects_(&objects), children_(objects.size()) {
  byName_.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    byName_.emplace_back(objects[i].name, static_cast<int>(i));
    if (objects[i].parent >= 0) children_[objects[i].parent].push_back(static_cast<int>(i));
  }
  std::sort(byName_.begin(), byName_.end());
}

int ObjectIndex::resolve(JsonReader& r, const std::string& ref, int self, const Place& w) const {
  if (ref.empty()) {
    r.error(w, "empty reference");
    return -1;
  }
  std::vector<std::string_view> parts = splitOn(ref, '/');
  int cur;
  std::size_t i = 0;
  if (parts[0] == "." || parts[0] == "..") {
    if (self < 0) {
      r.error(w, "relative reference \"" + ref + "\" has nothing to start from");
      return -1;
    }
    cur = self;
  } else {
    auto [first, last] = std::equal_range(
        byName_.begin(), byName_.end(), std::pair<std::string_view, int>(parts[0], -1),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    if (first == last) {
      r.error(w, "no object named \"" + std::string(parts[0]) + "\"");
      return -1;
    }
    if (last - first > 1) {
      std::string name(parts[0]);
      r.error(w, "\"" + name + "\" names " + std::to_string(last - first) +
                     " objects; use a path such as \"parent/" + name + "\"");
      return -1;
    }
    cur = first->second;
    i = 1;
  }
  for (; i < parts.size(); ++i) {
    std::string_view p = parts[i];
    if (p == ".") continue;
    if (p == "..") {
      cur = (*objects_)[cur].parent;
      if (cur < 0) {
        r.error(w, "\"" + ref + "\" goes above the top of the scene");
        return -1;
      }
      continue;
    }
    int found = -1, count = 0;
    for (int c : children_[cur])
      if ((*objects_)[c].name == p) {
        found = c;
        ++count;
      }
    if (count == 0) {
      r.error(w, "\"" + (*objects_)[cur].name + "\" has no child \"" + std::string(p) + "\"");
      return -1;
    }
    if (count > 1) {
      r.error(w, "\"" + (*objects_)[cur].name + "\" has " + std::to_string(count) +
                     " children named \"" + std::string(p) + "\"");
      return -1;
    }
    cur = found;
  }
  return cur;
}

void resolveParents(JsonReader& r, std::vector<RawObject>& raws, std::vector<ObjectDesc>& objects) {
  // Names for lookups before parents are final: children nested in an entry already know theirs.
  ObjectIndex index(objects);
  for (std::size_t i = 0; i < raws.size(); ++i) {
    const JsonValue* parent = raws[i].entry->find("parent");
    if (!parent || parent->isNull()) continue;
    std::string ref;
    Place object = raws[i].where;
    Place w = object.key("parent");
    if (!r.text(*parent, w, ref)) continue;
    if (objects[i].parent >= 0) {
      r.error(w, "a nested child already has its parent");
      continue;
    }
    int p = index.resolve(r, ref, -1, w);
    if (p >= 0) objects[i].parent = p;
  }
  // Cycles and depth, then parents before children (which keeps instantiation and physics order
  // simple), in one pass that is linear in the objects however long their chains.
  std::vector<int> parents(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) parents[i] = objects[i].parent;
  ParentOrder po = orderParentsFirst(parents, kMaxObjectDepth);
  for (int i : po.cycles)
    r.error(raws[i].where + "/parent", "parent cycle through \"" + objects[i].name + "\"");
  if (int deep = po.tooDeep; deep >= 0)
    r.error(raws[deep].where + (raws[deep].entry->has("parent") ? "/parent" : ""),
            "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  if (r.hasErrors()) return;
  const std::vector<int>& order = po.order;
  bool identity = true;
  for (std::size_t i = 0; i < order.size(); ++i) identity = identity && order[i] == int(i);
  if (!identity) {
    std::vector<int> newIndex(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = static_cast<int>(i);
    std::vector<ObjectDesc> objs(order.size());
    std::vector<RawObject> sorted(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      objs[i] = std::move(objects[order[i]]);
      if (objs[i].parent >= 0) objs[i].parent = newIndex[objs[i].parent];
      sorted[i] = std::move(raws[order[i]]);
    }
    objects = std::move(objs);
    raws = std::move(sorted);
  }
}

}  // namespace bc
