#include "engine/file_read.h"
#include "engine/scene_stages.h"

namespace bc {

using json = nlohmann::json;

namespace {

// Merges an instance over its prefab: objects merge key by key, behaviours by class, children by
// name; anything else replaces.
void mergeOver(json& base, const json& over) {
  // Lists whose entries merge by a key of their own.
  static const std::pair<const char*, const char*> kMergedLists[] = {{"behaviours", "class"},
                                                                     {"children", "name"}};
  for (auto& [k, v] : over.items()) {
    if (k == "use") continue;
    const char* by = nullptr;
    for (auto& [list, key] : kMergedLists)
      if (k == list) by = key;
    if (by && v.is_array() && base.contains(k) && base[k].is_array()) {
      for (auto& entry : v) {
        bool merged = false;
        if (entry.is_object() && entry.contains(by))
          for (auto& pe : base[k])
            if (pe.is_object() && pe.value(by, json()) == entry[by]) {
              mergeOver(pe, entry);
              merged = true;
              break;
            }
        if (!merged) base[k].push_back(entry);
      }
    } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
      mergeOver(base[k], v);
    } else {
      base[k] = v;
    }
  }
}

class Prefabs {
 public:
  Prefabs(JsonReader& reader, std::filesystem::path dir) : r(reader), dir_(std::move(dir)) {}

  std::vector<RawObject> expandAll(const json& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
      expand(objects[i], "/objects/" + std::to_string(i), -1, 0, {});
    return std::move(out_);
  }

 private:
  bool load(const std::string& name, const std::string& w, json& out) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
        !validUtf8(name)) {
      r.error(w, "prefab name \"" + name + "\" is not a plain name");
      return false;
    }
    auto it = cache_.find(name);
    if (it != cache_.end()) {
      out = it->second;
      return true;
    }
    std::filesystem::path p = dir_ / (name + ".json");
    std::string text, why;
    if (!resolvesInside(p, dir_)) {
      r.error(w, "prefab \"" + name + "\" is a link leading out of " + dir_.string());
      return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) {
      r.error(w, "prefab \"" + name + "\" not found (" + p.string() + ")");
      return false;
    }
    if (!readInputFile(p, kMaxSceneBytes, text, why)) {
      r.error(w, "prefab \"" + name + "\" (" + p.string() + "): " + why);
      return false;
    }
    // Its own reader, so that a problem inside it is placed in the prefab's file.
    JsonReader own(p.string());
    std::optional<json> parsed = own.parse(text);
    if (!parsed) {
      Diagnostic d = own.takeDiagnostics()[0];
      r.error(w, "prefab \"" + name + "\" (" + d.file + (d.where.empty() ? "" : ":" + d.where) +
                     "): " + d.message);
      return false;
    }
    out = std::move(*parsed);
    if (!out.is_object()) {
      r.error(w, "prefab \"" + name + "\" is not a JSON object");
      return false;
    }
    cache_[name] = out;
    return true;
  }

  void expand(const json& entryIn, const std::string& w, int parent, int depth,
              std::vector<std::string> usedPrefabs) {
    if (tooMany_) return;
    if (out_.size() >= kMaxSceneObjects) {
      // Said once, where the count went over; the rest of the file is not expanded.
      r.error(w, "more than " + std::to_string(kMaxSceneObjects) +
                     " objects, counting those prefabs and children add");
      tooMany_ = true;
      return;
    }
    if (depth > kMaxObjectDepth) {
      r.error(w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      return;
    }
    if (!entryIn.is_object()) {
      r.error(w, "an object must be a JSON object");
      return;
    }
    json entry = entryIn;
    while (entry.contains("use")) {
      std::string name;
      if (!r.text(entry["use"], w + "/use", name)) return;
      for (auto& u : usedPrefabs)
        if (u == name) {
          r.error(w + "/use", "prefab \"" + name + "\" uses itself");
          return;
        }
      usedPrefabs.push_back(name);
      json base;
      if (!load(name, w + "/use", base)) return;
      json inst = entry;
      inst.erase("use");
      mergeOver(base, inst);
      entry = base;
    }
    int index = static_cast<int>(out_.size());
    out_.push_back({entry, w, parent, depth});
    if (entry.contains("children")) {
      const json& ch = entry["children"];
      if (!ch.is_array()) {
        r.error(w + "/children", "expected an array of objects");
        return;
      }
      for (std::size_t i = 0; i < ch.size(); ++i)
        expand(ch[i], w + "/children/" + std::to_string(i), index, depth + 1, usedPrefabs);
    }
  }

  JsonReader& r;
  std::filesystem::path dir_;
  std::map<std::string, json> cache_;
  std::vector<RawObject> out_;
  bool tooMany_ = false;
};

}  // namespace

std::vector<RawObject> expandObjects(JsonReader& reader, const json& objects,
                                     const std::filesystem::path& prefabDir) {
  return Prefabs(reader, prefabDir).expandAll(objects);
}

}  // namespace bc
