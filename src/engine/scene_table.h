// SPDX-License-Identifier: GPL-3.0-or-later
// The scene table: build index -> scene file, as assets/scenes/index.json lists them. Entries are
// files of the scenes folder; one that is absolute, climbs out with "..", or is a link leading out
// of the folder is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bc {

class SceneTable {
 public:
  SceneTable() = default;
  explicit SceneTable(std::vector<std::string> files) : files_(std::move(files)) {}

  // Reads {"scenes": ["00-menu.json", ...]}; null with `why` when it cannot.
  static std::optional<SceneTable> read(const std::filesystem::path& indexFile, std::string& why);

  const std::vector<std::string>& files() const { return files_; }
  // The file of build index `index` in `scenesDir`; null with `why` when there is none.
  std::optional<std::filesystem::path> file(int index, const std::filesystem::path& scenesDir,
                                            std::string& why) const;

 private:
  std::vector<std::string> files_;
};

}  // namespace bc
