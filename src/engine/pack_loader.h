// SPDX-License-Identifier: GPL-3.0-or-later
// Reading level packs from their folders: the manifest, then every level checked as the game's own
// scenes are (scene_file.h).
#pragma once

#include <filesystem>
#include <vector>

#include "engine/level_pack.h"
#include "engine/registry.h"

namespace bc {

// Reads dir/pack.json and checks every level it lists with the game's prefabs from `prefabDir`.
// Never fails: what is wrong is in `problems`.
LevelPack readPack(const Registry& registry, const std::filesystem::path& dir,
                   const std::filesystem::path& prefabDir);

// Every pack folder directly inside `folder` (the data folder's levels/), by folder name. A
// sub-folder without a manifest is listed too, with that problem. No folder: no packs.
std::vector<LevelPack> findPacks(const Registry& registry, const std::filesystem::path& folder,
                                 const std::filesystem::path& prefabDir);

}  // namespace bc
