// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "engine/part_table.h"
#include "engine/scene_order.h"
#include "engine/scene_stages.h"
#include "engine/text.h"

namespace bc {

namespace {

// Object keys by a hash of their length and ends: every key of every entry is looked up, most of
// them in prefabs' entries shared by many instances.
class ObjectKeys {
 public:
  // A key's bit is its position: "name" is 0, "use" is 10 and the part keys follow from 11. The
  // order of `own` must match the ObjectKey constants, which readObjects() tests against these
  // bits.
  ObjectKeys() {
    const char* own[] = {"name",   "tag",        "active",   "position", "rotation", "scale",
                         "parent", "behaviours", "children", "comment",  "use"};
    int bit = 0;
    for (const char* k : own) add(k, bit++);
    for (const char* k : partKeys()) add(k, bit++);
  }
  int find(std::string_view key) const {
    // slot() reads the first and last character, so an empty key must not reach it.
    if (key.empty()) return kOtherKeys;
    // Linear probing: an empty slot proves that the key is unknown. The lengths are compared
    // first, which also keeps memcmp within both strings.
    for (std::size_t i = slot(key);; i = (i + 1) % kSlots) {
      const Slot& s = slots_[i];
      if (s.key.empty()) return kOtherKeys;
      if (s.key.size() == key.size() && std::memcmp(s.key.data(), key.data(), key.size()) == 0)
        return s.bit;
    }
  }

