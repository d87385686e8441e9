#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/part_table.h"

namespace bc {

using json = nlohmann::json;

std::string SceneLoad::errors() const {
  std::string out;
  for (auto& d : diagnostics)
    if (!d.warning) out += (out.empty() ? "" : "\n") + d.str();
  return out;
}

namespace {

// One pending object while expanding prefabs and children.
struct RawObject {
  json entry;
  std::string where;  // JSON pointer of the entry in the file
  int parent = -1;    // index in the flat list, from nesting
  int depth = 0;
};

class Loader : public JsonReader {
 public:
  Loader(const Registry& r, std::string file, std::filesystem::path prefabs)
      : JsonReader(std::move(file)), reg_(r), prefabDir_(std::move(prefabs)) {}

  SceneLoad run(std::string_view text) {
    SceneLoad out;
    std::optional<json> parsed = parse(text);
    if (!parsed) return finish(out);
    json& root = *parsed;
    SceneDesc scene;
    scene.file = file();
    if (!root.is_object()) {
      error("", "a scene is a JSON object with \"objects\"");
      return finish(out);
    }
    for (auto& [k, v] : root.items()) {
      if (k != "objects" && k != "gravity" && k != "materials" && k != "comment")
        error("/" + escapePointer(k), "unknown key \"" + k + "\"");
    }
    if (root.contains("gravity")) vec3(root["gravity"], "/gravity", scene.gravity);
    if (root.contains("materials")) {
      const json& m = root["materials"];
      if (!m.is_object()) {
        error("/materials", "expected an object of named materials");
      } else {
        for (auto& [name, entry] : m.items()) {
          std::string w = "/materials/" + escapePointer(name);
          Material mat;
          mat.name = name;
          if (entry.is_object() && entry.contains("color"))
            color(entry["color"], w + "/color", mat.color);
          else
            error(w, "a material needs a \"color\"");
          scene.materials[name] = mat;
        }
      }
    }
    if (!root.contains("objects") || !root["objects"].is_array()) {
      error("/objects", "expected an array of objects");
      return finish(out);
    }
    const json& objs = root["objects"];
    for (std::size_t i = 0; i < objs.size(); ++i)
      expand(objs[i], "/objects/" + std::to_string(i), -1, 0, {});
    materials_ = &scene.materials;
    buildObjects(scene);
    if (!hasErrors()) {
      resolveParents(scene);
      buildNames(scene);
      if (!hasErrors()) resolveBehaviours(scene);
    }
    if (!hasErrors()) out.scene = std::move(scene);
    return finish(out);
  }

 private:
  SceneLoad& finish(SceneLoad& out) {
    out.diagnostics = takeDiagnostics();
    return out;
  }

  // Merges an instance over its prefab: objects merge key by key, behaviours by class, children by
  // name; anything else replaces.
  static void mergeOver(json& base, const json& over) {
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

  bool loadPrefab(const std::string& name, const std::string& w, json& out) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
        !validUtf8(name)) {
      error(w, "prefab name \"" + name + "\" is not a plain name");
      return false;
    }
    auto it = prefabCache_.find(name);
    if (it != prefabCache_.end()) {
      out = it->second;
      return true;
    }
    std::filesystem::path p = prefabDir_ / (name + ".json");
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      error(w, "prefab \"" + name + "\" not found (" + p.string() + ")");
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    std::size_t at = 0;
    if (t.size() > kMaxSceneBytes || !depthWithin(t, kMaxJsonDepth, at)) {
      error(w, "prefab \"" + name + "\" is too large or nested too deep");
      return false;
    }
    try {
      out = json::parse(t);
    } catch (const json::parse_error& e) {
      error(w,
            "prefab \"" + name + "\": malformed JSON at " + lineColumn(t, e.byte ? e.byte - 1 : 0));
      return false;
    }
    if (!out.is_object()) {
      error(w, "prefab \"" + name + "\" is not a JSON object");
      return false;
    }
    prefabCache_[name] = out;
    return true;
  }

