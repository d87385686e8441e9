#include "ads/interstitial.h"
#include "ads/rewarded.h"
#include "engine/registry.h"

namespace bc::ads {
void registerAds(Registry& registry) {
  registerInterstitials(registry);
  registerRewardedManagers(registry);
}
}  // namespace bc::ads
