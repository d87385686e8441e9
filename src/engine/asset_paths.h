// SPDX-License-Identifier: GPL-3.0-or-later
// Where things lie in an assets folder, spelt here once: the game, the command line, the tools
// and the tests all find them through these.
#pragma once

#include <filesystem>
#include <string>

namespace bc::assets {

inline std::filesystem::path scenes(const std::filesystem::path& assets) {
  return assets / "scenes";
}
// The scene table: build index -> scene file.
inline std::filesystem::path sceneTable(const std::filesystem::path& assets) {
  return scenes(assets) / "index.json";
}
inline std::filesystem::path prefabs(const std::filesystem::path& assets) {
  return scenes(assets) / "prefabs";
}
inline std::filesystem::path sounds(const std::filesystem::path& assets) {
  return assets / "sounds";
}
// The streaming-assets folder, where the asset bundles lie.
inline std::filesystem::path streaming(const std::filesystem::path& assets) {
  return assets / "streaming";
}
// The winning script shipped for a level: solutions/NN.script.
inline std::filesystem::path solution(const std::filesystem::path& assets, int level) {
  std::string n = std::to_string(level);
  return assets / "solutions" / ((n.size() < 2 ? "0" + n : n) + ".script");
}
inline std::filesystem::path solutions(const std::filesystem::path& assets) {
  return assets / "solutions";
}

}  // namespace bc::assets
