// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene_watch.h"

#include <sys/stat.h>

#include "engine/asset_paths.h"
#include "engine/game.h"
#include "engine/scene.h"
#include "engine/scene_file.h"

namespace bc {

// Polls the watched files by stamp and swaps in a freshly loaded scene when one differs. poll()
// first compares the game's load counter with the one it last saw: a new value means the game
// changed scenes, so it only starts following that scene's files. Otherwise a changed stamp
// triggers a reload, and follow() then rebuilds the file list and its stamps together, since
// changed() pairs them by position.
SceneWatcher::Stamp SceneWatcher::stampOf(const std::filesystem::path& file) {
  struct ::stat st {};
  // A missing file gets the default stamp, so both its removal and its return count as a change.
  if (::stat(file.c_str(), &st) != 0) return {};
  return {std::uintmax_t(st.st_size), std::int64_t(st.st_mtim.tv_sec), st.st_mtim.tv_nsec, true};
}

void SceneWatcher::follow(std::vector<std::filesystem::path> prefabs) {
  files_.assign(1, file_);
  files_.insert(files_.end(), prefabs.begin(), prefabs.end());
  stamps_.clear();
  for (auto& f : files_) stamps_.push_back(stampOf(f));
}

std::optional<SceneWatcher::Pose> SceneWatcher::livePose() const {
  const Object* cam = game_.scene() ? game_.scene()->mainCamera() : nullptr;
  if (!cam) return std::nullopt;
  return Pose{cam->position(), cam->rotation()};
}

bool SceneWatcher::changed() const {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (!(stampOf(files_[i]) == stamps_[i])) return true;
  return false;
}

SceneWatcher::Result SceneWatcher::poll() {
  Scene* scene = game_.scene();
  if (!scene) return Result::Unchanged;
  std::filesystem::path prefabDir = assets::prefabs(game_.options().assetsDir);
  if (game_.sceneLoads() != load_) {
    // A scene the game loaded: learn which prefabs it uses from a load of its own.
    load_ = game_.sceneLoads();
    errors_.clear();
    file_ = scene->file();
    std::vector<std::filesystem::path> prefabs;
    if (!file_.empty()) {
      // Loaded only for its prefab list; the playing scene is untouched. If this load fails, the
      // scene file alone is watched.
      SceneLoad load = loadSceneFile(game_.registry(), file_, prefabDir);
      if (load.ok()) prefabs = std::move(load.scene->prefabFiles);
    }
    follow(std::move(prefabs));
    filePose_ = livePose();
    return Result::Unchanged;
  }
  if (file_.empty() || !changed()) return Result::Unchanged;
  // Seen once: a file that stays broken is not read again until it changes again.
  for (std::size_t i = 0; i < files_.size(); ++i) stamps_[i] = stampOf(files_[i]);
  SceneLoad load = loadSceneFile(game_.registry(), file_, prefabDir);
  if (!load.ok()) {
    errors_.clear();
    for (auto& d : load.diagnostics)
      if (!d.warning) errors_.push_back(d);
    return Result::Failed;
  }
  // Taken before the load below, which can replace the scene and its camera.
  std::optional<Pose> before = livePose();
  if (!game_.loadSceneDesc(*load.scene, scene->buildIndex())) return Result::Failed;
  // Without this the next poll would take our own reload for a scene the game loaded.
  load_ = game_.sceneLoads();
  errors_.clear();
  ++reloads_;
  std::optional<Pose> fresh = livePose();
  // The view stays put while the author works, unless the edit itself moved the camera.
  if (before && fresh && filePose_ && fresh->position == filePose_->position &&
      fresh->rotation == filePose_->rotation)
    game_.scene()->mainCamera()->setPositionAndRotation(before->position, before->rotation);
  // Keeps the pose from the file, not the restored one, so the next reload can again tell whether
  // the edit moved the camera.
  filePose_ = fresh;
  follow(std::move(load.scene->prefabFiles));
  return Result::Reloaded;
}

}  // namespace bc