  void expand(const json& entryIn, const std::string& w, int parent, int depth,
              std::vector<std::string> usedPrefabs) {
    if (depth > kMaxObjectDepth) {
      error(w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      return;
    }
    if (!entryIn.is_object()) {
      error(w, "an object must be a JSON object");
      return;
    }
    json entry = entryIn;
    while (entry.contains("use")) {
      std::string name;
      if (!text(entry["use"], w + "/use", name)) return;
      for (auto& u : usedPrefabs)
        if (u == name) {
          error(w + "/use", "prefab \"" + name + "\" uses itself");
          return;
        }
      usedPrefabs.push_back(name);
      json base;
      if (!loadPrefab(name, w + "/use", base)) return;
      json inst = entry;
      inst.erase("use");
      mergeOver(base, inst);
      entry = base;
    }
    int index = static_cast<int>(raw_.size());
    raw_.push_back({entry, w, parent, depth});
    if (entry.contains("children")) {
      const json& ch = entry["children"];
      if (!ch.is_array()) {
        error(w + "/children", "expected an array of objects");
        return;
      }
      for (std::size_t i = 0; i < ch.size(); ++i)
        expand(ch[i], w + "/children/" + std::to_string(i), index, depth + 1, usedPrefabs);
    }
  }

  void buildObjects(SceneDesc& scene) {
    for (auto& r : raw_) {
      ObjectDesc d;
      const json& s = r.entry;
      const std::string& w = r.where;
      d.parent = r.parent;
      for (auto& [k, x] : s.items()) {
        bool known = std::find(partKeys().begin(), partKeys().end(), k) != partKeys().end();
        for (const char* key : {"name", "tag", "active", "position", "rotation", "scale", "parent",
                                "behaviours", "children", "comment"})
          known = known || k == key;
        if (!known) error(w + "/" + escapePointer(k), "unknown key \"" + k + "\"");
      }
      if (!s.contains("name")) {
        error(w, "an object needs a \"name\"");
      } else if (text(s["name"], w + "/name", d.name)) {
        if (d.name.empty() || d.name.find('/') != std::string::npos)
          error(w + "/name", "a name is not empty and has no '/'");
      }
      if (s.contains("tag")) text(s["tag"], w + "/tag", d.tag);
      if (s.contains("active")) boolean(s["active"], w + "/active", d.active);
      if (s.contains("position")) vec3(s["position"], w + "/position", d.position);
      if (s.contains("rotation")) vec3(s["rotation"], w + "/rotation", d.rotation);
      if (s.contains("scale")) vec3(s["scale"], w + "/scale", d.scale);
      readParts(*this, s, w, d, *materials_);
      if (s.contains("behaviours") && !s["behaviours"].is_array())
        error(w + "/behaviours", "expected an array of behaviours");
      scene.objects.push_back(std::move(d));
    }
  }

  // Runs again once parents are final (objects may be reordered); start from empty each time.
  void buildNames(const SceneDesc& scene) {
    byName_.clear();
    children_.assign(scene.objects.size(), {});
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      byName_[scene.objects[i].name].push_back(static_cast<int>(i));
      if (scene.objects[i].parent >= 0)
        children_[scene.objects[i].parent].push_back(static_cast<int>(i));
    }
    objects_ = &scene.objects;
  }

