// SPDX-License-Identifier: GPL-3.0-or-later
// Hot reload for level authors: watches the file of the scene a game plays, and every prefab it
// uses, and reloads the scene in place when one of them changes on disk. A file that no longer
// checks leaves the last good scene playing and keeps its errors until a later change checks
// again. The camera stays where it was across a reload, unless the edit moved it.
// Contract: game thread only, between frames (poll() may replace the scene). Changes are seen by
// size and time of last change, so poll a few times a second.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/json_reader.h"
#include "engine/math.h"

namespace bc {

class Game;

class SceneWatcher {
 public:
  explicit SceneWatcher(Game& game) : game_(game) {}

  enum class Result { Unchanged, Reloaded, Failed };
  // Takes on a scene the game loaded itself (the first, a next level); then reloads on a change.
  Result poll();

  // The errors of the last reload that failed; empty once the scene checks again or another
  // scene loads.
  const std::vector<Diagnostic>& errors() const { return errors_; }
  const std::vector<std::filesystem::path>& watched() const { return files_; }
  int reloads() const { return reloads_; }

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    bool exists = false;
    bool operator==(const Stamp&) const = default;
  };
  struct Pose {
    Vec3 position;
    Quat rotation;
  };
  static Stamp stampOf(const std::filesystem::path& file);
  void follow(std::vector<std::filesystem::path> prefabs);
  std::optional<Pose> livePose() const;
  bool changed() const;

  Game& game_;
  std::uint64_t load_ = 0;  // the game's scene load being watched
  std::string file_;
  std::vector<std::filesystem::path> files_;  // the scene file first, then its prefabs
  std::vector<Stamp> stamps_;
  std::optional<Pose> filePose_;  // the camera as the file last placed it
  std::vector<Diagnostic> errors_;
  int reloads_ = 0;
};

}  // namespace bc
