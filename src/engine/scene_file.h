// Scene files: JSON level data parsed and validated into a SceneDesc that Game instantiates
// without further checks. Every problem is reported with the file and the place (JSON pointer, or
// line:column for malformed JSON); nothing here throws or aborts on bad input.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parts.h"
#include "engine/registry.h"

namespace bc {

struct Diagnostic {
  std::string file;
  std::string where;  // JSON pointer or line:column
  std::string message;
  bool warning = false;
  std::string str() const;
};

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

struct ButtonTargetDesc {
  int object = -1;
  std::string className;
  std::string method;
};

struct BodyDesc {
  bool kinematic = false;
  float mass = 1;
  unsigned freeze = 0;
  bool ccd = false;
  float drag = 0;
  float angularDrag = 0.05f;
};

struct ObjectDesc {
  std::string name;
  std::string tag = "Untagged";
  bool active = true;
  Vec3 position{};
  Vec3 rotation{};  // Euler degrees
  Vec3 scale{1, 1, 1};
  int parent = -1;
  std::optional<Shape> shape;
  std::optional<BodyDesc> body;
  std::optional<Color> color;
  std::string material;
  bool renderVisible = true;
  bool hasRender = false;
  std::optional<Line> line;
  std::optional<Trail> trail;
  std::optional<Camera> camera;
  std::optional<SoundSource> sound;
  bool animator = false;
  std::optional<Button> button;
  std::vector<ButtonTargetDesc> onClick;
  std::optional<Label> label;
  std::optional<Panel> panel;
  std::vector<BehaviourDesc> behaviours;
};

struct SceneDesc {
  std::string file;
  Vec3 gravity{0, -9.81f, 0};
  std::map<std::string, Material> materials;
  std::vector<ObjectDesc> objects;  // parents before children, in file order
};

struct SceneLoad {
  std::optional<SceneDesc> scene;
  std::vector<Diagnostic> diagnostics;
  bool ok() const { return scene.has_value(); }
  std::string errors() const;  // every error line, joined
};

constexpr int kMaxJsonDepth = 100;
constexpr int kMaxObjectDepth = 32;
constexpr std::size_t kMaxSceneBytes = 16u << 20;

// `prefabDir` holds NAME.json for `"use": "NAME"`.
SceneLoad loadSceneFile(const Registry& registry, const std::filesystem::path& file,
                        const std::filesystem::path& prefabDir);
SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir);

bool validUtf8(std::string_view s);
std::optional<Color> parseColor(std::string_view hex);

}  // namespace bc