  // Resolves a reference: "." (self), "./a/b" or "../x" (relative), "a/b" (path whose first part
  // is a unique name), "name" (unique name).
  int resolve(const std::string& ref, int self, const std::string& w) {
    if (ref.empty()) {
      error(w, "empty reference");
      return -1;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      auto p = ref.find('/', start);
      parts.push_back(ref.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
    int cur;
    std::size_t i = 0;
    if (parts[0] == "." || parts[0] == "..") {
      if (self < 0) {
        error(w, "relative reference \"" + ref + "\" has nothing to start from");
        return -1;
      }
      cur = self;
    } else {
      auto it = byName_.find(parts[0]);
      if (it == byName_.end()) {
        error(w, "no object named \"" + parts[0] + "\"");
        return -1;
      }
      if (it->second.size() > 1) {
        error(w, "\"" + parts[0] + "\" names " + std::to_string(it->second.size()) +
                     " objects; use a path such as \"parent/" + parts[0] + "\"");
        return -1;
      }
      cur = it->second[0];
      i = 1;
    }
    for (; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p == ".") continue;
      if (p == "..") {
        cur = (*objects_)[cur].parent;
        if (cur < 0) {
          error(w, "\"" + ref + "\" goes above the top of the scene");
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
        error(w, "\"" + (*objects_)[cur].name + "\" has no child \"" + p + "\"");
        return -1;
      }
      if (count > 1) {
        error(w, "\"" + (*objects_)[cur].name + "\" has " + std::to_string(count) +
                     " children named \"" + p + "\"");
        return -1;
      }
      cur = found;
    }
    return cur;
  }

  void resolveParents(SceneDesc& scene) {
    // Names for lookups before parents are final: children nested in a entry already know theirs.
    buildNames(scene);
    for (std::size_t i = 0; i < raw_.size(); ++i) {
      const json& s = raw_[i].entry;
      if (!s.contains("parent") || s["parent"].is_null()) continue;
      std::string ref;
      std::string w = raw_[i].where + "/parent";
      if (!text(s["parent"], w, ref)) continue;
      if (scene.objects[i].parent >= 0) {
        error(w, "a nested child already has its parent");
        continue;
      }
      int p = resolve(ref, -1, w);
      if (p >= 0) scene.objects[i].parent = p;
    }
    // Cycles.
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      std::set<int> seen;
      int cur = static_cast<int>(i);
      while (cur >= 0) {
        if (!seen.insert(cur).second) {
          error(raw_[i].where + "/parent",
                "parent cycle through \"" + scene.objects[i].name + "\"");
          break;
        }
        cur = scene.objects[cur].parent;
      }
    }
    if (hasErrors()) return;
    // Parents before children keeps instantiation and physics order simple.
    std::vector<int> order, state(scene.objects.size(), 0);
    std::function<void(int)> visit = [&](int k) {
      if (state[k]) return;
      state[k] = 1;
      if (scene.objects[k].parent >= 0) visit(scene.objects[k].parent);
      order.push_back(k);
    };
    for (std::size_t i = 0; i < scene.objects.size(); ++i) visit(static_cast<int>(i));
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) identity = identity && order[i] == int(i);
    if (!identity) {
      std::vector<int> newIndex(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = static_cast<int>(i);
      std::vector<ObjectDesc> objs(order.size());
      std::vector<RawObject> raws(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        objs[i] = std::move(scene.objects[order[i]]);
        if (objs[i].parent >= 0) objs[i].parent = newIndex[objs[i].parent];
        raws[i] = std::move(raw_[order[i]]);
      }
      scene.objects = std::move(objs);
      raw_ = std::move(raws);
    }
  }

  void resolveBehaviours(SceneDesc& scene) {
    // Classes and fields first, so that button targets can be checked against them.
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      const json& s = raw_[i].entry;
      if (!s.contains("behaviours") || !s["behaviours"].is_array()) continue;
      const json& bs = s["behaviours"];
      for (std::size_t j = 0; j < bs.size(); ++j) {
        std::string w = raw_[i].where + "/behaviours/" + std::to_string(j);
        const json& b = bs[j];
        if (!b.is_object() || !b.contains("class")) {
          error(w, "a behaviour needs a \"class\"");
          continue;
        }
        keysOnly(b, w, {"class", "enabled", "fields", "comment"});
        std::string cls;
        if (!text(b["class"], w + "/class", cls)) continue;
        BehaviourDesc d;
        d.cls = reg_.find(cls);
        if (!d.cls) {
          error(w + "/class", "unknown behaviour class \"" + cls + "\"");
          continue;
        }
        if (b.contains("enabled")) boolean(b["enabled"], w + "/enabled", d.enabled);
        std::set<std::string> given;
        if (b.contains("fields")) {
          const json& fs = b["fields"];
          if (!fs.is_object()) {
            error(w + "/fields", "expected an object of field values");
          } else {
            for (auto& [name, v] : fs.items()) {
              std::string fw = w + "/fields/" + escapePointer(name);
              const FieldInfo* f = d.cls->field(name);
              if (!f) {
                error(fw, "class \"" + cls + "\" has no public field \"" + name + "\"");
                continue;
              }
              FieldValue fv;
              fv.field = f;
              if (fieldValue(*f, v, static_cast<int>(i), fw, fv)) {
                given.insert(name);
                d.fields.push_back(std::move(fv));
              }
            }
          }
        }
        std::string unset;
        for (auto& f : d.cls->fields)
          if ((f.kind == FieldKind::Ref || f.kind == FieldKind::RefList) && !given.count(f.name))
            unset += (unset.empty() ? "" : ", ") + f.name;
        for (auto& fv : d.fields)
          if (fv.field->kind == FieldKind::Ref && fv.refs.size() == 1 && fv.refs[0] < 0)
            unset += (unset.empty() ? "" : ", ") + fv.field->name;
        if (!unset.empty()) warn(w, cls + ": unset references: " + unset);
        scene.objects[i].behaviours.push_back(std::move(d));
      }
    }
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      auto& o = scene.objects[i];
      if (!o.button) continue;
      for (std::size_t k = 0; k < o.button->onClick.size(); ++k) {
        auto& t = o.button->onClick[k];
        std::string w = raw_[i].where + "/button/onClick/" + std::to_string(k);
        t.objectIndex = resolve(t.object, static_cast<int>(i), w + "/object");
        if (t.objectIndex < 0) continue;
        bool found = false;
        for (auto& bd : scene.objects[t.objectIndex].behaviours)
          if ((t.className.empty() || bd.cls->name == t.className) && bd.cls->method(t.method))
            found = true;
        if (!found)
          error(w + "/method",
                "no behaviour on \"" + scene.objects[t.objectIndex].name + "\"" +
                    (t.className.empty() ? "" : " of class \"" + t.className + "\"") +
                    " has a method \"" + t.method + "\"");
      }
    }
  }

