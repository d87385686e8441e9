#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/file_read.h"
#include "engine/scene_stages.h"

namespace bc {

using json = nlohmann::json;

std::string SceneLoad::errors() const {
  std::string out;
  for (auto& d : diagnostics)
    if (!d.warning) out += (out.empty() ? "" : "\n") + d.str();
  return out;
}

namespace {

// The file's top level: gravity and named materials; false when it has no list of objects.
bool readHeader(JsonReader& r, const json& root, SceneDesc& scene) {
  if (!root.is_object()) {
    r.error("", "a scene is a JSON object with \"objects\"");
    return false;
  }
  for (auto& [k, v] : root.items()) {
    if (k != "objects" && k != "gravity" && k != "materials" && k != "comment")
      r.error("/" + escapePointer(k), "unknown key \"" + k + "\"");
  }
  if (root.contains("gravity")) r.vec3(root["gravity"], "/gravity", scene.gravity);
  if (root.contains("materials")) {
    const json& m = root["materials"];
    if (!m.is_object()) {
      r.error("/materials", "expected an object of named materials");
    } else {
      for (auto& [name, entry] : m.items()) {
        std::string w = "/materials/" + escapePointer(name);
        Material mat;
        mat.name = name;
        if (entry.is_object() && entry.contains("color"))
          r.color(entry["color"], w + "/color", mat.color);
        else
          r.error(w, "a material needs a \"color\"");
        scene.materials[name] = mat;
      }
    }
  }
  if (!root.contains("objects") || !root["objects"].is_array()) {
    r.error("/objects", "expected an array of objects");
    return false;
  }
  return true;
}

std::optional<SceneDesc> runStages(JsonReader& r, const Registry& registry, std::string_view text,
                                   const std::filesystem::path& prefabDir) {
  std::optional<json> root = r.parse(text);
  if (!root) return std::nullopt;
  SceneDesc scene;
  scene.file = r.file();
  if (!readHeader(r, *root, scene)) return std::nullopt;
  EntryStore entries;
  std::vector<RawObject> raws = expandObjects(r, (*root)["objects"], prefabDir, entries);
  scene.objects = readObjects(r, raws, scene.materials);
  if (r.hasErrors()) return std::nullopt;
  resolveParents(r, raws, scene.objects);
  if (r.hasErrors()) return std::nullopt;
  readBehaviours(r, registry, raws, scene.objects);
  if (r.hasErrors()) return std::nullopt;
  return scene;
}

}  // namespace

SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir) {
  SceneLoad out;
  JsonReader reader(fileLabel);
  try {
    out.scene = runStages(reader, registry, text, prefabDir);
    out.diagnostics = reader.takeDiagnostics();
  } catch (const std::exception& e) {
    out.scene.reset();
    out.diagnostics = reader.takeDiagnostics();
    out.diagnostics.push_back({fileLabel, "", std::string("cannot load: ") + e.what(), false});
  }
  return out;
}

SceneLoad loadSceneFile(const Registry& registry, const std::filesystem::path& file,
                        const std::filesystem::path& prefabDir) {
  std::string text, why;
  if (!readInputFile(file, kMaxSceneBytes, text, why)) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", why, false});
    return out;
  }
  return parseScene(registry, text, file.string(), prefabDir);
}

}  // namespace bc
