// SPDX-License-Identifier: GPL-3.0-or-later
#include "ads/rewarded.h"

#include <algorithm>

#include "adsdk/game_link.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::ads {

// Keeps a rewarded advert loaded and turns an earned reward into the class-wide state that an
// extra-ball floor reads. Starting, showing failures, closing and earning all lead to a fresh
// request, while a failed load waits for a retry that the frame hook starts. SDK events reach the
// handlers through handOver.
void RewardedManager::start() {
  adsdk::initialize(game(), APP_ID);
  CreateAndLoadRewardedAd();
}

void RewardedManager::update() {
  // A negative retryAt_ means no retry is pending. The small tolerance keeps rounding in the clock
  // sum from delaying a due retry by a frame.
  if (retryAt_ >= 0 && game().time().realTime + 1e-9 >= retryAt_) {
    // Cleared before the request, since the failure handler ignores failures while a retry is
    // pending.
    retryAt_ = -1;
    CreateAndLoadRewardedAd();
  }
}

void RewardedManager::ShowRewardedAd() {
  if (rewardedAd_ && rewardedAd_->isLoaded())
    rewardedAd_->show();
  else
    append("yuklenemedi. \n");
}

void RewardedManager::CreateAndLoadRewardedAd() {
  adsdk::Sdk& sdk = adsdk::sdkOf(game());
  // The advert before is dropped, not destroyed: its subscriptions stay.
  rewardedAd_ = sdk.createRewarded(sdk.settings().rewardedUnit);
  using M = RewardedManager;
  // Subscriptions are made before load so that no outcome can arrive unheard.
  rewardedAd_->onLoaded(adsdk::handOver(*this, &M::HandleRewardedAdLoaded));
  rewardedAd_->onFailedToLoad(adsdk::handOver(*this, &M::HandleRewardedAdFailedToLoad));
  rewardedAd_->onOpening(adsdk::handOver(*this, &M::HandleRewardedAdOpening));
  rewardedAd_->onFailedToShow(adsdk::handOver(*this, &M::HandleRewardedAdFailedToShow));
  rewardedAd_->onUserEarnedReward(adsdk::handOver(*this, &M::HandleUserEarnedReward));
  rewardedAd_->onClosed(adsdk::handOver(*this, &M::HandleRewardedAdClosed));
  rewardedAd_->load(CreateAdRequest());
}

void RewardedManager::HandleRewardedAdLoaded(const adsdk::AdEvent& args) {
  // Any load resets the wait, even one from a replaced advert, but only the current advert's load
  // cancels the pending retry.
  nextRetry_ = kFirstRetrySeconds;
  // A retry would replace the advert that has just loaded.
  if (rewardedAd_ && args.sender == rewardedAd_->serial()) retryAt_ = -1;
}

void RewardedManager::HandleRewardedAdFailedToLoad(const adsdk::AdEvent& /*args*/) {
  // Failures of adverts already replaced join the pending retry rather than adding their own.
  if (retryAt_ >= 0) return;
  retryAt_ = game().time().realTime + nextRetry_;
  // This failure uses the present wait and the next one doubles it: w, 2w, 4w, up to the cap.
  nextRetry_ = std::min(kLongestRetrySeconds, nextRetry_ * 2);
}

void RewardedManager::HandleRewardedAdOpening(const adsdk::AdEvent& /*args*/) {
  if (row_->reports) append("acılıyor. \n");
}

void RewardedManager::HandleRewardedAdFailedToShow(const adsdk::AdEvent& args) {
  CreateAndLoadRewardedAd();
  if (row_->reports)
    game().log("HandleRewardedAdFailedToShow event received with message: " + args.message);
}

void RewardedManager::HandleRewardedAdClosed(const adsdk::AdEvent& /*args*/) {
  CreateAndLoadRewardedAd();
  if (row_->reports) append("kapatıldı. \n");
}

void RewardedManager::HandleUserEarnedReward(const adsdk::AdEvent& /*args*/) {
  CreateAndLoadRewardedAd();
  // Assigned rather than added, so a second reward leaves the state unchanged.
  game().classCounter(row_->floorClass, kRewardState) = kRewardEarned;
}

void RewardedManager::append(std::string_view message) {
  if (!isSet(text, "text")) return;
  text->label->text += message;
}

void registerRewardedManagers(Registry& registry) {
  // The factory keeps a reference to the table row, so the loop must bind by reference; a copy
  // would dangle once the loop moved on.
  for (const ManagerSpec& row : kManagers) {
    registry
        .add<RewardedManager>(std::string(row.name),
                              [&row] { return std::make_unique<RewardedManager>(row); })
        .field("text", &RewardedManager::text, Needs::Label)
        .method("ShowRewardedAd", &RewardedManager::ShowRewardedAd)
        .method("CreateAndLoadRewardedAd", &RewardedManager::CreateAndLoadRewardedAd);
  }
}

}  // namespace bc::ads
