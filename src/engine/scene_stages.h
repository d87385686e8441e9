// SPDX-License-Identifier: GPL-3.0-or-later
// The scene loader's stages, each a function from data to data that shares only the diagnostics
// of one JsonReader: prefabs and nesting expanded into raw object entries, the entries read into
// object descriptions (parts through the part table), parents resolved, then behaviours and button
// targets read against the finished object list. parseScene (scene_file.cpp) runs them in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json_reader.h"
#include "engine/scene_file.h"

namespace bc {

class EntryStore;

// The keys an object entry may give, each a bit of Entry::keyMask: these first, then the parts'
// keys in the part table's order; kOtherKeys stands for any key besides.
enum ObjectKey : int {
  kKeyName,
  kKeyTag,
  kKeyActive,
  kKeyPosition,
  kKeyRotation,
  kKeyScale,
  kKeyParent,
  kKeyBehaviours,
  kKeyChildren,
  kKeyComment,
  kKeyUse,
  kFirstPartKey,
  kOtherKeys = 63
};
// The bit of `key`, or kOtherKeys.
int objectKeyBit(std::string_view key);
constexpr std::uint64_t keyBit(int key) {
  return std::uint64_t(1) << key;
}

// An object entry read with its prefabs merged in, without copying them: the instance lies over
// the prefab it uses and a key is looked up through the layers. Only a value that both give as an
// object, or as a list merged entry by entry, is merged, and copied, and that only when it is read.
class Entry {
 public:
  enum class Kind { Json, Over, List };
  Entry(EntryStore& store, const JsonValue* json)
      : store_(&store), kind_(Kind::Json), json_(json) {}
  Entry(EntryStore& store, const Entry* over, const Entry* base)
      : store_(&store), kind_(Kind::Over), over_(over), base_(base) {}
  Entry(EntryStore& store, std::vector<const Entry*> items)
      : store_(&store), kind_(Kind::List), items_(std::move(items)) {}

  bool isObject() const {
    return kind_ == Kind::Over || (kind_ == Kind::Json && json_->isObject());
  }
  bool isArray() const { return kind_ == Kind::List || (kind_ == Kind::Json && json_->isArray()); }
  // The value under `key` as JSON (a merged one built on first use), null when there is none.
  const JsonValue* find(std::string_view key) const;
  bool has(std::string_view key) const;
  // The keys given, as bits of ObjectKey (what lies over a prefab without its "use").
  std::uint64_t keyMask() const;
  // The keys in the order a JSON object keeps them (sorted).
  const std::vector<std::string_view>& keys() const;
  // The value under `key` as an entry, for following prefabs and children.
  const Entry* child(std::string_view key) const;
  // A list's items.
  std::size_t size() const;
  const Entry* item(std::size_t i) const;
  // The whole value as JSON.
  const JsonValue& value() const;

 private:
  EntryStore* store_;
  Kind kind_;
  const JsonValue* json_ = nullptr;  // Json, or the merge once built
  const Entry* over_ = nullptr;
  const Entry* base_ = nullptr;
  std::vector<const Entry*> items_;
  mutable std::vector<std::pair<std::string, const JsonValue*>> found_;  // merged values
  mutable const JsonValue* built_ = nullptr;
  mutable std::vector<std::string_view> keys_;
  mutable bool keysListed_ = false;
  mutable std::uint64_t mask_ = 0;
  mutable bool masked_ = false;
};

// Owns the entries, the prefabs they lay over and the merges built while reading; lives as long
// as the raw objects.
class EntryStore {
 public:
  template <class... A>
  const Entry* make(A&&... a) {
    if (entries_.empty() || entries_.back().size() == entries_.back().capacity())
      entries_.emplace_back().reserve(256);
    return &entries_.back().emplace_back(*this, std::forward<A>(a)...);
  }
  const JsonValue* keep(JsonValue j) { return arena_.copy(&j, 1); }
  const JsonValue* share(std::shared_ptr<const JsonDocument> doc) {
    return &shared_.emplace_back(std::move(doc))->root;
  }
  JsonArena& arena() { return arena_; }

 private:
  // Blocks that never grow past the size they were given, so that entries stay where they are.
  std::vector<std::vector<Entry>> entries_;
  JsonArena arena_;
  std::vector<std::shared_ptr<const JsonDocument>> shared_;
};

// One object entry with its prefab merged in, before it is read.
struct RawObject {
  const Entry* entry = nullptr;
  std::string where;  // JSON pointer of the entry in the file
  int parent = -1;    // index in the flat list, from nesting
  int depth = 0;
};

// Expands "use" (NAME.json in `prefabDir`, merged under the instance) and nested children into a
// flat list, parents before their nested children.
// `usedFiles`, when given, receives the path of every prefab file read, once each.
std::vector<RawObject> expandObjects(JsonReader& reader, const JsonValue& objects,
                                     const std::filesystem::path& prefabDir, EntryStore& store,
                                     std::vector<std::filesystem::path>* usedFiles = nullptr);

// Reads each entry's own keys and parts.
std::vector<ObjectDesc> readObjects(JsonReader& reader, const std::vector<RawObject>& raws,
                                    const std::map<std::string, Material>& materials);

// Finds objects by reference within a finished object list, whose names it refers to: it lives no
// longer than the list stays as it is.
class ObjectIndex {
 public:
  explicit ObjectIndex(const std::vector<ObjectDesc>& objects);
  // "." (self), "./a/b" or "../x" (relative to `self`), "a/b" (a path whose first part is a
  // unique name), "name" (a unique name). -1 with an error at `where` when it names nothing.
  int resolve(JsonReader& reader, const std::string& ref, int self, const Place& where) const;

 private:
  const std::vector<ObjectDesc>* objects_;
  // Each name once in an open hash table, with the first object of that name and how many have it:
  // an index is built twice a load, and sorting would compare names many times.
  struct Named {
    std::uint64_t hash = 0;
    int first = -1;
    int count = 0;  // 0: a free slot
  };
  std::vector<Named> byName_;
  std::vector<int> firstChild_;  // where each object's children start in children_
  std::vector<int> children_;
};

// Resolves "parent" references and refuses cycles; then puts parents before children, reordering
// `raws` and `objects` alike.
void resolveParents(JsonReader& reader, std::vector<RawObject>& raws,
                    std::vector<ObjectDesc>& objects);

// Reads every behaviour (class, enabled, fields) and resolves the button targets.
void readBehaviours(JsonReader& reader, const Registry& registry,
                    const std::vector<RawObject>& raws, std::vector<ObjectDesc>& objects);

}  // namespace bc
