// SPDX-License-Identifier: GPL-3.0-or-later
// loadAssetBundles: at start, opens the asset bundle "bundlebuilder" of the streaming-assets folder
// and closes it again at once. A bundle that does not open gives the one log line
// "Failed to load AssetBundle!" and play goes on. Nothing is loaded from it.
#pragma once

#include <memory>

#include "engine/behaviour.h"
#include "engine/bundle.h"

namespace bc {
class Registry;
}

namespace bc::progress {

constexpr const char* kBundleFile = "bundlebuilder";

class LoadAssetBundles : public Behaviour {
 public:
  void start() override;
  // The handle of the last bundle opened; it stays after the bundle is unloaded.
  const AssetBundle* bundle() const { return myLoadedAssetBundle.get(); }

 private:
  std::unique_ptr<AssetBundle> myLoadedAssetBundle;
};

void registerBundleCheck(Registry& registry);

}  // namespace bc::progress
