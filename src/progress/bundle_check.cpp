// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/bundle_check.h"

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace bc::progress {

namespace {

// The bundle as it was checked for this load: every check of one scene load opens a copy of it
// rather than reading and checking the whole archive again.
struct Checked {
  std::unique_ptr<AssetBundle> bundle;
};

}  // namespace

void LoadAssetBundles::start() {
  auto checked = object().scene().shared<Checked>([this] {
    return Checked{AssetBundle::loadFromFile(game().streamingAssetsDir() / kBundleFile)};
  });
  myLoadedAssetBundle = checked->bundle ? std::make_unique<AssetBundle>(*checked->bundle) : nullptr;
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
