// SPDX-License-Identifier: GPL-3.0-or-later
// Scene files: JSON level data parsed and validated (the stages in scene_stages.h) into a
// SceneDesc that Scene::build makes live without further checks. Every problem is reported with
// the file and the place (JSON pointer, or line:column for malformed JSON); nothing here throws or
// aborts on bad input.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_reader.h"
#include "engine/parts.h"
#include "engine/registry.h"

namespace bc {

struct FieldValue {
  const FieldInfo* field = nullptr;
  double number = 0;
  bool boolean = false;
  std::vector<int> refs;  // object indices, -1 for unset
};

struct BehaviourDesc {
  const ClassInfo* cls = nullptr;
  bool enabled = true;
  std::vector<FieldValue> fields;
};

// One object as read from a scene file, its parts as records (absent parts empty).
struct ObjectDesc : PartSet<DefSlot> {
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  Vec3 position{};
  Vec3 rotation{};  // Euler degrees
  Vec3 scale{1, 1, 1};
  int parent = -1;
  std::vector<BehaviourDesc> behaviours;
};

struct SceneDesc {
  std::string file;
  Vec3 gravity{0, -9.81f, 0};
  std::string task;  // one line for the player of what to do; the window's level card shows it
  std::map<std::string, Material> materials;
  std::vector<ObjectDesc> objects;  // parents before children, in file order
  // What the load mended in the level data, as diagnostic lines that play logs when it loads.
  std::vector<std::string> notices;
  std::vector<std::filesystem::path> prefabFiles;  // every prefab file the scene uses, once each
};

struct SceneLoad {
  std::optional<SceneDesc> scene;
  std::vector<Diagnostic> diagnostics;
  bool ok() const { return scene.has_value(); }
  std::string errors() const;  // every error line, joined
};

// `prefabDir` holds NAME.json for `"use": "NAME"`.
SceneLoad loadSceneFile(const Registry& registry, const std::filesystem::path& file,
                        const std::filesystem::path& prefabDir);
SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir);

}  // namespace bc
