// SPDX-License-Identifier: GPL-3.0-or-later
#include "ads/extra_ball.h"
#include "ads/interstitial.h"
#include "ads/rewarded.h"
#include "engine/registry.h"

namespace bc::ads {
// Passes one registry through the interstitial, rewarded and extra-ball registrations, which add
// their own classes.
void registerAds(Registry& registry) {
  registerInterstitials(registry);
  registerRewardedManagers(registry);
  registerExtraBall(registry);
}
}  // namespace bc::ads
