// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/file_read.h"
#include "engine/scene_stages.h"

namespace bc {

// Warnings are left out, so a load that had nothing worse gives an empty string.
std::string SceneLoad::errors() const {
  std::string out;
  for (auto& d : diagnostics)
    if (!d.warning) out += (out.empty() ? "" : "\n") + d.str();
  return out;
}

namespace {

// The file's top level: gravity and named materials; false when it has no list of objects.
bool readHeader(JsonReader& r, const JsonValue& root, SceneDesc& scene) {
  if (!root.isObject()) {
    r.error("", "a scene is a JSON object with \"objects\"");
    return false;
  }
  // An unknown key is an error but does not end the reading, so one load can report several
  // mistakes; runStages refuses the scene afterwards.
  for (auto& [k, v] : root.members()) {
    if (k != "objects" && k != "gravity" && k != "materials" && k != "comment" && k != "task")
      r.error("/" + escapePointer(k), "unknown key \"" + std::string(k) + "\"");
  }
  if (const JsonValue* g = root.find("gravity")) r.vec3(*g, "/gravity", scene.gravity);
  if (const JsonValue* t = root.find("task")) r.text(*t, "/task", scene.task);
  if (const JsonValue* materials = root.find("materials")) {
    const JsonValue& m = *materials;
    if (!m.isObject()) {
      r.error("/materials", "expected an object of named materials");
    } else {
      for (auto& [name, entry] : m.members()) {
        std::string w = "/materials/" + escapePointer(name);
        Material mat;
        mat.name = name;
        if (const JsonValue* color = entry.find("color"))
          r.color(*color, w + "/color", mat.color);
        else
          r.error(w, "a material needs a \"color\"");
        if (const JsonValue* surface = entry.find("surface")) {
          std::string kind;
          if (r.text(*surface, w + "/surface", kind)) {
            if (auto known = surfaceNamed(kind))
              mat.surface = *known;
            else
              r.error(w + "/surface", "unknown surface \"" + kind + "\"");
          }
        }
        // Stored even when its color or surface was wrong, so readObjects still sees the name.
        scene.materials[mat.name] = mat;
      }
    }
  }
  const JsonValue* objects = root.find("objects");
  if (!objects || !objects->isArray()) {
    r.error("/objects", "expected an array of objects");
    return false;
  }
  return true;
}

// Each stage relies on what the one before produced, so errors stop the run between stages, while
// warnings let it go on. Mistakes in the header, the prefabs and the objects' own keys are
// gathered before the first stop.
std::optional<SceneDesc> runStages(JsonReader& r, const Registry& registry, std::string_view text,
                                   const std::filesystem::path& prefabDir) {
  JsonDocument doc;
  if (!r.parse(text, doc)) return std::nullopt;
  SceneDesc scene;
  scene.file = r.file();
  if (!readHeader(r, doc.root, scene)) return std::nullopt;
  // The raw objects point to entries kept in this store, so it has to outlive them; `doc` is
  // declared earlier still because the entries refer to its values.
  EntryStore entries;
  std::vector<RawObject> raws =
      expandObjects(r, *doc.root.find("objects"), prefabDir, entries, &scene.prefabFiles);
  scene.objects = readObjects(r, raws, scene.materials);
  if (r.hasErrors()) return std::nullopt;
  // This may reorder the objects, so it has to come before readBehaviours, which stores references
  // as indices into the final list.
  resolveParents(r, raws, scene.objects);
  if (r.hasErrors()) return std::nullopt;
  readBehaviours(r, registry, raws, scene.objects);
  if (r.hasErrors()) return std::nullopt;
  return scene;
}

}  // namespace

// An exception from any stage becomes one more diagnostic after those already gathered, and no
// scene is returned.
SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir) {
  SceneLoad out;
  JsonReader reader(fileLabel);
  try {
    out.scene = runStages(reader, registry, text, prefabDir);
    out.diagnostics = reader.takeDiagnostics();
    // Diagnostics marked for play are copied into the scene as well, since the SceneDesc travels
    // on without the SceneLoad.
    if (out.scene)
      for (auto& d : out.diagnostics)
        if (d.inPlay) out.scene->notices.push_back(d.str());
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
  // A file that cannot be read, or is refused for its size, gives a load with no scene and one
  // error without a place.
  if (!readInputFile(file, kMaxSceneBytes, text, why)) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", why, false});
    return out;
  }
  return parseScene(registry, text, file.string(), prefabDir);
}

}  // namespace bc
