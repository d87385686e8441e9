// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated advertising network and the publisher's identifiers, as `--ads` sets them:
// comma-separated KEY=VALUE pairs, e.g. "fill=0.9,load=1.5,fail=network,seed=7".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bc::adsdk {

struct Settings {
  double fill = 1.0;         // fill=F: share of loads the network fills, 0 to 1
  double loadSeconds = 1.0;  // load=S: typical load latency in real seconds (each load 0.75-1.25x)
  bool failNetwork = false;  // fail=network: every load fails with a network error
  bool failNoFill = false;   // fail=nofill: every load comes back unfilled
  bool failShow = false;     // fail=show: every show fails
  double rewardSeconds = 5;  // show=S: how long a rewarded advert plays before it rewards
  double closeSeconds = 2;   // close=S: how long an interstitial keeps its close button away
  std::uint64_t seed = 1;    // seed=N: the network's dice

  // The publisher's identifiers (app=, interstitial=, rewarded=); the defaults are test units.
  std::string appId = "ballchain-test-app";
  std::string interstitialUnit = "ballchain-test-interstitial";
  std::string rewardedUnit = "ballchain-test-rewarded";
};

// Empty text gives the defaults. On error: nullopt and a message naming the bad pair.
std::optional<Settings> parseSettings(std::string_view text, std::string& error);

}  // namespace bc::adsdk
