// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/bundle_check.h"

#include "engine/game.h"
#include "engine/registry.h"

namespace bc::progress {

void LoadAssetBundles::start() {
  myLoadedAssetBundle = AssetBundle::loadFromFile(game().streamingAssetsDir() / kBundleFile);
  if (!myLoadedAssetBundle) {
    game().log("Failed to load AssetBundle!");
    return;
  }
  myLoadedAssetBundle->unload(false);
}

void registerBundleCheck(Registry& registry) {
  registry.add<LoadAssetBundles>("loadAssetBundles");
}

}  // namespace bc::progress
