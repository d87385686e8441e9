// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene_table.h"

#include <algorithm>

#include "engine/file_read.h"
#include "engine/json_reader.h"

namespace bc {

// Turns the scene index into a list of file names and resolves a build index to a path below the
// scenes folder. Reading checks only the JSON's shape; file() judges each name when it is asked
// for, so one bad entry doesn't stop the other scenes from loading. Both report failure as an
// empty optional with the reason in `why`.
std::optional<SceneTable> SceneTable::read(const std::filesystem::path& path, std::string& why) {
  std::string text;
  if (!readInputFile(path, kMaxSceneBytes, text, why)) {
    why = "scene table " + path.string() + ": " + why;
    return std::nullopt;
  }
  JsonReader reader(path.string());
  JsonDocument doc;
  if (!reader.parse(text, doc)) {
    Diagnostic d = reader.takeDiagnostics()[0];
    why = "scene table " + path.string() + " is malformed: " + d.where + ": " + d.message;
    return std::nullopt;
  }
  const JsonValue* scenes = doc.root.find("scenes");
  if (!scenes || !scenes->isArray()) {
    why = "scene table " + path.string() + " needs an array \"scenes\"";
    return std::nullopt;
  }
  std::vector<std::string> files;
  // An entry that isn't a string becomes an empty name instead of being dropped, so later entries
  // keep their index: in ["a.json", 7, "b.json"], b.json stays scene 2 and scene 1 is reported as
  // missing.
  for (auto& s : scenes->items())
    files.push_back(s.isString() ? std::string(s.string()) : std::string());
  return SceneTable(std::move(files));
}

std::optional<std::filesystem::path> SceneTable::file(int index,
                                                      const std::filesystem::path& scenesDir,
                                                      std::string& why) const {
  if (index < 0 || index >= static_cast<int>(files_.size()) || files_[index].empty()) {
    why = "scene " + std::to_string(index) + " is not in the scene table";
    return std::nullopt;
  }
  // The table names files of the scenes folder; anything reaching outside it is refused.
  std::filesystem::path rel(files_[index]);
  // Compared by whole path component: "a..b.json" passes, while "x/../y.json" is refused even
  // though it would end up inside.
  bool inside = rel.is_relative() &&
                std::none_of(rel.begin(), rel.end(),
                             [](const std::filesystem::path& p) { return p == ".."; }) &&
                resolvesInsideBelow(scenesDir, rel);
  if (!inside) {
    why = "scene " + std::to_string(index) + ": \"" + files_[index] +
          "\" lies outside the scenes folder";
    return std::nullopt;
  }
  return scenesDir / rel;
}

}  // namespace bc
