#include "engine/scene_table.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace bc {

std::optional<SceneTable> SceneTable::read(const std::filesystem::path& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot open the scene table " + path.string();
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(ss.str());
  } catch (const std::exception& e) {
    why = "scene table " + path.string() + " is malformed: " + e.what();
    return std::nullopt;
  }
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    why = "scene table " + path.string() + " needs an array \"scenes\"";
    return std::nullopt;
  }
  std::vector<std::string> files;
  for (auto& s : j["scenes"]) files.push_back(s.is_string() ? s.get<std::string>() : std::string());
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
  bool inside =
      rel.is_relative() && std::none_of(rel.begin(), rel.end(),
                                        [](const std::filesystem::path& p) { return p == ".."; });
  if (!inside) {
    why = "scene " + std::to_string(index) + ": \"" + files_[index] +
          "\" lies outside the scenes folder";
    return std::nullopt;
  }
  return scenesDir / rel;
}

}  // namespace bc
