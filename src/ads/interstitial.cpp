// SPDX-License-Identifier: GPL-3.0-or-later
#include "ads/interstitial.h"

#include "adsdk/game_link.h"
#include "engine/game.h"
#include "engine/registry.h"

namespace bc::ads {

// Keeps one interstitial advert in hand and shows it when the shared transition counter reaches a
// scheduled count. Starting initializes the SDK before the first request, each frame compares the
// counter with the schedule, and a closed advert leads to the next request.
void InterstitialSchedule::start() {
  adsdk::initialize(game(), APP_ID);
  RequestInterstitial();
}

void InterstitialSchedule::update() {
  int gecis = game().classCounter(kScheduleClass, kTransitionCounter);
  // The match is exact: a counter going from 9 to 11 between two frames passes entry 10 by.
  for (std::size_t i = 0; i < kEntries; ++i)
    if (gecis == kSchedule[i].count && !flags_[i]) fire(i);
}

void InterstitialSchedule::fire(std::size_t i) {
  ShowInterstitial();
  // The flag is spent even if no advert was ready; otherwise the entry would fire every frame
  // while the counter stays put.
  flags_[i] = true;
}

void InterstitialSchedule::ShowInterstitial() {
  if (interstitial_ && interstitial_->isLoaded())
    interstitial_->show();
  else
    game().log("Interstitial is not ready yet");
}

void InterstitialSchedule::HandleInterstitialClosed(const adsdk::AdEvent& /*args*/) {
  RequestInterstitial();
}

void InterstitialSchedule::RequestInterstitial() {
  adsdk::Sdk& sdk = adsdk::sdkOf(game());
  if (interstitial_) interstitial_->destroy();
  interstitial_ = sdk.createInterstitial(sdk.settings().interstitialUnit);
  interstitial_->onClosed(adsdk::handOver(*this, &InterstitialSchedule::HandleInterstitialClosed));
  interstitial_->load(CreateAdRequest());
}

void TransitionCounter::arttir() {
  ++game().classCounter(kScheduleClass, kTransitionCounter);
}

void registerInterstitials(Registry& registry) {
  auto c = registry.add<InterstitialSchedule>(std::string(kScheduleClass));
  c.method("ShowInterstitial", &InterstitialSchedule::ShowInterstitial);
  // Calling an entry by name goes straight to fire, skipping the count and flag tests.
  for (std::size_t i = 0; i < kEntries; ++i)
    c.method(std::string(kSchedule[i].method), std::function<void(InterstitialSchedule&)>(
                                                   [i](InterstitialSchedule& s) { s.fire(i); }));
  registry.add<TransitionCounter>("gecisarttir").method("arttir", &TransitionCounter::arttir);
  registry.add<NoOp>("gecisKontrol");
}

}  // namespace bc::ads