  bool fieldValue(const FieldInfo& f, const json& v, int self, const std::string& w,
                  FieldValue& out) {
    switch (f.kind) {
      case FieldKind::Int:
        if (!v.is_number_integer() || v.get<double>() > std::numeric_limits<int>::max() ||
            v.get<double>() < std::numeric_limits<int>::min()) {
          error(w, std::string("expected an integer for \"") + f.name + "\"");
          return false;
        }
        out.number = v.get<double>();
        return true;
      case FieldKind::Float: {
        float x;
        if (!number(v, w, x)) return false;
        out.number = x;
        return true;
      }
      case FieldKind::Bool:
        return boolean(v, w, out.boolean);
      case FieldKind::Ref:
        if (v.is_null()) {
          out.refs = {-1};
          return true;
        }
        if (!v.is_string()) {
          error(w, "expected an object reference (a name or path) or null");
          return false;
        }
        out.refs = {ref(f, v, self, w)};
        return out.refs[0] >= 0;
      case FieldKind::RefList:
        if (!v.is_array()) {
          error(w, "expected an array of object references");
          return false;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
          std::string iw = w + "/" + std::to_string(i);
          if (v[i].is_null()) {
            out.refs.push_back(-1);
          } else if (!v[i].is_string()) {
            error(iw, "expected an object reference or null");
            return false;
          } else {
            int r = ref(f, v[i], self, iw);
            if (r < 0) return false;
            out.refs.push_back(r);
          }
        }
        return true;
    }
    return false;
  }

  int ref(const FieldInfo& f, const json& v, int self, const std::string& w) {
    std::string s;
    if (!text(v, w, s)) return -1;
    int r = resolve(s, self, w);
    if (r < 0) return -1;
    const ObjectDesc& o = (*objects_)[r];
    bool has = descHas(o, f.needs);
    if (!has) {
      error(w, "\"" + f.name + "\" needs an object with a " + toString(f.needs) + ", and \"" +
                   o.name + "\" has none");
      return -1;
    }
    return r;
  }

  const Registry& reg_;
  std::filesystem::path prefabDir_;
  std::vector<RawObject> raw_;
  std::map<std::string, json> prefabCache_;
  std::map<std::string, std::vector<int>> byName_;
  std::vector<std::vector<int>> children_;
  const std::vector<ObjectDesc>* objects_ = nullptr;
  const std::map<std::string, Material>* materials_ = nullptr;
};

}  // namespace

SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir) {
  Loader l(registry, fileLabel, prefabDir);
  try {
    return l.run(text);
  } catch (const std::exception& e) {
    SceneLoad out;
    out.diagnostics.push_back({fileLabel, "", std::string("cannot load: ") + e.what(), false});
    return out;
  }
}

SceneLoad loadSceneFile(const Registry& registry, const std::filesystem::path& file,
                        const std::filesystem::path& prefabDir) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", "is a directory, not a scene file", false});
    return out;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", "cannot open the file", false});
    return out;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return parseScene(registry, ss.str(), file.string(), prefabDir);
}

}  // namespace bc