 private:
  // Must stay above the number of keys. In a full table add() would find no free slot and find()
  // would never stop on an unknown key.
  static constexpr std::size_t kSlots = 64;
  struct Slot {
    // A view, not a copy: the key's text has to outlive the table.
    std::string_view key;
    int bit = kOtherKeys;
  };
  // "tag" gives 3 * 31 + 116 * 7 + 103 = 1008, which is slot 48 of 64.
  static std::size_t slot(std::string_view k) {
    return (k.size() * 31 + static_cast<unsigned char>(k[0]) * 7 +
            static_cast<unsigned char>(k.back())) %
           kSlots;
  }
  void add(std::string_view key, int bit) {
    std::size_t i = slot(key);
    while (!slots_[i].key.empty()) i = (i + 1) % kSlots;
    slots_[i] = {key, bit};
  }
  Slot slots_[kSlots];
};

// A hash whose low bits, which pick the slot, are well mixed: names such as "s12b3" differ in a
// character or two.
std::uint64_t nameHash(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

}  // namespace

// The table is built on the first call and only read afterwards.
int objectKeyBit(std::string_view key) {
  static const ObjectKeys keys;
  return keys.find(key);
}

// Gives one description per raw entry in the same order, so an index means the same object in both
// lists. Errors are collected in r and reading goes on, so one pass can report several. "parent"
// links are left to resolveParents().
std::vector<ObjectDesc> readObjects(JsonReader& r, const std::vector<RawObject>& raws,
                                    const std::map<std::string, Material>& materials) {
  std::vector<ObjectDesc> objects;
  objects.reserve(raws.size());
  for (auto& raw : raws) {
    ObjectDesc d;
    const Entry& s = *raw.entry;
    std::uint64_t given = s.keyMask();
    Place w = raw.where;
    d.parent = raw.parent;
    // The keys are walked one by one only when the mask shows something to report. "use" has a bit
    // of its own but is rejected here like an unknown key.
    if (given & (keyBit(kOtherKeys) | keyBit(kKeyUse)))
      for (std::string_view k : s.keys()) {
        int bit = objectKeyBit(k);
        if (bit == kOtherKeys || bit == kKeyUse)
          r.error(w.key(k), "unknown key \"" + std::string(k) + "\"");
      }
    // An absent key costs one bit test instead of a search of the entry.
    auto find = [&](ObjectKey key, std::string_view name) {
      return given & keyBit(key) ? s.find(name) : nullptr;
    };
    if (const JsonValue* name = find(kKeyName, "name")) {
      // The name is checked only if it was read as text, so a wrong type is not reported twice. A
      // '/' would make it unreachable, because references are split there.
      if (r.text(*name, w.key("name"), d.name) &&
          (d.name.empty() || d.name.find('/') != std::string::npos))
        r.error(w.key("name"), "a name is not empty and has no '/'");
    } else {
      r.error(w, "an object needs a \"name\"");
    }
    if (const JsonValue* v = find(kKeyTag, "tag")) r.text(*v, w.key("tag"), d.tag);
    if (const JsonValue* v = find(kKeyActive, "active")) r.boolean(*v, w.key("active"), d.active);
    if (const JsonValue* v = find(kKeyPosition, "position"))
      r.vec3(*v, w.key("position"), d.position);
    if (const JsonValue* v = find(kKeyRotation, "rotation"))
      r.vec3(*v, w.key("rotation"), d.rotation);
    if (const JsonValue* v = find(kKeyScale, "scale")) r.vec3(*v, w.key("scale"), d.scale);
    readParts(r, s, w, d, materials);
    // Only the type is checked here; the behaviours themselves are not read.
    if (const JsonValue* v = find(kKeyBehaviours, "behaviours"); v && !v->isArray())
      r.error(w.key("behaviours"), "expected an array of behaviours");
    objects.push_back(std::move(d));
  }
  return objects;
}

// Builds a hash table of names and a flat list of children. The index keeps a pointer to
// `objects`, so the vector must outlive it, and the names must not change meanwhile.
ObjectIndex::ObjectIndex(const std::vector<ObjectDesc>& objects)
    : objects_(&objects), firstChild_(objects.size() + 1, 0) {
  // A power of two lets a mask replace the modulo, and at least half the slots stay empty, so
  // probing ends. Ten objects get 32 slots.
  std::size_t slots = 16;
  while (slots < 2 * objects.size()) slots *= 2;
  byName_.assign(slots, {});
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const std::string& name = objects[i].name;
    std::uint64_t h = nameHash(name);
    std::size_t at = h & (slots - 1);
    while (byName_[at].count > 0 &&
           (byName_[at].hash != h || objects[std::size_t(byName_[at].first)].name != name))
      at = (at + 1) & (slots - 1);
    Named& n = byName_[at];
    // The first object of a name fills the slot and later ones only raise the count, which is how
    // resolve() notices an ambiguous name.
    if (n.count++ == 0) n = {h, static_cast<int>(i), 1};
    // Counts go one place to the right so that the running sum yields start offsets. Parents -1,
    // 0, 0, 1 count as 0 2 1 0 0 and sum to 0 2 3 3 3: object 0 has children_[0..1], object 1 has
    // children_[2].
    if (objects[i].parent >= 0) ++firstChild_[std::size_t(objects[i].parent) + 1];
  }
  // Children in index order, each object's after the previous object's.
  for (std::size_t i = 1; i < firstChild_.size(); ++i) firstChild_[i] += firstChild_[i - 1];
  children_.resize(firstChild_.back());
  // Write positions that advance per parent; firstChild_ itself must keep the starts.
  std::vector<int> next(firstChild_.begin(), firstChild_.end() - 1);
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (int p = objects[i].parent; p >= 0) children_[std::size_t(next[std::size_t(p)]++)] = int(i);
}

// Returns the object's index, or -1 after reporting exactly one error. A negative self means that
// relative references are not allowed.
int ObjectIndex::resolve(JsonReader& r, const std::string& ref, int self, const Place& w) const {
  if (ref.empty()) {
    r.error(w, "empty reference");
    return -1;
  }
  std::vector<std::string_view> parts = splitOn(ref, '/');
  int cur = -1;
  std::size_t i = 0;
  if (parts[0] == "." || parts[0] == "..") {
    if (self < 0) {
      r.error(w, "relative reference \"" + ref + "\" has nothing to start from");
      return -1;
    }
    // i stays 0, so the loop below handles the leading "." or ".." itself: "../next" goes from
    // self to its parent, then to that one's child "next".
    cur = self;
  } else {
    // The first part may name an object at any depth, but the name must be unique in the whole
    // scene.
    std::uint64_t h = nameHash(parts[0]);
    std::size_t mask = byName_.size() - 1;
    int named = 0;
    for (std::size_t at = h & mask; byName_[at].count > 0; at = (at + 1) & mask)
      if (byName_[at].hash == h && (*objects_)[std::size_t(byName_[at].first)].name == parts[0]) {
        named = byName_[at].count;
        cur = byName_[at].first;
        break;
      }
    if (named == 0) {
      r.error(w, "no object named \"" + std::string(parts[0]) + "\"");
      return -1;
    }
    if (named > 1) {
      std::string name(parts[0]);
      r.error(w, "\"" + name + "\" names " + std::to_string(named) +
                     " objects; use a path such as \"parent/" + name + "\"");
      return -1;
    }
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
    // All children are looked at, not just up to the first match, so that duplicate names are
    // reported instead of picking one.
    int found = -1, count = 0;
    for (int k = firstChild_[std::size_t(cur)]; k < firstChild_[std::size_t(cur) + 1]; ++k)
      if (int c = children_[std::size_t(k)]; (*objects_)[c].name == p) {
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
    // An explicit null counts as no parent.
    if (!parent || parent->isNull()) continue;
    std::string ref;
    Place object = raws[i].where;
    Place w = object.key("parent");
    if (!r.text(*parent, w, ref)) continue;
    if (objects[i].parent >= 0) {
      r.error(w, "a nested child already has its parent");
      continue;
    }
    // With self at -1, a "parent" link cannot start with "." or "..".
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
  // Any error so far, including those from earlier stages sharing r, leaves both lists in their
  // original order.
  if (r.hasErrors()) return;
  const std::vector<int>& order = po.order;
  bool identity = true;
  for (std::size_t i = 0; i < order.size(); ++i) identity = identity && order[i] == int(i);
  if (!identity) {
    // In place, cycle by cycle: fresh copies of every description would fault in megabytes of
    // new pages for a large scene, which made chained scenes load many times slower than flat.
    std::vector<int> newIndex(order.size());
    // order[i] is the old index of the object that moves to i; newIndex is the inverse. Order 2 0
    // 1 gives newIndex 1 2 0.
    for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = static_cast<int>(i);
    std::vector<char> placed(order.size(), 0);
    // With order 2 0 1, object 0 is held, 2 moves to slot 0, 1 moves to slot 2, and the held one
    // fills slot 1. Raws move in step with the objects.
    for (std::size_t s = 0; s < order.size(); ++s) {
      if (placed[s] || order[s] == int(s)) continue;
      ObjectDesc heldObject = std::move(objects[s]);
      RawObject heldRaw = std::move(raws[s]);
      std::size_t j = s;
      for (;;) {
        placed[j] = 1;
        std::size_t k = std::size_t(order[j]);
        // The cycle has closed: the source of this last slot is the held object, as slot s was
        // already overwritten.
        if (k == s) break;
        objects[j] = std::move(objects[k]);
        raws[j] = std::move(raws[k]);
        j = k;
      }
      objects[j] = std::move(heldObject);
      raws[j] = std::move(heldRaw);
    }
    // Parent indices still use the old numbering until this pass.
    for (ObjectDesc& o : objects)
      if (o.parent >= 0) o.parent = newIndex[std::size_t(o.parent)];
  }
}

}  // namespace bc
